#pragma once
// The heroines' voices: one clip per line of the lines files, said in each heroine's own voice.
#include <cstdio>
#include <string>

#include "synth.h"

namespace synth {

/// Each heroine's voice: her height, speed, timbre and breath.
VoiceParams HeroineVoice(const std::string& heroine);

/// Writes OUT_DIR/<voice>.wav for every line of LINES_DIR/{rupina,nerika,yunon}.tsv, in parallel,
/// generating only the clips whose line (or generator) changed since the last run, and removes
/// clips no line names any more. A malformed lines file stops it with FILE:LINE. Each clip's figures
/// go to `report`. Returns the process status (0 done).
int WriteVoices(const std::string& linesDir, const std::string& outDir, FILE* report);

}  // namespace synth

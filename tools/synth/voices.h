#pragma once
// The heroines' voices: one clip per line of the lines files, said in each heroine's own voice.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "synth.h"

namespace synth {

/// Each heroine's voice: her height, speed, timbre and breath.
VoiceParams HeroineVoice(const std::string& heroine);

/// One voice clip to make: its file name (without ".wav") and what it says how.
struct VoiceJob {
    std::string clip;
    VoiceParams params;
};

/// The melody seed of a clip, from its name (the same name always sounds the same).
uint32_t VoiceSeed(const std::string& clip);

/// Writes OUT_DIR/<clip>.wav for every job, in parallel, making only the clips whose parameters (or
/// this generator) changed since the last run (their keys are kept in OUT_DIR/`keysFile`), and
/// removes the clips no job names any more. Each made clip's figures go to `report`; `what` names
/// the clips in the summary line. Returns the process status (0 done).
int WriteVoiceClips(const std::vector<VoiceJob>& jobs, const std::string& outDir, const std::string& keysFile,
                    FILE* report, const char* what);

/// Writes OUT_DIR/<voice>.wav for every line of LINES_DIR/{rupina,nerika,yunon}.tsv, in parallel,
/// generating only the clips whose line (or generator) changed since the last run, and removes
/// clips no line names any more. A malformed lines file stops it with FILE:LINE. Each clip's figures
/// go to `report`. Returns the process status (0 done).
int WriteVoices(const std::string& linesDir, const std::string& outDir, FILE* report);

}  // namespace synth

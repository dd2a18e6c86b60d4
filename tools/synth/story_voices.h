#pragma once
// The voices of the story: one clip per spoken line of the scenario files, in the speaker's voice.
#include <cstdio>
#include <string>

namespace synth {

/// Writes OUT_DIR/<clip>.wav for every line of SCENARIOS_DIR/*.txt whose speaker is a heroine (the
/// clip is named as the story player looks it up, scenario::VoiceName without its folder), in
/// parallel, generating only the clips whose line (or generator) changed since the last run, and
/// removes clips no line names any more. Each clip's figures go to `report`. Returns the process
/// status (0 done).
int WriteStoryVoices(const std::string& scenariosDir, const std::string& outDir, FILE* report);

}  // namespace synth

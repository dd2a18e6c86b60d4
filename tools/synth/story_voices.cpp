/*
 * Turns the spoken lines of a folder of scenario texts into voice jobs, one per distinct clip
 * name. Files are listed, sorted, read and split into lines, and each line gives a name, a voice
 * and a seed. WriteVoiceClips then gets the whole list at once, so an unreadable file ends the run
 * before any clip is handled.
 */
#include "story_voices.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "story/scenario_reader.h"
#include "synth.h"
#include "voices.h"

namespace synth {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeysFile = "story.keys";

}  // namespace

int WriteStoryVoices(const std::string& scenariosDir, const std::string& outDir, FILE* report) {
    if (!platform::MakeDirectories(outDir)) {
        std::fprintf(stderr, "game-synth: cannot create %s\n", outDir.c_str());
        return 1;
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(scenariosDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".txt") files.push_back(it->path().string());
    if (ec) {
        std::fprintf(stderr, "game-synth: %s cannot be read\n", scenariosDir.c_str());
        return 1;
    }
    // Directory order is unspecified; sorting fixes the job order and which of two lines with the
    // same name supplies the figure and reading.
    std::sort(files.begin(), files.end());

    std::vector<VoiceJob> jobs;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        auto text = platform::ReadWholeFile(file);
        if (!text) {
            std::fprintf(stderr, "game-synth: %s cannot be read\n", file.c_str());
            return 1;
        }
        for (const scenario::SpokenLine& s : scenario::SpokenLines(scenario::SplitLines(*text))) {
            std::string name = scenario::VoiceName(s.speaker, s.message);
            // Keeps what follows the first slash: "a/b" gives "b". Without a slash, npos + 1 wraps
            // to 0 and the whole name stays.
            name = name.substr(name.find('/') + 1);
            // The same line said twice (in two files) is one clip.
            if (!seen.insert(name).second) continue;
            VoiceJob job{name, HeroineVoice(scenario::FigureVoiceName(s.figure))};
            job.params.syllables = s.reading;
            job.params.seed = VoiceSeed(name);
            jobs.push_back(std::move(job));
        }
    }

    return WriteVoiceClips(jobs, outDir, kKeysFile, report, "story voice clips");
}

}  // namespace synth

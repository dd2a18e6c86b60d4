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

uint64_t Fnv(const std::string& text, uint64_t h = 1469598103934665603ULL) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string GeneratorIdentity() {
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return "unknown";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
}

struct Job {
    std::string clip;  // file name without .wav
    VoiceParams params;
    std::string key;
};

std::map<std::string, std::string> ReadKeys(const std::string& file) {
    std::map<std::string, std::string> keys;
    auto text = platform::ReadWholeFile(file);
    if (!text) return keys;
    for (const std::string& line : scenario::SplitLines(*text))
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            keys[line.substr(0, tab)] = line.substr(tab + 1);
    return keys;
}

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
    std::sort(files.begin(), files.end());

    const std::string generator = GeneratorIdentity();
    std::vector<Job> jobs;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        auto text = platform::ReadWholeFile(file);
        if (!text) {
            std::fprintf(stderr, "game-synth: %s cannot be read\n", file.c_str());
            return 1;
        }
        for (const scenario::SpokenLine& s : scenario::SpokenLines(scenario::SplitLines(*text))) {
            std::string name = scenario::VoiceName(s.speaker, s.message);
            name = name.substr(name.find('/') + 1);
            // The same line said twice (in two files) is one clip.
            if (!seen.insert(name).second) continue;
            Job job{name, HeroineVoice(scenario::FigureVoiceName(s.figure)), {}};
            job.params.syllables = s.reading;
            job.params.seed = static_cast<uint32_t>(Fnv(name));
            char params[160];
            std::snprintf(params, sizeof params, "%.4f %.4f %.4f %.4f %u", job.params.pitch, job.params.rate,
                          job.params.formant, job.params.breathiness, job.params.seed);
            job.key = std::to_string(Fnv(generator + "|" + params + "|" + s.reading));
            jobs.push_back(std::move(job));
        }
    }

    const std::string keysFile = outDir + "/" + kKeysFile;
    const std::map<std::string, std::string> oldKeys = ReadKeys(keysFile);
    std::vector<const Job*> todo;
    for (const Job& j : jobs) {
        auto it = oldKeys.find(j.clip);
        if (it == oldKeys.end() || it->second != j.key || !fs::exists(outDir + "/" + j.clip + ".wav"))
            todo.push_back(&j);
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex reportLock;
    auto work = [&] {
        for (size_t i = next++; i < todo.size(); i = next++) {
            const Job& j = *todo[i];
            platform::AudioClip clip = MakeVoice(j.params, j.clip);
            std::string error;
            if (!platform::WriteWholeFileAtomic(outDir + "/" + j.clip + ".wav", platform::EncodeWav16(clip),
                                                &error)) {
                std::lock_guard lock(reportLock);
                std::fprintf(stderr, "game-synth: %s\n", error.c_str());
                ok = false;
                continue;
            }
            std::lock_guard lock(reportLock);
            if (report != nullptr) std::fprintf(report, "%s\n", FormatStats(j.clip, Analyse(clip)).c_str());
        }
    };
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> pool;
    for (size_t t = 0; t < std::min(threads, todo.size()); ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    std::set<std::string> wanted;
    std::string keys;
    for (const Job& j : jobs) {
        wanted.insert(j.clip + ".wav");
        keys += j.clip + "\t" + j.key + "\n";
    }
    for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".wav" && !wanted.count(it->path().filename().string()))
            fs::remove(it->path(), ec);
    if (ok && !platform::WriteWholeFileAtomic(keysFile, keys)) ok = false;
    std::printf("game-synth: %zu story voice clips in %s (%zu made)\n", jobs.size(), outDir.c_str(),
                todo.size());
    return ok ? 0 : 1;
}

}  // namespace synth

/*
 * Turns a list of voice jobs into WAV clips and makes again only those whose inputs changed. A
 * job's settings, its text and the identity of the running program are hashed into a key, and the
 * keys stored by the last run decide what goes to a small pool of threads. Once the threads have
 * joined, clips that no job names are deleted and the new keys are written, last and only if every
 * clip was written. WriteVoices builds such a list from one table of lines per heroine, with her
 * voice settings and a seed taken from the clip name.
 */
#include "voices.h"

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
#include "tables/message_set.h"

namespace synth {
namespace {

namespace fs = std::filesystem;

// Each name is both the stem of a .tsv file and the key HeroineVoice compares with, so the
// spellings must agree.
const char* const kHeroines[] = {"rupina", "nerika", "yunon"};
constexpr const char* kKeysFile = "voices.keys";

// Xors in each byte and multiplies, wrapping at 64 bits. The results are stored as keys and also
// seed the voices, so another formula would change every melody.
uint64_t Fnv(const std::string& text, uint64_t h = 1469598103934665603ULL) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

/// Changes whenever this program is rebuilt, so a change of the generator makes every clip anew.
std::string GeneratorIdentity() {
    // Size and modification time of the running executable. If it cannot be examined the text is
    // constant, and the keys then follow the settings alone.
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return "unknown";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
}

std::map<std::string, std::string> ReadKeys(const std::string& file) {
    std::map<std::string, std::string> keys;
    auto text = platform::ReadWholeFile(file);
    // No file means no old keys, so every clip counts as new.
    if (!text) return keys;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            keys[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return keys;
}

}  // namespace

// An unknown name falls through and gets the defaults of VoiceParams.
VoiceParams HeroineVoice(const std::string& heroine) {
    VoiceParams p;
    if (heroine == "rupina") {  // bright and quick
        p.pitch = 1.22;
        p.rate = 1.12;
        p.formant = 1.08;
        p.breathiness = 0.04;
    } else if (heroine == "nerika") {  // lower, measured, clear
        p.pitch = 1.0;
        p.rate = 0.95;
        p.formant = 0.96;
        p.breathiness = 0.03;
    } else if (heroine == "yunon") {  // high, slow and airy
        p.pitch = 1.36;
        p.rate = 0.84;
        p.formant = 1.14;
        p.breathiness = 0.14;
    }
    return p;
}

// Depends on the clip name alone: two clips with the same text can differ in melody, yet each
// sounds the same after every run.
uint32_t VoiceSeed(const std::string& clip) {
    return static_cast<uint32_t>(Fnv(clip));
}

int WriteVoiceClips(const std::vector<VoiceJob>& jobs, const std::string& outDir, const std::string& keysFile,
                    FILE* report, const char* what) {
    if (!platform::MakeDirectories(outDir)) {
        std::fprintf(stderr, "game-synth: cannot create %s\n", outDir.c_str());
        return 1;
    }
    // A clip's key: its parameters and this program, so a rebuilt generator makes every clip anew.
    const std::string generator = GeneratorIdentity();
    std::vector<std::string> keys;
    for (const VoiceJob& j : jobs) {
        char params[160];
        // Four decimals: a change too small to show in them leaves the key, and so the clip, as it
        // was.
        std::snprintf(params, sizeof params, "%.4f %.4f %.4f %.4f %u", j.params.pitch, j.params.rate,
                      j.params.formant, j.params.breathiness, j.params.seed);
        keys.push_back(std::to_string(Fnv(generator + "|" + params + "|" + j.params.syllables)));
    }
    const std::string keysPath = outDir + "/" + keysFile;
    const std::map<std::string, std::string> oldKeys = ReadKeys(keysPath);
    std::vector<size_t> todo;
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto it = oldKeys.find(jobs[i].clip);
        // A clip is made if it is new, if its key differs or if its file has been deleted although
        // the key still matches.
        if (it == oldKeys.end() || it->second != keys[i] || !fs::exists(outDir + "/" + jobs[i].clip + ".wav"))
            todo.push_back(i);
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex reportLock;
    auto work = [&] {
        for (size_t i = next++; i < todo.size(); i = next++) {
            const VoiceJob& j = jobs[todo[i]];
            platform::AudioClip clip = MakeVoice(j.params, j.clip);
            std::string error;
            if (!platform::WriteWholeFileAtomic(outDir + "/" + j.clip + ".wav", platform::EncodeWav16(clip),
                                                &error)) {
                // One lock for both outputs keeps lines from different threads whole. The
                // synthesis itself runs outside it.
                std::lock_guard lock(reportLock);
                std::fprintf(stderr, "game-synth: %s\n", error.c_str());
                ok = false;
                // One failed clip does not stop the rest, but it makes the whole run return 1.
                continue;
            }
            std::lock_guard lock(reportLock);
            if (report != nullptr) std::fprintf(report, "%s\n", FormatStats(j.clip, Analyse(clip)).c_str());
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> pool;
    for (size_t t = 0; t < std::min(threads, todo.size()); ++t) pool.emplace_back(work);
    // All clips must be finished before the deletion and before ok is judged.
    for (auto& t : pool) t.join();

    // Clips no job names any more go; the keys of what is on disk are kept for the next run.
    std::set<std::string> wanted;
    std::string keyText;
    for (size_t i = 0; i < jobs.size(); ++i) {
        wanted.insert(jobs[i].clip + ".wav");
        keyText += jobs[i].clip + "\t" + keys[i] + "\n";
    }
    std::error_code ec;
    for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".wav" && !wanted.count(it->path().filename().string()))
            fs::remove(it->path(), ec);
    // After a failure the old keys stay, so the next run finds the mismatch and tries those clips
    // again.
    if (ok && !platform::WriteWholeFileAtomic(keysPath, keyText)) ok = false;
    std::printf("game-synth: %zu %s in %s (%zu made)\n", jobs.size(), what, outDir.c_str(), todo.size());
    return ok ? 0 : 1;
}

int WriteVoices(const std::string& linesDir, const std::string& outDir, FILE* report) {
    std::vector<VoiceJob> jobs;
    for (const char* heroine : kHeroines) {
        const std::string file = linesDir + "/" + heroine + ".tsv";
        auto text = platform::ReadWholeFile(file);
        if (!text) {
            std::fprintf(stderr, "game-synth: %s cannot be read\n", file.c_str());
            // Leaves before anything is written or deleted; going on without one heroine would
            // make her existing clips look unwanted.
            return 1;
        }
        std::string error;
        std::vector<message_set::VoiceRow> rows;
        if (!message_set::Parse(*text, file, &error, &rows)) {
            std::fprintf(stderr, "game-synth: %s\n", error.c_str());
            return 1;
        }
        for (const auto& row : rows) {
            VoiceJob job{row.voice, HeroineVoice(heroine)};
            job.params.syllables = row.reading;
            job.params.seed = VoiceSeed(row.voice);
            jobs.push_back(std::move(job));
        }
    }
    // All heroines go in one call, because WriteVoiceClips deletes the clips in outDir that its
    // jobs do not name.
    return WriteVoiceClips(jobs, outDir, kKeysFile, report, "voice clips");
}

}  // namespace synth

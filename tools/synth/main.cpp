// game-synth: writes the game's generated sound clips.
//
//   game-synth all OUT_DIR [REPORT]        every music clip into OUT_DIR/BGM, every effect into OUT_DIR/SE;
//                                          the figures of each clip go to REPORT (else standard output)
//   game-synth music NAME OUT.wav          one music clip
//   game-synth effect NAME OUT.wav         one effect clip
//   game-synth voice [--pitch P] [--rate R] [--seed N] --syllables TEXT OUT.wav
//   game-synth voices LINES_DIR OUT_DIR [REPORT]
//                                          a clip per heroine line (only what changed), in parallel
//   game-synth scenarios SCENARIOS_DIR OUT_DIR [REPORT]
//                                          a clip per spoken story line (only what changed), in parallel
//   game-synth stats FILE_OR_DIR...        duration, RMS and peak of WAV files
//   game-synth list                        the names of every music and effect clip
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "story_voices.h"
#include "synth.h"
#include "voices.h"

namespace {

namespace fs = std::filesystem;

// Runs one command per call: main picks it from the first word and the argument count, and the
// handler's return value becomes the exit code, 0 for success, 1 for a clip or file that failed, 2
// for bad arguments. Clips come from the synth library, pass through PrintStats for their figures
// and, except in Stats, through WriteClip. Two globals tie the steps together: All may point
// g_report at a file before the first clip is made, and WriteClip counts in g_written what All
// prints at the end.
FILE* g_report = stdout;
int g_written = 0;

int Usage() {
    std::fprintf(stderr,
                 "usage: game-synth all OUT_DIR [REPORT]\n"
                 "       game-synth music|effect NAME OUT.wav\n"
                 "       game-synth voice [--pitch P] [--rate R] [--seed N] --syllables TEXT OUT.wav\n"
                 "       game-synth voices LINES_DIR OUT_DIR [REPORT]\n"
                 "       game-synth scenarios SCENARIOS_DIR OUT_DIR [REPORT]\n"
                 "       game-synth stats FILE_OR_DIR...\n"
                 "       game-synth list\n");
    return 2;
}

// Writes the clip unless the file already holds exactly these bytes (keeps time stamps stable).
bool WriteClip(const platform::AudioClip& clip, const std::string& path) {
    const std::string bytes = platform::EncodeWav16(clip);
    if (auto old = platform::ReadWholeFile(path); old && *old == bytes) {
        // NOTE: clips of older builds were written for their owner only; every user plays them.
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms(0644), ec);
        return true;
    }
    ++g_written;
    std::string error;
    if (!platform::WriteWholeFileAtomic(path, bytes, platform::FileAccess::Shared, &error)) {
        std::fprintf(stderr, "game-synth: %s\n", error.c_str());
        return false;
    }
    return true;
}

void PrintStats(const platform::AudioClip& clip) {
    std::fprintf(g_report, "%s\n", synth::FormatStats(clip.name, synth::Analyse(clip)).c_str());
}

// Writes every clip of one folder and removes clips that are no longer generated.
bool WriteFolder(const std::string& dir, const std::vector<std::string>& names,
                 std::optional<platform::AudioClip> (*make)(const std::string&)) {
    if (!platform::MakeDirectories(dir)) {
        std::fprintf(stderr, "game-synth: cannot create %s\n", dir.c_str());
        return false;
    }
    std::set<std::string> wanted;
    bool ok = true;
    for (const std::string& name : names) {
        auto clip = make(name);
        // A name that yields no clip stays out of wanted too, so an old file of that name is
        // removed by the sweep below.
        if (!clip) continue;
        // WriteClip stands left of the && so that it still runs after an earlier failure; the
        // other order would skip the remaining clips.
        ok = WriteClip(*clip, dir + "/" + name + ".wav") && ok;
        // Added even when the write failed, which keeps the previous file from being swept away.
        wanted.insert(name + ".wav");
        PrintStats(*clip);
    }
    std::error_code ec;
    // The error_code overloads report failures without throwing. increment sets ec afresh, so a
    // failed remove does not end the loop, while a failed step does; neither changes the result.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Other extensions stay, but a .wav whose name is not in wanted goes, even one put here by
        // hand.
        if (it->path().extension() == ".wav" && !wanted.count(file)) fs::remove(it->path(), ec);
    }
    return ok;
}

int All(const std::string& out, const char* report) {
    if (report != nullptr) {
        g_report = std::fopen(report, "w");
        if (g_report == nullptr) {
            std::fprintf(stderr, "game-synth: cannot write %s\n", report);
            return 1;
        }
    }
    bool ok = WriteFolder(out + "/BGM", synth::MusicNames(), synth::MakeMusic);
    // The call comes first so that the effects are written even if the music failed.
    ok = WriteFolder(out + "/SE", synth::EffectNames(), synth::MakeEffect) && ok;
    // g_report keeps its value after the close, so PrintStats must not run beyond this point when
    // a report file was given.
    if (g_report != stdout) std::fclose(g_report);
    std::printf("game-synth: %zu music and %zu effect clips in %s (%d rewritten)\n",
                synth::MusicNames().size(), synth::EffectNames().size(), out.c_str(), g_written);
    return ok ? 0 : 1;
}

int One(bool music, const std::string& name, const std::string& path) {
    auto clip = music ? synth::MakeMusic(name) : synth::MakeEffect(name);
    if (!clip) {
        std::fprintf(stderr, "game-synth: no %s named \"%s\" (see game-synth list)\n",
                     music ? "music" : "effect", name.c_str());
        return 1;
    }
    PrintStats(*clip);
    return WriteClip(*clip, path) ? 0 : 1;
}

// Succeeds if strtod consumes the whole text: "1.5" passes, "1.5x" stops at the x and fails, and
// an empty string fails because end stays at text. isfinite turns down "inf" and "nan", which
// strtod reads as numbers. out is overwritten even when the result is false.
bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

int Voice(int argc, char** argv) {
    synth::VoiceParams params;
    std::string out;
    bool haveText = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        double value = 0;
        // A trailing "--pitch" without a value fails this test and the ones after it, and so ends
        // in Usage.
        if ((arg == "--pitch" || arg == "--rate" || arg == "--seed") && i + 1 < argc) {
            if (!ParseNumber(argv[++i], value) || value <= 0) {
                std::fprintf(stderr, "game-synth: %s needs a positive number\n", arg.c_str());
                return 2;
            }
            if (arg == "--pitch") params.pitch = value;
            if (arg == "--rate") params.rate = value;
            if (arg == "--seed") params.seed = static_cast<uint32_t>(value);
        } else if (arg == "--syllables" && i + 1 < argc) {
            params.syllables = argv[++i];
            haveText = true;
        } else if (out.empty() && arg.rfind("--", 0) != 0) {
            // The first word without a leading "--" is the output path, wherever it stands among
            // the options; a second one finds out already filled and ends in Usage.
            out = arg;
        } else {
            return Usage();
        }
    }
    if (!haveText || out.empty()) return Usage();
    // The clip is named after the file: "a/hello.wav" gives "hello", which then heads the printed
    // figures.
    platform::AudioClip clip = synth::MakeVoice(params, fs::path(out).stem().string());
    PrintStats(clip);
    return WriteClip(clip, out) ? 0 : 1;
}

int Stats(int argc, char** argv) {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> files;
        std::error_code ec;
        // A path that cannot be examined counts as no directory and goes on to LoadAudioClip,
        // whose error text is printed.
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& clip : platform::LoadAllClips(argv[i])) PrintStats(*clip);
            continue;
        }
        std::string error;
        if (auto clip = platform::LoadAudioClip(argv[i], &error)) {
            PrintStats(*clip);
        } else {
            std::fprintf(stderr, "game-synth: %s\n", error.c_str());
            // Remembers the failure and goes on, so one bad file does not hide the figures of the
            // rest.
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "all" && (argc == 3 || argc == 4)) return All(argv[2], argc == 4 ? argv[3] : nullptr);
    if ((command == "music" || command == "effect") && argc == 4)
        return One(command == "music", argv[2], argv[3]);
    if (command == "voice") return Voice(argc, argv);
    if ((command == "voices" || command == "scenarios") && (argc == 4 || argc == 5)) {
        FILE* report = argc == 5 ? std::fopen(argv[4], "w") : stdout;
        if (report == nullptr) {
            std::fprintf(stderr, "game-synth: cannot write %s\n", argv[4]);
            return 1;
        }
        const int status = command == "voices" ? synth::WriteVoices(argv[2], argv[3], report)
                                               : synth::WriteStoryVoices(argv[2], argv[3], report);
        if (report != stdout) std::fclose(report);
        return status;
    }
    if (command == "stats" && argc >= 3) return Stats(argc, argv);
    if (command == "list" && argc == 2) {
        for (const auto& n : synth::MusicNames()) std::printf("BGM/%s\n", n.c_str());
        for (const auto& n : synth::EffectNames()) std::printf("SE/%s\n", n.c_str());
        return 0;
    }
    return Usage();
}

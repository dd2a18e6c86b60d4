// Cost of saving and loading the player's record: a late-game record with all three maps filled.
#include <benchmark/benchmark.h>

#include <string>

#include <unistd.h>
#include "platform/crypto.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/write_behind.h"
#include "record/save_data.h"
#include "record/string_encryptor.h"

namespace {

// A trivially destructible path, so that it is still there when the clean-up runs at exit.
char g_dir[64] = "";

void UseTemporaryDataDirectory() {
    if (g_dir[0] == '\0') {
        std::snprintf(g_dir, sizeof g_dir, "/tmp/bench-save-XXXXXX");
        if (::mkdtemp(g_dir) == nullptr) std::snprintf(g_dir, sizeof g_dir, "/tmp/bench-save");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
    }
    platform::SetDataDirectory(g_dir);
    platform::SetLogQuiet(true);
}

void FillRecord(SaveData& r) {
    for (int id = 1; id <= 90; ++id) r.RewordGetSaved[id] = true;   // 30 rewards for each heroine
    for (int id = 0; id <= 53; ++id) r.IconGetIds[id] = true;       // every icon
    for (int id = 1; id <= 40; ++id) r.EventRewordGets[id] = true;  // a long run of events
    r.rupinaSumScore = 1234567;
    r.rupinaHighScore = 23456;
    r.plusScore = {0, 120, 80, 60};
    r.plusCombo = {0, 0.35f, 0.2f, 0.15f};
    r.firstPlay = true;
    r.playerName = "プレイヤー名です";
    r.userId = "a1B2c3D4e5F6";
    r.password = "Z9y8X7w6V5u4";
    r.ticketCount = 345;
    r.dailyMission1 = {21, 3, 10, 0};
}

void BM_Save(benchmark::State& state) {
    UseTemporaryDataDirectory();
    SaveData::ResetForTesting();
    FillRecord(SaveData::Instance());
    for (auto _ : state) benchmark::DoNotOptimize(SaveData::Instance().Save());
    state.counters["file_bytes"] =
        static_cast<double>(platform::ReadWholeFile(SaveData::GetSaveFilePath()).value_or("").size());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

// Save() as the running game calls it: serialised and encrypted on the caller's thread, the file
// written on the background writer (platform/write_behind.h). A save comes every few seconds in
// a play at most; here each one waits for the one before, so the writer's queue stays short.
void BM_SaveInTheGame(benchmark::State& state) {
    UseTemporaryDataDirectory();
    SaveData::ResetForTesting();
    FillRecord(SaveData::Instance());
    platform::SetBackgroundWrites(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveData::Instance().Save());
        state.PauseTiming();
        platform::FlushBackgroundWrites();
        state.ResumeTiming();
    }
    platform::SetBackgroundWrites(false);
}
BENCHMARK(BM_SaveInTheGame)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State& state) {
    UseTemporaryDataDirectory();
    SaveData::ResetForTesting();
    FillRecord(SaveData::Instance());
    SaveData::Instance().Save();
    for (auto _ : state) {
        SaveData::ResetForTesting();  // as a new start: read, decrypt, parse, decode the maps
        benchmark::DoNotOptimize(SaveData::Instance().ticketCount);
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

// The parts of a save, to see where the time goes.
void BM_SerialiseOnly(benchmark::State& state) {
    SaveData r;
    FillRecord(r);
    for (auto _ : state) benchmark::DoNotOptimize(r.ToJsonText());
}
BENCHMARK(BM_SerialiseOnly)->Unit(benchmark::kMicrosecond);

// The save file's key, as every Save gets it (the last derivation is kept).
void BM_DeriveKey(benchmark::State& state) {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
    for (auto _ : state) {
        StringEncryptor::GenerateKeyFromPassword(256, key, 128, iv);
        benchmark::DoNotOptimize(key.data());
    }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMicrosecond);

// The derivation itself (1,000 rounds of HMAC-SHA1), which the save file's key is kept from: each
// round asks for another salt.
void BM_DeriveKeyFresh(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        auto out = platform::Pbkdf2HmacSha1("pass phrase", "salt" + std::to_string(n++), 1000, 48);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DeriveKeyFresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

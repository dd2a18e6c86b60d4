// The worker processes that replay ranking entries: a worker that dies, hangs or answers nonsense
// gives "not replayed" for that record, and the next record gets a fresh worker; and the worker's
// side of the exchange refuses what it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/verifier.h"

namespace {

std::vector<std::string> Shell(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

// Reads one request (its length line, then the record) and gives the answer `answer`.
std::string AnswerOnce(const std::string& answer) {
    return "read n; head -c \"$n\" >/dev/null; echo '" + answer + "'";
}

TEST(ReplayWorkers, WhatAWorkerDoesIsWhatTheReplayGives) {
    struct Case {
        const char* what;
        std::string script;
        bool ran;
        const char* expect;  // the divergence when it ran, else a part of the error
    } cases[] = {
        {"an answer", AnswerOnce("ok 120 7 99 frame 40 differs"), true, "frame 40 differs"},
        {"a refusal", AnswerOnce("error the record is cut short"), false, "the record is cut short"},
        {"nonsense", AnswerOnce("ok twelve"), false, "answered something else"},
        {"a death", "read n; kill -9 $$", false, "signal 9"},
        {"an end without answer", "read n; exit 3", false, "ended"},
        {"a hang", "exec sleep 30", false, "longer than 300 ms"},
    };
    for (const Case& c : cases) {
        server::ProcessReplayer replayer(Shell(c.script), nullptr, 1, 300);
        server::ReplayOutcome o = replayer.Replay("some record bytes");
        EXPECT_EQ(o.ran, c.ran) << c.what << ": " << o.error;
        EXPECT_NE((c.ran ? o.divergence : o.error).find(c.expect), std::string::npos)
            << c.what << ": " << o.error << o.divergence;
        if (c.ran) {
            EXPECT_EQ(o.score, 120);
            EXPECT_EQ(o.pieces, 7);
            EXPECT_EQ(o.stateHash, 99u);
        }
    }
}

TEST(ReplayWorkers, AWorkerThatWentAwayIsReplacedForTheNextRecord) {
    // Each worker answers one record and ends.
    server::ProcessReplayer replayer(Shell(AnswerOnce("ok 1 2 3")), nullptr, 1, 5000);
    EXPECT_TRUE(replayer.Replay("a").ran);
    EXPECT_FALSE(replayer.Replay("b").ran) << "the worker had ended";
    EXPECT_TRUE(replayer.Replay("c").ran) << "a fresh worker";
}

TEST(ReplayWorkers, AProgramThatCannotStartIsNotReplayed) {
    server::ProcessReplayer replayer({"/nonexistent/replay-worker"}, nullptr, 2, 1000);
    server::ReplayOutcome o = replayer.Replay("x");
    EXPECT_FALSE(o.ran);
    EXPECT_FALSE(o.error.empty());
}

class Echo final : public server::PlayReplayer {
  public:
    bool Inspect(std::string_view, server::RecordFacts*, std::string*) override { return true; }
    std::string SeedKey(uint64_t seed) override { return std::to_string(seed); }
    server::ReplayOutcome Replay(std::string_view record) override {
        server::ReplayOutcome o;
        o.ran = true;
        o.score = static_cast<int64_t>(record.size());
        o.divergence =
            record.empty() ? "" : "first byte " + std::to_string(static_cast<unsigned char>(record[0]));
        return o;
    }
};

/// Runs the worker side on `input` and gives its exit code and output.
std::pair<int, std::string> RunWorker(const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    Echo echo;
    int rc = server::RunReplayWorker(echo, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    return {rc, got};
}

TEST(ReplayWorkers, TheWorkerSideAnswersEachRequestAndRefusesWhatItCannotRead) {
    // Records with any bytes, a newline among them too.
    auto [rc, out] = RunWorker(std::string("3\nab\n0\n2\n\x01z", 11));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "ok 3 0 0 first byte 97\nok 0 0 0\nok 2 0 0 first byte 1\n");
    struct Case {
        const char* what;
        std::string input;
    } bad[] = {
        {"a length that is not a number", "x3\nabc"},
        {"a record cut short", "10\nabc"},
        {"a record over the limit", std::to_string(server::kMaxRecordBytes + 1) + "\n"},
        {"a length line without end", std::string(40, '1')},
    };
    for (const Case& c : bad) {
        auto [badRc, badOut] = RunWorker(c.input);
        EXPECT_EQ(badRc, 1) << c.what;
        EXPECT_EQ(badOut, "") << c.what;
    }
}

TEST(ReplayWorkers, AnswerLinesReadBackAsWritten) {
    server::ReplayOutcome o;
    o.ran = true;
    o.score = 352380;
    o.pieces = 410;
    o.stateHash = 0xffffffffffffffffULL;
    o.divergence = "frame 3148: hash 1 expected\n2";
    server::ReplayOutcome back = server::ParseReplayAnswer(server::ReplayAnswerLine(o));
    EXPECT_TRUE(back.ran);
    EXPECT_EQ(back.score, o.score);
    EXPECT_EQ(back.pieces, o.pieces);
    EXPECT_EQ(back.stateHash, o.stateHash);
    EXPECT_EQ(back.divergence, "frame 3148: hash 1 expected 2") << "one line";
    server::ReplayOutcome failed;
    failed.error = "bad\nrecord";
    back = server::ParseReplayAnswer(server::ReplayAnswerLine(failed));
    EXPECT_FALSE(back.ran);
    EXPECT_EQ(back.error, "bad record");
}

}  // namespace

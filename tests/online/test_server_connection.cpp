// ServerConnection as the engine runs it: advanced by the frame, its time-out on the frozen home
// screen, and requests that end with the component that asked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online/server_connection.h"
#include "server/server_fixture.h"
#include "support/harness.h"

namespace {

/// A listening socket that never answers.
struct Silent {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Silent() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Silent() { ::close(fd); }
};

class Caller : public platform::Component {};

TEST(ServerConnectionComponent, TimesOutInRealTimeWhileTheGameIsFrozen) {
    Silent silent;
    ServerConnection::SetServerUrl("http://127.0.0.1:" + std::to_string(silent.port) + "/");
    test::Harness h(test::Harness::Options{.registerGame = false});
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    h.engine().SetTimeScale(0);  // the home screen waits for the clock like this
    int failed = 0;
    conn->GetVersion(
        "1.0", [](const std::string&) {}, [&] { ++failed; });
    h.Step(290);
    EXPECT_EQ(failed, 0) << "still waiting after 290 frames (4.83 s)";
    EXPECT_TRUE(h.StepUntil([&] { return failed == 1; }, 15)) << "failed about 5 s of real frames later";
    EXPECT_TRUE(h.log().Contains("TimeOut"));
    ServerConnection::SetServerUrl("");
}

TEST(ServerConnectionComponent, RequestsEndWithTheirOwner) {
    server_test::ServerFixture fixture;
    fixture.StartServer();
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    test::Harness h(test::Harness::Options{.registerGame = false});
    auto* conn = h.engine().CreateObject("Manager")->AddComponent<ServerConnection>();
    platform::GameObject* scene = h.engine().CreateObject("Dialog");
    auto* caller = scene->AddComponent<Caller>();
    int ownedCalls = 0, residentCalls = 0;
    conn->GetEventData([&](const std::string&) { ++ownedCalls; }, [&] { ++ownedCalls; }, caller);
    conn->GetEventData([&](const std::string&) { ++residentCalls; }, [&] { ++residentCalls; });
    h.engine().Destroy(scene);
    ASSERT_TRUE(h.StepUntil(
        [&] {
            conn->client().WaitForActivity(5);
            return conn->client().Pending() == 0;
        },
        250))
        << "both requests ended";
    EXPECT_EQ(ownedCalls, 0) << "the destroyed caller's callbacks did not run";
    EXPECT_EQ(residentCalls, 1) << "the resident request reported";
    ServerConnection::SetServerUrl("");
}

}  // namespace

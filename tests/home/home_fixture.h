#pragma once
// A game on the headless backend against a real game server on loopback, and a step that waits
// for the server's answers instead of racing them.
#include <functional>
#include <memory>
#include <string>

#include "home/charactor_select_manager.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "record/save_data.h"
#include "server/server_fixture.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

namespace home_test {

/// Runs frames until `pred` holds; while the resident server client has requests out, each frame
/// first waits (a few ms) for network activity, so an answer is never outrun by the frame clock.
inline bool StepServed(test::Harness& h, const std::function<bool()>& pred, int maxFrames = 1200) {
    return h.StepUntil(
        [&] {
            if (pred()) return true;
            if (platform::GameObject* m = h.Find("Manager"))
                if (auto* conn = m->GetComponent<ServerConnection>(); conn && conn->client().Pending() > 0)
                    conn->client().WaitForActivity(5);
            return pred();
        },
        maxFrames);
}

inline std::string ActiveScene(test::Harness& h) {
    platform::Scene* s = h.engine().activeScene();
    return s != nullptr ? s->name : "";
}

/// The open dialogs of the shell's base, in creation order.
inline std::vector<DialogSetting*> OpenDialogs(test::Harness& h) {
    std::vector<DialogSetting*> out;
    for (DialogSetting* d : h.engine().FindObjectsOfType<DialogSetting>())
        if (!d->closing()) out.push_back(d);
    return out;
}

/// The open dialog with that title, or null.
inline DialogSetting* DialogTitled(test::Harness& h, const std::string& title) {
    for (DialogSetting* d : OpenDialogs(h))
        if (d->titleText && d->titleText->text == title) return d;
    return nullptr;
}

class ServedGame {
  public:
    server_test::ServerFixture server;
    std::unique_ptr<test::Harness> h;

    explicit ServedGame(bool startServer = true, bool returningPlayer = true) {
        h = std::make_unique<test::Harness>();
        if (startServer) {
            server.StartServer();
            ServerConnection::SetServerUrl(server.server().BaseUrl());
        } else {
            // Nothing listens there: every request is refused at once.
            ServerConnection::SetServerUrl("http://127.0.0.1:9/");
        }
        if (returningPlayer) MarkSetUpForToday();
    }
    /// The record of a player whose first start and whose daily grants of every day are done, so the
    /// home screen opens no welcome, bonus or ranking reward (the tests of those boot a new record).
    static void MarkSetUpForToday() {
        SaveData& d = SaveData::Instance();
        d.firstPlay = true;
        d.getPlamiumTicketTime = platform::DateTime::MaxValue().ToBinaryText();
        d.getRankingItemTime = platform::DateTime::MaxValue().ToBinaryText();
        d.dailyMission1 = {1, 0, 30, 0};
        d.dailyMission2 = {2, 0, 60, 0};
        d.dailyMission3 = {3, 0, 150, 0};
    }
    ~ServedGame() {
        h.reset();
        platform::DateTime::SetNowForTesting(std::nullopt);
    }

    CharactorSelectManager* Home() {
        platform::GameObject* o = h->Find("CharactorSelectManager");
        return o != nullptr ? o->GetComponent<CharactorSelectManager>() : nullptr;
    }
    /// Boots the home scene and runs it until the server clock has made it live.
    CharactorSelectManager* BootLiveHome() {
        h->BootGame("CharacterSelect");
        CharactorSelectManager* m = nullptr;
        if (!StepServed(*h, [&] {
                m = Home();
                return m != nullptr && m->isLive();
            }))
            return nullptr;
        return m;
    }
};

}  // namespace home_test

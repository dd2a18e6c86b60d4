#include "online/server_connection.h"

#include <nlohmann/json.hpp>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "record/string_encryptor.h"

void ServerConnection::AddToManager(platform::GameObject& manager) {
    platform::Ref<ServerConnection> server(manager.AddComponent<ServerConnection>());
    SceneChangeManager* change = manager.GetComponent<SceneChangeManager>();
    if (change == nullptr) {
        platform::Log("Backup upload at scene changes is off: no scene change manager on Manager");
        return;
    }
    change->AddChangeStartedHook([server] {
        // Saves the record and uploads it; the change neither waits for it nor looks at the result.
        if (ServerConnection* s = server.get()) s->SetSaveData(nullptr, nullptr);
    });
}

namespace {

// The game server of one running game (a service of its engine).
struct ServerAddress {
    std::string url;
};

std::string& ServerUrlSetting() {
    return platform::Game().Service<ServerAddress>().url;
}

/// The device's clock as the play time counts it (DateTime's, so tests can set it).
std::chrono::system_clock::time_point DeviceNow() {
    // Ticks are tenths of a microsecond, counted here from the Unix epoch. Dividing by 10 gives
    // microseconds and drops the remainder: 25 ticks become 2.
    int64_t ticks = platform::DateTime::UtcNow().Ticks() - platform::DateTime::kUnixEpochTicks;
    return std::chrono::system_clock::time_point(std::chrono::microseconds(ticks / 10));
}

/// The live saved record as the upload reads and writes it; always through Instance(), since a
/// restore replaces the record.
class SaveDataRecord final : public BackupRecord {
  public:
    PlayTime GetPlayTime() override {
        SaveData& d = SaveData::Instance();
        return {d.playDay, d.playHour, d.playMinute, d.playSecond};
    }
    void SetPlayTime(const PlayTime& t) override {
        SaveData& d = SaveData::Instance();
        d.playDay = t.playDay;
        d.playHour = t.playHour;
        d.playMinute = t.playMinute;
        d.playSecond = t.playSecond;
    }
    void Save() override { SaveData::Instance().Save(); }
    std::string UserId() override { return SaveData::Instance().userId; }
    std::string Password() override { return SaveData::Instance().password; }
    std::string EncipheredRecord() override { return ServerConnection::BackupText(); }
    int PlayCount() override { return SaveData::Instance().playCount; }
};

/// Wraps a callback so that it runs only while `owner` (when given) still lives.
template <typename F>
F Guard(F f, platform::Component* owner) {
    // An empty callback is returned unwrapped, because the client tests callbacks for emptiness
    // before it calls them. A wrapper around an empty one would pass that test and then throw when
    // called.
    if (owner == nullptr || !f) return f;
    platform::Ref<platform::Component> ref(owner);
    // The owner is tested when the reply arrives, not when the request starts. Taking any
    // arguments lets the same wrapper serve callbacks with no argument, a text or a date.
    return [ref, f = std::move(f)](auto&&... args) {
        if (ref) f(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

std::string ServerConnection::BackupText() {
    nlohmann::ordered_json record = nlohmann::ordered_json::parse(SaveData::GetJson(), nullptr, false);
    if (!record.is_object()) return SaveData::Instance().GetJsonData();  // never: GetJson is our own text
    record["password"] = "";
    return StringEncryptor::Encrypt(record.dump());
}

bool ServerConnection::RestoreBackup(const std::string& savedata, const std::string& typedPassword) {
    if (!SaveData::Instance().SetJsonData(savedata)) return false;
    SaveData::Instance().password = typedPassword;
    return true;
}

// Awake copies this value into its client, so a connection that is already awake keeps the URL it
// has.
void ServerConnection::SetServerUrl(const std::string& url) {
    ServerUrlSetting() = url;
}
const std::string& ServerConnection::ServerUrl() {
    return ServerUrlSetting();
}

// The client starts without a base URL; Awake supplies it, so requests have to wait until then.
// Passing DeviceNow makes the play time follow the engine's clock instead of the client's default.
ServerConnection::ServerConnection() : client_(std::string(), &DeviceNow) {}

void ServerConnection::Awake() {
    client_.SetBaseUrl(ServerUrl());
    // Restarts the span that the client's constructor opened, so the time between construction and
    // Awake is not counted as play time.
    client_.oldTime = DeviceNow();
    client_.nowTime = client_.oldTime;
}

void ServerConnection::Update() {
    // All three values are passed on because the client switches to unscaled time while the game
    // is paused with a time scale of 0.
    const platform::GameTime& t = platform::Time();
    client_.Tick(t.deltaTime, t.unscaledDeltaTime, t.timeScale);
}

void ServerConnection::OnDestroy() {
    // The requests die with the component; none of their callbacks runs.
    client_.CancelAll();
}

ServerConnection::RequestId ServerConnection::SetReceiveTime(std::function<void(platform::DateTime)> callBack,
                                                             platform::Component* owner) {
    // Two lifetimes are watched separately: self guards the write to serverTime, and Guard covers
    // the caller's callback. If only the owner is gone, the new time is still stored.
    platform::Ref<platform::Component> self(this);
    auto guarded = Guard(std::move(callBack), owner);
    return client_.SetReceiveTime([this, self, guarded](const ServerTime& t) {
        // A date that cannot be built leaves the component's serverTime unchanged and skips the
        // callback, although the client has already stored its own reading.
        std::optional<platform::DateTime> d = platform::DateTime::FromParts(
            t.year, t.month, t.day, t.hour, t.minute, t.second, platform::DateTimeKind::Local);
        if (!self || !d) return;
        serverTime = *d;
        if (guarded) guarded(*d);
    });
}

ServerConnection::RequestId ServerConnection::GetVersion(const std::string& appVersion, TextAction success,
                                                         Action failed, platform::Component* owner) {
    return client_.GetVersion(appVersion, Guard(std::move(success), owner), Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::SetRanking(int score, int pieceClearCount, Action success,
                                                         Action failed, platform::Component* owner) {
    SaveData& d = SaveData::Instance();
    RankingSender sender{d.userId, d.playerName, d.password, GamePrefs::SelectedHeroine(), d.setIconId, ""};
    // The record of the play the entry comes from, so that the server can play it again.
    if (const std::string& record = PlaySession::Current().finishedPlayRecord; !record.empty())
        sender.playRecord = platform::Base64Encode(record);
    return client_.SetRanking(sender, score, pieceClearCount, Guard(std::move(success), owner),
                              Guard(std::move(failed), owner));
}

void ServerConnection::FetchPlaySeeds() {
    SaveData& d = SaveData::Instance();
    if (seedsUserId_ != d.userId) {
        seeds_.clear();
        seedsUserId_ = d.userId;
    }
    if (seeds_.size() >= static_cast<size_t>(ServerClient::PLAY_SEED_STOCK) || d.userId.empty() ||
        d.userId == SaveData::ACCOUNT_PLACEHOLDER || (seedRequest_ != 0 && client_.IsPending(seedRequest_)))
        return;
    if (UploadOut()) {
        // NOTE: a new player's account comes into being with the first upload, sent just before
        // the home screen asks for seeds: asked now, they would be refused for an unknown id and
        // the first play could not be verified.
        seedsAfterUpload_ = true;
        return;
    }
    const int count = ServerClient::PLAY_SEED_STOCK - static_cast<int>(seeds_.size());
    platform::Ref<ServerConnection> self(this);
    std::string userId = d.userId;
    seedRequest_ = client_.GetPlaySeeds(
        d.userId, d.password, count,
        [self, userId](const std::vector<uint64_t>& seeds) {
            if (!self || self->seedsUserId_ != userId) return;
            for (uint64_t seed : seeds)
                if (self->seeds_.size() < static_cast<size_t>(ServerClient::PLAY_SEED_STOCK))
                    self->seeds_.push_back(seed);
        },
        [self] {
            // Refused (an account the server does not have yet) or not answered: tried again
            // once an upload is taken.
            if (self) self->seedsAfterUpload_ = true;
        });
}

std::optional<uint64_t> ServerConnection::TakePlaySeed() {
    if (seeds_.empty() || seedsUserId_ != SaveData::Instance().userId) return std::nullopt;
    uint64_t seed = seeds_.front();
    seeds_.erase(seeds_.begin());
    return seed;
}

ServerConnection::RequestId ServerConnection::GetRanking(const std::string& date, const std::string& userId,
                                                         TextAction success, Action failed,
                                                         platform::Component* owner) {
    return client_.GetRanking(date, userId, Guard(std::move(success), owner),
                              Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::SetSaveData(Action success, Action failed,
                                                          platform::Component* owner) {
    SaveDataRecord record;
    platform::Ref<ServerConnection> self(this);
    auto ended = [self](bool taken) {
        ServerConnection* s = self.get();
        if (s == nullptr) return;
        // Taken: the server has the account (a new one was made by this upload).
        if (taken && s->seedsAfterUpload_ && !s->UploadOut()) {
            s->seedsAfterUpload_ = false;
            s->FetchPlaySeeds();
        }
    };
    RequestId id = client_.SetSaveData(
        record,
        [ended, success = Guard(std::move(success), owner)] {
            ended(true);
            if (success) success();
        },
        [ended, failed = Guard(std::move(failed), owner)] {
            ended(false);
            if (failed) failed();
        });
    UploadOut();
    uploads_.push_back(id);
    return id;
}

bool ServerConnection::UploadOut() {
    std::erase_if(uploads_, [this](RequestId id) { return !client_.IsPending(id); });
    return !uploads_.empty();
}

ServerConnection::RequestId ServerConnection::GetSaveData(const std::string& userId,
                                                          const std::string& password, TextAction success,
                                                          Action failed, platform::Component* owner) {
    // The id and password come from the caller, not from the saved record, so a backup can be
    // asked for before the record holds that account.
    return client_.GetSaveData(userId, password, Guard(std::move(success), owner),
                               Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::GetEventData(TextAction success, Action failed,
                                                           platform::Component* owner) {
    return client_.GetEventData(Guard(std::move(success), owner), Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::GetEventReword(int eventId, TextAction success, Action failed,
                                                             platform::Component* owner) {
    return client_.GetEventReword(eventId, Guard(std::move(success), owner), Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::SetEventData(const eventJson& json) {
    // The password is read from the record at the moment of the call. With no callbacks there is
    // nothing to guard, hence no owner parameter.
    return client_.SetEventData(json, SaveData::Instance().password);
}

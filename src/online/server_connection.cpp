#include "online/server_connection.h"

#include "platform/engine.h"

namespace {

std::string& ServerUrlSetting() {
    static std::string url;
    return url;
}

/// Wraps a callback so that it runs only while `owner` (when given) still lives.
template <typename F>
F Guard(F f, platform::Component* owner) {
    if (owner == nullptr || !f) return f;
    platform::Ref<platform::Component> ref(owner);
    return [ref, f = std::move(f)](auto&&... args) {
        if (ref) f(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

void ServerConnection::SetServerUrl(const std::string& url) {
    ServerUrlSetting() = url;
}
const std::string& ServerConnection::ServerUrl() {
    return ServerUrlSetting();
}

void ServerConnection::Awake() {
    client_.SetBaseUrl(ServerUrl());
    client_.oldTime = std::chrono::system_clock::now();
    client_.nowTime = client_.oldTime;
}

void ServerConnection::Update() {
    const platform::GameTime& t = platform::Time();
    client_.Tick(t.deltaTime, t.unscaledDeltaTime, t.timeScale);
}

void ServerConnection::OnDestroy() {
    // The requests die with the component; none of their callbacks runs.
    client_.CancelAll();
}

ServerConnection::RequestId ServerConnection::SetReceiveTime(std::function<void(const ServerTime&)> callBack,
                                                             platform::Component* owner) {
    return client_.SetReceiveTime(Guard(std::move(callBack), owner));
}

ServerConnection::RequestId ServerConnection::GetVersion(const std::string& appVersion, TextAction success,
                                                         Action failed, platform::Component* owner) {
    return client_.GetVersion(appVersion, Guard(std::move(success), owner), Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::SetRanking(const RankingSender& sender, int score,
                                                         int pieceClearCount, Action success, Action failed,
                                                         platform::Component* owner) {
    return client_.SetRanking(sender, score, pieceClearCount, Guard(std::move(success), owner),
                              Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::GetRanking(const std::string& date, const std::string& userId,
                                                         TextAction success, Action failed,
                                                         platform::Component* owner) {
    return client_.GetRanking(date, userId, Guard(std::move(success), owner),
                              Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::SetSaveData(BackupRecord& record, Action success, Action failed,
                                                          platform::Component* owner) {
    return client_.SetSaveData(record, Guard(std::move(success), owner), Guard(std::move(failed), owner));
}

ServerConnection::RequestId ServerConnection::GetSaveData(const std::string& userId,
                                                          const std::string& password, TextAction success,
                                                          Action failed, platform::Component* owner) {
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
    return client_.SetEventData(json);
}

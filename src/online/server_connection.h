#pragma once
// ServerConnection: the game's one client of the game server, a component on the resident object
// "Manager". It advances its requests every frame (Update) and reports through callbacks on the
// main thread. The logic lives in ServerClient; this is its place in the engine.
//
// A caller that lives in a content scene passes itself as `owner`: when it is destroyed before
// the answer, none of its callbacks runs (the request ends with its scene). Requests started
// without an owner (the scene manager's uploads) survive scene changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "online/server_client.h"
#include "platform/date_time.h"
#include "platform/object.h"

class ServerConnection : public platform::Component {
  public:
    using Action = ServerClient::Action;
    using TextAction = ServerClient::TextAction;
    using RequestId = ServerClient::RequestId;

    static constexpr const char* GETTIME_URL = ServerClient::GETTIME_URL;
    static constexpr const char* GET_VERSION = ServerClient::GET_VERSION;
    static constexpr const char* SET_RANKKING_URL = ServerClient::SET_RANKKING_URL;
    static constexpr const char* GET_RANKKING_URL = ServerClient::GET_RANKKING_URL;
    static constexpr const char* SET_SAVEDATA = ServerClient::SET_SAVEDATA;
    static constexpr const char* GET_SAVEDATA = ServerClient::GET_SAVEDATA;
    static constexpr const char* GET_EVENTDATA_URL = ServerClient::GET_EVENTDATA_URL;
    static constexpr const char* SET_EVENTDATA_URL = ServerClient::SET_EVENTDATA_URL;
    static constexpr const char* GET_EVENTDATA_REWORD_URL = ServerClient::GET_EVENTDATA_REWORD_URL;

    /// The game server's base URL for every ServerConnection created afterwards (the app sets it
    /// from --server, or to the in-process server's BaseUrl()).
    static void SetServerUrl(const std::string& url);
    static const std::string& ServerUrl();

    /// The saved record as the backup upload sends it: enciphered as in the save file, with the
    /// password left out (the server keeps only a hash of it, and a copy of its database must not
    /// give the passwords away).
    static std::string BackupText();
    /// Makes a backup's record the live one (written at the next Save) with the password the
    /// player typed to fetch it. Backups made before the password was left out carry it inside;
    /// the typed one replaces it all the same. False, with nothing changed, when the text cannot
    /// be read.
    static bool RestoreBackup(const std::string& savedata, const std::string& typedPassword);
    /// Puts a server client on the resident object "Manager" and subscribes it to the scene
    /// changes of its SceneChangeManager: every change uploads the saved record (the game hands this
    /// to AddResidentComponents).
    static void AddToManager(platform::GameObject& manager);

    ServerConnection();
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    /// The server clock: sets serverTime and calls back with it (a local date-time).
    RequestId SetReceiveTime(std::function<void(platform::DateTime)> callBack,
                             platform::Component* owner = nullptr);
    RequestId GetVersion(const std::string& appVersion, TextAction success, Action failed,
                         platform::Component* owner = nullptr);
    /// A ranking entry of the saved record's player (id, name, password, equipped icon) with the
    /// chosen heroine.
    RequestId SetRanking(int score, int pieceClearCount, Action success, Action failed,
                         platform::Component* owner = nullptr);
    RequestId GetRanking(const std::string& date, const std::string& userId, TextAction success,
                         Action failed, platform::Component* owner = nullptr);
    /// The backup upload of the saved record: adds the play time, saves the record, sends it.
    RequestId SetSaveData(Action success, Action failed, platform::Component* owner = nullptr);
    RequestId GetSaveData(const std::string& userId, const std::string& password, TextAction success,
                          Action failed, platform::Component* owner = nullptr);
    RequestId GetEventData(TextAction success, Action failed, platform::Component* owner = nullptr);
    RequestId GetEventReword(int eventId, TextAction success, Action failed,
                             platform::Component* owner = nullptr);
    RequestId SetEventData(const eventJson& json);
    /// Tops the stock of play seeds up to ServerClient::PLAY_SEED_STOCK (the home screen calls
    /// it when it starts). Nothing is asked while a request for them is out, nor for the
    /// placeholder id. While a backup upload is out (a new player's first one creates the account),
    /// the seeds are asked for once it is taken; a refused or failed request is made again after
    /// the next upload that is taken. A failure leaves the stock as it is.
    void FetchPlaySeeds();
    /// One seed of the stock for a play of the saved record's account, used once; nothing when
    /// none is left (the play then deals its own boards and its entry cannot be verified).
    std::optional<uint64_t> TakePlaySeed();
    size_t playSeedStock() const { return seeds_.size(); }
    void Cancel(RequestId id) { client_.Cancel(id); }
    /// True while that request has not ended; a caller waits on it for a request whose failure
    /// calls nothing (the server clock).
    bool IsPending(RequestId id) const { return client_.IsPending(id); }

    /// The last server time received (the minimum date-time before the first).
    platform::DateTime serverTime;
    /// Request time-out in seconds (5).
    float& timeoutsec() { return client_.timeoutsec; }
    ServerClient& client() { return client_; }

  private:
    ServerClient client_;
    std::vector<uint64_t> seeds_;
    std::string seedsUserId_;  ///< the account the stock was handed to
    RequestId seedRequest_ = 0;
    std::vector<RequestId> uploads_;  ///< backup uploads started (those still pending are out)
    bool seedsAfterUpload_ = false;   ///< the stock is to be topped up once an upload is taken
    /// True while a backup upload is out (forgets the ended ones).
    bool UploadOut();
};

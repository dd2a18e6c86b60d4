#pragma once
// The player's saved record: one live instance per running game (a service of its engine), kept
// in the encrypted file "SaveData" in the data directory. Every feature reads and changes the public fields
// through Instance() and calls Save() right after a change.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

class SaveData {
  public:
    /// The twelve-digit account text that userId and password hold until the first-play set-up
    /// replaces them.
    static constexpr std::string_view ACCOUNT_PLACEHOLDER = "000000000000";
    static constexpr std::string_view SAVE_FILE_NAME = "SaveData";

    // Persisted fields, in the order of the JSON form.
    std::int32_t rupinaSumScore = 0;
    std::int32_t rupinaHighScore = 0;
    std::int32_t nerikaSumScore = 0;
    std::int32_t nerikaHighScore = 0;
    std::int32_t yunonSumScore = 0;
    std::int32_t yunonHighScore = 0;
    std::int32_t clearCountDay = 0;
    std::int32_t playCount = 0;
    /// Time of the last finished play (local). NOTE: carried in the JSON form as a date-time text
    /// (the decimal binary form, "0" = never) in its declared place, so the day's clear count
    /// survives a restart; records without the member read the minimum date-time.
    platform::DateTime SaveDateTime;
    /// Ids of score rewards already granted (value always true); stored through rewordGetSaved.
    std::map<std::int32_t, bool> RewordGetSaved;
    /// Per heroine number (slot 0 unused).
    std::array<std::int32_t, 4> plusScore{};
    std::array<float, 4> plusCombo{};
    bool firstPlay = false;
    std::string getPlamiumTicketTime = "0";
    std::string playerName = "プレイヤー";
    std::string userId = std::string(ACCOUNT_PLACEHOLDER);
    std::string password = std::string(ACCOUNT_PLACEHOLDER);
    std::int32_t ticketCount = 0;
    std::int32_t playDay = 0;
    std::int32_t playHour = 0;
    std::int32_t playMinute = 0;
    std::int32_t playSecond = 0;
    std::string getRankingItemTime = "0";
    std::int32_t setIconId = 0;
    /// Owned icon ids; stored through iconGetIds.
    std::map<std::int32_t, bool> IconGetIds;
    /// [0] mission id (0 = none yet), [1] progress, [2] target, [3] 1 once the reward was taken.
    std::array<std::int32_t, 4> dailyMission1{};
    std::array<std::int32_t, 4> dailyMission2{};
    std::array<std::int32_t, 4> dailyMission3{};
    /// Ids of event rewards already received; stored through eventRewordGets.
    std::map<std::int32_t, bool> EventRewordGets;

    /// The live record, loaded on first use. Do not keep the reference across frames: a restore
    /// replaces the object.
    static SaveData& Instance();
    /// Builds a new record from GetJson() and makes it the live one.
    static void Load();
    /// The cached JSON text; on first use read from the save file or, without one, the default
    /// record. An unreadable file is moved aside (see TakeNotice) and the default used.
    static std::string GetJson();
    /// Serialises, caches and writes the record atomically. False (and logged) when the write
    /// failed; the old file is then untouched. The first failure of a run leaves a notice for the
    /// player. After an unreadable file could not be moved aside, nothing is written in this run.
    /// With background writes on (the running game, platform/write_behind.h) the file is written
    /// on the writer's thread: true once handed over, and a failure is logged and told when the
    /// writer reports it (at the latest in the next frame).
    bool Save();
    /// Overwrites this record with the members of GetJson().
    void Reload();
    /// Returns the record to its defaults in memory; the file changes at the next Save().
    void Delete();
    static std::string GetSaveFilePath();
    /// The encrypted cached text, as of the last Save, load or install.
    std::string GetJsonData();
    /// Installs restore data in the file's form as the live record (written at the next Save).
    /// False, with everything left as it was, when the text cannot be decrypted or read.
    bool SetJsonData(const std::string& savedata);
    /// Writes the three maps into their text fields.
    void OnBeforeSerialize();
    /// Replaces each map whose text field is not empty by the map decoded from it. False when a text
    /// cannot be decoded; that map is then left as it was (and the reason logged).
    bool OnAfterDeserialize();
    /// The map text form: Base64 of the binary object stream of the map.
    static std::string Serialize(const std::map<std::int32_t, bool>& map);
    static std::optional<std::map<std::int32_t, bool>> Deserialize(const std::string& str,
                                                                   std::string* error = nullptr);

    /// The next message for the player about the save file (it could not be read and was moved
    /// aside, or could not be moved aside; the record cannot be saved), each given once; nothing
    /// when there is none left. SaveNotice on the resident object shows them.
    static std::optional<std::string> TakeNotice();
    static bool HasNotice();

    /// The compact JSON form of this record (runs OnBeforeSerialize).
    std::string ToJsonText();
    /// Sets every known member present in `json`; members of the wrong type are left as they are and
    /// described in `problems`. False when the text is not a JSON object.
    bool ApplyJsonText(const std::string& json, std::vector<std::string>* problems = nullptr);
    /// Member names of the JSON form, in order.
    static const std::vector<std::string>& JsonMemberNames();

    /// Forgets the live record, the cached text and any notice, as a new process would start.
    static void ResetForTesting();

  private:
    std::string rewordGetSaved;
    std::string iconGetIds;
    std::string eventRewordGets;
};

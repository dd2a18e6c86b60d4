#pragma once
// The server event the home screen shows (its banner, dialog and reward), as read from the game
// server's event record. The state comes from the two flags; the dates are kept for display only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/date_time.h"

struct EventData {
    int event_id = 0;
    int kind = 0;
    int icon_id = 0;
    std::string name;
    std::string description;
    std::optional<platform::DateTime> event_start_day, event_end_day;
    std::optional<platform::DateTime> reword_start_day, reword_end_day;
    int rupina_score = 0, nerika_score = 0, yunon_score = 0;
    /// The standing the kind counts, shown in its plain decimal form.
    std::string event_value;
    std::string user_name;
    std::string user_id;
    bool pre_flag = false;
    bool end_flag = false;
};

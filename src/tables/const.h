#pragma once
// Game-wide constants: gameplay base values, the names of the shell's music and sound clips, the
// account alphabet, the heroine numbers and the kinds of screen transition.

namespace Const {

inline constexpr const char* PASSWORD_CHAR = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int USERID_LENGTH = 12;
/// The most characters a player's name can be typed with, wherever it is typed.
inline constexpr int PLAYER_NAME_LENGTH = 12;
inline constexpr int BASE_SCORE = 100;
inline constexpr int SCORE_UP = 100;
inline constexpr float BASE_COMBO = 0.1f;
inline constexpr float COMBO_UP = 0.1f;
inline constexpr int SE_SELECT_MAX = 3;
inline constexpr float MAX_SCORE = 1300.0f;
inline constexpr float MAX_COMBO = 1.7f;

inline constexpr const char* BGM_TITLE = "Title";
inline constexpr const char* BGM_HOME = "Home";
inline constexpr const char* BGM_PUZZLE = "Puzzle";
inline constexpr const char* BGM_RESULT = "Result";

inline constexpr const char* SE_GAME_START = "decision4";
inline constexpr const char* SE_PUZZLE_DIALOG = "decision25";
inline constexpr const char* SE_INFORMATION_DIALOG = "decision22";
inline constexpr const char* SE_ERROR_DIALOG = "button03";
inline constexpr const char* SE_GETITEM_DIALOG = "button04";
inline constexpr const char* SE_DIALOG_YES = "button16";
inline constexpr const char* SE_DIALOG_CLOSE = "button13";
inline constexpr const char* SE_PUZZLE_START_BUTTON = "decision25";
inline constexpr const char* SE_PUZZLE_ITEM_BUTTON = "button16";
inline constexpr const char* SE_NEXT_TEXT = "button16";
inline constexpr const char* SE_TIME_UP = "police-whistle2";
inline constexpr const char* SE_TIME_UP_COUNT = "decision9";
inline constexpr const char* SE_PUZZLE_CHAIN = "small-bell02";
inline constexpr const char* SE_PUZZLE_FLASH = "magic03";
inline constexpr const char* SE_PUZZLE_DEL_MARK = "freeze10";
inline constexpr const char* SE_PUZZLE_BOMB = "crash16_b";
inline constexpr const char* SE_HAPPENING = "correct5";
inline constexpr const char* SE_PIECE_CHANGE = "magic-gravity1";
inline constexpr const char* SE_FAVORITY_MAX = "shine1";
inline constexpr const char* SE_BLOCKER_CHANGE = "magic-chant1";
inline constexpr const char* SE_BOM_CHANGE = "blink1";
inline constexpr const char* SE_ADV_NEXT_MESSAGE = "cursor1";
inline constexpr const char* SE_ADV_CHOICE_SELECT = "decision24";
inline constexpr const char* SE_DONT_TOUCH_ME = "button23";
inline constexpr const char* SE_PAGE_MEKURI = "page";
inline constexpr const char* SE_PUZZLE_GET_TICKET = "decision20";

/// Media ids of the rewarded-video network: build settings (GAME_VIDEO_ADS_ID_*), with a local
/// default that the desktop video service accepts.
#ifndef GAME_VIDEO_ADS_ID_ANDROID
#define GAME_VIDEO_ADS_ID_ANDROID "m00000000000000000000000000000000"
#endif
#ifndef GAME_VIDEO_ADS_ID_IOS
#define GAME_VIDEO_ADS_ID_IOS "m00000000000000000000000000000000"
#endif
inline constexpr const char* VIDEO_ADS_ID_ANDROID = GAME_VIDEO_ADS_ID_ANDROID;
inline constexpr const char* VIDEO_ADS_ID_IOS = GAME_VIDEO_ADS_ID_IOS;

/// Heroine numbers; 0 stands for none.
enum CHARA { NONE = 0, RUPINA = 1, NERIKA = 2, YUNON = 3 };

/// Kinds of screen transition.
enum class SCENE_CHANGE { FEED = 0, HORIZON = 1, VERTICAL = 2, RADIAL90 = 3, RADIAL180 = 4, RADIAL360 = 5 };

}  // namespace Const

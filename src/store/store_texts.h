#pragma once
// Every text and sound name of the shop and the rewarded video, in one place.

namespace StoreText {
// The offer and its outcomes.
inline constexpr const char* NOTICE_TITLE = "おしらせ";
inline constexpr const char* OFFER = "動画広告を閲覧し、チケットを1枚入手しますか？";
inline constexpr const char* GRANTED = "チケットを1枚入手しました！";
inline constexpr const char* FAILED = "動画の再生に失敗しました…";
// The shop.
inline constexpr const char* SHOP_TITLE = "ショップ";
inline constexpr const char* HOUREI_TITLE = "法令に基づく表示";
inline constexpr const char* HOUREI_RESOURCE = "ReadMe/Hourei";
inline constexpr const char* TICKETS_HELD = "所持チケット";
inline constexpr const char* VIDEO_OFFER_TITLE = "動画を見てチケットGET";
inline constexpr const char* VIDEO_OFFER_TEXT = "動画を最後まで見ると\nチケットが1枚もらえます";
inline constexpr const char* VIDEO_BUTTON = "動画を見る";
inline constexpr const char* CLOSE_BUTTON = "閉じる";
inline constexpr const char* TICKET_USES = "チケットはプレイやブースター、アイコンに使えます";
}  // namespace StoreText

namespace StoreSound {
inline constexpr const char* OPEN = "decision22";
inline constexpr const char* CLOSE = "button13";
inline constexpr const char* GRANTED = "button04";
inline constexpr const char* FAILED = "button03";
}  // namespace StoreSound

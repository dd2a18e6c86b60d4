/*
 * Fills the overlay's texts, its three captions and one portrait path per heroine, and returns
 * them by value, so a caller may change its copy freely.
 */
#include "store/video_overlay_content.h"

platform::VideoOverlayContent GameVideoOverlayContent() {
    platform::VideoOverlayContent c;
    c.adBadge = "広告";
    c.skipLabel = "スキップ";
    c.closeLabel = "閉じる";
    c.doneTitle = "視聴完了！";
    c.doneText = "最後まで見てくれてありがとう！";
    c.remainingBefore = "あと ";
    c.remainingAfter = " 秒";
    c.captions = {"3人のヒロインといっしょに", "つなげて消して、スコアアップ！", "今日もパズルで遊ぼう！"};
    for (const char* heroine : {"rupina", "nerika", "yunon"})
        c.portraits.push_back(std::string("Art/Chara/") + heroine + "/portrait");
    return c;
}

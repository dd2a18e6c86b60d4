/*
 * Runs a drawer with three daily missions: counts their progress, draws their rows and pays one
 * ticket for a reached one. The state lives in the save record as three slots of four numbers:
 * mission id, progress, target and a flag that is 1 once the reward is taken. SetValue changes the
 * record without touching the widgets, and ShowAll later copies the slots into the rows through
 * SetMission. MakeDailyWindow builds the object tree, wires the buttons and sets up two slides
 * that share one trigger, whose end positions FitToScreen rewrites when the screen width changes
 * the scale.
 */
#include "missions/daily_control.h"

#include <algorithm>
#include <limits>

#include "platform/math.h"
#include "record/save_data.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

// Texts of the window (the mission texts are the mission table's).
constexpr const char* kWindowTitle = "デイリーミッション";
constexpr const char* kTabLabel = "ミッション";
constexpr const char* kGetLabel = "受取";
constexpr const char* kReached = "達成！";
constexpr const char* kRewordTitle = "おしらせ";
constexpr const char* kRewordText = "チケットを1枚入手しました！";

// Mission id to its text, from the mission table.
std::map<int, std::string> MissionTable() {
    // Row 0 of the table is left out because id 0 means an empty slot: with it in the map, IsDrawn
    // would accept such a slot as soon as its target was above 0. If two rows share an id, the
    // later text wins.
    std::map<int, std::string> texts;
    for (const DailyMission& m : DailyMissionTable::Instance().missions)
        if (m.id != 0) texts[m.id] = m.text;
    return texts;
}

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kTrack = Color::Hex(0xF3DCC0);
constexpr Color kFill = Color::Hex(0xFF7FA8);

// The drawer: the window lies left of the screen when closed; only its tab shows.
constexpr float kWidth = 318;
constexpr float kHeight = 372;
constexpr float kRowHeight = 92;
constexpr float kOpenX = 8;
// The window's pivot is its left edge, so at minus its own width it ends exactly at the screen's
// left edge. The tab starts 6 units inside the window's right edge, which leaves 34 of its 40
// units visible.
constexpr float kClosedX = -kWidth;
constexpr float kSlideTime = 0.28f;
constexpr float kTabWidth = 40;
constexpr float kTabHeight = 132;

// A slot holds a mission once one is drawn: an id of the table and a target above 0. An empty slot
// ([0,0,0,0] before the first drawing) shows nothing and pays nothing.
bool IsDrawn(const std::array<std::int32_t, 4>& mission) {
    return MissionTable().count(mission[0]) != 0 && mission[2] > 0;
}

// Progress may run past the target, so 12 of 10 is reached as well. The taken flag plays no part:
// a paid mission still counts as reached, and callers that pay must test the flag themselves.
bool IsReached(const std::array<std::int32_t, 4>& mission) {
    return IsDrawn(mission) && mission[1] >= mission[2];
}

// Returns a pointer into the record itself, so a write through it changes what the next Save
// stores. A row outside 0 to 2 gives null.
std::array<std::int32_t, 4>* MissionOfRow(SaveData& save, int index) {
    switch (index) {
        case 0:
            return &save.dailyMission1;
        case 1:
            return &save.dailyMission2;
        case 2:
            return &save.dailyMission3;
        default:
            return nullptr;
    }
}

}  // namespace

// Adds `value` to the progress of each slot that holds mission `index`; two slots with the same id
// both advance. It neither saves nor redraws, so the caller has to store the record, and the rows
// show the new count at the next ShowAll or SetMission.
void DailyControl::SetValue(int index, int value) {
    // NOTE: id 0 marks a slot with no mission drawn yet; the clears report it for every chain row
    // that is no kind, and it must not count there.
    if (index == 0) return;
    SaveData& save = SaveData::Instance();
    for (auto* mission : {&save.dailyMission1, &save.dailyMission2, &save.dailyMission3}) {
        auto& m = *mission;
        // A paid slot is frozen, while a reached but unpaid one keeps counting beyond its target.
        if (m[0] != index || m[3] == 1) continue;
        m[1] = platform::SaturatingAdd(m[1], value);  // progress stops at the int32 range
    }
}

const std::string& DailyControl::MissionText(int id) {
    return DailyMissionTable::Instance().TextOf(id);
}

// Gives an empty text for an empty slot, the two numbers while the mission is running and the
// reached text from the target on. With an id from the table, progress 3 and target 10 give "3 /
// 10"; progress 10 or 12 gives the reached text.
std::string DailyControl::ProgressText(const std::array<std::int32_t, 4>& mission) {
    if (!IsDrawn(mission)) return {};
    if (!IsReached(mission)) return std::to_string(mission[1]) + " / " + std::to_string(mission[2]);
    return kReached;
}

// Keeps a mission map that was already filled in and reads the table only when there is none.
void DailyControl::Awake() {
    if (missionOrder.empty()) missionOrder = MissionTable();
}

void DailyControl::Update() {
    FitToScreen();
}

// Shrinks the window so that window and tab fit a narrow screen, and moves the slides' end points
// to match. From 362 units of width on, the scale is 1. At 320 it is 316 / 358, about 0.88, so the
// closed position moves from -318 to about -281 and the open one from 8 to about 7.
void DailyControl::FitToScreen() {
    GameObject* root = gameObject();
    const float screenW = root->engine().screenSize().x;
    const float s = std::clamp((screenW - 4) / (kWidth + kTabWidth), 0.1f, 1.0f);
    // Update calls this each frame, so the work stops here unless the scale has changed. The exact
    // comparison is enough because the same width gives the same float again.
    if (s == fitScale_) return;
    fitScale_ = s;
    root->rect.localScale = {s, s};
    // The slides follow the shrunk window: closed, only the tab shows at the screen's left edge.
    const float closed = kClosedX * s, opened = kOpenX * s;
    if (platform::Animator* a = animator.get()) {
        for (platform::AnimState& st : a->states) {
            // The two writes below need a first track with at least two keys; a state without them
            // is left as it is.
            if (st.tracks.empty() || st.tracks[0].keys.size() < 2) continue;
            // The direction is taken from the state's name: "Open" runs from closed to opened, and
            // every other state gets the reverse. Renaming that state would turn its slide round.
            const bool opening = st.name == "Open";
            st.tracks[0].keys[0].value = opening ? closed : opened;
            st.tracks[0].keys[1].value = opening ? opened : closed;
        }
    }
    // The position is in screen units, outside the window's own scale, so it must be set again for
    // the new scale; open_ tells at which end the window belongs.
    root->rect.anchoredPosition.x = open_ ? opened : closed;
}

void DailyControl::Start() {
    FitToScreen();
    if (showSavedOnStart) ShowAll();
}

// Redraws the three rows from the record. The pointers need no null test because i stays within 0
// to 2.
void DailyControl::ShowAll() {
    SaveData& save = SaveData::Instance();
    for (int i = 0; i < 3; ++i) SetMission(i, *MissionOfRow(save, i));
}

// Draws one row from the slot passed in and changes nothing in the record. Other row numbers are
// ignored, and each widget is tested for null, so a layout may lack some of them.
void DailyControl::SetMission(int index, const std::array<std::int32_t, 4>& Mission) {
    if (index < 0 || index > 2) return;
    const auto row = static_cast<size_t>(index);
    const int id = Mission[0];
    if (platform::Text* t = missionTitleText[row].get()) {
        // An id that is not in the map, such as 0, clears the title.
        auto it = missionOrder.find(id);
        t->text = it == missionOrder.end() ? std::string() : it->second;
    }
    const bool reached = IsReached(Mission);
    if (platform::Text* t = missionDiscriptionText[row].get()) t->text = ProgressText(Mission);
    platform::Button* button = missionButton[row].get();
    if (button != nullptr) button->interactable = reached;
    if (platform::Slider* s = missionClearRate[row].get()) {
        // NOTE: an empty slot (target 0) shows an empty bar rather than dividing by zero.
        float rate = 1;
        if (!reached)
            rate = IsDrawn(Mission) ? static_cast<float>(Mission[1]) / static_cast<float>(Mission[2]) : 0;
        // Progress 3 of 10 fills 0.3 of the bar. The clamp keeps a negative progress at an empty
        // bar.
        s->SetValueWithoutNotify(std::clamp(rate, 0.0f, 1.0f));
    }
    // A paid mission is still reached, so the button enabled above has to be switched off again
    // here; this must stay after that assignment.
    const bool taken = Mission[3] == 1;
    if (taken && button != nullptr) button->interactable = false;
    if (GameObject* mark = missionClearImage[row].get()) mark->SetActive(taken);
    if (platform::Image* im = iconImageObject[row].get())
        if (id >= 0 && static_cast<size_t>(id) < iconSprites.size())
            im->sprite = iconSprites[static_cast<size_t>(id)];
}

// Serves as both open and close. open_ is flipped along with the trigger so that FitToScreen knows
// the resting side, and the rows are redrawn because SetValue leaves them stale.
void DailyControl::OnTapDispDailyWindow() {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(Const::SE_INFORMATION_DIALOG, 1.0f);
    if (platform::Animator* a = animator.get()) a->SetTrigger("trigger");
    open_ = !open_;
    ShowAll();
}

// Pays the ticket of one row. The count and the taken flag both change before Save, so they are
// stored together; the callback runs after that and finds the new count.
void DailyControl::OnTapGetButton(int index) {
    SaveData& save = SaveData::Instance();
    auto* mission = MissionOfRow(save, index);
    if (mission == nullptr) return;
    // NOTE: the button is the guard the player sees; a reward taken already or not yet reached is
    // refused here too, so a second tap in the same frame cannot pay twice.
    if ((*mission)[3] == 1 || !IsReached(*mission)) return;
    // At the top of the int32 range the count stays where it is, and the mission is marked as
    // taken all the same.
    save.ticketCount = platform::SaturatingAdd(save.ticketCount, 1);
    (*mission)[3] = 1;
    SetMission(index, *mission);
    save.Save();
    if (onTicketChanged) onTicketChanged();
    SoundManager* sound = soundManager.get();
    if (sound != nullptr) sound->PlaySeByName(Const::SE_GETITEM_DIALOG, 1.0f);
    // The reward is already paid and saved at this point, so a missing dialog template costs the
    // player only the message.
    if (GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog")) {
        if (auto* d = o->GetComponent<DialogSetting>()) {
            d->SetInitialize(sound);
            d->SetCloseDialog(kRewordTitle, kRewordText, {}, ticketImage);
        }
    }
}

// Builds the closed window under `parent` and returns its root. The rows start without texts;
// Start fills them if showSavedOnStart is set, otherwise the first tap on the tab does.
GameObject* MakeDailyWindow(GameObject* parent) {
    GameObject* root = ui::MakeObject("DailyWindow", parent,
                                      ui::Anchored({0, 0.5f}, {kClosedX, 92}, {kWidth, kHeight}, {0, 0.5f}));
    auto* dc = root->AddComponent<DailyControl>();
    dc->missionOrder = MissionTable();

    GameObject* frame = ui::MakeImage("Frame", root, "Art/UI/DialogFrame", Color::White(), ui::Stretch());
    frame->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* title = ui::MakeText("Title", frame, kWindowTitle, 19, Color::White(),
                                     ui::Anchored({0.5f, 1}, {0, -27}, {kWidth - 40, 36}, {0.5f, 0.5f}));
    title->GetComponent<platform::Text>()->bold = true;
    title->GetComponent<platform::Text>()->wrap = false;

    for (int i = 0; i < 3; ++i) {
        const auto row = static_cast<size_t>(i);
        // Rows hang from the frame's top edge at -62, -154 and -246. Each is 8 units lower than
        // its 92-unit step, which makes the gap between them.
        const float y = -62 - kRowHeight * static_cast<float>(i);
        GameObject* r =
            ui::MakeImage("Row" + std::to_string(i), frame, "Art/UI/Panel", Color::White(),
                          ui::Anchored({0.5f, 1}, {0, y}, {kWidth - 28, kRowHeight - 8}, {0.5f, 1}));
        GameObject* iconFrame = ui::MakeImage("IconFrame", r, "Art/UI/Panel", Color::Hex(0xFDE9C9),
                                              ui::Anchored({0, 0.5f}, {8, 0}, {62, 62}, {0, 0.5f}));
        GameObject* icon =
            ui::MakeImage("Icon", iconFrame, "", Color::White(), ui::Centered({0, 0}, {50, 50}));
        icon->GetComponent<platform::Image>()->preserveAspect = true;
        GameObject* t =
            ui::MakeText("Title", r, "", 13, kNavy, ui::Anchored({0, 1}, {78, -6}, {150, 40}, {0, 1}),
                         platform::TextAnchor::UpperLeft);
        t->GetComponent<platform::Text>()->bold = true;
        t->GetComponent<platform::Text>()->lineSpacing = 1.05f;
        GameObject* track = ui::MakeImage("Rate", r, "Art/UI/SliderTrack", kTrack,
                                          ui::Anchored({0, 0}, {78, 30}, {150, 10}, {0, 0.5f}));
        GameObject* fill = ui::MakeImage("Fill", track, "Art/UI/SliderFill", kFill, ui::Stretch());
        auto* slider = track->AddComponent<platform::Slider>();
        // The slider serves as a progress bar, so the player must not be able to drag it.
        slider->interactable = false;
        slider->fillRect = fill;
        GameObject* progress =
            ui::MakeText("Progress", r, "", 12, kNavy, ui::Anchored({0, 0}, {78, 12}, {150, 18}, {0, 0.5f}),
                         platform::TextAnchor::MiddleLeft);
        progress->GetComponent<platform::Text>()->wrap = false;
        GameObject* button = ui::MakeButton("GetButton", r, "Art/UI/ButtonPink", kGetLabel,
                                            ui::Anchored({1, 0.5f}, {-8, 0}, {58, 40}, {1, 0.5f}), {}, 15);
        if (GameObject* label = button->FindChild("Text")) {
            auto* lt = label->GetComponent<platform::Text>();
            lt->bold = true;
            lt->outlineColor = kPinkLine;
            lt->outlineWidth = 1.2f;
        }
        // The "taken" mark: a badge on the button's upper right corner, clear of its "受取".
        GameObject* mark = ui::MakeImage("Cleared", r, "Art/UI/Badge_Check", Color::White(),
                                         ui::Anchored({1, 0.5f}, {6, 22}, {24, 24}, {1, 0.5f}));
        mark->SetActive(false);

        dc->missionTitleText[row] = t->GetComponent<platform::Text>();
        dc->missionDiscriptionText[row] = progress->GetComponent<platform::Text>();
        dc->missionClearRate[row] = slider;
        dc->missionButton[row] = button->GetComponent<platform::Button>();
        dc->missionClearImage[row] = mark;
        dc->iconImageObject[row] = icon->GetComponent<platform::Image>();
        // The listener holds a Ref and tests it, so a tap that comes after the component is gone
        // does nothing. The row number is captured by value, as i changes with the loop.
        Ref<DailyControl> self(dc);
        button->GetComponent<platform::Button>()->AddListener([self, i] {
            if (self) self->OnTapGetButton(i);
        });
    }

    // The tab on the window's right edge slides with it.
    GameObject* tab = ui::MakeButton("Tab", root, "Art/UI/ButtonPink", "",
                                     ui::Anchored({1, 0.5f}, {-6, 0}, {kTabWidth, kTabHeight}, {0, 0.5f}));
    GameObject* tabText = ui::MakeText("Text", tab, kTabLabel, 14, Color::White(), ui::Stretch(4));
    tabText->GetComponent<platform::Text>()->bold = true;
    tabText->GetComponent<platform::Text>()->outlineColor = kPinkLine;
    tabText->GetComponent<platform::Text>()->outlineWidth = 1.2f;
    tabText->GetComponent<platform::Text>()->lineSpacing = 0.95f;
    {
        Ref<DailyControl> self(dc);
        tab->GetComponent<platform::Button>()->AddListener([self] {
            if (self) self->OnTapDispDailyWindow();
        });
    }

    // Loads a picture for each table row, id 0 included, because SetMission uses the mission id as
    // the index into this list. The table must therefore keep the mission with id n at position n.
    for (const DailyMission& m : DailyMissionTable::Instance().missions)
        dc->iconSprites.push_back(platform::Resources::LoadSprite(m.picture));
    dc->ticketImage = platform::Resources::LoadSprite("Art/UI/Icon_Ticket");

    // Open and close: the one trigger alternates between the two slides.
    auto* anim = root->AddComponent<platform::Animator>();
    anim->useUnscaledTime = true;
    platform::AnimState open;
    // FitToScreen looks for this name and rewrites the values of the two keys below, so the name,
    // the single track and the order of its keys belong together.
    open.name = "Open";
    open.tracks.push_back(
        {"", platform::AnimProperty::PosX, {{0, kClosedX, platform::Ease::OutQuad}, {kSlideTime, kOpenX}}});
    anim->AddState(open);
    platform::AnimState close;
    close.name = "Close";
    close.tracks.push_back(
        {"", platform::AnimProperty::PosX, {{0, kOpenX, platform::Ease::InQuad}, {kSlideTime, kClosedX}}});
    anim->AddState(close);
    // The window starts closed, so the first trigger has to lead to "Open".
    anim->AddTrigger("trigger", "Open");
    // As soon as a slide begins, the trigger means the other one.
    Ref<platform::Animator> a(anim);
    // Index 0 is "Open" and index 1 is "Close", following the AddState order above. The event at
    // time 0 points the trigger at the opposite slide, so a tap during a slide already asks for
    // the way back.
    anim->states[0].events.push_back({0.0f, [a] {
                                          if (a) a->AddTrigger("trigger", "Close");
                                      }});
    anim->states[1].events.push_back({0.0f, [a] {
                                          if (a) a->AddTrigger("trigger", "Open");
                                      }});
    dc->animator = anim;
    dc->soundManager = SoundManager::Find();
    return root;
}

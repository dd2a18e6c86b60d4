#include "app/drive.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "online/server_connection.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "record/save_data.h"
#include "record/save_readable.h"
#include "ui/dialog_setting.h"

namespace drive {
namespace {

constexpr int64_t kDefaultUntilFrames = 3600;
constexpr int kDefaultDragMoves = 8;
/// Frames a `dialog` step waits for a dialog with that button to be open.
constexpr int64_t kDialogWaitFrames = 600;
constexpr std::string_view kDialogPrefix = "Common/Dialog/";

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

std::optional<int64_t> Integer(const std::string& s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<float> Number(const std::string& s) {
    float v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e6f)
        return std::nullopt;
    return v;
}

/// A '#' at the start of a line or after white space starts a comment (texts may hold one).
std::string WithoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

/// What is wrong with a step's arguments, or "" when it can run.
std::string CheckStep(const Step& s) {
    const auto& w = s.words;
    auto count = [&](size_t low, size_t high) { return w.size() >= low && w.size() <= high; };
    if (s.verb == "frames") {
        if (!count(1, 1) || !Integer(w[0]) || *Integer(w[0]) < 0) return "expected \"frames N\" with N >= 0";
    } else if (s.verb == "until") {
        if (!count(2, 3) || (w[0] != "scene" && w[0] != "object"))
            return "expected \"until scene NAME [MAX]\" or \"until object PATH [MAX]\"";
        if (w.size() == 3 && (!Integer(w[2]) || *Integer(w[2]) <= 0))
            return "MAX is not a positive frame count";
    } else if (s.verb == "tap" || s.verb == "tap-text" || s.verb == "type" || s.verb == "screenshot" ||
               s.verb == "dump") {
        if (s.rest.empty()) return "\"" + s.verb + "\" needs its argument";
    } else if (s.verb == "key") {
        static constexpr std::string_view kKeys[] = {"Escape", "Return", "Backspace", "Left", "Right"};
        if (!count(1, 1) || std::find(std::begin(kKeys), std::end(kKeys), w[0]) == std::end(kKeys))
            return "expected \"key Escape|Return|Backspace|Left|Right\"";
    } else if (s.verb == "tap-at") {
        if (!count(2, 2) || !Number(w[0]) || !Number(w[1])) return "expected \"tap-at X Y\" in canvas units";
    } else if (s.verb == "drag") {
        if (!count(4, 5)) return "expected \"drag X1 Y1 X2 Y2 [STEPS]\"";
        for (size_t i = 0; i < 4; ++i)
            if (!Number(w[i])) return "\"" + w[i] + "\" is not a position";
        if (w.size() == 5 && (!Integer(w[4]) || *Integer(w[4]) < 1)) return "STEPS is not a positive count";
    } else if (s.verb == "dialog") {
        if (!count(1, 1) || (w[0] != "yes" && w[0] != "no" && w[0] != "close"))
            return "expected \"dialog yes\", \"dialog no\" or \"dialog close\"";
    } else if (s.verb == "expect-label") {
        if (w.empty()) return "expected \"expect-label PATH TEXT\"";
    } else {
        return "unknown step \"" + s.verb + "\"";
    }
    return {};
}

platform::Vec2 CenterOf(const platform::GameObject* o) {
    return o->LocalToRoot(o->localRect().center());
}

/// The label of an object: its own Text, else the first Text below it (a button's label).
platform::Text* LabelOf(platform::GameObject* o) {
    if (o == nullptr) return nullptr;
    if (auto* t = o->GetComponent<platform::Text>()) return t;
    for (const auto& c : o->children())
        if (c->activeSelf())
            if (auto* t = LabelOf(c.get())) return t;
    return nullptr;
}

/// Open dialogs in drawing order (bottom first), with their drawing positions.
std::vector<platform::GameObject*> DialogsInDrawOrder(platform::Engine& engine) {
    return ::OpenDialogs(engine);
}

/// The button a tap at `at` would click now (the topmost object there that takes clicks), or null.
platform::GameObject* ClickedAt(platform::Engine& engine, platform::Vec2 at) {
    auto hits = engine.RaycastAll(at);
    for (platform::GameObject* o = hits.empty() ? nullptr : hits.front(); o != nullptr; o = o->parent())
        if (o->GetComponent<platform::Button>() != nullptr) return o;
    return nullptr;
}

/// A button that takes a tap now: interactable, under no group that is not.
bool TakesTaps(const platform::Button* b) {
    if (b == nullptr || !b->interactable || !b->isActiveAndEnabled()) return false;
    for (const platform::GameObject* o = b->gameObject(); o != nullptr; o = o->parent())
        if (auto* g = o->GetComponent<platform::CanvasGroup>();
            g != nullptr && (!g->interactable || !g->blocksRaycasts))
            return false;
    return true;
}

/// The object that takes a tap landing on `o` (a pointer-down or click handler on it or above), or null.
platform::GameObject* TapHandlerFor(platform::GameObject* o) {
    for (; o != nullptr; o = o->parent()) {
        if (o->destroyRequested()) continue;
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled() &&
                (c->PointerEventMask() & (platform::kPointerDown | platform::kPointerClick)) != 0)
                return o;
    }
    return nullptr;
}

const platform::GameObject* RootOf(const platform::GameObject* o) {
    while (o->parent() != nullptr) o = o->parent();
    return o;
}

bool Related(const platform::GameObject* a, const platform::GameObject* b) {
    return a == b || a->IsChildOf(b) || b->IsChildOf(a);
}

/// Why a tap at the centre of `target` would not be taken by it now ("" when it would); `button`
/// is set to the button that takes it, if it is one.
std::string WhyNoTap(platform::Engine& engine, platform::GameObject* target, platform::Button** button) {
    *button = nullptr;
    const std::string name = "\"" + target->name + "\"";
    auto hits = engine.RaycastAll(CenterOf(target));
    platform::GameObject* top = hits.empty() ? nullptr : hits.front();
    if (top == nullptr) return "the tap on " + name + " lands on nothing";
    if (!Related(top, target) && RootOf(top) != RootOf(target))
        return name + " is covered by \"" + top->name + "\"";
    platform::GameObject* handler = TapHandlerFor(top);
    if (handler == nullptr)
        return "the tap on " + name + " lands on \"" + top->name + "\", which takes no tap";
    // A label that takes no tap itself may lie in the tap area of a button of its own screen or
    // dialog (a caption under its button); anything of another one over it covers it.
    const bool ownLabel = TapHandlerFor(target) == nullptr && RootOf(handler) == RootOf(target);
    if (!Related(handler, target) && !ownLabel) return name + " is covered by \"" + handler->name + "\"";
    auto* b = handler->GetComponent<platform::Button>();
    if (b != nullptr && !TakesTaps(b)) return "the button \"" + handler->name + "\" takes no tap";
    *button = b;
    return {};
}

platform::InputField* InputFieldBelow(platform::GameObject* root) {
    if (auto* f = root->GetComponent<platform::InputField>()) return f;
    for (const auto& c : root->children())
        if (c->activeSelf())
            if (auto* f = InputFieldBelow(c.get())) return f;
    return nullptr;
}

/// The resident server client while it has requests in flight, else null.
ServerConnection* BusyServer(platform::Engine& engine) {
    ServerConnection* server = engine.FindObjectOfType<ServerConnection>();
    return server != nullptr && server->client().Pending() > 0 ? server : nullptr;
}

}  // namespace

std::optional<Script> Parse(const std::string& text, const std::string& file, std::string* error) {
    Script script;
    script.file = file;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string body = Trim(WithoutComment(line));
        if (body.empty()) continue;
        Step s;
        s.line = lineNo;
        const size_t space = body.find_first_of(" \t");
        s.verb = body.substr(0, space);
        s.rest = space == std::string::npos ? std::string() : Trim(std::string_view(body).substr(space));
        s.words = Words(s.rest);
        if (std::string why = CheckStep(s); !why.empty()) {
            if (error != nullptr) *error = file + ":" + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        }
        script.steps.push_back(std::move(s));
    }
    return script;
}

std::optional<Script> Load(const std::string& file, std::string* error) {
    auto text = platform::ReadWholeFile(file);
    if (!text) {
        if (error != nullptr) *error = file + ": cannot be read";
        return std::nullopt;
    }
    return Parse(*text, file, error);
}

platform::Vec2 ReferenceToRoot(platform::Vec2 reference) {
    return {reference.x - platform::kReferenceCanvasWidth / 2, platform::kCanvasHeight / 2 - reference.y};
}

std::vector<std::string> OpenDialogs(platform::Engine& engine) {
    std::vector<std::string> names;
    for (platform::GameObject* d : DialogsInDrawOrder(engine)) names.push_back(d->name);
    return names;
}

nlohmann::ordered_json GameDump(platform::Engine& engine,
                                const std::function<nlohmann::ordered_json()>& puzzleDump) {
    nlohmann::ordered_json j;
    platform::Scene* active = engine.activeScene();
    j["scene"] = active != nullptr ? nlohmann::ordered_json(active->name) : nlohmann::ordered_json();
    j["dialogs"] = OpenDialogs(engine);
    nlohmann::ordered_json stored =
        nlohmann::ordered_json::parse(SaveData::Instance().ToJsonText(), nullptr, false);
    j["record"] = stored.is_object() ? save_readable::Readable(stored) : nlohmann::ordered_json();
    j["prefs"] = platform::Prefs::AllValues();
    nlohmann::ordered_json play = puzzleDump ? puzzleDump() : nlohmann::ordered_json();
    if (!play.is_null()) j["puzzle"] = std::move(play);
    return j;
}

Driver::Driver(platform::Engine& engine, Script script, Hooks hooks)
    : engine_(engine), script_(std::move(script)), hooks_(std::move(hooks)) {
    done_ = script_.steps.empty();
}

void Driver::Fail(const std::string& reason) {
    if (done_) return;
    const int line = next_ < script_.steps.size() ? script_.steps[next_].line : 0;
    error_ = script_.file + ":" + std::to_string(line) + ": " + reason;
    done_ = true;
}

void Driver::Frame() {
    // Steps that take no frame (checks, files, a condition already met) run one after the other.
    while (!done_) {
        const Step& s = script_.steps[next_];
        const bool over = RunStep(s);
        if (done_) return;  // failed
        if (!over) {
            // A wait does not count the frames in which the game waits for the server (which
            // answers in real time, however fast the frames run); each request ends by its reply
            // or its time-out, so the wait still ends.
            const bool waiting =
                s.verb == "until" ||
                ((s.verb == "dialog" || s.verb == "tap" || s.verb == "tap-text") && path_.empty());
            ServerConnection* server = waiting ? BusyServer(engine_) : nullptr;
            if (server != nullptr)
                server->client().WaitForActivity(1);
            else
                ++stepFrames_;
            return;
        }
        stepFrames_ = 0;
        path_.clear();
        if (++next_ == script_.steps.size()) done_ = true;
    }
}

bool Driver::Pointer(const Step&, platform::Vec2 from, platform::Vec2 to, int moves) {
    if (stepFrames_ == 0) {
        path_.push_back(from);
        for (int i = 1; i <= moves; ++i)
            path_.push_back(
                platform::Vec2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(moves)));
        path_.push_back(to);
    }
    const auto k = static_cast<size_t>(stepFrames_);
    if (k >= path_.size()) return true;  // the up was dispatched in the frame just run
    if (k == 0)
        engine_.PointerDown(path_[k]);
    else if (k + 1 == path_.size())
        engine_.PointerUp(path_[k]);
    else
        engine_.PointerMove(path_[k]);
    return false;
}

bool Driver::RunStep(const Step& s) {
    const auto& w = s.words;
    if (s.verb == "frames") return stepFrames_ >= *Integer(w[0]);
    if (s.verb == "until") {
        const int64_t limit = w.size() == 3 ? *Integer(w[2]) : kDefaultUntilFrames;
        bool met = false;
        if (w[0] == "scene") {
            platform::Scene* active = engine_.activeScene();
            met = active != nullptr && active->isLoaded() && active->name == w[1];
        } else {
            met = engine_.Find(w[1]) != nullptr;
        }
        if (met) return true;
        if (stepFrames_ >= limit) {
            platform::Scene* active = engine_.activeScene();
            Fail(w[0] == "scene"
                     ? "the scene \"" + w[1] + "\" was not reached after " + std::to_string(limit) +
                           " frames (active: \"" + (active != nullptr ? active->name : "") + "\")"
                     : "no active object \"" + w[1] + "\" after " + std::to_string(limit) + " frames");
        }
        return false;
    }
    if (s.verb == "tap" || s.verb == "tap-text") {
        if (stepFrames_ > 0 && !path_.empty()) {
            if (Pointer(s, {}, {}, 0)) {
                // The tap is over: a button must have taken it.
                if (tapButton_ && !*tapTaken_) Fail("the tap on \"" + tappedObject_ + "\" was not taken");
                return true;
            }
            return false;
        }
        platform::GameObject* target = nullptr;
        std::string why;
        if (s.verb == "tap") {
            target = engine_.Find(s.rest);
            why = "no active object \"" + s.rest + "\"";
        } else {
            // The topmost label showing the text, or the button it belongs to.
            for (const auto& visit : engine_.BuildDrawOrder()) {
                auto* t = visit.object->GetComponent<platform::Text>();
                if (t == nullptr || !t->isActiveAndEnabled() || t->text != s.rest || visit.alpha <= 0)
                    continue;
                target = visit.object;
            }
            for (platform::GameObject* o = target; o != nullptr; o = o->parent())
                if (o->GetComponent<platform::Button>() != nullptr) {
                    target = o;
                    break;
                }
            why = "no active button or label shows \"" + s.rest + "\"";
        }
        // The tap waits until it would be taken: a scene or a dialog still coming in takes none yet.
        platform::Button* button = nullptr;
        if (target != nullptr) why = WhyNoTap(engine_, target, &button);
        if (target == nullptr || !why.empty()) {
            if (stepFrames_ >= kDialogWaitFrames)
                Fail(why + " (after " + std::to_string(kDialogWaitFrames) + " frames)");
            return false;
        }
        stepFrames_ = 0;  // the tap starts now
        tappedObject_ = target->name;
        tapTaken_ = std::make_shared<bool>(false);
        tapButton_ = button != nullptr;
        // NOTE: the button may be gone when the tap is over (its click may destroy it).
        if (button != nullptr) button->AddListener([taken = tapTaken_] { *taken = true; });
        const platform::Vec2 at = CenterOf(target);
        return Pointer(s, at, at, 0);
    }
    if (s.verb == "tap-at") {
        const platform::Vec2 at = ReferenceToRoot({*Number(w[0]), *Number(w[1])});
        return Pointer(s, at, at, 0);
    }
    if (s.verb == "drag") {
        const int moves = w.size() == 5 ? static_cast<int>(*Integer(w[4])) : kDefaultDragMoves;
        return Pointer(s, ReferenceToRoot({*Number(w[0]), *Number(w[1])}),
                       ReferenceToRoot({*Number(w[2]), *Number(w[3])}), moves);
    }
    if (s.verb == "dialog") {
        const std::string button = w[0] == "yes" ? "YesButton" : w[0] == "no" ? "NoButton" : "CloseButton";
        if (stepFrames_ > 0 && !path_.empty()) {
            if (Pointer(s, {}, {}, 0)) {
                // The tap is over: its button must have taken it.
                if (!*tapTaken_)
                    Fail("the tap on the " + button + " of \"" + tappedDialog_ + "\" was not taken");
                return true;
            }
            return false;
        }
        auto dialogs = DialogsInDrawOrder(engine_);
        platform::GameObject* top = nullptr;
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if (DialogClosing(*it)) continue;
            top = *it;
            break;
        }
        platform::GameObject* target = top != nullptr ? ActiveDescendant(top, button) : nullptr;
        // The tap waits until it would land on that button: a dialog opening takes no tap yet, and
        // one closing above it still covers it.
        auto* b = target != nullptr ? target->GetComponent<platform::Button>() : nullptr;
        platform::GameObject* hit = target != nullptr ? ClickedAt(engine_, CenterOf(target)) : nullptr;
        if (target == nullptr || !TakesTaps(b) || hit != target) {
            if (stepFrames_ >= kDialogWaitFrames) {
                if (top == nullptr)
                    Fail("no dialog is open");
                else if (target == nullptr)
                    Fail("the topmost dialog \"" + top->name + "\" has no active " + button);
                else if (!TakesTaps(b))
                    Fail("the " + button + " of \"" + top->name + "\" takes no tap");
                else
                    Fail("the " + button + " of \"" + top->name + "\" is covered" +
                         (hit != nullptr ? " by \"" + hit->name + "\"" : ""));
            }
            return false;
        }
        stepFrames_ = 0;  // the tap starts now
        tappedDialog_ = top->name;
        // NOTE: the button may be gone when the tap is over (its click destroys the dialog): it
        // reports the click itself.
        tapTaken_ = std::make_shared<bool>(false);
        b->AddListener([taken = tapTaken_] { *taken = true; });
        return Pointer(s, CenterOf(target), CenterOf(target), 0);
    }
    if (s.verb == "key") {
        // Pressed in the frame to come; the step is over once that frame ran.
        if (stepFrames_ > 0) return true;
        engine_.Key(w[0]);
        return false;
    }
    if (s.verb == "type") {
        if (stepFrames_ > 0) return true;
        if (engine_.keyboardFocus() == nullptr) {
            auto dialogs = DialogsInDrawOrder(engine_);
            for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
                if (auto* field = InputFieldBelow(*it)) {
                    field->Focus();
                    break;
                }
        }
        if (engine_.keyboardFocus() == nullptr) {
            Fail("no input field has the keyboard focus and no open dialog has one");
            return false;
        }
        engine_.TextInput(s.rest);
        return false;
    }
    if (s.verb == "expect-label") {
        const std::string expected = Trim(std::string_view(s.rest).substr(w[0].size()));
        platform::GameObject* o = engine_.Find(w[0]);
        platform::Text* label = LabelOf(o);
        if (label == nullptr) {
            Fail(o == nullptr ? "no active object \"" + w[0] + "\"" : "\"" + w[0] + "\" has no label");
        } else if (label->text != expected) {
            Fail("\"" + w[0] + "\" shows \"" + label->text + "\", expected \"" + expected + "\"");
        }
        return true;
    }
    if (s.verb == "screenshot") {
        std::string why;
        if (!hooks_.screenshot || !hooks_.screenshot(s.rest, &why))
            Fail("the screenshot could not be written to " + s.rest + (why.empty() ? "" : ": " + why));
        return true;
    }
    if (s.verb == "dump") {
        const std::string text = GameDump(engine_, hooks_.puzzleDump).dump(2) + "\n";
        std::string why;
        if (!platform::WriteWholeFileAtomic(s.rest, text, &why)) Fail(s.rest + ": cannot be written: " + why);
        return true;
    }
    Fail("unknown step \"" + s.verb + "\"");
    return false;
}

}  // namespace drive

/*
 * Draws strings as cached layouts: wrapped lines, each with a fill texture and, when wanted, an
 * outline texture. Get looks in layouts_, then either renders on the calling thread or takes the
 * result of an earlier Request from the worker; Collect adopts finished results within a time
 * budget. RenderLayout makes surfaces with whichever thread's fonts it is given, and Adopt turns
 * them into textures. The queues, running_ and ready_ are shared under mutex_, whereas layouts_,
 * fonts_ and requested_ have no lock and stay with the calling thread. Opening and closing fonts
 * goes through one lock for all instances.
 */
#include "platform/sdl/sdl_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/log.h"
#include "platform/text_layout.h"

namespace platform {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// NOTE: SDL_ttf keeps one FreeType library for the whole process. Threads may render with faces
// of their own at the same time, but FreeType wants the opening and closing of faces (and the
// library's start and end) never to overlap.
std::mutex& FreeTypeLock() {
    // A local static is built on first use, and by one thread only, so the lock is ready however
    // early a caller needs it.
    static std::mutex freeTypeLock;
    return freeTypeLock;
}

constexpr size_t kWorkerFonts =
    16;  // fonts the worker keeps open (about 0.5 MB each), the least recently used go

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Names a font for the journal, such as "font 24 px bold outline 2".
std::string FontName(int px, bool bold, int outline) {
    return "font " + std::to_string(px) + " px" + (bold ? " bold" : "") +
           (outline > 0 ? " outline " + std::to_string(outline) : "");
}

// Blank lines and failed renders have null textures, hence the checks.
void DestroyLayout(SdlText::Layout& l) {
    for (auto& line : l.lines) {
        if (line.fill != nullptr) SDL_DestroyTexture(line.fill);
        if (line.outline != nullptr) SDL_DestroyTexture(line.outline);
    }
    l.lines.clear();
}

}  // namespace

// Returns the path of the best font, or an empty string when there is none. The fixed path is
// tried first and saves walking the whole font directory.
std::string SdlText::FindFont() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(kFontPath, ec)) return kFontPath;
    // Preference: the IPA fonts anywhere, then other Japanese-capable fonts, then any outline font.
    std::string best;
    int bestRank = 0;
    // The error_code forms keep a missing or unreadable directory from throwing; the walk just
    // ends and the best font so far is used.
    for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        std::string ext = it->path().extension().string();
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        std::string lower = name;
        // The parameter is unsigned char because tolower is undefined for negative values, which
        // the bytes of a non-ASCII name can be as plain char.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // Later tests override earlier ones: a name such as NotoSansCJK-Regular.ttc gets 2 for its
        // "cjk", while the two exact names get 3 and 4 whatever they contain.
        int rank = 1;
        if (lower.find("cjk") != std::string::npos || lower.find("gothic") != std::string::npos ||
            lower.find("jp") != std::string::npos)
            rank = 2;
        if (lower == "ipag.ttf") rank = 3;
        if (lower == "ipagp.ttf") rank = 4;
        // Directory order is not fixed, so equal ranks are settled by the lesser path; the same
        // set of files then gives the same font on every run.
        if (rank > bestRank || (rank == bestRank && it->path().string() < best)) {
            best = it->path().string();
            bestRank = rank;
        }
    }
    return best;
}

SdlText::SdlText(SDL_Renderer* renderer) : renderer_(renderer) {
    {
        std::lock_guard<std::mutex> lock(FreeTypeLock());
        ttfReady_ = TTF_Init() == 0;  // counted: every TTF_Init has its TTF_Quit
    }
    // Returning here leaves fontPath_ empty, the same state as when no font is found.
    if (!ttfReady_) {
        Log(std::string("Text cannot be drawn: SDL_ttf did not start (") + TTF_GetError() + ")");
        return;
    }
    // The search runs once per process and later instances reuse its answer, even an empty one.
    static const std::string found = FindFont();
    fontPath_ = found;
    if (fontPath_.empty())
        Log("Text cannot be drawn: no font under /usr/share/fonts (install fonts-ipafont-gothic)");
    else if (fontPath_ != kFontPath)
        Log("Japanese font not found at " + std::string(kFontPath) + "; using " + fontPath_);
}

// The order counts: the worker is joined first, since it fills ready_ and closes its own fonts on
// the way out; then surfaces, textures and fonts go; TTF_Quit comes last because fonts must not be
// closed after the library has shut down. It is called only if TTF_Init succeeded.
SdlText::~SdlText() {
    StopWorker();
    for (Rendered& r : ready_)
        for (auto& l : r.lines) {
            if (l.fill != nullptr) SDL_FreeSurface(l.fill);
            if (l.outline != nullptr) SDL_FreeSurface(l.outline);
        }
    ready_.clear();
    Clear();
    if (ttfReady_) {
        std::lock_guard<std::mutex> lock(FreeTypeLock());
        TTF_Quit();
    }
}

// Ends the life of every layout pointer that Get has returned. Requests under way are left alone
// and can still be collected.
void SdlText::Clear() {
    for (auto& [k, l] : layouts_) DestroyLayout(l);
    layouts_.clear();
    for (auto& [k, f] : fonts_) CloseFont(f.font);
    fonts_.clear();
}

// Works from its arguments alone, so both threads can use it for fonts of their own. The caller
// owns the result and gives it back through CloseFont.
TTF_Font* SdlText::OpenFont(const std::string& path, const FontKey& key) {
    const auto [px, bold, outline] = key;
    TTF_Font* f = nullptr;
    {
        std::lock_guard<std::mutex> lock(FreeTypeLock());
        f = TTF_OpenFont(path.c_str(), px);
    }
    if (f == nullptr) return nullptr;
    // From here on only the new face is touched, so the process-wide lock is no longer needed.
    // Style and outline are settings of the face itself, which is why each combination of size,
    // bold and outline is a separate font.
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    return f;
}

void SdlText::CloseFont(TTF_Font* font) {
    std::lock_guard<std::mutex> lock(FreeTypeLock());
    TTF_CloseFont(font);
}

// The font stays owned by fonts_, and the pointer is good until Evict or Clear closes it. `opened`
// may be null; it is filled only when a font really had to be opened, which lets the journal
// explain a slow render.
TTF_Font* SdlText::GetFont(int px, bool bold, int outline, uint64_t frame, std::vector<std::string>* opened) {
    FontKey key{px, bold, outline};
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastUsed = frame;
        return it->second.font;
    }
    TTF_Font* f = OpenFont(fontPath_, key);
    if (f == nullptr) {
        Log("Font cannot be opened: " + fontPath_ + " (" + TTF_GetError() + ")");
        fontPath_.clear();
        return nullptr;
    }
    fonts_[key] = {f, frame};
    if (opened != nullptr) opened->push_back(FontName(px, bold, outline));
    return f;
}

// Touches no member, so the calling thread and the worker can run it at the same time, provided
// each passes fonts that the other does not use.
SdlText::Rendered SdlText::RenderLayout(const LayoutKey& key, TTF_Font* font, TTF_Font* outlined) {
    const auto& [text, px, bold, outline, wrapWidth] = key;
    Rendered r;
    r.key = key;
    // The view is copied into a string because SDL_ttf wants a terminating zero, which a piece of
    // a longer text does not have. Empty or unmeasurable text counts as 0 wide.
    auto measure = [font](std::string_view s) {
        int w = 0, h = 0;
        if (s.empty() || TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0.0f;
        return static_cast<float>(w);
    };
    r.lineSkip = TTF_FontLineSkip(font);
    r.height = TTF_FontHeight(font);
    // Without an outlined font the layout reports an outline of 0, whatever the key asked for.
    r.outline = outlined != nullptr ? outline : 0;
    // White can be tinted to any colour through SDL's texture colour modulation, so colour is no
    // part of the key and one layout serves them all.
    const SDL_Color white{255, 255, 255, 255};
    for (const std::string& s : WrapText(text, static_cast<float>(wrapWidth), wrapWidth > 0, measure)) {
        Rendered::Lines line;
        // SDL_ttf refuses text of zero width. An empty line is still added, with null surfaces, so
        // that blank lines keep their place in the layout.
        if (!s.empty()) {
            line.fill = TTF_RenderUTF8_Blended(font, s.c_str(), white);
            if (outlined != nullptr) line.outline = TTF_RenderUTF8_Blended(outlined, s.c_str(), white);
        }
        r.lines.push_back(line);
    }
    r.ok = true;
    return r;
}

// The counterpart of the worker's rendering, using the fonts in fonts_ and marking them as used in
// `frame`.
SdlText::Rendered SdlText::RenderHere(const LayoutKey& key, uint64_t frame) {
    const auto started = std::chrono::steady_clock::now();
    const auto& [text, px, bold, outline, wrapWidth] = key;
    std::vector<std::string> opened;
    TTF_Font* font = GetFont(px, bold, 0, frame, &opened);
    TTF_Font* outlined = outline > 0 ? GetFont(px, bold, outline, frame, &opened) : nullptr;
    Rendered r;
    if (font != nullptr) r = RenderLayout(key, font, outlined);
    // Set again for the case where no font was opened and RenderLayout did not run: Adopt reads
    // the key for the journal.
    r.key = key;
    r.ms = MsSince(started);
    r.fontsOpened = std::move(opened);
    r.here = true;
    return r;
}

// Takes over the surface and frees it whether or not a texture is made. The sizes are 0 whenever
// the result is null.
SDL_Texture* SdlText::Texture(SDL_Surface* s, int& w, int& h) {
    w = h = 0;
    if (s == nullptr) return nullptr;
    ++renders_;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (t != nullptr) {
        w = s->w;
        h = s->h;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    SDL_FreeSurface(s);
    return t;
}

const SdlText::Layout* SdlText::Adopt(Rendered& r, uint64_t frame) {
    if (journal != nullptr) {
        for (const std::string& f : r.fontsOpened) journal->push_back(f);
        const auto& [text, px, bold, outline, wrapWidth] = r.key;
        char line[64];
        // The string starts with the closing quote of the text, which is added outside the buffer
        // so that a long text is not cut. An entry reads like: text "Hello" 24 px bold, 0.35 ms
        // ahead.
        std::snprintf(line, sizeof line, "\" %d px%s%s, %.2f ms%s", px, bold ? " bold" : "",
                      outline > 0 ? " outlined" : "", r.ms, r.here ? "" : " ahead");
        journal->push_back("text \"" + text + line);
    }
    // A render without its fonts leaves nothing in layouts_; only its surfaces, if there are any,
    // have to be freed.
    if (!r.ok) {
        for (auto& l : r.lines) {
            if (l.fill != nullptr) SDL_FreeSurface(l.fill);
            if (l.outline != nullptr) SDL_FreeSurface(l.outline);
        }
        return nullptr;
    }
    // Counted before the loop below, where Texture frees the surfaces. Fill and outline count
    // separately, so two outlined lines add 4 and a blank line adds 0.
    if (r.here)
        renderedHere_ += static_cast<int64_t>(
            std::count_if(r.lines.begin(), r.lines.end(), [](const auto& l) { return l.fill != nullptr; }) +
            std::count_if(r.lines.begin(), r.lines.end(),
                          [](const auto& l) { return l.outline != nullptr; }));
    Layout layout;
    layout.lineSkip = r.lineSkip;
    layout.height = r.height;
    layout.outline = r.outline;
    layout.lastUsed = frame;
    for (auto& l : r.lines) {
        Line line;
        line.fill = Texture(l.fill, line.w, line.h);
        line.outline = Texture(l.outline, line.ow, line.oh);
        layout.lines.push_back(line);
    }
    // The surfaces are gone by now; clearing the lines leaves no dangling pointers in the raster.
    r.lines.clear();
    // The pointer leads into layouts_, which keeps ownership: it must not be used after Evict
    // drops the entry or Clear runs.
    return &(layouts_[r.key] = std::move(layout));
}

const SdlText::Layout* SdlText::Get(const std::string& text, int px, bool bold, int outline, int wrapWidth,
                                    uint64_t frame) {
    if (!hasFont() || px <= 0) return nullptr;
    px = std::min(px, 1024);
    // The key has to be built just as in Request, or a text asked for ahead would not be found.
    // Sizes 1500 and 2000 both become 1024, and a negative wrap width becomes 0, which means no
    // wrapping.
    LayoutKey key{text, px, bold, outline, std::max(0, wrapWidth)};
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    // A key in requested_ is with the worker, and erasing it makes this call the one that takes
    // the result. Any other key is rendered right here.
    Rendered r = requested_.erase(key) != 0 ? Take(key, frame) : RenderHere(key, frame);
    return Adopt(r, frame);
}

bool SdlText::Request(const std::string& text, int px, bool bold, int outline, int wrapWidth, uint64_t frame,
                      bool soon) {
    if (!hasFont() || px <= 0) return true;
    px = std::min(px, 1024);
    LayoutKey key{text, px, bold, outline, std::max(0, wrapWidth)};
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        it->second.lastUsed = frame;
        return true;
    }
    // Asking again does not queue the text twice. If it is already in soon_, being rendered or
    // ready, there is nothing to move forward and the answer is just "not yet".
    if (!requested_.insert(key).second) {
        if (soon) {
            // Asked for ahead before, and wanted soon now: it goes before the rest.
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = std::find(queue_.begin(), queue_.end(), key); it != queue_.end()) {
                soon_.push_back(std::move(*it));
                queue_.erase(it);
            }
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (soon ? soon_ : queue_).push_back(std::move(key));
        // The worker starts with the first request and gets its own copy of the path, because
        // GetFont can clear fontPath_ on this thread while the worker runs.
        if (!worker_.joinable()) worker_ = std::thread([this, path = fontPath_] { WorkerLoop(path); });
    }
    wake_.notify_one();
    return false;
}

// Looks where the key can be in turn: queued, finished, or being rendered. `frame` is needed only
// when the text is rendered here, to date the fonts.
SdlText::Rendered SdlText::Take(const LayoutKey& key, uint64_t frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::deque<LayoutKey>* q : {&soon_, &queue_})
        if (auto it = std::find(q->begin(), q->end(), key); it != q->end()) {
            // Not started: sooner done here than waited for behind the others.
            q->erase(it);
            // RenderHere can take long and may wait for the FreeType lock, so mutex_ is let go
            // first and the worker can carry on.
            lock.unlock();
            return RenderHere(key, frame);
        }
    while (true) {
        for (auto it = ready_.begin(); it != ready_.end(); ++it)
            if (it->key == key) {
                Rendered r = std::move(*it);
                ready_.erase(it);
                return r;
            }
        // The worker clears running_ and fills ready_ in one locked step, so a key missing from
        // both is not on its way and waiting for it would never end.
        if (running_.count(key) == 0) break;
        finished_.wait(lock);
    }
    lock.unlock();
    return RenderHere(key, frame);  // cannot happen: every key asked for is queued, running or ready
}

int SdlText::Collect(double budgetMs, uint64_t frame) {
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    // At least one finished text is handled even with a budget of 0, so a slow frame cannot starve
    // the queue for good. The budget is looked at only between texts.
    while (made == 0 || MsSince(start) < budgetMs) {
        Rendered r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ready_.empty()) break;
            r = std::move(ready_.front());
            ready_.pop_front();
        }
        // Cleared even when Adopt then fails, so that a later Request can queue the text again.
        requested_.erase(r.key);
        Adopt(r, frame);
        ++made;
    }
    return made;
}

bool SdlText::WaitForWorker(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    // All three have to be empty, as a text being rendered has already left its queue. What was
    // rendered still has to become textures through Collect or Get.
    auto idle = [this] { return soon_.empty() && queue_.empty() && running_.empty(); };
    if (until == std::chrono::steady_clock::time_point::max()) {
        finished_.wait(lock, idle);
        return true;
    }
    return finished_.wait_until(lock, until, idle);
}

// Takes one key at a time and renders it without holding mutex_, so requests and collecting go on
// meanwhile. The path comes by value and the fonts are local, which leaves only the queues,
// running_ and ready_ to share.
void SdlText::WorkerLoop(std::string path) {
    // The worker's own fonts: a TTF_Font is used by one thread at a time.
    std::map<FontKey, std::pair<TTF_Font*, uint64_t>> fonts;
    // Counts font uses and serves as the clock for finding the least recently used font; the
    // worker knows nothing of frames.
    uint64_t serial = 0;
    auto font = [&](const FontKey& k, std::vector<std::string>* opened) -> TTF_Font* {
        if (auto it = fonts.find(k); it != fonts.end()) {
            it->second.second = ++serial;
            return it->second.first;
        }
        // Room is made before the new font is opened, so there are never more than 16. The victim
        // cannot be the fill font fetched just before an outlined one: it carries the newest
        // serial, and 15 others are older.
        if (fonts.size() >= kWorkerFonts) {
            auto oldest = std::min_element(fonts.begin(), fonts.end(), [](const auto& a, const auto& b) {
                return a.second.second < b.second.second;
            });
            CloseFont(oldest->second.first);
            fonts.erase(oldest);
        }
        TTF_Font* f = OpenFont(path, k);
        if (f == nullptr) return nullptr;
        fonts[k] = {f, ++serial};
        opened->push_back(FontName(std::get<0>(k), std::get<1>(k), std::get<2>(k)));
        return f;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !soon_.empty() || !queue_.empty(); });
        if (stop_) break;
        // Chosen anew for each text, so something wanted soon waits for the current render at
        // most, not for the rest of the queue.
        std::deque<LayoutKey>& from = !soon_.empty() ? soon_ : queue_;
        LayoutKey key = std::move(from.front());
        from.pop_front();
        running_.insert(key);
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        const auto& [text, px, bold, outline, wrapWidth] = key;
        std::vector<std::string> opened;
        TTF_Font* f = font({px, bold, 0}, &opened);
        TTF_Font* o = outline > 0 && f != nullptr ? font({px, bold, outline}, &opened) : nullptr;
        Rendered r;
        // If a needed font is missing, `ok` stays false, but the result is delivered all the same:
        // a Take waiting for this key has to be released, and Adopt then returns null for it.
        if (f != nullptr && (outline <= 0 || o != nullptr)) r = RenderLayout(key, f, o);
        r.key = key;
        r.ms = MsSince(started);
        r.fontsOpened = std::move(opened);
        // The key leaves running_ and its result enters ready_ under one hold of the lock; Take
        // relies on never seeing it in neither place.
        lock.lock();
        running_.erase(key);
        ready_.push_back(std::move(r));
        finished_.notify_all();
    }
    // mutex_ is let go before CloseFont takes the FreeType lock, so the two are not held together
    // here.
    lock.unlock();
    for (auto& [k, f] : fonts) CloseFont(f.first);
}

void SdlText::StopWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the worker cannot check the flag, miss the change and then
        // sleep through the only wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    // Without any Request there is no thread, and joining it would throw. Otherwise this waits for
    // the text in hand; the queued ones are dropped.
    if (worker_.joinable()) worker_.join();
}

// Width of one line in the plain fill font, without wrapping or outline; 0 also stands for
// failure. The width is not cached, but the font is, and it is marked as used in `frame`. The size
// cap is the same as in Get, so the width matches what is drawn.
int SdlText::Measure(const std::string& line, int px, bool bold, uint64_t frame) {
    if (!hasFont() || px <= 0 || line.empty()) return 0;
    TTF_Font* font = GetFont(std::min(px, 1024), bold, 0, frame);
    int w = 0, h = 0;
    if (font == nullptr || TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SdlText::Evict(uint64_t frame, uint64_t maxAge) {
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        // Written as a sum because frame - maxAge would wrap round while the frame number is still
        // smaller than maxAge.
        if (it->second.lastUsed + maxAge < frame) {
            DestroyLayout(it->second);
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
    // Fonts age on their own: a hit in layouts_ does not refresh them, so a font may close while
    // layouts made with it live on. That does no harm, as the textures no longer need it, and
    // GetFont opens it again when new text comes.
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        if (it->second.lastUsed + maxAge < frame) {
            CloseFont(it->second.font);
            it = fonts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform

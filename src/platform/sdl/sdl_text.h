#pragma once
// Text labels through SDL_ttf with the Japanese font: lines broken by text_layout, each line
// rendered once to a white texture (tinted when drawn) and kept, keyed by text, size and style,
// so unchanged text is never rendered again. Texts wanted ahead are rendered on a worker thread
// with fonts of its own (the same file, size and style give the same pixels), and become textures
// on the drawing thread.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace platform {

class SdlText {
  public:
    explicit SdlText(SDL_Renderer* renderer);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    struct Line {
        SDL_Texture* fill = nullptr;     // nullptr for an empty line
        SDL_Texture* outline = nullptr;  // the glyphs grown by the outline width, or nullptr
        int w = 0, h = 0;                // of `fill`, in pixels of the font size
        int ow = 0, oh = 0;              // of `outline`
    };
    struct Layout {
        std::vector<Line> lines;
        int lineSkip = 0;  // baseline to baseline, in pixels
        int height = 0;    // of one line
        int outline = 0;   // outline width in pixels
        uint64_t lastUsed = 0;
    };

    /// The lines of `text` at a font size of `px` pixels, broken to `wrapWidth` pixels (0 or less:
    /// only at newlines). nullptr when there is no font. One asked for ahead (Request) is taken
    /// from the worker, waited for if it is being rendered.
    const Layout* Get(const std::string& text, int px, bool bold, int outline, int wrapWidth, uint64_t frame);
    /// Asks for the layout Get would give without waiting for it: rendered on the worker thread,
    /// its textures made by Collect (or by a Get that wants it first). What is wanted `soon` goes
    /// before the rest. True when it is there already (kept from eviction as if drawn in `frame`)
    /// or cannot be made.
    bool Request(const std::string& text, int px, bool bold, int outline, int wrapWidth, uint64_t frame,
                 bool soon = false);
    /// Makes the textures of what the worker has rendered: at least one layout when one is ready,
    /// more while under `budgetMs`. The number made.
    int Collect(double budgetMs, uint64_t frame);
    /// Layouts asked for by Request that are not textures yet.
    size_t pending() const { return requested_.size(); }
    /// Waits until the worker has rendered everything asked for, or until `until` has passed;
    /// true when it has.
    bool WaitForWorker(
        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
    /// Width in pixels of `line` (one line) at `px` pixels; 0 without a font.
    int Measure(const std::string& line, int px, bool bold, uint64_t frame);
    /// Drops the layouts and fonts not used since `frame - maxAge`.
    void Evict(uint64_t frame, uint64_t maxAge);
    void Clear();

    bool hasFont() const { return !fontPath_.empty(); }
    const std::string& fontPath() const { return fontPath_; }
    /// Lines rendered to textures so far (each outline counts too).
    int64_t renderCount() const { return renders_; }
    /// Of those, how many on the drawing thread (in Get), not ahead on the worker.
    int64_t renderedHere() const { return renderedHere_; }
    size_t cachedLayouts() const { return layouts_.size(); }
    /// When set, each layout rendered is told here ("text" px, T ms): what a slow frame made.
    std::vector<std::string>* journal = nullptr;

    /// The Japanese font: IPA P Gothic at its Debian path, else the first suitable font found under
    /// /usr/share/fonts (empty when there is none).
    static std::string FindFont();

  private:
    struct Font {
        TTF_Font* font = nullptr;
        uint64_t lastUsed = 0;
    };
    using FontKey = std::tuple<int, bool, int>;  // px, bold, outline
    using LayoutKey = std::tuple<std::string, int, bool, int, int>;
    // A layout rendered to surfaces, not textures yet.
    struct Rendered {
        LayoutKey key;
        struct Lines {
            SDL_Surface* fill = nullptr;
            SDL_Surface* outline = nullptr;
        };
        std::vector<Lines> lines;
        int lineSkip = 0, height = 0, outline = 0;
        bool ok = false;    // false: no font
        bool here = false;  // on the drawing thread
        double ms = 0;
        std::vector<std::string> fontsOpened;  // for the journal
    };
    /// Opens a font of the file at that size and style (under the process's FreeType lock).
    static TTF_Font* OpenFont(const std::string& path, const FontKey& key);
    static void CloseFont(TTF_Font* font);
    TTF_Font* GetFont(int px, bool bold, int outline, uint64_t frame,
                      std::vector<std::string>* opened = nullptr);
    /// Breaks and renders `key` with `font` (and `outlined` for the outline, or nullptr).
    static Rendered RenderLayout(const LayoutKey& key, TTF_Font* font, TTF_Font* outlined);
    Rendered RenderHere(const LayoutKey& key, uint64_t frame);
    /// Turns a rendering into the layout of its key; nullptr without a font.
    const Layout* Adopt(Rendered& r, uint64_t frame);
    SDL_Texture* Texture(SDL_Surface* s, int& w, int& h);
    /// Takes the rendering of `key` from the worker: done here when it has not started yet,
    /// waited for when it has.
    Rendered Take(const LayoutKey& key, uint64_t frame);
    void WorkerLoop(std::string path);
    void StopWorker();

    SDL_Renderer* renderer_;
    std::string fontPath_;
    bool ttfReady_ = false;
    std::map<FontKey, Font> fonts_;
    std::map<LayoutKey, Layout> layouts_;
    int64_t renders_ = 0, renderedHere_ = 0;
    std::set<LayoutKey> requested_;  // asked for ahead and not textures yet

    // Shared with the worker thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<LayoutKey> soon_, queue_;
    std::set<LayoutKey> running_;
    std::deque<Rendered> ready_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace platform

#pragma once
// Text labels through SDL_ttf with the Japanese font: lines broken by text_layout, each line
// rendered once to a white texture (tinted when drawn) and kept, keyed by text, size and style,
// so unchanged text is never rendered again.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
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
    /// only at newlines). nullptr when there is no font.
    const Layout* Get(const std::string& text, int px, bool bold, int outline, int wrapWidth, uint64_t frame);
    /// Width in pixels of `line` (one line) at `px` pixels; 0 without a font.
    int Measure(const std::string& line, int px, bool bold, uint64_t frame);
    /// Drops the layouts and fonts not used since `frame - maxAge`.
    void Evict(uint64_t frame, uint64_t maxAge);
    void Clear();

    bool hasFont() const { return !fontPath_.empty(); }
    const std::string& fontPath() const { return fontPath_; }
    /// Lines rendered to textures so far (each outline counts too).
    int64_t renderCount() const { return renders_; }
    size_t cachedLayouts() const { return layouts_.size(); }
    /// When set, each line rendered is told here ("text" px, T ms): what a slow frame made.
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
    TTF_Font* GetFont(int px, bool bold, int outline, uint64_t frame);
    SDL_Texture* Render(TTF_Font* font, const std::string& line, int& w, int& h);

    SDL_Renderer* renderer_;
    std::string fontPath_;
    bool ttfReady_ = false;
    std::map<FontKey, Font> fonts_;
    std::map<LayoutKey, Layout> layouts_;
    int64_t renders_ = 0;
};

}  // namespace platform

#pragma once
// Draws a frame's DrawList with an SDL_Renderer (a window's or the offscreen software one):
// images (tint, alpha, the fill methods, nine-sliced frames, preserved aspect, the grey material,
// the "_FillAmount" material float), text labels, line renderers and particles, each through the
// transform of its object and clipped by its masks.
//
// NOTE: an image whose material has the float "_FillAmount" is drawn as a vertical fill from the
// bottom by that amount, whatever its own image type and fill settings (the affection gauge is
// drawn this way).
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/render.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_text.h"

namespace platform {

class SdlDrawer {
  public:
    explicit SdlDrawer(SDL_Renderer* renderer);
    SdlDrawer(const SdlDrawer&) = delete;
    SdlDrawer& operator=(const SdlDrawer&) = delete;

    /// Clears the output (`pixelWidth` x `pixelHeight` pixels) and draws the list over it.
    void Draw(const DrawList& list, int pixelWidth, int pixelHeight);
    /// Draws the list into the part of the output PictureRect gives, the bars around it black.
    void DrawLetterboxed(const DrawList& list, int outputWidth, int outputHeight);

    /// Gets `art`, and what the last Draw left under a cover, ready without drawing anything: the
    /// textures DrawImage and DrawText would ask for, at the output size of the last Draw, kept
    /// from eviction. Pictures and texts are made on the sprites' and the texts' worker threads
    /// (what shows soon first); their textures are made here while the frame (the last Draw and
    /// this call) has taken less than `budgetMs`, one at least. True when all is ready.
    bool Prepare(const ArtToPrepare& art, double budgetMs);
    /// Makes the art of `list` before it is first drawn at `pixelWidth` x `pixelHeight` (the start:
    /// nothing is on the screen yet), on the workers at once, and waits for it.
    void MakeAhead(const DrawList& list, int pixelWidth, int pixelHeight);
    /// Waits until the workers have made everything asked for, or until `until` has passed (the
    /// start, tests, benchmarks); true when they have. The next Prepare takes it in.
    bool WaitForWorkers(
        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) {
        return sprites_.WaitForWorkers(until) && text_.WaitForWorker(until);
    }
    /// Pictures and texts asked for ahead that are not textures yet.
    size_t pending() const { return sprites_.pending() + text_.pending(); }
    /// Budget of a drawn frame that Prepare fills with making textures (a picture of the whole
    /// screen takes about 1 ms), so that a frame stays well within the 8.3 ms of a 120 Hz display.
    static constexpr double kPrepareBudgetMs = 3.0;

    Color clearColor = Color::Black();
    SdlSprites& sprites() { return sprites_; }
    SdlText& text() { return text_; }
    /// Number of frames drawn.
    uint64_t frame() const { return frame_; }

    /// Frames an image stands still before it joins the cached picture over items that change.
    static constexpr int kHoistFrames = 20;
    /// Frames a cached texture survives without being drawn.
    static constexpr uint64_t kCacheFrames = 300;

  private:
    /// The sprite texture DrawImage draws `d` with (nullptr when it has none).
    SDL_Texture* ImageTexture(const DrawItem& d);
    /// The pixel size DrawImage rasterises the sprite of `d` at, and whether in grey.
    Vec2 ImagePixels(const DrawItem& d, bool* grey) const;
    /// Asks the workers for the picture of `d` (SdlSprites::Request); true when it is there.
    bool RequestImage(const DrawItem& d, bool soon);
    /// The text layout DrawText draws `d` with, the font size it is rendered at and the object units
    /// per font pixel (smaller than the label's own for a line shrunk to fit).
    const SdlText::Layout* TextLayout(const DrawItem& d, int* px, float* unit = nullptr);
    /// What TextLayout renders: the text (cut short when it does not fit at half size), its font
    /// size, object units per font pixel, wrap width and outline in font pixels. False when the
    /// text is too small to be drawn.
    struct TextRender {
        std::string cut;
        bool useCut = false;
        int px = 0;
        float unit = 1;
        int wrap = 0, outline = 0;
    };
    bool TextRenderOf(const DrawItem& d, TextRender* out);
    /// Asks the text worker for the layout of `d` (SdlText::Request); true when it is there.
    bool RequestText(const DrawItem& d, bool soon);
    void DrawImage(const DrawItem& d);
    void DrawText(const DrawItem& d);
    void DrawLine(const DrawItem& d);
    void DrawParticles(const DrawItem& d);
    bool ApplyClip(const DrawItem& d);  // false when the clip leaves nothing visible
    Vec2 Pixel(const Affine& m, Vec2 local) const;
    void AddVertex(const Affine& m, Vec2 local, Color c, Vec2 uv);
    void AddQuad(const Affine& m, Rect r, Color c, Rect uv);  // uv: x, y of the top-left, w, h
    /// Draws the collected triangles; an opaque texture at full alpha goes without blending.
    void Flush(SDL_Texture* texture, bool opaqueColour = false);
    /// True when the item is an image covering the whole output with opaque pixels.
    bool CoversScreen(const DrawItem& d);
    /// The pixels an item may touch (a little more, never less).
    struct PixelBox {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        bool Overlaps(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    };
    PixelBox BoxOf(const DrawItem& d);
    /// Draws the cached picture of the static layers (the images at the bottom that looked the
    /// same for two frames, and further up the images that stood still for kHoistFrames and that
    /// nothing drawn before them overlaps); `inCache` marks the items it holds. The number of
    /// them: 0 when none (the output is not drawn then).
    size_t DrawStaticLayers(const DrawList& list, std::vector<char>& inCache);
    /// Draws the items of [from, to), only those marked `value` in `only` when given.
    void DrawItems(const DrawList& list, size_t from, size_t to, const std::vector<char>* only = nullptr,
                   char value = 0);
    struct KeyHash {
        size_t operator()(const std::vector<float>& k) const;
    };

  public:
    ~SdlDrawer();

  private:
    SDL_Renderer* renderer_;
    SdlSprites sprites_;
    SdlText text_;
    CanvasToPixels screen_;
    uint64_t frame_ = 0;
    bool clipOn_ = false;
    SDL_Rect clip_{0, 0, 0, 0};
    std::vector<SDL_Vertex> vertices_;
    double lastDrawMs_ = 0;  // how long the last Draw took
    std::vector<int> indices_;
    // The static layers: how many frames in a row each look of an image was drawn, what
    // identifies the cached images, and which items of this frame's list the picture holds.
    std::unordered_map<std::vector<float>, int, KeyHash> ages_;
    std::vector<std::vector<float>> cachedKeys_;
    std::vector<char> inCache_;
    DrawList hidden_;  // what the last Draw left under a cover
    SDL_Texture* staticLayers_ = nullptr;
    int staticW_ = 0, staticH_ = 0;

  public:
    /// Number of times the static layers were drawn into their cached picture.
    int64_t staticLayerRenders() const { return staticRenders_; }
    /// Disables the cached picture of the static layers (every item drawn every frame).
    bool cacheStaticLayers = true;
    /// Disables leaving out what lies under an opaque cover of the whole output.
    bool skipCovered = true;

  private:
    int64_t staticRenders_ = 0;
};

}  // namespace platform

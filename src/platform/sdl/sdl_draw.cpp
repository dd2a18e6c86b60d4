/*
 * Paints a list of images, texts, lines and particles, given in canvas units, with an SDL
 * renderer. Draw drops what an opaque full-screen item hides, copies in a cached picture of the
 * items that stand still, and paints the rest in list order. The shape methods gather triangles in
 * vertices_ and indices_, and Flush sends them with one texture and empties both, so each batch
 * has to be flushed before another texture is used. Sizes and positions depend on screen_, which
 * Draw and MakeAhead set first and Prepare takes as the last of them left it. Draw also leaves the
 * hidden items and its own duration for Prepare, which readies art in the time that remains.
 */
#include "platform/sdl/sdl_draw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/fill_geometry.h"
#include "platform/ui.h"

namespace platform {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxFontPixels = 512;  // larger text is stretched from this size
// In output pixels, not canvas units: DrawParticles compares it with the particle's size times the
// screen scale.
constexpr float kUprightParticlePixels = 48;

// Clamps to 0..1, then rounds to the nearest byte, so 0.5 gives 128. An alpha a little below 1
// (0.9981, say) already gives 255, and the tests for opaque colours use this byte, not the float.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

SDL_Color ToSdl(Color c) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
}

// Weighted brightness with the alpha kept. DrawImage needs it only when there is no texture;
// otherwise the grey look is asked for with the texture itself.
Color Grey(Color c) {
    float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return {l, l, l, c.a};
}

// True when the transform neither turns, skews nor mirrors. Callers then take the rectangle's
// upper left corner as the smallest pixel x and y, which a negative scale would break.
bool AxisAligned(const Affine& m) {
    return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f && m.a > 0 && m.d > 0;
}

// A quarter turn to the left with y upward: (1, 0) becomes (0, 1).
Vec2 Perp(Vec2 v) {
    return {-v.y, v.x};
}

}  // namespace

SdlDrawer::SdlDrawer(SDL_Renderer* renderer) : renderer_(renderer), sprites_(renderer), text_(renderer) {}

// The drawer owns the cached picture but only borrows the renderer, so it has to be destroyed
// while the renderer still exists, as SdlBackend's destructor does.
SdlDrawer::~SdlDrawer() {
    if (staticLayers_ != nullptr) SDL_DestroyTexture(staticLayers_);
}

namespace {
// What makes an image look as it does, as numbers; empty for items that are not cached.
std::vector<float> StaticKey(const DrawItem& d) {
    // The empty key keeps texts, lines and particles out of the cached picture: DrawStaticLayers
    // takes no item without a key.
    if (d.kind != DrawItem::Kind::Image) return {};
    const Affine& m = d.transform;
    std::vector<float> k{m.a,
                         m.b,
                         m.c,
                         m.d,
                         m.tx,
                         m.ty,
                         d.rect.x,
                         d.rect.y,
                         d.rect.w,
                         d.rect.h,
                         d.color.r,
                         d.color.g,
                         d.color.b,
                         d.color.a,
                         d.clipped ? 1.0f : 0.0f,
                         d.clip.x,
                         d.clip.y,
                         d.clip.w,
                         d.clip.h,
                         static_cast<float>(d.imageType),
                         static_cast<float>(d.fillMethod),
                         static_cast<float>(d.fillOrigin),
                         d.fillAmount,
                         d.fillClockwise ? 1.0f : 0.0f,
                         d.preserveAspect ? 1.0f : 0.0f,
                         d.sprite.size.x,
                         d.sprite.size.y,
                         d.sprite.border[0],
                         d.sprite.border[1],
                         d.sprite.border[2],
                         d.sprite.border[3]};
    // A material adds two numbers, so images with and without one differ; -1 stands for a material
    // that sets no fill amount.
    if (d.material) {
        k.push_back(d.material->grey ? 2.0f : 1.0f);
        k.push_back(d.material->HasFloat("_FillAmount") ? d.material->GetFloat("_FillAmount") : -1.0f);
    }
    for (char ch : d.sprite.path) k.push_back(static_cast<float>(ch));
    // The length closes the key so that the optional material numbers cannot be mistaken for path
    // characters: a 10 character path without a material and an 8 character path with one both
    // make 42 numbers, but they end in 10 and 8.
    k.push_back(static_cast<float>(d.sprite.path.size()));
    return k;
}
}  // namespace

// Goes from the item's own units through its transform to the canvas, then to pixels with y
// downward. The result keeps its fraction; callers that need whole pixels round it themselves.
Vec2 SdlDrawer::Pixel(const Affine& m, Vec2 local) const {
    return screen_.ToPixels(m.Apply(local));
}

void SdlDrawer::AddVertex(const Affine& m, Vec2 local, Color c, Vec2 uv) {
    Vec2 p = Pixel(m, local);
    vertices_.push_back(SDL_Vertex{{p.x, p.y}, ToSdl(c), {uv.x, uv.y}});
}

void SdlDrawer::AddQuad(const Affine& m, Rect r, Color c, Rect uv) {
    // Taken before the corners are added, so that quads can share one batch: the second quad of a
    // batch starts at 4 and uses 4, 5, 6 and 4, 6, 7.
    int base = static_cast<int>(vertices_.size());
    // Local y grows upward; texture v grows downward.
    AddVertex(m, {r.x, r.y + r.h}, c, {uv.x, uv.y});
    AddVertex(m, {r.x + r.w, r.y + r.h}, c, {uv.x + uv.w, uv.y});
    AddVertex(m, {r.x + r.w, r.y}, c, {uv.x + uv.w, uv.y + uv.h});
    AddVertex(m, {r.x, r.y}, c, {uv.x, uv.y + uv.h});
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
}

// Draws the gathered triangles with one texture (null for plain colour) and empties the batch. A
// caller passes opaqueColour only when the vertices it added have an alpha of 255, since the
// texture's own opacity is all that is checked here.
void SdlDrawer::Flush(SDL_Texture* texture, bool opaqueColour) {
    if (!indices_.empty()) {
        // NOTE: blending opaque pixels gives the very same pixels; copying them is far cheaper.
        const bool copy = opaqueColour && texture != nullptr && sprites_.opaque(texture);
        if (copy) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                           indices_.data(), static_cast<int>(indices_.size()));
        // The blend mode belongs to the texture, which later items share; left on copying, a half
        // transparent item using it would be drawn solid.
        if (copy) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    // Emptied even when nothing was drawn: DrawLine numbers its vertices from 0 and relies on an
    // empty batch.
    vertices_.clear();
    indices_.clear();
}

// Tells whether the item surely paints each pixel of the picture with an opaque colour. A doubtful
// case answers false, which costs only some drawing, while a wrong true would leave out items that
// can be seen. It needs screen_ to be set.
bool SdlDrawer::CoversScreen(const DrawItem& d) {
    // A plain colour (no picture) covers as a whole rectangle, and so does one filled to the full.
    const bool full = d.imageType == ImageType::Simple ||
                      (d.imageType == ImageType::Filled && !d.sprite && d.fillAmount >= 1);
    // A material is refused because it can turn the image into a partial fill, and a preserved
    // aspect because it can narrow the rectangle.
    if (d.kind != DrawItem::Kind::Image || d.clipped || d.preserveAspect || !full || d.material ||
        Byte(d.color.a) != 255 || !AxisAligned(d.transform))
        return false;
    // The upper left and lower right corners, compared unrounded: on a picture 1080 wide, a right
    // edge at 1079.6 does not count as covering.
    const Vec2 a = Pixel(d.transform, {d.rect.x, d.rect.y + d.rect.h});
    const Vec2 b = Pixel(d.transform, {d.rect.x + d.rect.w, d.rect.y});
    if (a.x > 0 || a.y > 0 || b.x < static_cast<float>(screen_.width) ||
        b.y < static_cast<float>(screen_.height))
        return false;
    if (!d.sprite) return true;
    const float sx = d.transform.ScaleX() * screen_.scale(), sy = d.transform.ScaleY() * screen_.scale();
    // The same size and colouring DrawImage would ask for, since sliced, grey and aspect-keeping
    // images were refused above; the answer is thus about the texture that will be drawn. Without
    // a texture the item does not count as a cover.
    SDL_Texture* tex = sprites_.Get(d.sprite, d.rect.w * sx, d.rect.h * sy, false, frame_);
    return tex != nullptr && sprites_.opaque(tex);
}

// Sets the renderer's clip for an item and returns false when the clip leaves no pixel, so that
// DrawItems skips it. clipOn_ and clip_ mirror the renderer's state to save calls; code that sets
// the clip directly has to reset clipOn_ too, or a needed change would be skipped here.
bool SdlDrawer::ApplyClip(const DrawItem& d) {
    if (!d.clipped) {
        if (clipOn_) SDL_RenderSetClipRect(renderer_, nullptr);
        clipOn_ = false;
        return true;
    }
    Vec2 a = screen_.ToPixels({d.clip.x, d.clip.y + d.clip.h});
    Vec2 b = screen_.ToPixels({d.clip.x + d.clip.w, d.clip.y});
    SDL_Rect r;
    r.x = static_cast<int>(std::lround(a.x));
    r.y = static_cast<int>(std::lround(a.y));
    // The edges are rounded and the width is their difference, so clips that touch share an edge:
    // from 10.4 to 20.6 gives x 10 and width 11.
    r.w = static_cast<int>(std::lround(b.x)) - r.x;
    r.h = static_cast<int>(std::lround(b.y)) - r.y;
    if (r.w <= 0 || r.h <= 0) return false;
    if (!clipOn_ || r.x != clip_.x || r.y != clip_.y || r.w != clip_.w || r.h != clip_.h) {
        SDL_RenderSetClipRect(renderer_, &r);
        clip_ = r;
        clipOn_ = true;
    }
    return true;
}

// Paints one frame into the current viewport, whose size the caller passes; DrawLetterboxed sets
// both. Nothing is presented here.
void SdlDrawer::Draw(const DrawList& list, int pixelWidth, int pixelHeight) {
    // The frame number goes with each request to the sprite and text caches and sets the rhythm of
    // their eviction below.
    ++frame_;
    const auto start = std::chrono::steady_clock::now();
    screen_.width = pixelWidth;
    screen_.height = pixelHeight;
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    // What lies under an opaque cover of the whole output (a scene change's) leaves no pixel to
    // see: it is not drawn, and its art is got ready instead (Prepare), for when the cover lifts.
    size_t coverAt = 0;
    // Searches from the topmost item down, so the highest cover wins and the most is skipped. Of
    // five items 4, 3, 2 and 1 are tested; item 0 has nothing beneath it to hide. An empty list,
    // or skipCovered off, ends the loop at once with coverAt 0.
    for (size_t i = skipCovered ? list.size() : 0; i-- > 1;)
        if (CoversScreen(list[i])) {
            coverAt = i;
            break;
        }
    // Copied, because Prepare reads these items after the caller's list may be gone. Without a
    // cover this empties the list of the frame before.
    hidden_.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(coverAt));
    DrawList shownPart;
    if (coverAt > 0) shownPart.assign(list.begin() + static_cast<std::ptrdiff_t>(coverAt), list.end());
    const DrawList& shown = coverAt > 0 ? shownPart : list;
    // A result above 0 means the cached picture has been copied to the output, its own clear
    // included, so clearing now would wipe it out.
    const size_t fromCache = DrawStaticLayers(shown, inCache_);
    if (fromCache == 0) {
        SDL_Color c = ToSdl(clearColor);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        // An opaque background over the whole output leaves nothing of the clear to see.
        if (shown.empty() || !CoversScreen(shown.front())) SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // With a cached picture only the items flagged 0 are left to draw; without one the null filter
    // draws them all.
    DrawItems(shown, 0, shown.size(), fromCache > 0 ? &inCache_ : nullptr, 0);
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    if (frame_ % 60 == 0) {
        sprites_.Evict(frame_, kCacheFrames);
        text_.Evict(frame_, kCacheFrames);
    }
    // Prepare counts this as already spent from its budget.
    lastDrawMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Draws into the part of the output PictureRect gives. When that is the whole output, the black
// clear is saved. The viewport stays set afterwards, which is why SaveScreenshot resets it before
// reading.
void SdlDrawer::DrawLetterboxed(const DrawList& list, int outputWidth, int outputHeight) {
    const PixelRect pic = PictureRect(outputWidth, outputHeight);
    if (pic.x == 0 && pic.y == 0 && pic.w == outputWidth && pic.h == outputHeight) {
        SDL_RenderSetViewport(renderer_, nullptr);
        Draw(list, outputWidth, outputHeight);
        return;
    }
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect viewport{pic.x, pic.y, pic.w, pic.h};
    // Draw can now count pixels from 0, 0 at the picture's own corner and need not know about the
    // bars.
    SDL_RenderSetViewport(renderer_, &viewport);
    Draw(list, pic.w, pic.h);
}

// Mixes the raw bits of each number into the hash, starting from the length, so that the order of
// the numbers counts too. Equal hashes are harmless: the map still compares whole keys.
size_t SdlDrawer::KeyHash::operator()(const std::vector<float>& k) const {
    size_t h = k.size();
    for (float f : k) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        h ^= bits + 0x9e3779b9u + (h << 6) + (h >> 2);
    }
    return h;
}

// Bounds in pixels of all an item may paint, for the overlap test in DrawStaticLayers. The box may
// be too large, which only keeps an image out of the cached picture; if it were too small, an
// image could be drawn beneath something it should cover.
SdlDrawer::PixelBox SdlDrawer::BoxOf(const DrawItem& d) {
    PixelBox box;
    auto add = [&](Vec2 p) {
        box.x0 = std::min(box.x0, p.x), box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x), box.y1 = std::max(box.y1, p.y);
    };
    auto addRect = [&](const Affine& m, Rect r) {
        add(Pixel(m, {r.x, r.y}));
        add(Pixel(m, {r.x + r.w, r.y}));
        add(Pixel(m, {r.x, r.y + r.h}));
        add(Pixel(m, {r.x + r.w, r.y + r.h}));
    };
    switch (d.kind) {
        case DrawItem::Kind::Image:
            // The full rectangle is enough: a preserved aspect or a partial fill stays inside it.
            addRect(d.transform, d.rect);
            break;
        case DrawItem::Kind::Text: {
            // Where DrawText puts the lines and their rims (the snap to whole pixels moves them by
            // less than the margin).
            int px = 0;
            const SdlText::Layout* layout = TextLayout(d, &px);
            if (layout == nullptr || layout->lines.empty()) break;
            const float unit = d.fontSize / static_cast<float>(px);
            const Rect r = d.rect;
            const float spacing = static_cast<float>(layout->lineSkip) * d.lineSpacing;
            const float blockH =
                spacing * static_cast<float>(layout->lines.size() - 1) + static_cast<float>(layout->height);
            const int a = static_cast<int>(d.alignment);
            const int row = a / 3, column = a % 3;
            const float top = row == 0   ? r.y + r.h
                              : row == 1 ? r.center().y + blockH * unit / 2
                                         : r.y + blockH * unit;
            const float o = static_cast<float>(layout->outline) * unit;
            for (size_t i = 0; i < layout->lines.size(); ++i) {
                const auto& line = layout->lines[i];
                const float y = top - static_cast<float>(i) * spacing * unit;
                const float w = static_cast<float>(line.w) * unit;
                const float x = column == 0 ? r.x : column == 1 ? r.center().x - w / 2 : r.x + r.w - w;
                const float h = static_cast<float>(line.h) * unit;
                addRect(d.transform, {x, y - h, w, h});
                const float ow = static_cast<float>(line.ow) * unit, oh = static_cast<float>(line.oh) * unit;
                if (o > 0) addRect(d.transform, {x - o, y + o - oh, ow, oh});
            }
            break;
        }
        case DrawItem::Kind::Line: {
            // Half the box is the line's whole greater width, because a mitred joint may reach
            // that far: DrawLine divides half the width by at least 0.5.
            const float half = std::max(d.startWidth, d.endWidth);
            for (Vec2 p : d.points) addRect(Affine{}, {p.x - half, p.y - half, 2 * half, 2 * half});
            break;
        }
        case DrawItem::Kind::Particles:
            // A turned square of side s reaches about 0.71 s from its centre, so s on each side
            // covers any rotation.
            for (const auto& q : d.quads)
                addRect(Affine{}, {q.pos.x - q.size, q.pos.y - q.size, 2 * q.size, 2 * q.size});
            break;
    }
    // A pixel of margin for the rounding of edges and the smoothing of scaled copies.
    box.x0 -= 2, box.y0 -= 2, box.x1 += 2, box.y1 += 2;
    if (d.clipped) {
        const Vec2 a = screen_.ToPixels({d.clip.x, d.clip.y + d.clip.h});
        const Vec2 b = screen_.ToPixels({d.clip.x + d.clip.w, d.clip.y});
        box.x0 = std::max(box.x0, a.x - 1), box.y0 = std::max(box.y0, a.y - 1);
        box.x1 = std::min(box.x1, b.x + 1), box.y1 = std::min(box.y1, b.y + 1);
    }
    return box;
}

// Decides which images the cached picture holds, redraws it when that set, a look or the size
// changed, and copies it to the output. Returns how many items it holds and flags them in inCache;
// 0 comes with all flags cleared, and the caller then clears and draws everything itself.
size_t SdlDrawer::DrawStaticLayers(const DrawList& list, std::vector<char>& inCache) {
    // Which images go into the cached picture: the leading ones that look as they did last frame,
    // and past the first one that changed, those that have stood still for a while and that no
    // item left out of the picture before them overlaps (drawing them first changes no pixel).
    std::unordered_map<std::vector<float>, int, KeyHash> ages;
    // The looks of the chosen images in list order; compared with cachedKeys_, they tell whether
    // the picture is still right.
    std::vector<std::vector<float>> keys;
    std::vector<PixelBox> outside;  // boxes of the items before this one drawn over the picture
    inCache.assign(list.size(), 0);
    size_t count = 0;
    bool leading = true;
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawItem& d = list[i];
        std::vector<float> k = StaticKey(d);
        int age = 0;
        if (!k.empty()) {
            auto old = ages_.find(k);
            // Counts the frames in a row in which this look was in the list, starting at 1. Only
            // looks seen in this frame go into the new map, so an image that moves, or is away for
            // one frame, starts again.
            age = old != ages_.end() ? old->second + 1 : 1;
            int& slot = ages[k];
            slot = std::max(slot, age);
        }
        bool take = false;
        if (!k.empty()) {
            if (leading) {
                // An age of 2 means the same look as in the frame before: a new image is drawn
                // directly once and enters the picture on its second frame.
                take = age >= 2;
            } else if (age >= kHoistFrames) {
                // Hoisted images wait longer because each change of the set redraws the whole
                // picture. The box is worked out only now, for images old enough to need it.
                const PixelBox b = BoxOf(d);
                take = std::none_of(outside.begin(), outside.end(),
                                    [&](const PixelBox& o) { return o.Overlaps(b); });
            }
        }
        if (take) {
            inCache[i] = 1;
            keys.push_back(std::move(k));
            ++count;
        } else {
            // One item left out ends the leading run for good. Its box is kept, as images after it
            // may move beneath it only where they do not touch it.
            leading = false;
            outside.push_back(BoxOf(d));
        }
    }
    // Stored before the early returns, so that ages keep counting in frames that use no picture.
    ages_ = std::move(ages);
    if (!cacheStaticLayers || count == 0) {
        inCache.assign(list.size(), 0);
        return 0;
    }
    const bool sameSize = staticLayers_ != nullptr && staticW_ == screen_.width && staticH_ == screen_.height;
    const bool cached = sameSize && cachedKeys_ == keys;
    if (!cached) {
        if (!sameSize) {
            if (staticLayers_ != nullptr) SDL_DestroyTexture(staticLayers_);
            staticLayers_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                              screen_.width, screen_.height);
            staticW_ = screen_.width;
            staticH_ = screen_.height;
            if (staticLayers_ == nullptr) {
                cacheStaticLayers = false;  // no render targets here: draw everything each frame
                inCache.assign(list.size(), 0);
                return 0;
            }
        }
        if (SDL_SetRenderTarget(renderer_, staticLayers_) != 0) {
            // A renderer that cannot draw into a texture is not asked again each frame; the flag
            // goes off and Draw paints directly.
            cacheStaticLayers = false;
            inCache.assign(list.size(), 0);
            return 0;
        }
        clipOn_ = false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_Color c = ToSdl(clearColor);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        // Draws only the flagged items, on a fresh clear, in their list order. Hoisted images keep
        // their order among themselves.
        DrawItems(list, 0, list.size(), &inCache, 1);
        SDL_RenderSetClipRect(renderer_, nullptr);
        clipOn_ = false;
        // Drawing has to go back to the window before the copy below, which reads the texture that
        // was the target.
        SDL_SetRenderTarget(renderer_, nullptr);
        cachedKeys_ = std::move(keys);
        ++staticRenders_;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The picture begins with a full clear, so it replaces the output's pixels and needs no
    // blending.
    SDL_SetTextureBlendMode(staticLayers_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, staticLayers_, nullptr, nullptr);
    return count;
}

// Draws the items of [from, to) whose flag in `only` equals `value`, or all of them when `only` is
// null. List order is kept because later items lie over earlier ones.
void SdlDrawer::DrawItems(const DrawList& list, size_t from, size_t to, const std::vector<char>* only,
                          char value) {
    for (size_t i = from; i < to; ++i) {
        if (only != nullptr && (*only)[i] != value) continue;
        const DrawItem& d = list[i];
        if (!ApplyClip(d)) continue;
        switch (d.kind) {
            case DrawItem::Kind::Image:
                DrawImage(d);
                break;
            case DrawItem::Kind::Text:
                DrawText(d);
                break;
            case DrawItem::Kind::Line:
                DrawLine(d);
                break;
            case DrawItem::Kind::Particles:
                DrawParticles(d);
                break;
        }
    }
}

namespace {
// How an image item is drawn: its fill (the "_FillAmount" material makes it a vertical fill), its
// slicing, and its rectangle (a preserved aspect narrows it).
struct ImageShape {
    ImageType type;
    FillMethod method;
    int origin;
    float amount;
    bool clockwise;
    bool grey;
    bool sliced;
    Rect rect;
};

// Works out the shape once for both DrawImage and ImagePixels, so the texture is asked for at the
// size that gets drawn.
ImageShape ShapeOf(const DrawItem& d) {
    const Sprite& sprite = d.sprite;
    ImageShape s{d.imageType,  d.fillMethod,    d.fillOrigin,
                 d.fillAmount, d.fillClockwise, d.material && d.material->grey,
                 false,        d.rect};
    // The material's amount overrides the item's own fill and type, so even a sliced image becomes
    // a plain vertical fill.
    if (d.material && d.material->HasFloat("_FillAmount")) {
        s.type = ImageType::Filled;
        s.method = FillMethod::Vertical;
        s.origin = 0;
        s.amount = d.material->GetFloat("_FillAmount");
    }
    // Without a known size or any border there is nothing to slice, and the image is drawn as one
    // stretched quad.
    s.sliced = s.type == ImageType::Sliced && sprite.size.x > 0 && sprite.size.y > 0 &&
               (sprite.border[0] > 0 || sprite.border[1] > 0 || sprite.border[2] > 0 || sprite.border[3] > 0);
    Rect& r = s.rect;
    if (d.preserveAspect && !s.sliced && sprite.size.x > 0 && sprite.size.y > 0 && r.w > 0 && r.h > 0) {
        float aspect = sprite.size.x / sprite.size.y;
        // Too wide a rectangle loses width, too tall a one loses height, and the rest is centred.
        // A square sprite in 200 x 100 becomes 100 x 100, moved 50 to the right; in 100 x 200 it
        // moves 50 up.
        if (r.w / r.h > aspect) {
            float w = r.h * aspect;
            r = {r.x + (r.w - w) / 2, r.y, w, r.h};
        } else {
            float h = r.w / aspect;
            r = {r.x, r.y + (r.h - h) / 2, r.w, h};
        }
    }
    return s;
}
}  // namespace

Vec2 SdlDrawer::ImagePixels(const DrawItem& d, bool* grey) const {
    const ImageShape s = ShapeOf(d);
    const float sx = d.transform.ScaleX() * screen_.scale(), sy = d.transform.ScaleY() * screen_.scale();
    *grey = s.grey;
    // A sliced sprite is wanted at its own scaled size, not the panel's, because its borders are
    // not stretched: a 40 x 40 sprite on a 400 x 100 panel at scale 2 is asked for at 80 x 80.
    return s.sliced ? Vec2{d.sprite.size.x * sx, d.sprite.size.y * sy} : Vec2{s.rect.w * sx, s.rect.h * sy};
}

// Null for an item without a sprite, which is then painted in plain colour.
SDL_Texture* SdlDrawer::ImageTexture(const DrawItem& d) {
    if (!d.sprite) return nullptr;
    bool grey = false;
    const Vec2 px = ImagePixels(d, &grey);
    return sprites_.Get(d.sprite, px.x, px.y, grey, frame_);
}

bool SdlDrawer::RequestImage(const DrawItem& d, bool soon) {
    // Nothing to wait for, so a plain colour counts as ready; otherwise it would hold Prepare's
    // answer at false.
    if (!d.sprite) return true;
    bool grey = false;
    const Vec2 px = ImagePixels(d, &grey);
    return sprites_.Request(d.sprite, px.x, px.y, grey, frame_, soon);
}

// Asks for all images and texts of a list and blocks until they are made, so that the first frame
// does not have to. Sprites of lines and particles are not asked for here; they are fetched when
// drawn.
void SdlDrawer::MakeAhead(const DrawList& list, int pixelWidth, int pixelHeight) {
    // The same rectangle as DrawLetterboxed takes. Art asked for at the full output's size would
    // be made for another scale than the one drawn.
    const PixelRect pic = PictureRect(pixelWidth, pixelHeight);
    screen_.width = pic.w;
    screen_.height = pic.h;
    for (const DrawItem& d : list) {
        if (d.kind == DrawItem::Kind::Image) RequestImage(d, true);
        if (d.kind == DrawItem::Kind::Text) RequestText(d, true);
    }
    WaitForWorkers();
    // A budget this large is no limit in practice: all finished work is taken in now.
    sprites_.Collect(1e9, frame_);
    text_.Collect(1e9, frame_);
}

// Readies art for items not on the screen yet, and returns true once everything asked for is there
// and neither cache has work pending. The budget covers the last Draw too: of 8 ms, a draw of 5 ms
// leaves 3. It limits only the collecting; the requests are made in each call.
bool SdlDrawer::Prepare(const ArtToPrepare& art, double budgetMs) {
    const auto start = std::chrono::steady_clock::now();
    auto spent = [&] {
        return lastDrawMs_ +
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // What lies under a cover, or in a scene still being built, shows soonest. Pictures and texts
    // are asked of the workers (a look-up each when they are there).
    const DrawList* const lists[] = {&hidden_, &art.soon, &art.ahead};
    bool ready = true;
    for (const DrawList* list : lists) {
        const bool soon = list != &art.ahead;
        for (const DrawItem& d : *list) {
            if (d.kind == DrawItem::Kind::Image && !RequestImage(d, soon)) ready = false;
            if (d.kind == DrawItem::Kind::Text && !RequestText(d, soon)) ready = false;
        }
    }
    // Their textures are made here while the frame has time.
    if (spent() < budgetMs) sprites_.Collect(budgetMs - spent(), frame_);
    // Texts get only the time the pictures left over.
    if (spent() < budgetMs) text_.Collect(budgetMs - spent(), frame_);
    return ready && sprites_.pending() == 0 && text_.pending() == 0;
}

// Paints an image in one of three ways: a partial fill as a fan of triangles, a sliced sprite as
// nine pieces, anything else as one quad.
void SdlDrawer::DrawImage(const DrawItem& d) {
    const Affine& m = d.transform;
    const ImageShape shape = ShapeOf(d);
    const Rect r = shape.rect;
    const ImageType type = shape.type;
    const FillMethod method = shape.method;
    const int origin = shape.origin;
    const float amount = shape.amount;
    const bool clockwise = shape.clockwise;
    const bool grey = shape.grey;
    const bool sliced = shape.sliced;
    const Sprite& sprite = d.sprite;
    SDL_Texture* tex = ImageTexture(d);
    // A grey texture carries its greyness in its pixels, so the tint stays as it is; a plain
    // colour has to be made grey here.
    const Color col = (grey && tex == nullptr) ? Grey(d.color) : d.color;

    // NOTE: a radial fill to the full is its whole rectangle: drawn as the fan of its polygon, the
    // fan's first and last triangles leave the pixels along their shared edge out (a line of the
    // screen seen through a scene change's whole cover).
    const bool radial =
        method == FillMethod::Radial90 || method == FillMethod::Radial180 || method == FillMethod::Radial360;
    if (type == ImageType::Filled && !(radial && amount >= 1)) {
        auto poly = FillPolygon(method, origin, amount, clockwise);
        // Fewer than three points enclose no area. Returning before any vertex is added leaves the
        // batch empty for the next item.
        if (poly.size() < 3) return;
        int base = static_cast<int>(vertices_.size());
        // The polygon lies in the unit square, and its points place both the corner and the
        // texture position (v turned over). A partial fill thus uncovers part of the picture
        // instead of squeezing it.
        for (Vec2 u : poly) AddVertex(m, {r.x + u.x * r.w, r.y + u.y * r.h}, col, {u.x, 1 - u.y});
        // A fan around the first point: five points give the triangles 0 1 2, 0 2 3 and 0 3 4.
        for (size_t i = 1; i + 1 < poly.size(); ++i) {
            indices_.push_back(base);
            indices_.push_back(base + static_cast<int>(i));
            indices_.push_back(base + static_cast<int>(i) + 1);
        }
        Flush(tex);
        return;
    }
    if (sliced && tex != nullptr) {
        // Borders keep their size; when they do not fit, they shrink together.
        float l = sprite.border[0], b = sprite.border[1], rt = sprite.border[2], t = sprite.border[3];
        // Left and right borders of 30 each in a width of 40 give a factor of 2/3 and become 20
        // each, leaving no middle column.
        if (l + rt > r.w && l + rt > 0) {
            float k = r.w / (l + rt);
            l *= k, rt *= k;
        }
        if (b + t > r.h && b + t > 0) {
            float k = r.h / (b + t);
            b *= k, t *= k;
        }
        const float xs[4] = {r.x, r.x + l, r.x + r.w - rt, r.x + r.w};
        const float ys[4] = {r.y + r.h, r.y + r.h - t, r.y + b, r.y};  // top to bottom
        // Texture positions use the sprite's unshrunk borders, so a shrunk corner shows its whole
        // picture smaller instead of a cut one.
        const float us[4] = {0, sprite.border[0] / sprite.size.x, 1 - sprite.border[2] / sprite.size.x, 1};
        const float vs[4] = {0, sprite.border[3] / sprite.size.y, 1 - sprite.border[1] / sprite.size.y, 1};
        int tw = 0, th = 0;
        if (AxisAligned(m) && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0 && tw > 0 && th > 0) {
            // NOTE: on the screen's pixel grid the nine pieces share their edges exactly: each edge is
            // rounded once, so a frame at any scale (1.3, a dialog growing) shows no seam between
            // its pieces.
            int px[4], py[4], tu[4], tv[4];
            for (int k = 0; k < 4; ++k) {
                // Without rotation x depends only on the column and y only on the row, so four
                // values each way describe all the pieces.
                px[k] = static_cast<int>(std::lround(Pixel(m, {xs[k], ys[0]}).x));
                py[k] = static_cast<int>(std::lround(Pixel(m, {xs[0], ys[k]}).y));
                tu[k] = static_cast<int>(std::lround(us[k] * static_cast<float>(tw)));
                tv[k] = static_cast<int>(std::lround(vs[k] * static_cast<float>(th)));
            }
            const SDL_Color c = ToSdl(col);
            // SDL_RenderCopy has no vertex colours, so the tint goes on the texture. It is set
            // back after the loop because other items share the texture.
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
            const bool copy = c.a == 255 && sprites_.opaque(tex);
            if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
            for (int row = 0; row < 3; ++row)
                for (int colm = 0; colm < 3; ++colm) {
                    const SDL_Rect src{tu[colm], tv[row], tu[colm + 1] - tu[colm], tv[row + 1] - tv[row]};
                    const SDL_Rect dst{px[colm], py[row], px[colm + 1] - px[colm], py[row + 1] - py[row]};
                    // A side without a border, or a middle squeezed away, gives a piece without
                    // area.
                    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) continue;
                    SDL_RenderCopy(renderer_, tex, &src, &dst);
                }
            if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(tex, 255, 255, 255);
            SDL_SetTextureAlphaMod(tex, 255);
            return;
        }
        // A turned or mirrored frame cannot be put on the pixel grid, so its pieces go as quads in
        // one batch.
        for (int row = 0; row < 3; ++row)
            for (int colm = 0; colm < 3; ++colm) {
                Rect q{xs[colm], ys[row + 1], xs[colm + 1] - xs[colm], ys[row] - ys[row + 1]};
                if (q.w <= 0 || q.h <= 0) continue;
                AddQuad(m, q, col, {us[colm], vs[row], us[colm + 1] - us[colm], vs[row + 1] - vs[row]});
            }
        Flush(tex, Byte(col.a) == 255);
        return;
    }
    AddQuad(m, r, col, {0, 0, 1, 1});
    Flush(tex, Byte(col.a) == 255);
}

// Chooses how a label is rendered: font size in pixels, shortened text, wrap width and rim.
// TextLayout and RequestText both go through it, so art asked for ahead matches what is drawn
// later. Returns false for text under one pixel high, and `out` is then not to be used.
bool SdlDrawer::TextRenderOf(const DrawItem& d, TextRender* out) {
    const float objScale = d.transform.ScaleY();
    float fontSize = d.fontSize;
    const float exact = fontSize * screen_.scale() * objScale;
    // Written as a negation so that a size that is not a number is refused too.
    if (!(exact >= 1)) return false;
    // Text whose object is scaled (a pop-up growing) renders at stepped sizes and is stretched
    // between them, so an animation does not render a new size every frame.
    int px = std::min(kMaxFontPixels, std::fabs(objScale - 1) < 0.01f ? static_cast<int>(std::lround(exact))
                                                                      : SdlSprites::QuantiseUp(exact));
    std::string& cut = out->cut;
    cut.clear();
    out->useCut = false;
    // Only a single line is shrunk; wrapped text and text with line breaks keep their size.
    if (d.shrinkToFit && !d.wrap && !d.text.empty() && d.rect.w > 0 &&
        d.text.find('\n') == std::string::npos) {
        // The label's width in pixels of the size the text renders at; a smaller font keeps the
        // same pixels per unit, so the room stays the same.
        const float room = d.rect.w * static_cast<float>(px) / d.fontSize;
        const int w = text_.Measure(d.text, px, d.bold, frame_);
        if (static_cast<float>(w) > room) {
            // The text shrinks to half its size at the least. At 40 pixels, with room for 100 and
            // a measured width of 150, the fit is 26, above the limit of 20; a width of 300 would
            // fit at 13 and stops at 20.
            const int half = std::max(1, (px + 1) / 2);
            const int fit =
                static_cast<int>(std::floor(static_cast<float>(px) * room / static_cast<float>(w)));
            int smaller = std::max(half, fit);
            // Glyph widths do not scale exactly with the size: a pixel smaller until it fits.
            while (smaller > half &&
                   static_cast<float>(text_.Measure(d.text, smaller, d.bold, frame_)) > room)
                --smaller;
            // Shrunk by the same ratio as px, so the units per font pixel computed below do not
            // change.
            fontSize = d.fontSize * static_cast<float>(smaller) / static_cast<float>(px);
            px = smaller;
            if (static_cast<float>(text_.Measure(d.text, px, d.bold, frame_)) > room) {
                // Still too wide at half size: as many characters as fit, then an ellipsis.
                std::vector<std::string> chars = Utf8Chars(d.text);
                // Drops whole characters rather than bytes, so that no UTF-8 sequence is split,
                // and measures with the ellipsis added. When not even one character fits, the
                // ellipsis is drawn alone.
                while (!chars.empty()) {
                    chars.pop_back();
                    cut.clear();
                    for (const std::string& c : chars) cut += c;
                    cut += "\u2026";
                    if (static_cast<float>(text_.Measure(cut, px, d.bold, frame_)) <= room) break;
                }
                if (chars.empty()) cut = "\u2026";
                out->useCut = true;
            }
        }
    }
    out->px = px;
    const float unit = fontSize / static_cast<float>(px);  // object units per font pixel
    out->unit = unit;
    // The width in font pixels, where 0 means no wrapping. The small addition keeps a rounding
    // error from costing a pixel: 199.995 still gives 200.
    out->wrap = d.wrap ? std::max(1, static_cast<int>(std::floor(d.rect.w / unit + 0.01f))) : 0;
    // Any rim that is asked for is at least one pixel, so a thin one does not vanish in small
    // text.
    out->outline = d.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(d.outlineWidth / unit))) : 0;
    return true;
}

// The finished lines for an item, or null when the text is too small; px and unit are then left
// untouched.
const SdlText::Layout* SdlDrawer::TextLayout(const DrawItem& d, int* px, float* unit) {
    TextRender t;
    if (!TextRenderOf(d, &t)) return nullptr;
    *px = t.px;
    if (unit != nullptr) *unit = t.unit;
    return text_.Get(t.useCut ? t.cut : d.text, t.px, d.bold, t.outline, t.wrap, frame_);
}

bool SdlDrawer::RequestText(const DrawItem& d, bool soon) {
    TextRender t;
    // Text too small to draw counts as ready, since there is nothing to make.
    if (!TextRenderOf(d, &t)) return true;
    return text_.Request(t.useCut ? t.cut : d.text, t.px, d.bold, t.outline, t.wrap, frame_, soon);
}

// Places each line from the item's alignment and draws all rims before any fill, so that the rim
// of one line cannot cover the letters of its neighbour.
void SdlDrawer::DrawText(const DrawItem& d) {
    const Affine& m = d.transform;
    int px = 0;
    float unit = 1;  // object units per font pixel
    const SdlText::Layout* layout = TextLayout(d, &px, &unit);
    if (layout == nullptr || layout->lines.empty()) return;
    const float objScale = m.ScaleY();
    const Rect r = d.rect;

    const float spacing = static_cast<float>(layout->lineSkip) * d.lineSpacing;
    // Line spacing counts only between lines: three lines take two spacings and one line height.
    const float blockH =
        spacing * static_cast<float>(layout->lines.size() - 1) + static_cast<float>(layout->height);
    const int a = static_cast<int>(d.alignment);
    // The alignment counts along rows of three: 5 gives row 1 and column 2, the middle right.
    const int row = a / 3, column = a % 3;  // upper/middle/lower, left/centre/right
    float top = row == 0 ? r.y + r.h : row == 1 ? r.center().y + blockH * unit / 2 : r.y + blockH * unit;

    // Only upright text at its natural size is snapped; scaled or turned text keeps its fractional
    // position.
    const bool snap = AxisAligned(m) && std::fabs(objScale - 1) < 0.01f;
    // Gives a line's upper left corner in the object's own units. Rim and fill both start from it,
    // so snapping moves them together.
    auto place = [&](const SdlText::Line& line, size_t i, float& x, float& y) {
        y = top - static_cast<float>(i) * spacing * unit;
        float w = static_cast<float>(line.w) * unit;
        x = column == 0 ? r.x : column == 1 ? r.center().x - w / 2 : r.x + r.w - w;
        if (snap) {
            // Whole pixels keep the glyphs sharp.
            Vec2 p = Pixel(m, {x, y});
            // Rounded in pixels and then taken back through the canvas to object units, because
            // AddQuad applies the transform again.
            Vec2 q = screen_.ToCanvas({std::round(p.x), std::round(p.y)});
            Affine inv = m.Inverse();
            Vec2 l = inv.Apply(q);
            x = l.x, y = l.y;
        }
    };
    if (layout->outline > 0 && d.outlineColor.a > 0.001f) {
        const float o = static_cast<float>(layout->outline) * unit;
        for (size_t i = 0; i < layout->lines.size(); ++i) {
            const auto& line = layout->lines[i];
            if (line.outline == nullptr) continue;
            float x, y;
            place(line, i, x, y);
            float w = static_cast<float>(line.ow) * unit, h = static_cast<float>(line.oh) * unit;
            // The rim starts one rim width further left and higher than the letters, so that it
            // surrounds them.
            AddQuad(m, {x - o, y + o - h, w, h}, d.outlineColor, {0, 0, 1, 1});
            // Each line has textures of its own, so each quad is a batch by itself.
            Flush(line.outline);
        }
    }
    for (size_t i = 0; i < layout->lines.size(); ++i) {
        const auto& line = layout->lines[i];
        if (line.fill == nullptr) continue;
        float x, y;
        place(line, i, x, y);
        float w = static_cast<float>(line.w) * unit, h = static_cast<float>(line.h) * unit;
        AddQuad(m, {x, y - h, w, h}, d.color, {0, 0, 1, 1});
        Flush(line.fill);
    }
}

// Draws a strip with two vertices at each point, one on either side, then the sprite, if any, on
// each point. The points are already in canvas units, hence the identity transform.
void SdlDrawer::DrawLine(const DrawItem& d) {
    const auto& pts = d.points;
    const size_t n = pts.size();
    if (n < 2) return;
    const Affine id;
    std::vector<float> along(n, 0);
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + Vec2::Distance(pts[i - 1], pts[i]);
    const float total = along.back();
    for (size_t i = 0; i < n; ++i) {
        // Width and colour follow the distance along the line, not the point's number. When all
        // points coincide the number is used instead, which avoids dividing by zero.
        float t = total > 0 ? along[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
        float half = Lerp(d.startWidth, d.endWidth, t) / 2;
        Color c = Color::Lerp(d.startColor, d.endColor, t);
        Vec2 in = i > 0 ? (pts[i] - pts[i - 1]).normalized() : Vec2{};
        Vec2 out = i + 1 < n ? (pts[i + 1] - pts[i]).normalized() : Vec2{};
        // The ends, and points that repeat their neighbour, have a direction on one side only and
        // borrow it for the other.
        if (in.sqrMagnitude() == 0) in = out;
        if (out.sqrMagnitude() == 0) out = in;
        Vec2 tangent = (in + out).normalized();
        // When the line turns straight back, the two directions cancel out; the outgoing one is
        // used, or a fixed one if there is none.
        if (tangent.sqrMagnitude() == 0) tangent = out.sqrMagnitude() > 0 ? out : Vec2{1, 0};
        Vec2 normal = Perp(tangent);
        // Mitred joints, limited at sharp turns.
        float cosHalf = std::max(0.5f, std::fabs(normal.x * Perp(out).x + normal.y * Perp(out).y));
        Vec2 off = normal * (half / cosHalf);
        AddVertex(id, pts[i] + off, c, {0, 0});
        AddVertex(id, pts[i] - off, c, {0, 0});
        if (i > 0) {
            // Joins this pair of vertices to the one before: point 1 uses 0 1 2 and 1 3 2. The
            // numbers count from the start of vertices_, which has to be empty on entry.
            int b = static_cast<int>(2 * i);
            for (int k : {b - 2, b - 1, b, b - 1, b + 1, b}) indices_.push_back(k);
        }
    }
    Flush(nullptr);
    if (d.sprite) {
        // The sprite is stamped at the line's greater width on all points, so one texture serves
        // them all; the strip itself was flushed first because it has no texture.
        float w = std::max(d.startWidth, d.endWidth);
        SDL_Texture* tex = sprites_.Get(d.sprite, w * screen_.scale(), w * screen_.scale(), false, frame_);
        if (tex != nullptr) {
            for (size_t i = 0; i < n; ++i) {
                float t = total > 0 ? along[i] / total : 0;
                AddQuad(id, {pts[i].x - w / 2, pts[i].y - w / 2, w, w},
                        Color::Lerp(d.startColor, d.endColor, t), {0, 0, 1, 1});
            }
            Flush(tex);
        }
    }
}

void SdlDrawer::DrawParticles(const DrawItem& d) {
    float biggest = 0;
    // One texture at the size of the largest particle serves them all, so the whole burst goes out
    // in a single batch.
    for (const auto& q : d.quads) biggest = std::max(biggest, q.size);
    SDL_Texture* tex =
        d.sprite ? sprites_.Get(d.sprite, biggest * screen_.scale(), biggest * screen_.scale(), false, frame_)
                 : nullptr;
    const Affine id;
    for (const auto& q : d.quads) {
        if (q.size <= 0 || q.color.a <= 0.001f) continue;
        float h = q.size / 2;
        // NOTE: small particles (the bursts of a clear, dozens at once) are drawn upright: an
        // upright quad is a plain scaled copy for a software renderer, a turned one is drawn as two
        // triangles pixel by pixel, several times the cost, for a turn nobody sees at that size.
        const bool upright = q.size * screen_.scale() < kUprightParticlePixels;
        float rad = upright ? 0.0f : q.rotation * kPi / 180.0f;
        // Half the side along the particle's own axes; the four corners are the centre plus or
        // minus each. A size of 10 turned by 90 degrees gives (0, 5) and (-5, 0).
        Vec2 ax{std::cos(rad) * h, std::sin(rad) * h}, ay = Perp(ax);
        int base = static_cast<int>(vertices_.size());
        AddVertex(id, q.pos - ax + ay, q.color, {0, 0});
        AddVertex(id, q.pos + ax + ay, q.color, {1, 0});
        AddVertex(id, q.pos + ax - ay, q.color, {1, 1});
        AddVertex(id, q.pos - ax - ay, q.color, {0, 1});
        for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
    }
    Flush(tex);
}

}  // namespace platform

#pragma once
// Sprite textures: SVG files rasterised at the pixel size they are drawn at, rounded up to steps
// so that small changes of size (animations, resizes) do not rasterise again and again, kept
// while they are drawn and dropped a while after they were last used.
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/resources.h"

namespace platform {

/// Rasterises SVG text (with librsvg) into a new RGBA32 surface with straight alpha, `width` x
/// `height` pixels, the drawing fitted in keeping its aspect; a size of 0 follows from the other
/// one and the SVG's own shape. Nothing, with the reason in `error`, when it cannot be read.
SDL_Surface* RasteriseSvg(const std::string& svg, int width, int height, std::string* error = nullptr);

class SdlSprites {
  public:
    explicit SdlSprites(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlSprites() { Clear(); }
    SdlSprites(const SdlSprites&) = delete;
    SdlSprites& operator=(const SdlSprites&) = delete;

    /// The texture of the sprite at least `pixelW` x `pixelH` pixels (keeping the SVG's aspect), in
    /// grey when asked; nullptr when the sprite has no file or it cannot be read (logged once).
    SDL_Texture* Get(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame);
    /// Drops the textures not used since `frame - maxAge`.
    void Evict(uint64_t frame, uint64_t maxAge);
    void Clear();

    /// True when every pixel of the texture (one that Get returned) is opaque: it may be drawn
    /// without blending.
    bool opaque(SDL_Texture* texture) const { return opaque_.count(texture) != 0; }
    /// How many times an SVG was rasterised.
    int64_t rasterCount() const { return rasters_; }
    size_t cachedTextures() const { return textures_.size(); }

    /// The rasterised width for a wanted width: rounded up to a step of an eighth of the next
    /// power of two (at least 4 pixels), at most 4096.
    static int QuantiseUp(float pixels);

  private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        uint64_t lastUsed = 0;
    };
    const std::string* Source(const std::string& path);

    SDL_Renderer* renderer_;
    std::map<std::string, Entry> textures_;       // "path|width|g"
    std::map<std::string, std::string> sources_;  // path -> SVG text
    std::set<std::string> failed_;
    std::set<SDL_Texture*> opaque_;
    int64_t rasters_ = 0;
};

}  // namespace platform

#include "platform/sdl/sdl_sprites.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/files.h"
#include "platform/log.h"

namespace platform {
namespace {

// Luminance in place (the pieces' grey look); alpha is kept.
void Desaturate(SDL_Surface* s) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            uint8_t* p = row + x * 4;  // RGBA32
            int l = (p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(l);
        }
    }
    SDL_UnlockSurface(s);
}

bool AllOpaque(SDL_Surface* s) {
    SDL_LockSurface(s);
    bool opaque = true;
    for (int y = 0; y < s->h && opaque; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] != 255) {  // RGBA32
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(s);
    return opaque;
}

}  // namespace

int SdlSprites::QuantiseUp(float pixels) {
    int px = std::max(1, static_cast<int>(std::ceil(std::min(pixels, 4096.0f))));
    int pow2 = 1;
    while (pow2 < px) pow2 <<= 1;
    int step = std::max(4, pow2 / 8);
    return std::min(4096, (px + step - 1) / step * step);
}

const std::string* SdlSprites::Source(const std::string& path) {
    if (auto it = sources_.find(path); it != sources_.end()) return &it->second;
    std::string file = Resources::Resolve(path + ".svg");
    auto text = file.empty() ? std::nullopt : ReadWholeFile(file);
    if (!text) return nullptr;
    return &(sources_[path] = std::move(*text));
}

SDL_Texture* SdlSprites::Get(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame) {
    if (!sprite || failed_.count(sprite.path) != 0) return nullptr;
    if (!(pixelW > 0) || !(pixelH > 0)) return nullptr;
    // Rasterise wide enough for both the wanted width and height.
    float want = pixelW;
    if (sprite.size.x > 0 && sprite.size.y > 0)
        want = std::max(pixelW, pixelH * sprite.size.x / sprite.size.y);
    const int width = QuantiseUp(want);
    std::string key = sprite.path + "|" + std::to_string(width) + (grey ? "|g" : "");
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame;
        return it->second.texture;
    }
    if (failed_.count(key) != 0) return nullptr;
    const std::string* svg = Source(sprite.path);
    SDL_Surface* raw = nullptr;
    if (svg != nullptr) {
        SDL_RWops* rw = SDL_RWFromConstMem(svg->data(), static_cast<int>(svg->size()));
        raw = IMG_LoadSizedSVG_RW(rw, width, 0);
        SDL_RWclose(rw);
    }
    SDL_Surface* surface =
        raw != nullptr ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (raw != nullptr) SDL_FreeSurface(raw);
    if (surface == nullptr) {
        failed_.insert(sprite.path);
        Log("Sprite cannot be drawn: " + sprite.path + " (" + SDL_GetError() + ")");
        return nullptr;
    }
    ++rasters_;
    if (grey) Desaturate(surface);
    const bool opaque = AllOpaque(surface);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (tex == nullptr) {
        failed_.insert(key);
        Log("Sprite texture failed: " + sprite.path + " (" + SDL_GetError() + ")");
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    textures_[key] = {tex, frame};
    if (opaque) opaque_.insert(tex);
    return tex;
}

void SdlSprites::Evict(uint64_t frame, uint64_t maxAge) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.lastUsed + maxAge < frame) {
            opaque_.erase(it->second.texture);
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlSprites::Clear() {
    for (auto& [key, e] : textures_) SDL_DestroyTexture(e.texture);
    textures_.clear();
    opaque_.clear();
}

}  // namespace platform

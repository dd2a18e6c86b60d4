#include "platform/sdl/sdl_sprites.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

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

SDL_Surface* RasteriseSvg(const std::string& svg, int width, int height, std::string* error) {
    auto fail = [&](const std::string& why) -> SDL_Surface* {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    GError* gerror = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (handle == nullptr) {
        std::string why = gerror != nullptr ? gerror->message : "not an SVG document";
        if (gerror != nullptr) g_error_free(gerror);
        return fail(why);
    }
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
        g_object_unref(handle);
        return fail("the SVG has no size of its own");
    }
    if (width <= 0 && height <= 0) width = static_cast<int>(std::lround(w));
    if (width <= 0) width = std::max(1, static_cast<int>(std::lround(w * height / h)));
    if (height <= 0) height = std::max(1, static_cast<int>(std::lround(h * width / w)));
    if (width > 8192 || height > 8192) {
        g_object_unref(handle);
        return fail("too large: " + std::to_string(width) + " x " + std::to_string(height));
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror) != FALSE;
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        std::string why = gerror != nullptr ? gerror->message : "cannot be drawn";
        if (gerror != nullptr) g_error_free(gerror);
        cairo_surface_destroy(target);
        return fail(why);
    }
    cairo_surface_flush(target);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (out == nullptr) {
        cairo_surface_destroy(target);
        return fail(SDL_GetError());
    }
    // Cairo's native-endian premultiplied ARGB to straight-alpha RGBA bytes, as SDL blends them.
    const unsigned char* src = cairo_image_surface_get_data(target);
    const int srcPitch = cairo_image_surface_get_stride(target);
    SDL_LockSurface(out);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * srcPitch);
        auto* row = static_cast<uint8_t*>(out->pixels) + static_cast<ptrdiff_t>(y) * out->pitch;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24;
            uint8_t* o = row + x * 4;
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            auto straight = [a](uint32_t c) {
                return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            o[0] = straight((p >> 16) & 0xFF);
            o[1] = straight((p >> 8) & 0xFF);
            o[2] = straight(p & 0xFF);
            o[3] = static_cast<uint8_t>(a);
        }
    }
    SDL_UnlockSurface(out);
    cairo_surface_destroy(target);
    return out;
}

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
    std::string why = "no such file";
    SDL_Surface* surface = svg != nullptr ? RasteriseSvg(*svg, width, 0, &why) : nullptr;
    if (surface == nullptr) {
        failed_.insert(sprite.path);
        Log("Sprite cannot be drawn: " + sprite.path + " (" + why + ")");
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

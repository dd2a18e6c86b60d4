/*
 * Draws an engine's scenes into a memory surface and reads the result back as single pixels or a
 * PNG. The constructor builds surface, renderer and drawer in that order and stops at the first
 * failure, leaving the reason in error_; since the drawer comes last, ok() needs to test only
 * that. Each drawing goes to the same surface, so PixelAt and SavePng see the latest one.
 */
#include "platform/sdl/offscreen_renderer.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>

#include "platform/log.h"

namespace platform {

OffscreenRenderer::OffscreenRenderer(int pixelWidth, int pixelHeight)
    : width_(std::max(1, pixelWidth)), height_(std::max(1, pixelHeight)) {
    // NOTE: ARGB8888, not RGBA32: SDL's software blitters have fast paths for tinted, blended
    // copies onto it (about twice as fast as onto RGBA32).
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) {
        error_ = std::string("no offscreen surface: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) {
        error_ = std::string("no software renderer: ") + SDL_GetError();
        return;
    }
    drawer_ = std::make_unique<SdlDrawer>(renderer_);
}

OffscreenRenderer::~OffscreenRenderer() {
    drawer_.reset();  // its textures belong to the renderer
    // The renderer draws into the surface, so it has to go first.
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::Render(Engine& engine) {
    Draw(BuildDrawList(engine));
    drawer_->Prepare(BuildArtToPrepare(engine), SdlDrawer::kPrepareBudgetMs);
}

void OffscreenRenderer::Draw(const DrawList& list) {
    if (!ok()) return;
    drawer_->DrawLetterboxed(list, width_, height_);
    // SDL may queue draw commands; the flush carries them out, so that code reading the surface
    // directly finds the finished picture.
    SDL_RenderFlush(renderer_);
}

Color OffscreenRenderer::PixelAt(int x, int y) const {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Black();
    // Rows are pitch bytes apart, which may be more than width_ * 4. Pixel (2, 1) starts at byte
    // pitch + 8.
    const auto* row =
        static_cast<const uint8_t*>(surface_->pixels) + static_cast<ptrdiff_t>(y) * surface_->pitch;
    uint32_t pixel = 0;
    // Copied as a whole 32-bit value, because SDL_GetRGBA takes the channels out by the surface's
    // format, whatever the byte order of the machine.
    std::memcpy(&pixel, row + x * 4, 4);
    uint8_t r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(pixel, surface_->format, &r, &g, &b, &a);
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

bool OffscreenRenderer::SavePng(const std::string& file) const {
    if (!ok()) {
        Log("Screenshot not written: " + error_);
        return false;
    }
    return SaveSurfacePng(surface_, file);
}

bool SaveSurfacePng(SDL_Surface* surface, const std::string& file) {
    if (IMG_SavePNG(surface, file.c_str()) != 0) {
        Log("Screenshot not written to " + file + ": " + IMG_GetError());
        return false;
    }
    return true;
}

bool WriteScreenshot(Engine& engine, int pixelWidth, int pixelHeight, const std::string& file) {
    OffscreenRenderer r(pixelWidth, pixelHeight);
    if (!r.ok()) {
        Log("Screenshot not written: " + r.error());
        return false;
    }
    r.Render(engine);
    return r.SavePng(file);
}

}  // namespace platform

#pragma once
// Drawing without a display: SDL's software renderer on a memory surface (no video driver is
// needed, and the pixels are the same on every machine). Used by `--headless --screenshot` and
// by the tests that look at real pixels.
#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/sdl/sdl_draw.h"

namespace platform {

class OffscreenRenderer {
  public:
    OffscreenRenderer(int pixelWidth, int pixelHeight);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    /// False when the surface or the renderer could not be made (see error()).
    bool ok() const { return drawer_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// Draws what the engine's loaded scenes show now.
    void Render(Engine& engine);
    void Draw(const DrawList& list);
    /// Writes the last drawing as a PNG; false (logged) when it cannot.
    bool SavePng(const std::string& file) const;
    /// The colour of a pixel of the last drawing (opaque black outside).
    Color PixelAt(int x, int y) const;

    SdlDrawer& drawer() { return *drawer_; }

  private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlDrawer> drawer_;
    std::string error_;
};

/// Draws the engine's current frame offscreen at that size and writes it to `file` as a PNG.
bool WriteScreenshot(Engine& engine, int pixelWidth, int pixelHeight, const std::string& file);

/// Writes a surface as a PNG; false (logged) when it cannot.
bool SaveSurfacePng(SDL_Surface* surface, const std::string& file);

}  // namespace platform

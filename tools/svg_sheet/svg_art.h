#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace svgsheet {

/// A picture in memory: straight (not premultiplied) ARGB, one 32-bit word per pixel, rows top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

/// The size an SVG file declares on its root element, in canvas units.
struct SvgSize {
    double width = 0;
    double height = 0;
};

/// Reads the root element's width and height. Returns false (with a reason) when either is missing or
/// not a plain positive number.
bool ReadSvgSize(const std::string& text, SvgSize& size, std::string& error);

/// Lists what the game's SVG loader cannot draw or what breaks the art's house rules (no viewBox, text,
/// filters, masks, clip paths, patterns, style sheets, references, embedded pictures, colour keywords
/// the loader may not know, gradient references without a gradient, files over the size limit).
std::vector<std::string> LintSvg(const std::string& text);

/// Rasterises SVG text with the game's loader at `scale` pixels per canvas unit.
bool Rasterise(const std::string& text, double scale, Image& out, std::string& error);

/// True when no pixel of the picture is visibly covered.
bool IsBlank(const Image& image);

/// Draws `src` over `dst` with its top-left corner at (x, y), "over" compositing, clipped.
void BlendOver(Image& dst, const Image& src, int x, int y);

/// Fills a rectangle with an opaque or translucent colour (drawn over what is there), clipped.
void FillRect(Image& dst, int x, int y, int w, int h, uint32_t argb);

/// Draws a light/dark checkerboard, so transparency shows in a contact sheet.
void FillChecker(Image& dst, int x, int y, int w, int h, int cell);

/// Writes decimal digits with a small built-in pixel font; `px` is the size of one font pixel.
/// Returns the width drawn.
int DrawNumber(Image& dst, int x, int y, int value, int px, uint32_t argb);

/// Width in pixels that DrawNumber would use.
int NumberWidth(int value, int px);

/// Writes the picture as a PNG file.
bool SavePng(const Image& image, const std::string& path, std::string& error);

/// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text);

/// One layer of a heroine figure: a file name (which may hold "{body}", "{face}" or "{mouth}") drawn
/// with its top-left corner at `x`, `y` of the figure's canvas.
struct FigureLayer {
    std::string part;
    std::string file;
    double x = 0;
    double y = 0;
};

/// The manifest of a layered heroine figure (figure.json).
struct Figure {
    std::string name;
    double width = 0;
    double height = 0;
    double headAnchorX = 0;
    double headAnchorY = 0;
    std::vector<FigureLayer> layers;
    std::map<int, int> poseBody;
    std::vector<int> faces;
    std::vector<int> mouths;
};

/// Reads and checks a figure manifest. Returns false with a reason for a malformed one.
bool LoadFigure(const std::string& path, Figure& figure, std::string& error);

/// The file of a layer for the given body, face and mouth ids.
std::string LayerFile(const FigureLayer& layer, int body, int face, int mouth);

/// Composes the figure for a pose, face and mouth at `scale` pixels per canvas unit; `dir` is the
/// manifest's folder. Unknown ids fail with a reason.
bool ComposeFigure(const std::string& dir, const Figure& figure, int pose, int face, int mouth, double scale,
                   Image& out, std::string& error);

}  // namespace svgsheet

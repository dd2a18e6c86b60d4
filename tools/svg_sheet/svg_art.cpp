/*
 * Checks SVG art, turns it into pixel buffers and puts those together into figures and PNG files.
 * SVG text passes through ReadSvgSize for its declared size, then through the platform loader
 * inside Rasterise, which yields an Image in straight ARGB. BlendOver is the shared drawing
 * primitive: rectangles, checkerboards, digits and figure layers all reach the target through it.
 * For figures, LoadFigure must fill a Figure first; ComposeFigure then picks files by id,
 * rasterises each and stacks them in manifest order. Failures come back as false plus a reason,
 * while LintSvg gathers a list of problems instead.
 */
#include "svg_art.h"

#include "platform/sdl/sdl_sprites.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace svgsheet {
namespace {

// 10 * 1024 = 10240 bytes. LintSvg compares with a strict "over", so a file of exactly 10240 bytes
// passes.
constexpr size_t kMaxFileBytes = 10 * 1024;

// The root element's opening tag, or an empty string.
std::string RootTag(const std::string& text) {
    // Both a missing "<svg" and a tag that is never closed give an empty string, so callers need
    // only one check.
    size_t start = text.find("<svg");
    if (start == std::string::npos) return {};
    size_t end = text.find('>', start);
    if (end == std::string::npos) return {};
    return text.substr(start, end - start + 1);
}

// The value of attribute `name` in a tag; false when absent.
bool Attribute(const std::string& tag, const std::string& name, std::string& value) {
    // The leading whitespace keeps "width" from matching the tail of "stroke-width". The name goes
    // into the pattern unescaped, so pass plain words without regex characters. Values in single
    // quotes do not match.
    std::regex re("[\\s]" + name + "\\s*=\\s*\"([^\"]*)\"");
    std::smatch match;
    if (!std::regex_search(tag, match, re)) return false;
    value = match[1].str();
    return true;
}

bool PlainNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "120px" leaves `end` at 'p' and is
    // refused, as is "100%". The isfinite test turns away "inf", "nan" and overflowing input such
    // as "1e999". `value` is overwritten even when the result is false.
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

uint8_t Channel(uint32_t argb, int shift) {
    // Shift 24 selects alpha, 16 red, 8 green and 0 blue: 0x80FF0000 with shift 24 gives 0x80, or
    // 128.
    return static_cast<uint8_t>((argb >> shift) & 0xFF);
}

// 3 x 5 pixel digits, one row per 3 bits, top row first.
constexpr uint16_t kDigits[10] = {
    0b111101101101111, 0b010110010010111, 0b111001111100111, 0b111001111001111, 0b101101111001001,
    0b111100111001111, 0b111100111101111, 0b111001010010010, 0b111101111101111, 0b111101111001111,
};

}  // namespace

bool ReadFile(const std::string& path, std::string& text) {
    // Binary mode prevents newline translation, so the string's length matches the bytes on disk,
    // which is what the size limit in LintSvg is about.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    // For an empty file the insertion sets the fail bit on `buffer`, not on `in`, so the result is
    // true with empty text.
    return static_cast<bool>(in) || in.eof();
}

bool ReadSvgSize(const std::string& text, SvgSize& size, std::string& error) {
    std::string tag = RootTag(text);
    if (tag.empty()) {
        error = "no <svg> root element";
        return false;
    }
    std::string w, h;
    if (!Attribute(tag, "width", w) || !Attribute(tag, "height", h)) {
        error = "root element lacks width or height";
        return false;
    }
    // Width is parsed into `size` before height is looked at, so after a false return `size` may
    // be partly filled and should not be used. Success guarantees two finite values above zero,
    // which lets callers divide by them.
    if (!PlainNumber(w, size.width) || !PlainNumber(h, size.height) || size.width <= 0 || size.height <= 0) {
        error =
            "width/height must be plain positive numbers (canvas units), got \"" + w + "\" x \"" + h + "\"";
        return false;
    }
    return true;
}

// Checks run on after a problem is found, so one pass reports as much as possible. An empty result
// means nothing was found.
std::vector<std::string> LintSvg(const std::string& text) {
    std::vector<std::string> problems;
    std::string tag = RootTag(text);
    std::string viewBox;
    if (tag.empty()) {
        problems.push_back("no <svg> root element");
    } else if (!Attribute(tag, "viewBox", viewBox)) {
        problems.push_back("root element lacks a viewBox");
    } else {
        std::istringstream in(viewBox);
        double a, b, c, d;
        SvgSize size;
        std::string error;
        // The four numbers must be separated by whitespace; a comma stops the extraction and
        // counts as malformed. Requiring c and d above zero also protects the division in the
        // shape check. With "0 0 64 64", a 128 x 128 file compares 1 with 1 and passes, while 128
        // x 120 differs by about 0.067 and is reported.
        if (!(in >> a >> b >> c >> d) || c <= 0 || d <= 0) {
            problems.push_back("malformed viewBox \"" + viewBox + "\"");
        } else if (ReadSvgSize(text, size, error) && std::abs(c / d - size.width / size.height) > 0.01) {
            problems.push_back("viewBox \"" + viewBox + "\" does not have the shape of width x height");
        }
    }
    // These are plain substrings searched in the whole text, XML comments included. "<fe" covers
    // the filter primitives by their common prefix. Entries may overlap: one xlink:href="..."
    // attribute yields a problem for "xlink:href" and another for "href=". A word is reported once
    // however often it occurs.
    static const char* const kForbidden[] = {
        "<text",      "<tspan",  "<filter",    "<fe",    "<mask",   "<clipPath",      "<pattern", "<use",
        "<symbol",    "<marker", "<style",     "<image", "<switch", "<foreignObject", "filter=",  "mask=",
        "clip-path=", "data:",   "xlink:href", "href=",  "marker-", "@import",
    };
    for (const char* word : kForbidden) {
        if (text.find(word) != std::string::npos)
            problems.push_back(std::string("uses unsupported \"") + word + "\"");
    }
    if (text.size() > kMaxFileBytes) {
        problems.push_back("file is " + std::to_string(text.size()) + " bytes, over the " +
                           std::to_string(kMaxFileBytes) + "-byte limit");
    }
    // Colours: hex, none, gradient references and the two keywords every loader knows.
    std::regex paint("(fill|stroke|stop-color)\\s*[=:]\\s*\"?([^\";]*)");
    std::set<std::string> gradientRefs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), paint); it != std::sregex_iterator();
         ++it) {
        std::string property = (*it)[1].str();
        // The pattern accepts both attributes and inline CSS: fill="#fff" gives "#fff", and
        // stroke:none; gives "none". Names such as stroke-width are passed over because "=" or ":"
        // must follow the property directly, apart from whitespace.
        std::string value = (*it)[2].str();
        static const std::regex hex("#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})");
        static const std::regex url("url\\(#([A-Za-z0-9_\\-]+)\\)");
        std::smatch m;
        // regex_match must cover the whole value, so #fff and #ffffff pass but #ffff does not. The
        // keywords are case-sensitive.
        if (std::regex_match(value, hex) || value == "none" || value == "white" || value == "black") continue;
        if (std::regex_match(value, m, url)) {
            // References are only collected here, because a gradient may be defined later in the
            // text than its first use. The set also limits a missing name to one report.
            gradientRefs.insert(m[1].str());
            continue;
        }
        problems.push_back("colour \"" + value + "\" in " + property + " is not #hex, none, white or black");
    }
    // [^>]* keeps the match inside a single tag, so an id on a following element is not taken for
    // the gradient's own.
    std::regex gradient("<(linearGradient|radialGradient)[^>]*\\sid\\s*=\\s*\"([^\"]+)\"");
    std::set<std::string> gradients;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), gradient); it != std::sregex_iterator();
         ++it) {
        gradients.insert((*it)[2].str());
    }
    // The loader reads bounding-box gradient coordinates only as percentages: a bare "1" is one unit.
    std::regex gradientTag("<(linearGradient|radialGradient)[^>]*>");
    std::regex coordinate("\\s(x1|y1|x2|y2|cx|cy|r|fx|fy)\\s*=\\s*\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), gradientTag); it != std::sregex_iterator();
         ++it) {
        std::string gtag = it->str();
        // In user space, bare numbers are ordinary canvas units, so the percentage rule does not
        // apply.
        if (gtag.find("userSpaceOnUse") != std::string::npos) continue;
        for (auto c = std::sregex_iterator(gtag.begin(), gtag.end(), coordinate); c != std::sregex_iterator();
             ++c) {
            std::string value = (*c)[2].str();
            // The empty test must come first, since back() on an empty string is undefined.
            // cx="50%" passes and cx="0.5" is reported; coordinates left out of the tag are not.
            if (value.empty() || value.back() != '%') {
                problems.push_back("bounding-box gradient coordinate " + (*c)[1].str() + "=\"" + value +
                                   "\" must be a percentage (or use gradientUnits=\"userSpaceOnUse\")");
            }
        }
    }
    for (const std::string& ref : gradientRefs) {
        if (!gradients.count(ref)) problems.push_back("url(#" + ref + ") names no gradient of this file");
    }
    return problems;
}

bool Rasterise(const std::string& text, double scale, Image& out, std::string& error) {
    SvgSize size;
    if (!ReadSvgSize(text, size, error)) return false;
    // lround rounds halves away from zero, so 33 units at scale 0.5 become 17 pixels. The minimum
    // of 1 keeps a tiny drawing from asking for a surface without pixels.
    int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    std::string why;
    SDL_Surface* surface = platform::RasteriseSvg(text, w, h, &why);
    if (!surface) {
        error = "loader refused the file: " + why;
        return false;
    }
    // Conversion gives one 32-bit ARGB word per pixel, the layout Image uses, so rows can be
    // copied directly. The loader's surface is freed straight afterwards, before the result is
    // tested, so the failure path does not leak it.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (!argb) {
        error = SDL_GetError();
        return false;
    }
    out = Image(argb->w, argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // `pitch` counts bytes and may include padding after the row, so the row address is
        // computed in bytes. Image rows have no padding, hence the plain y * width offset on the
        // other side.
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        std::copy(row, row + argb->w, out.pixels.begin() + static_cast<ptrdiff_t>(y) * argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

bool IsBlank(const Image& image) {
    // Alpha up to 8 of 255 still counts as blank, so a faint trace of edge smoothing does not make
    // a picture visible; 9 does. An image without pixels is blank too.
    return std::none_of(image.pixels.begin(), image.pixels.end(),
                        [](uint32_t p) { return Channel(p, 24) > 8; });
}

void BlendOver(Image& dst, const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        int dy = y + sy;
        // Clipping is done per destination pixel, so negative offsets and sources larger than the
        // target are allowed.
        if (dy < 0 || dy >= dst.height) continue;
        for (int sx = 0; sx < src.width; ++sx) {
            int dx = x + sx;
            if (dx < 0 || dx >= dst.width) continue;
            uint32_t s = src.At(sx, sy);
            double sa = Channel(s, 24) / 255.0;
            // Besides saving work, this skip keeps `oa` above zero for the division below.
            if (sa <= 0) continue;
            uint32_t d = dst.At(dx, dy);
            double da = Channel(d, 24) / 255.0;
            double oa = sa + da * (1 - sa);
            uint32_t result = static_cast<uint32_t>(std::lround(oa * 255)) << 24;
            for (int shift : {16, 8, 0}) {
                // Colours are weighted by their alpha, then divided by the result's alpha to
                // return to straight form. 0x80FF0000 over opaque blue 0xFF0000FF has sa = 128/255
                // and oa = 1, giving red 128, blue 127 and 0xFF80007F. Over a fully transparent
                // pixel, the source colour comes through unchanged.
                double c = (Channel(s, shift) * sa + Channel(d, shift) * da * (1 - sa)) / oa;
                result |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
            }
            dst.At(dx, dy) = result;
        }
    }
}

void FillRect(Image& dst, int x, int y, int w, int h, uint32_t argb) {
    // A negative size must stop here: Image converts it to size_t, which would request an enormous
    // buffer.
    if (w <= 0 || h <= 0) return;
    Image patch(w, h, argb);
    BlendOver(dst, patch, x, y);
}

void FillChecker(Image& dst, int x, int y, int w, int h, int cell) {
    // `cell` must be above zero, or the loops would not advance.
    for (int cy = 0; cy < h; cy += cell) {
        for (int cx = 0; cx < w; cx += cell) {
            // Tiles are counted from the rectangle's own corner, so the top-left one is light
            // wherever the board is placed. With w = 20 and cell = 8 the columns are 8, 8 and 4
            // wide, as the last is cut to fit.
            bool light = ((cx / cell) + (cy / cell)) % 2 == 0;
            FillRect(dst, x + cx, y + cy, std::min(cell, w - cx), std::min(cell, h - cy),
                     light ? 0xFFE8E8E8u : 0xFFCFCFCFu);
        }
    }
}

int NumberWidth(int value, int px) {
    // Each digit takes three columns and a one-column gap, and the gap after the last is taken
    // off: 105 at px = 2 gives 3 * 8 - 2 = 22.
    return static_cast<int>(std::to_string(value).size()) * 4 * px - px;
}

int DrawNumber(Image& dst, int x, int y, int value, int px, uint32_t argb) {
    std::string digits = std::to_string(value);
    int cx = x;
    for (char ch : digits) {
        // Characters outside 0-9 would index past the glyph table, so they are skipped without
        // moving the pen.
        if (ch < '0' || ch > '9') continue;
        uint16_t bits = kDigits[ch - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Bit 14 is the top-left font pixel and bit 0 the bottom-right. Row 1, column 2
                // reads bit 14 - 5 = 9.
                if (bits & (1u << (14 - (row * 3 + col))))
                    FillRect(dst, cx + col * px, y + row * px, px, px, argb);
            }
        }
        cx += 4 * px;
    }
    return cx - x - px;
}

bool SavePng(const Image& image, const std::string& path, std::string& error) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    SDL_LockSurface(surface);
    for (int y = 0; y < image.height; ++y) {
        // As in Rasterise, the surface row is found through its byte pitch, which need not equal
        // width * 4.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        std::copy(image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width,
                  image.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * image.width, row);
    }
    SDL_UnlockSurface(surface);
    int rc = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        error = std::string("cannot write ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

bool LoadFigure(const std::string& path, Figure& figure, std::string& error) {
    std::string text;
    if (!ReadFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, so it can be reported
    // like other manifest errors.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = path + ": not a JSON object";
        return false;
    }
    // Shared by "size" and "headAnchor". Shape and element types are tested before get is called,
    // and both outputs stay untouched on failure.
    auto pair = [&](const char* key, double& a, double& b) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
            !(*it)[1].is_number()) {
            error = path + ": \"" + key + "\" must be [x, y]";
            return false;
        }
        a = (*it)[0].get<double>();
        b = (*it)[1].get<double>();
        return true;
    };
    if (!pair("size", figure.width, figure.height) ||
        !pair("headAnchor", figure.headAnchorX, figure.headAnchorY)) {
        return false;
    }
    // NOTE: the size bounds only keep a broken manifest from asking for a huge picture.
    if (figure.width <= 0 || figure.height <= 0 || figure.width > 4096 || figure.height > 4096) {
        error = path + ": \"size\" must lie between 1 and 4096 units";
        return false;
    }
    figure.name = j.value("name", std::string());
    const auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array() || layers->empty()) {
        error = path + ": \"layers\" must be a non-empty array";
        return false;
    }
    for (const auto& entry : *layers) {
        FigureLayer layer;
        const auto offset = entry.find("offset");
        // find on a non-object returns end(), so the lookup above may run before this test. The
        // order here still matters: entry["file"] on a const object requires the key to exist,
        // which contains establishes first.
        if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string() ||
            offset == entry.end() || !offset->is_array() || offset->size() != 2 ||
            !(*offset)[0].is_number() || !(*offset)[1].is_number()) {
            error = path + ": each layer needs \"file\" and \"offset\": [x, y]";
            return false;
        }
        layer.part = entry.value("part", std::string());
        layer.file = entry["file"].get<std::string>();
        layer.x = (*offset)[0].get<double>();
        layer.y = (*offset)[1].get<double>();
        // Array order is drawing order: ComposeFigure puts the first layer at the bottom. Layers
        // and ids are appended, so pass a fresh Figure; reusing one would mix two manifests. A
        // failed load can leave it partly filled.
        figure.layers.push_back(layer);
    }
    const auto poses = j.find("poseBody");
    if (poses == j.end() || !poses->is_object()) {
        error = path + ": \"poseBody\" must map pose ids to body ids";
        return false;
    }
    for (const auto& [key, value] : poses->items()) {
        char* end = nullptr;
        // JSON object keys are strings, so the pose id is parsed from text. A key like "3a" leaves
        // `end` at 'a' and is refused. Several poses may map to the same body.
        long pose = std::strtol(key.c_str(), &end, 10);
        if (!end || *end != '\0' || !value.is_number_integer()) {
            error = path + ": poseBody entry \"" + key + "\" is not an integer pose with an integer body";
            return false;
        }
        figure.poseBody[static_cast<int>(pose)] = value.get<int>();
    }
    for (const char* key : {"faces", "mouths"}) {
        const auto list = j.find(key);
        if (list == j.end() || !list->is_array()) {
            error = path + ": \"" + key + "\" must be an array of ids";
            return false;
        }
        // An empty array is accepted here, but ComposeFigure then refuses any id for that list.
        for (const auto& id : *list) {
            if (!id.is_number_integer()) {
                error = path + ": \"" + key + "\" holds a non-integer id";
                return false;
            }
            (std::string(key) == "faces" ? figure.faces : figure.mouths).push_back(id.get<int>());
        }
    }
    return true;
}

std::string LayerFile(const FigureLayer& layer, int body, int face, int mouth) {
    std::string file = layer.file;
    const std::pair<const char*, int> keys[] = {{"{body}", body}, {"{face}", face}, {"{mouth}", mouth}};
    for (const auto& [key, id] : keys) {
        // Searching again from the start replaces repeated placeholders and still ends, because
        // the inserted number contains no brace. "b{body}_{face}.svg" with body 2 and face 5
        // becomes "b2_5.svg".
        for (size_t at = file.find(key); at != std::string::npos; at = file.find(key)) {
            file.replace(at, std::string(key).size(), std::to_string(id));
        }
    }
    return file;
}

bool ComposeFigure(const std::string& dir, const Figure& figure, int pose, int face, int mouth, double scale,
                   Image& out, std::string& error) {
    // The three ids are checked before `out` is touched, so an unknown id leaves the caller's
    // picture as it was. A later layer failure leaves it partly composed.
    auto body = figure.poseBody.find(pose);
    if (body == figure.poseBody.end()) {
        error = "pose " + std::to_string(pose) + " has no body";
        return false;
    }
    if (std::find(figure.faces.begin(), figure.faces.end(), face) == figure.faces.end()) {
        error = "face " + std::to_string(face) + " is not listed";
        return false;
    }
    if (std::find(figure.mouths.begin(), figure.mouths.end(), mouth) == figure.mouths.end()) {
        error = "mouth " + std::to_string(mouth) + " is not listed";
        return false;
    }
    // The canvas starts fully transparent, so areas no layer covers stay see-through.
    out = Image(static_cast<int>(std::lround(figure.width * scale)),
                static_cast<int>(std::lround(figure.height * scale)));
    for (const FigureLayer& layer : figure.layers) {
        std::string file = dir + "/" + LayerFile(layer, body->second, face, mouth);
        std::string text;
        if (!ReadFile(file, text)) {
            error = "missing layer file " + file;
            return false;
        }
        Image part;
        if (!Rasterise(text, scale, part, error)) {
            // Rasterise has already set the reason; the path is put in front to show which layer
            // failed.
            error = file + ": " + error;
            return false;
        }
        // Offsets are scaled from canvas units and rounded to whole pixels, just like the layer
        // sizes: x = 33 at scale 0.5 lands on 17. Parts reaching past the canvas are clipped by
        // BlendOver.
        BlendOver(out, part, static_cast<int>(std::lround(layer.x * scale)),
                  static_cast<int>(std::lround(layer.y * scale)));
    }
    return true;
}

}  // namespace svgsheet

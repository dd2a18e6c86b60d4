#include "platform/sdl/sdl_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/log.h"
#include "platform/text_layout.h"

namespace platform {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

void DestroyLayout(SdlText::Layout& l) {
    for (auto& line : l.lines) {
        if (line.fill != nullptr) SDL_DestroyTexture(line.fill);
        if (line.outline != nullptr) SDL_DestroyTexture(line.outline);
    }
    l.lines.clear();
}

}  // namespace

std::string SdlText::FindFont() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(kFontPath, ec)) return kFontPath;
    // Preference: the IPA fonts anywhere, then other Japanese-capable fonts, then any outline font.
    std::string best;
    int bestRank = 0;
    for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        std::string ext = it->path().extension().string();
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        int rank = 1;
        if (lower.find("cjk") != std::string::npos || lower.find("gothic") != std::string::npos ||
            lower.find("jp") != std::string::npos)
            rank = 2;
        if (lower == "ipag.ttf") rank = 3;
        if (lower == "ipagp.ttf") rank = 4;
        if (rank > bestRank || (rank == bestRank && it->path().string() < best)) {
            best = it->path().string();
            bestRank = rank;
        }
    }
    return best;
}

SdlText::SdlText(SDL_Renderer* renderer) : renderer_(renderer) {
    ttfReady_ = TTF_Init() == 0;  // counted: every TTF_Init has its TTF_Quit
    if (!ttfReady_) {
        Log(std::string("Text cannot be drawn: SDL_ttf did not start (") + TTF_GetError() + ")");
        return;
    }
    static const std::string found = FindFont();
    fontPath_ = found;
    if (fontPath_.empty())
        Log("Text cannot be drawn: no font under /usr/share/fonts (install fonts-ipafont-gothic)");
    else if (fontPath_ != kFontPath)
        Log("Japanese font not found at " + std::string(kFontPath) + "; using " + fontPath_);
}

SdlText::~SdlText() {
    Clear();
    if (ttfReady_) TTF_Quit();
}

void SdlText::Clear() {
    for (auto& [k, l] : layouts_) DestroyLayout(l);
    layouts_.clear();
    for (auto& [k, f] : fonts_) TTF_CloseFont(f.font);
    fonts_.clear();
}

TTF_Font* SdlText::GetFont(int px, bool bold, int outline, uint64_t frame) {
    FontKey key{px, bold, outline};
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastUsed = frame;
        return it->second.font;
    }
    TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), px);
    if (f == nullptr) {
        Log("Font cannot be opened: " + fontPath_ + " (" + TTF_GetError() + ")");
        fontPath_.clear();
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    fonts_[key] = {f, frame};
    if (journal != nullptr)
        journal->push_back("font " + std::to_string(px) + " px" + (bold ? " bold" : "") +
                           (outline > 0 ? " outline " + std::to_string(outline) : ""));
    return f;
}

SDL_Texture* SdlText::Render(TTF_Font* font, const std::string& line, int& w, int& h) {
    w = h = 0;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (s == nullptr) return nullptr;
    ++renders_;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (t != nullptr) {
        w = s->w;
        h = s->h;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    SDL_FreeSurface(s);
    return t;
}

const SdlText::Layout* SdlText::Get(const std::string& text, int px, bool bold, int outline, int wrapWidth,
                                    uint64_t frame) {
    if (!hasFont() || px <= 0) return nullptr;
    px = std::min(px, 1024);
    LayoutKey key{text, px, bold, outline, std::max(0, wrapWidth)};
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    const auto started = std::chrono::steady_clock::now();
    TTF_Font* font = GetFont(px, bold, 0, frame);
    TTF_Font* outlined = outline > 0 ? GetFont(px, bold, outline, frame) : nullptr;
    if (font == nullptr) return nullptr;

    auto measure = [font](std::string_view s) {
        int w = 0, h = 0;
        if (s.empty() || TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0.0f;
        return static_cast<float>(w);
    };
    Layout layout;
    layout.lineSkip = TTF_FontLineSkip(font);
    layout.height = TTF_FontHeight(font);
    layout.outline = outlined != nullptr ? outline : 0;
    layout.lastUsed = frame;
    for (const std::string& s : WrapText(text, static_cast<float>(wrapWidth), wrapWidth > 0, measure)) {
        Line line;
        if (!s.empty()) {
            line.fill = Render(font, s, line.w, line.h);
            if (outlined != nullptr) line.outline = Render(outlined, s, line.ow, line.oh);
        }
        layout.lines.push_back(line);
    }
    if (journal != nullptr) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        char line[64];
        std::snprintf(line, sizeof line, "\" %d px%s%s, %.2f ms", px, bold ? " bold" : "",
                      outline > 0 ? " outlined" : "", ms);
        journal->push_back("text \"" + text + line);
    }
    return &(layouts_[key] = std::move(layout));
}

int SdlText::Measure(const std::string& line, int px, bool bold, uint64_t frame) {
    if (!hasFont() || px <= 0 || line.empty()) return 0;
    TTF_Font* font = GetFont(std::min(px, 1024), bold, 0, frame);
    int w = 0, h = 0;
    if (font == nullptr || TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SdlText::Evict(uint64_t frame, uint64_t maxAge) {
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->second.lastUsed + maxAge < frame) {
            DestroyLayout(it->second);
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        if (it->second.lastUsed + maxAge < frame) {
            TTF_CloseFont(it->second.font);
            it = fonts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform

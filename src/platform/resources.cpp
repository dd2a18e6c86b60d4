/*
 * Finds sprites, texts and folder listings by relative path in an ordered list of root
 * directories, where the first root that has the file wins. Resolve does the search for single
 * files, and LoadSprite and LoadText build on it. A sprite here is only its path, the size read
 * from the SVG start tag and the nine-slice borders; no picture is drawn. Sprites and borders are
 * cached per running game.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"

namespace platform::Resources {
namespace {
// The search roots and what was read from them, for one running game (a service of its engine).
struct Loaded {
    std::vector<std::string> extraRoots;
    std::map<std::string, Sprite> spriteCache;
    // Paths already reported, so that a missing sprite asked for again does not fill the log.
    std::set<std::string> missingLogged;
    bool slicesLoaded = false;
    std::map<std::string, std::vector<float>> slices;
};

Loaded& Cache() {
    return Engine::Current().Service<Loaded>();
}

void LoadSlices() {
    Loaded& cache = Cache();
    if (cache.slicesLoaded) return;
    // Set before reading, so a missing or malformed file is tried only once.
    cache.slicesLoaded = true;
    auto text = LoadText("Art/UI/slices");
    if (!text) return;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log("Art/UI/slices.json: not a JSON object; nine-slice borders ignored");
        return;
    }
    for (auto& [key, value] : j.items()) {
        if (!value.is_array() || value.size() != 4) continue;
        std::vector<float> b;
        for (auto& v : value) b.push_back(v.is_number() ? v.get<float>() : 0.0f);
        // Stored under both spellings, so a sprite path finds its borders with or without the
        // leading "Art/".
        cache.slices["Art/" + key] = b;
        cache.slices[key] = b;
    }
}

bool WordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The number of `attr="123.5"` in an SVG start tag (the attribute name starting a word), or 0.
float ParseLength(std::string_view tag, std::string_view attr) {
    for (size_t at = tag.find(attr); at != std::string_view::npos; at = tag.find(attr, at + 1)) {
        if (at > 0 && WordChar(tag[at - 1]) && WordChar(attr.front())) continue;
        size_t p = at + attr.size();
        auto skipSpace = [&] {
            while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])) != 0) ++p;
        };
        skipSpace();
        // The name may turn up inside a value or a longer word; without an equals sign the search
        // goes on to the next place.
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        skipSpace();
        if (p >= tag.size() || tag[p] != '"') continue;
        const size_t digits = ++p;
        while (p < tag.size() && (std::isdigit(static_cast<unsigned char>(tag[p])) != 0 || tag[p] == '.'))
            ++p;
        if (p == digits) continue;
        // Reading stops at the first character that is neither digit nor dot, so "123.5px" gives
        // 123.5 and "100%" gives 100. The copy provides the terminated string strtof needs.
        return std::strtof(std::string(tag.substr(digits, p - digits)).c_str(), nullptr);
    }
    return 0;
}
}  // namespace

void AddSearchRoot(const std::string& dir) {
    // The newest root goes in front and overrides the earlier ones. Cached sprites may now resolve
    // to other files, so they are dropped.
    Cache().extraRoots.insert(Cache().extraRoots.begin(), dir);
    Cache().spriteCache.clear();
}

std::string InstalledRoot() {
    // NOTE: looked up once: the program does not move while it runs.
    static const std::string root = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string();
        // Goes up from the program's file past its directory: /opt/game/bin/play looks below
        // /opt/game. An empty result means there is no installed copy.
        const fs::path dir = exe.parent_path().parent_path() / kInstalledResources;
        if (!fs::is_directory(dir, ec)) return std::string();
        Log("Resources from " + dir.lexically_normal().string());
        return dir.lexically_normal().string();
    }();
    return root;
}

std::vector<std::string> SearchRoots() {
    std::vector<std::string> roots = Cache().extraRoots;
    // An installed game reads its own copy only; a built one the build's files, then the sources.
    if (std::string installed = InstalledRoot(); !installed.empty()) {
        roots.push_back(installed);
        return roots;
    }
    roots.push_back(GAME_BUILD_RESOURCES);
    roots.push_back(GAME_SOURCE_RESOURCES);
    return roots;
}

std::string Resolve(const std::string& relativePath) {
    // Two dots in a row anywhere, even in "a..b", make the path unresolvable, so it cannot climb
    // out of a root that way.
    if (relativePath.find("..") != std::string::npos) return {};
    for (const auto& root : SearchRoots()) {
        std::string p = root + "/" + relativePath;
        if (FileExists(p)) return p;
    }
    return {};
}

Sprite LoadSprite(const std::string& path) {
    if (path.empty()) return {};
    Loaded& cache = Cache();
    if (auto it = cache.spriteCache.find(path); it != cache.spriteCache.end()) return it->second;
    std::string file = Resolve(path + ".svg");
    if (file.empty()) {
        // insert reports true only the first time. A miss is not cached as a sprite, so a file
        // that appears later is still found.
        if (cache.missingLogged.insert(path).second) Log("Sprite not found: " + path);
        return {};
    }
    Sprite s;
    s.path = path;
    if (auto content = ReadWholeFile(file)) {
        // Only the start tag is searched, up to its first closing bracket, so sizes of inner
        // shapes are not picked up. A tag without width or height leaves that side 0.
        size_t start = content->find("<svg");
        size_t end = start == std::string::npos ? std::string::npos : content->find('>', start);
        if (end != std::string::npos) {
            std::string tag = content->substr(start, end - start);
            s.size = {ParseLength(tag, "width"), ParseLength(tag, "height")};
        }
    }
    LoadSlices();
    if (auto it = cache.slices.find(path); it != cache.slices.end()) {
        // slices.json lists left, top, right, bottom.
        s.border[0] = it->second[0];
        s.border[3] = it->second[1];
        s.border[2] = it->second[2];
        s.border[1] = it->second[3];
    }
    cache.spriteCache[path] = s;
    return s;
}

std::optional<std::string> LoadText(const std::string& path) {
    // Each ending is tried in all roots before the next, so a .txt in the last root beats a .json
    // in the first. The empty one serves paths that bring their own ending.
    for (const char* ext : {".txt", ".json", ".md", ""}) {
        std::string file = Resolve(path + ext);
        if (!file.empty()) return ReadWholeFile(file);
    }
    return std::nullopt;
}

std::vector<std::string> ListFolder(const std::string& folder, const std::string& extension) {
    namespace fs = std::filesystem;
    for (const auto& root : SearchRoots()) {
        fs::path dir = fs::path(root) / folder;
        std::error_code ec;
        // Folders are not merged: the first root that has this one supplies the whole list, even
        // when nothing in it matches.
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            // The extension is compared with its dot, as in ".json", and the names are returned
            // without it.
            if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
        }
        // Directory iteration has no fixed order; sorting makes the list the same on each run.
        std::sort(names.begin(), names.end());
        return names;
    }
    return {};
}

}  // namespace platform::Resources

#pragma once
// Resources by path: what the game loads from its read-only data (resources/ in the sources, and
// files generated at build time, such as the sound clips, in the build tree).
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace platform {

/// A picture by resource path ("Art/Puzzle/Flower_Blue" for resources/Art/Puzzle/Flower_Blue.svg).
struct Sprite {
    std::string path;
    Vec2 size{0, 0};                 // natural size in canvas units (the SVG's width and height)
    float border[4] = {0, 0, 0, 0};  // nine-slice borders: left, bottom, right, top
    explicit operator bool() const { return !path.empty(); }
    bool operator==(const Sprite& o) const { return path == o.path; }
};

namespace Resources {

/// Adds a folder searched before the default ones (tests, tools).
void AddSearchRoot(const std::string& dir);
/// The folders searched, first match wins.
std::vector<std::string> SearchRoots();
/// Where an installed game's resources are, from the folder of its program (PREFIX/bin/game):
/// PREFIX/kInstalledResources.
inline constexpr const char* kInstalledResources = "share/chain-puzzle/resources";
/// That folder when the running program is an installed one (it exists), else "".
std::string InstalledRoot();
/// Absolute path of a resource file (with its extension), or empty when none exists.
std::string Resolve(const std::string& relativePath);
/// A sprite by path without extension; an empty sprite (logged once) when there is no such file.
Sprite LoadSprite(const std::string& path);
/// A text resource by path without extension (".txt", ".json", ".md" or none are tried).
std::optional<std::string> LoadText(const std::string& path);
/// Names (without extension) of the files of a folder with that extension, sorted, from the first
/// root that has the folder.
std::vector<std::string> ListFolder(const std::string& folder, const std::string& extension);

}  // namespace Resources
}  // namespace platform

// svg-sheet: looks at the game's SVG art through the rasteriser the game uses.
//
//   svg-sheet sheet DIR OUT.png [--scale S] [--width PX]
//       every SVG under DIR rasterised at S pixels per canvas unit, labelled with its index, in one
//       PNG; OUT.txt lists index, file, size and any problem.
//   svg-sheet render FILE.svg OUT.png [--scale S]
//       one file rasterised, nothing else.
//   svg-sheet figure CHARADIR OUT.png [--pose P] [--face F] [--mouth M] [--scale S]
//       one heroine composed from CHARADIR/figure.json.
//   svg-sheet figures CHARADIR OUT.png [--scale S]
//       every pose (face 0), every face (pose 0) and every mouth (pose 0, face 0) of a heroine.
//   svg-sheet check DIR [--once]
//       lints and rasterises every SVG under DIR at the scales 1, 1.5, 1.76, 2 and 3 (twice each,
//       which must give the same pixels; once with --once, for a run under a memory checker),
//       composes every figure and checks the nine-slice table; exits 1 when anything is wrong.
//
// SVG is rasterised by librsvg, as in the game.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "svg_art.h"

namespace fs = std::filesystem;
using svgsheet::Image;

namespace {

// Settings shared by the drawing commands. ParseOptions accepts the same flags for each of them,
// and a command ignores fields it does not read, so render takes --pose without effect.
struct Options {
    double scale = 1.0;
    int sheetWidth = 1400;
    int pose = 0;
    int face = 0;
    int mouth = 0;
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Returns 2 to set a wrong command line apart from work that failed, which gives 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: svg-sheet sheet DIR OUT.png [--scale S] [--width PX]\n"
                 "       svg-sheet render FILE.svg OUT.png [--scale S]\n"
                 "       svg-sheet figure CHARADIR OUT.png [--pose P] [--face F] [--mouth M] [--scale S]\n"
                 "       svg-sheet figures CHARADIR OUT.png [--scale S]\n"
                 "       svg-sheet check DIR [--once]\n");
    return 2;
}

// Reads pairs of flag and value from index first on. An unknown flag, a flag without a value, a
// scale or width outside its range, or characters left after a number give false, and main then
// shows the usage text.
bool ParseOptions(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--scale") {
            options.scale = std::strtod(value, &end);
            // Written as a negated range so that NaN, which strtod accepts and which fails both
            // comparisons, is refused as well.
            if (!(options.scale > 0 && options.scale <= 16)) return false;
        } else if (arg == "--width") {
            options.sheetWidth = static_cast<int>(std::strtol(value, &end, 10));
            if (options.sheetWidth < 64 || options.sheetWidth > 16384) return false;
        } else if (arg == "--pose") {
            options.pose = static_cast<int>(std::strtol(value, &end, 10));
        } else if (arg == "--face") {
            options.face = static_cast<int>(std::strtol(value, &end, 10));
        } else if (arg == "--mouth") {
            options.mouth = static_cast<int>(std::strtol(value, &end, 10));
        } else {
            return false;
        }
        // The end pointer marks where the number stopped: "12px" leaves it at "p", so the value is
        // refused. It is still null if no conversion ran.
        if (!end || *end != '\0') return false;
    }
    return true;
}

// Collects the files below dir in sorted order. A folder that cannot be opened gives an empty list
// rather than an exception; callers treat an empty list as an error.
std::vector<fs::path> SvgFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // Stepping with increment(ec) instead of ++ makes an error during the walk end the loop
    // without throwing; the files found so far are kept.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".svg") files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting keeps the labels on a sheet, and the lines of its
    // index, the same from run to run for the same files.
    std::sort(files.begin(), files.end());
    return files;
}

// Puts the index beside the picture: "out/art.png" gives "out/art.txt".
std::string IndexPath(const std::string& png) {
    fs::path p(png);
    p.replace_extension(".txt");
    return p.string();
}

// A labelled cell of a contact sheet.
struct Cell {
    Image image;
    // Also the number that starts this cell's line in the index, which is how a picture is traced
    // back to its file or pose.
    int label = 0;
};

// Shelf layout: cells left to right, a new row when the width is used up.
Image LayoutSheet(const std::vector<Cell>& cells, int maxWidth) {
    // Sizes in pixels: the gap around cells, the strip kept free below an image for its number,
    // and the size passed on for drawing digits.
    constexpr int kPad = 8;
    constexpr int kLabel = 16;
    constexpr int kFontPx = 2;
    struct Place {
        int x, y;
    };
    // Places are worked out first and drawn in a second pass, because the sheet's size is known
    // only after the last cell has been placed.
    std::vector<Place> places;
    int x = kPad, y = kPad, rowHeight = 0, width = 0;
    for (const Cell& cell : cells) {
        // A narrow image still gets the width of its number, so neighbouring labels do not run
        // into each other.
        int w = std::max(cell.image.width, svgsheet::NumberWidth(cell.label, kFontPx));
        // With maxWidth 100 and two cells 40 wide, the first starts at 8 and moves x to 56; the
        // second would need 56 + 40 + 8 = 104, so it starts a new row. The x > kPad test keeps a
        // cell wider than the sheet from opening an empty row; the sheet grows to hold it instead.
        if (x > kPad && x + w + kPad > maxWidth) {
            x = kPad;
            y += rowHeight + kPad;
            rowHeight = 0;
        }
        places.push_back({x, y});
        x += w + kPad;
        // At this point x already includes the gap after the cell, so the widest row brings its
        // own right margin.
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, cell.image.height + kLabel);
    }
    // Adds the height of the last row, which the loop has not yet moved into y. The minimum of 64
    // gives an empty list a valid sheet, 64 x 16.
    Image sheet(std::max(width, 64), y + rowHeight + kPad, 0xFF5A5F73u);
    for (size_t i = 0; i < cells.size(); ++i) {
        const Image& img = cells[i].image;
        // The order matters: the checker goes down first so that it shows through transparent
        // parts of the image blended over it.
        svgsheet::FillChecker(sheet, places[i].x, places[i].y, img.width, img.height, 8);
        svgsheet::BlendOver(sheet, img, places[i].x, places[i].y);
        svgsheet::DrawNumber(sheet, places[i].x, places[i].y + img.height + 3, cells[i].label, kFontPx,
                             0xFFFFFFFFu);
    }
    return sheet;
}

// Draws every file found, including those that fail, and writes the picture before the index.
// Failed files make the exit status 1 even though both outputs are written.
int Sheet(const std::string& dir, const std::string& out, const Options& options) {
    std::vector<fs::path> files = SvgFiles(dir);
    if (files.empty()) {
        std::fprintf(stderr, "no SVG files under %s\n", dir.c_str());
        return 1;
    }
    std::vector<Cell> cells;
    std::string index;
    int failures = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string text, error;
        Cell cell;
        cell.label = static_cast<int>(i);
        std::string note;
        // The chain stops at the first step that fails, so the note holds one reason and an empty
        // note means the image is usable.
        if (!svgsheet::ReadFile(files[i].string(), text)) {
            note = "unreadable";
        } else if (!svgsheet::Rasterise(text, options.scale, cell.image, error)) {
            note = error;
        } else if (svgsheet::IsBlank(cell.image)) {
            note = "renders blank";
        }
        if (!note.empty()) {
            ++failures;
            // A solid block stands in for the failed image, so the cell stays visible and the
            // labels still match the file positions. Its 24x24 is also the size the index then
            // lists.
            cell.image = Image(24, 24, 0xFFFF00FFu);
        }
        std::string rel = fs::relative(files[i], dir).string();
        // Has to come before the cell is moved into the list, since it reads the image's size.
        index += std::to_string(i) + "\t" + rel + "\t" + std::to_string(cell.image.width) + "x" +
                 std::to_string(cell.image.height) + (note.empty() ? "" : "\t" + note) + "\n";
        cells.push_back(std::move(cell));
    }
    std::string error;
    if (!svgsheet::SavePng(LayoutSheet(cells, options.sheetWidth), out, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(IndexPath(out).c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", IndexPath(out).c_str());
        return 1;
    }
    std::fputs(index.c_str(), f);
    std::fclose(f);
    std::printf("%zu files, %d failed; index in %s\n", files.size(), failures, IndexPath(out).c_str());
    return failures == 0 ? 0 : 1;
}

int Render(const std::string& file, const std::string& out, const Options& options) {
    std::string text, error;
    Image image;
    if (!svgsheet::ReadFile(file, text)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    // Saving is skipped when rasterising fails, so error holds the message of the step that
    // stopped the work.
    if (!svgsheet::Rasterise(text, options.scale, image, error) || !svgsheet::SavePng(image, out, error)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

int Figure(const std::string& dir, const std::string& out, const Options& options) {
    svgsheet::Figure figure;
    std::string error;
    Image image;
    // Each step needs the result of the one before: the loaded figure describes what to compose,
    // and the composed image is what gets saved. The first failure skips the rest and leaves its
    // message in error.
    if (!svgsheet::LoadFigure(dir + "/figure.json", figure, error) ||
        !svgsheet::ComposeFigure(dir, figure, options.pose, options.face, options.mouth, options.scale, image,
                                 error) ||
        !svgsheet::SavePng(image, out, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Varies one part at a time, with the other two at 0, and puts the results on one sheet in the
// order poses, faces, mouths.
int Figures(const std::string& dir, const std::string& out, const Options& options) {
    svgsheet::Figure figure;
    std::string error;
    if (!svgsheet::LoadFigure(dir + "/figure.json", figure, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<Cell> cells;
    std::string index;
    // Composes one cell and adds its index line. The label is the cell count before the push, so
    // picture and line share a number; a failure adds neither and leaves the reason in the shared
    // error text.
    auto add = [&](const char* what, int pose, int face, int mouth) {
        Cell cell;
        cell.label = static_cast<int>(cells.size());
        if (!svgsheet::ComposeFigure(dir, figure, pose, face, mouth, options.scale, cell.image, error))
            return false;
        index += std::to_string(cell.label) + "\t" + what + "\tpose " + std::to_string(pose) + " face " +
                 std::to_string(face) + " mouth " + std::to_string(mouth) + "\n";
        cells.push_back(std::move(cell));
        return true;
    };
    bool ok = true;
    // Once ok is false, the && keeps add from being called again, so error still holds the first
    // failure when it is printed below.
    for (const auto& [pose, body] : figure.poseBody) ok = ok && add("pose", pose, 0, 0);
    for (int face : figure.faces) ok = ok && add("face", 0, face, 0);
    for (int mouth : figure.mouths) ok = ok && add("mouth", 0, 0, mouth);
    if (!ok || !svgsheet::SavePng(LayoutSheet(cells, options.sheetWidth), out, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(IndexPath(out).c_str(), "w");
    if (f) {
        std::fputs(index.c_str(), f);
        std::fclose(f);
    }
    return 0;
}

// Checks the nine-slice table: every key names a frame that exists, four borders that leave a middle.
void CheckSlices(const fs::path& root, std::vector<std::string>& problems) {
    // The table is optional: a folder without it adds no problems. A bad entry is reported and the
    // loop goes on to the next key.
    fs::path table = root / "UI" / "slices.json";
    std::string text;
    if (!fs::exists(table)) return;
    if (!svgsheet::ReadFile(table.string(), text)) {
        problems.push_back(table.string() + ": unreadable");
        return;
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        problems.push_back(table.string() + ": not a JSON object");
        return;
    }
    for (const auto& [key, borders] : j.items()) {
        std::string where = table.string() + " \"" + key + "\": ";
        // Keys are paths from the root without the extension, so "UI/panel" stands for the file
        // UI/panel.svg.
        fs::path file = root / (key + ".svg");
        std::string svg, error;
        svgsheet::SvgSize size;
        if (!svgsheet::ReadFile(file.string(), svg) || !svgsheet::ReadSvgSize(svg, size, error)) {
            problems.push_back(where + "no readable frame " + file.string());
            continue;
        }
        // The checks run from left to right: the type, then the count, then the values. Past this
        // point the four reads below are known to find numbers.
        if (!borders.is_array() || borders.size() != 4 ||
            !std::all_of(borders.begin(), borders.end(),
                         [](const auto& b) { return b.is_number() && b >= 0; })) {
            problems.push_back(where + "borders must be four numbers [left, top, right, bottom]");
            continue;
        }
        double l = borders[0], t = borders[1], r = borders[2], b = borders[3];
        // Equality is refused too: borders of 20 and 20 in a frame 40 wide leave nothing to
        // stretch, while 20 and 19 leave one unit.
        if (l + r >= size.width || t + b >= size.height) {
            problems.push_back(where + "borders leave no middle in " + Number(size.width) + " x " +
                               Number(size.height));
        }
    }
}

// `once`: each scale is drawn once (under a memory checker, which sees bad reads itself).
int Check(const std::string& dir, bool once) {
    std::vector<std::string> problems;
    std::vector<fs::path> files = SvgFiles(dir);
    if (files.empty()) problems.push_back("no SVG files under " + dir);
    for (const fs::path& file : files) {
        std::string text, error;
        if (!svgsheet::ReadFile(file.string(), text)) {
            problems.push_back(file.string() + ": unreadable");
            continue;
        }
        for (const std::string& p : svgsheet::LintSvg(text)) problems.push_back(file.string() + ": " + p);
        svgsheet::SvgSize size;
        if (!svgsheet::ReadSvgSize(text, size, error)) continue;  // reported by the lint or below
        // NOTE: the scales of the phones' and windows' canvases, 1.76 and 2 among them: a rasteriser
        // that reads memory it never wrote shows it there as streaks that differ between loads.
        for (double scale : {1.0, 1.5, 1.76, 2.0, 3.0}) {
            Image image, again;
            // The second drawing goes into its own image so the two can be compared pixel by
            // pixel; with once it is skipped, and so is the comparison.
            if (!svgsheet::Rasterise(text, scale, image, error) ||
                (!once && !svgsheet::Rasterise(text, scale, again, error))) {
                problems.push_back(file.string() + ": " + error);
                // Leaves the scale loop, so a file that cannot be drawn is reported at its first
                // failing scale and not again for the remaining ones.
                break;
            }
            if (!once && image.pixels != again.pixels) {
                problems.push_back(file.string() + ": draws differently each time at scale " + Number(scale));
                break;
            }
            // One pixel of difference is allowed for rounding. A width of 33 at scale 1.76 is
            // 58.08, so 58 is expected and 57 to 59 pass.
            long expectW = std::lround(size.width * scale), expectH = std::lround(size.height * scale);
            if (std::abs(image.width - expectW) > 1 || std::abs(image.height - expectH) > 1) {
                problems.push_back(file.string() + ": drawn " + std::to_string(image.width) + " x " +
                                   std::to_string(image.height) + " at scale " + Number(scale) +
                                   ", expected " + std::to_string(expectW) + " x " + std::to_string(expectH));
            }
            if (svgsheet::IsBlank(image)) {
                problems.push_back(file.string() + ": renders blank at scale " + Number(scale));
                break;
            }
        }
    }
    int figures = 0;
    std::error_code ec;
    // A second walk, because the first list holds SVG files only. A figure's parts are looked up
    // in the folder that contains its figure.json.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().filename() != "figure.json") continue;
        ++figures;
        std::string chara = it->path().parent_path().string();
        svgsheet::Figure figure;
        std::string error;
        if (!svgsheet::LoadFigure(it->path().string(), figure, error)) {
            problems.push_back(error);
            continue;
        }
        // The game sets poses 0 to 10, faces 0 to 7 and mouths 0 to 4 and 6.
        for (int pose = 0; pose <= 10; ++pose) {
            // Reported here because the drawing loop below uses the poses the figure lists and
            // would pass over a missing one.
            if (!figure.poseBody.count(pose))
                problems.push_back(it->path().string() + ": no body for pose " + std::to_string(pose));
        }
        auto lacks = [](const std::vector<int>& ids, int id) {
            return std::find(ids.begin(), ids.end(), id) == ids.end();
        };
        for (int face = 0; face <= 7; ++face) {
            if (lacks(figure.faces, face))
                problems.push_back(it->path().string() + ": face " + std::to_string(face) + " missing");
        }
        for (int mouth : {0, 1, 2, 3, 4, 6}) {
            if (lacks(figure.mouths, mouth))
                problems.push_back(it->path().string() + ": mouth " + std::to_string(mouth) + " missing");
        }
        // Changes one part at a time instead of trying every mix: 11 poses, 8 faces and 6 mouths
        // make 25 drawings rather than 528.
        std::vector<std::array<int, 3>> combos;
        for (const auto& entry : figure.poseBody) combos.push_back({entry.first, 0, 0});
        for (int face : figure.faces) combos.push_back({0, face, 0});
        for (int mouth : figure.mouths) combos.push_back({0, 0, mouth});
        for (const auto& [pose, face, mouth] : combos) {
            Image image;
            // A quarter of the canvas size will do, since the result is tested just for composing
            // without error and for not being blank.
            if (!svgsheet::ComposeFigure(chara, figure, pose, face, mouth, 0.25, image, error)) {
                problems.push_back(it->path().string() + ": " + error);
            } else if (svgsheet::IsBlank(image)) {
                problems.push_back(it->path().string() + ": pose " + std::to_string(pose) + " renders blank");
            }
        }
    }
    CheckSlices(dir, problems);
    // The combination 0, 0, 0 can occur in each of the three groups, so one fault may be reported
    // several times. Repeats are dropped in first-seen order, and both the printed count and the
    // exit status use the shortened list.
    std::vector<std::string> unique;
    for (const std::string& p : problems) {
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    }
    for (const std::string& p : unique) std::printf("%s\n", p.c_str());
    std::printf("art check: %zu SVG files, %d figures, %zu problems\n", files.size(), figures, unique.size());
    return unique.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    Options options;
    // Options follow the two paths, at index 4. For check the start is set to argc, so
    // ParseOptions reads nothing and --once is handled further down.
    int first = command == "check" ? argc : 4;
    if (command != "check" && argc < 4) return Usage();
    if (!ParseOptions(argc, argv, first, options)) return Usage();
    // Only surfaces are used: no video subsystem, no window.
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    int rc;
    if (command == "sheet") {
        rc = Sheet(argv[2], argv[3], options);
    } else if (command == "render") {
        rc = Render(argv[2], argv[3], options);
    } else if (command == "figure") {
        rc = Figure(argv[2], argv[3], options);
    } else if (command == "figures") {
        rc = Figures(argv[2], argv[3], options);
    } else if (command == "check") {
        const bool once = argc > 3 && std::string(argv[3]) == "--once";
        // Allows one argument more when --once was recognised: "check DIR --once" has argc 4 and
        // passes, while "check DIR other" has 4 against a limit of 3 and gets the usage text.
        if (argc > 3 + (once ? 1 : 0)) return Usage();
        rc = Check(argv[2], once);
    } else {
        // An unknown command is noticed here, after its options have been parsed, and ends with
        // status 2.
        rc = Usage();
    }
    // The commands return a status instead of exiting, so this cleanup also runs after one that
    // failed.
    IMG_Quit();
    SDL_Quit();
    return rc;
}

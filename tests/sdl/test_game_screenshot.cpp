// The built `game` writes a screenshot of a scene without any display.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/harness.h"

namespace {

// Runs the game through the shell with its output thrown away and returns its exit code. Anything
// but a normal exit gives -1, which matches neither the 0 nor the 1 the tests expect. The
// arguments go to the shell unquoted, so paths in them must not contain spaces.
int RunGame(const std::string& args) {
    std::string cmd = std::string(GAME_BINARY_DIR) + "/game " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameScreenshot, HeadlessGalleryWritesAPngOfTheScreen) {
    test::TempDir dir;
    const std::string png = dir.path() + "/out.png";
    ASSERT_EQ(RunGame("--headless --scene Gallery --frames 60 --data-dir " + dir.path() +
                      "/data --screenshot " + png),
              0)
        << "game exits normally";
    SDL_Surface* raw = IMG_Load(png.c_str());
    ASSERT_NE(raw, nullptr) << "a PNG at " << png;
    // A PNG may load with another channel order or without alpha. RGBA32 fixes the bytes as red,
    // green, blue, alpha, which the indexing below relies on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 540) << "default width";
    EXPECT_EQ(s->h, 960) << "default height";
    // The red sample at canvas (-150, 244): pixels (270 - 150 * 1.5, 480 - 244 * 1.5).
    const auto* p = static_cast<const uint8_t*>(s->pixels) + 114 * s->pitch + 45 * 4;
    // The sums above give column 45 and row 114. Rows are stepped by pitch, since a row may be
    // padded.
    EXPECT_GT(p[0], 200) << "the red sample is red";
    EXPECT_LT(p[1], 100) << "the red sample has little green";
    SDL_FreeSurface(s);
}

TEST(GameScreenshot, SizeFlagAndUnwritablePaths) {
    test::TempDir dir;
    const std::string png = dir.path() + "/small.png";
    ASSERT_EQ(RunGame("--headless --scene Gallery --frames 2 --size 360x640 --data-dir " + dir.path() +
                      "/data --screenshot " + png),
              0)
        << "game with --size";
    // Only the size is read here, so the surface needs no conversion.
    SDL_Surface* s = IMG_Load(png.c_str());
    ASSERT_NE(s, nullptr) << "a PNG at " << png;
    EXPECT_EQ(s->w, 360) << "--size width";
    EXPECT_EQ(s->h, 640) << "--size height";
    SDL_FreeSurface(s);
    // The temporary folder exists but the folders below it do not, so opening the file must fail.
    EXPECT_EQ(RunGame("--headless --scene Gallery --frames 1 --data-dir " + dir.path() +
                      "/data --screenshot " + dir.path() + "/no/such/folder/x.png"),
              1)
        << "a screenshot that cannot be written is a failure, not a silent success";
}

}  // namespace

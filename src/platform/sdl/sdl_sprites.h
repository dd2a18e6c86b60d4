#pragma once
// Sprite textures: SVG files rasterised at the pixel size they are drawn at, rounded up to steps
// so that small changes of size (animations, resizes) do not rasterise again and again, kept
// while they are drawn and dropped a while after they were last used. Pictures wanted ahead are
// rasterised on a worker thread of their own (librsvg and cairo need nothing of the window), and
// become textures on the drawing thread.
#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/resources.h"

namespace platform {

/// Rasterises SVG text (with librsvg) into a new RGBA32 surface with straight alpha, `width` x
/// `height` pixels, the drawing fitted in keeping its aspect; a size of 0 follows from the other
/// one and the SVG's own shape. Nothing, with the reason in `error`, when it cannot be read.
SDL_Surface* RasteriseSvg(const std::string& svg, int width, int height, std::string* error = nullptr);

class SdlSprites {
  public:
    explicit SdlSprites(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlSprites();
    SdlSprites(const SdlSprites&) = delete;
    SdlSprites& operator=(const SdlSprites&) = delete;

    /// The texture of the sprite at least `pixelW` x `pixelH` pixels (keeping the SVG's aspect), in
    /// grey when asked; nullptr when the sprite has no file or it cannot be read (logged once).
    /// One asked for ahead (Request) is taken from the worker, waited for if it is being made.
    SDL_Texture* Get(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame);
    /// Asks for the texture Get would give without waiting for it: the SVG is rasterised on a worker
    /// thread, and the texture made by Collect (or by a Get that wants it first). What is wanted
    /// `soon` goes before the rest. True when the texture is there already (then it is kept from
    /// eviction as if drawn in `frame`) or cannot be made.
    bool Request(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame,
                 bool soon = false);
    /// Makes textures of what the worker has rasterised: at least one when one is ready, more while
    /// under `budgetMs`. The number made.
    int Collect(double budgetMs, uint64_t frame);
    /// Pictures asked for by Request that are not textures yet.
    size_t pending() const { return requested_.size(); }
    /// Waits until the workers have rasterised everything asked for (tests, the start), or until
    /// `until` has passed; true when they have.
    bool WaitForWorkers(
        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
    /// Drops the textures not used since `frame - maxAge`.
    void Evict(uint64_t frame, uint64_t maxAge);
    void Clear();

    /// True when every pixel of the texture (one that Get returned) is opaque: it may be drawn
    /// without blending.
    bool opaque(SDL_Texture* texture) const { return opaque_.count(texture) != 0; }
    /// How many times an SVG was rasterised (counted when its texture is made).
    int64_t rasterCount() const { return rasters_; }
    /// Of those, how many on the drawing thread (in Get), not ahead on a worker.
    int64_t rasterisedHere() const { return rasterisedHere_; }
    size_t cachedTextures() const { return textures_.size(); }
    /// When set, each rasterisation is told here ("path W px, T ms"): what a slow frame made.
    std::vector<std::string>* journal = nullptr;

    /// The rasterised width for a wanted width: rounded up to a step of an eighth of the next
    /// power of two (at least 4 pixels), at most 4096.
    static int QuantiseUp(float pixels);

  private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        uint64_t lastUsed = 0;
    };
    // A picture to rasterise, and what became of it.
    struct Job {
        std::string key, path;
        std::shared_ptr<const std::string> svg;
        int width = 0;
        bool grey = false;
    };
    struct Raster {
        Job job;
        bool here = false;               // on the drawing thread
        SDL_Surface* surface = nullptr;  // nullptr when it cannot be drawn (`why`)
        bool opaque = false;
        std::string why;
        double ms = 0;
    };
    /// The key of the texture and its width for a wanted size; false when nothing is drawn.
    bool KeyOf(const Sprite& sprite, float pixelW, float pixelH, bool grey, std::string* key,
               int* width) const;
    std::shared_ptr<const std::string> Source(const std::string& path);
    static Raster Rasterise(Job job);
    /// Turns a raster into the texture of its key (or a failure, logged); nullptr on failure.
    SDL_Texture* Adopt(Raster& r, uint64_t frame);
    /// Takes the raster of `key` from the worker: done here when it has not started yet, waited
    /// for when it has.
    Raster Take(const std::string& key);
    void WorkerLoop();
    void StopWorkers();
    /// Workers rasterising at once: two, one on a machine of two cores.
    static unsigned WorkerCount();

    SDL_Renderer* renderer_;
    std::map<std::string, Entry> textures_;                              // "path|width|g"
    std::map<std::string, std::shared_ptr<const std::string>> sources_;  // path -> SVG text
    std::set<std::string> failed_;
    std::set<SDL_Texture*> opaque_;
    int64_t rasters_ = 0, rasterisedHere_ = 0;
    std::set<std::string> requested_;  // keys asked for ahead and not textures yet

    // Shared with the worker thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Job> soon_, queue_;   // to rasterise: what is wanted soon, then the rest
    std::set<std::string> running_;  // the keys being rasterised
    std::deque<Raster> ready_;       // rasterised, waiting for their textures
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace platform

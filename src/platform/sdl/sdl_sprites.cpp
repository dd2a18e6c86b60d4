/*
 * Turns SVG sprites into SDL textures cached by path, stepped width and greyness. Get serves the
 * cached texture, rasterises on the calling thread, or takes over what Request handed to the
 * workers, while Collect turns finished worker rasters into textures within a time budget. These
 * routes meet in Rasterise, which makes only pixels, and then in Adopt, which uses the renderer.
 * The queues, running_ and ready_ are shared under mutex_; textures_, sources_, failed_, opaque_
 * and requested_ are used without a lock, so Get, Request, Collect, Evict and Clear have to stay
 * on one thread.
 */
#include "platform/sdl/sdl_sprites.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"

namespace platform {
namespace {

// Luminance in place (the pieces' grey look); alpha is kept.
void Desaturate(SDL_Surface* s) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            uint8_t* p = row + x * 4;  // RGBA32
            // The weights add up to 256, so the shift divides exactly and 128 rounds to nearest:
            // white stays 255, and pure red gives (255 * 77 + 128) >> 8 = 77.
            int l = (p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(l);
        }
    }
    SDL_UnlockSurface(s);
}

// Stops at the first pixel whose alpha is below 255; the inner break leaves the row and the loop
// condition then ends the outer loop, so the surface is still unlocked on the one way out.
bool AllOpaque(SDL_Surface* s) {
    SDL_LockSurface(s);
    bool opaque = true;
    for (int y = 0; y < s->h && opaque; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] != 255) {  // RGBA32
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(s);
    return opaque;
}

}  // namespace

// Every way out after the handle is made has to release what exists by then: the handle until it
// has been rendered, the cairo surface after that. The caller owns the returned surface and frees
// it with SDL_FreeSurface.
SDL_Surface* RasteriseSvg(const std::string& svg, int width, int height, std::string* error) {
    auto fail = [&](const std::string& why) -> SDL_Surface* {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    GError* gerror = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (handle == nullptr) {
        std::string why = gerror != nullptr ? gerror->message : "not an SVG document";
        if (gerror != nullptr) g_error_free(gerror);
        return fail(why);
    }
    double w = 0, h = 0;
    // Written as !(w > 0) so that a NaN is refused as well as zero and negative sizes; both values
    // are divisors below.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
        g_object_unref(handle);
        return fail("the SVG has no size of its own");
    }
    // The order matters: with neither size given the width comes from the SVG first, and the
    // height then follows from that width. A 200 x 100 drawing asked for at width 50 and height 0
    // gets 100 * 50 / 200 = 25. The floor of 1 keeps a very thin drawing from rounding to an empty
    // surface.
    if (width <= 0 && height <= 0) width = static_cast<int>(std::lround(w));
    if (width <= 0) width = std::max(1, static_cast<int>(std::lround(w * height / h)));
    if (height <= 0) height = std::max(1, static_cast<int>(std::lround(h * width / w)));
    // Checked once both sizes are known and before any pixels are allocated, since the derived
    // side can be far larger than the one asked for.
    if (width > 8192 || height > 8192) {
        g_object_unref(handle);
        return fail("too large: " + std::to_string(width) + " x " + std::to_string(height));
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror) != FALSE;
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        std::string why = gerror != nullptr ? gerror->message : "cannot be drawn";
        if (gerror != nullptr) g_error_free(gerror);
        cairo_surface_destroy(target);
        return fail(why);
    }
    // Cairo may still hold back drawing; the flush has to come before the pixels are read
    // directly.
    cairo_surface_flush(target);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (out == nullptr) {
        cairo_surface_destroy(target);
        return fail(SDL_GetError());
    }
    // Cairo's native-endian premultiplied ARGB to straight-alpha RGBA bytes, as SDL blends them.
    const unsigned char* src = cairo_image_surface_get_data(target);
    const int srcPitch = cairo_image_surface_get_stride(target);
    SDL_LockSurface(out);
    for (int y = 0; y < height; ++y) {
        // Whole 32-bit values are read and taken apart with shifts, which suits either byte order,
        // while the output is written byte by byte in R, G, B, A order. The two surfaces may pad
        // their rows differently, so each has its own stride.
        const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * srcPitch);
        auto* row = static_cast<uint8_t*>(out->pixels) + static_cast<ptrdiff_t>(y) * out->pitch;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24;
            uint8_t* o = row + x * 4;
            // A clear pixel has no colour to recover, and dividing by its alpha would be a
            // division by zero.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Undoes the premultiplication with rounding: at alpha 128 a stored 64 becomes (64 *
            // 255 + 64) / 128 = 128. The cap at 255 covers a stored colour greater than its alpha,
            // which would not fit in a byte.
            auto straight = [a](uint32_t c) {
                return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            o[0] = straight((p >> 16) & 0xFF);
            o[1] = straight((p >> 8) & 0xFF);
            o[2] = straight(p & 0xFF);
            o[3] = static_cast<uint8_t>(a);
        }
    }
    SDL_UnlockSurface(out);
    cairo_surface_destroy(target);
    return out;
}

// Capping before the cast keeps a huge float within int range. 100 lies under 128, so the step is
// 16 and the result 112; 129 lies under 256, so the step is 32 and the result 160. Small sizes use
// the step of 4: 5 becomes 8.
int SdlSprites::QuantiseUp(float pixels) {
    int px = std::max(1, static_cast<int>(std::ceil(std::min(pixels, 4096.0f))));
    int pow2 = 1;
    while (pow2 < px) pow2 <<= 1;
    int step = std::max(4, pow2 / 8);
    return std::min(4096, (px + step - 1) / step * step);
}

// The workers are joined first, so that no thread can add to ready_ while its surfaces are freed.
// The renderer has to be alive still, because Clear destroys textures made with it.
SdlSprites::~SdlSprites() {
    StopWorkers();
    for (Raster& r : ready_)
        if (r.surface != nullptr) SDL_FreeSurface(r.surface);
    ready_.clear();
    Clear();
}

// The text is shared and const, so a job on a worker can read it without a copy and without
// touching sources_. A file that cannot be read is not remembered here; the null travels through
// Rasterise to Adopt, which puts the path into failed_.
std::shared_ptr<const std::string> SdlSprites::Source(const std::string& path) {
    if (auto it = sources_.find(path); it != sources_.end()) return it->second;
    std::string file = Resources::Resolve(path + ".svg");
    auto text = file.empty() ? std::nullopt : ReadWholeFile(file);
    if (!text) return nullptr;
    return sources_[path] = std::make_shared<const std::string>(std::move(*text));
}

bool SdlSprites::KeyOf(const Sprite& sprite, float pixelW, float pixelH, bool grey, std::string* key,
                       int* width) const {
    // failed_ holds two kinds of entry: bare paths, for sprites that cannot be rasterised at any
    // size, tested here, and full keys, for single textures that could not be made, tested by Get
    // and Request.
    if (!sprite || failed_.count(sprite.path) != 0) return false;
    if (!(pixelW > 0) || !(pixelH > 0)) return false;
    // Rasterise wide enough for both the wanted width and height.
    float want = pixelW;
    // The height is turned into the width that would give it, and the larger width wins. For a 200
    // x 100 sprite wanted at 50 x 40, the height needs 40 * 200 / 100 = 80, so the key ends in
    // "|80", with "|g" after it for grey.
    if (sprite.size.x > 0 && sprite.size.y > 0)
        want = std::max(pixelW, pixelH * sprite.size.x / sprite.size.y);
    *width = QuantiseUp(want);
    *key = sprite.path + "|" + std::to_string(*width) + (grey ? "|g" : "");
    return true;
}

// Static and free of the renderer and the caches, so it can run on any thread. A failure comes
// back as a null surface with the reason in `why`.
SdlSprites::Raster SdlSprites::Rasterise(Job job) {
    const auto started = std::chrono::steady_clock::now();
    Raster r;
    // Stands when there is no SVG text; RasteriseSvg overwrites it with its own reason when it
    // fails.
    r.why = "no such file";
    if (job.svg != nullptr) r.surface = RasteriseSvg(*job.svg, job.width, 0, &r.why);
    if (r.surface != nullptr) {
        if (job.grey) Desaturate(r.surface);
        r.opaque = AllOpaque(r.surface);
    }
    // The job is moved only now because its text, width and grey flag are read above; Adopt and
    // Take need its key and path afterwards.
    r.job = std::move(job);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return r;
}

// Takes over the surface of the raster: it is freed here whether or not a texture comes of it, and
// the pointer is cleared.
SDL_Texture* SdlSprites::Adopt(Raster& r, uint64_t frame) {
    const Job& job = r.job;
    if (r.surface == nullptr) {
        // Several sizes of one sprite may be under way when the first fails; the insert succeeds
        // once per path, so the others return without a second log line.
        if (!failed_.insert(job.path).second) return nullptr;  // told once
        Log("Sprite cannot be drawn: " + job.path + " (" + r.why + ")");
        return nullptr;
    }
    ++rasters_;
    if (r.here) ++rasterisedHere_;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, r.surface);
    SDL_FreeSurface(r.surface);
    r.surface = nullptr;
    if (tex == nullptr) {
        // The key and not the path is marked, so the same sprite may still be drawn at another
        // width or without grey.
        failed_.insert(job.key);
        Log("Sprite texture failed: " + job.path + " (" + SDL_GetError() + ")");
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    textures_[job.key] = {tex, frame};
    if (r.opaque) opaque_.insert(tex);
    if (journal != nullptr) {
        char line[64];
        // The path is added outside the buffer, so a long one is not cut. An entry reads like
        // "path 112 px grey, 3.20 ms ahead".
        std::snprintf(line, sizeof line, " %d px%s, %.2f ms%s", job.width, job.grey ? " grey" : "", r.ms,
                      r.here ? "" : " ahead");
        journal->push_back(job.path + line);
    }
    return tex;
}

SDL_Texture* SdlSprites::Get(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame) {
    std::string key;
    int width = 0;
    if (!KeyOf(sprite, pixelW, pixelH, grey, &key, &width)) return nullptr;
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame;
        return it->second.texture;
    }
    if (failed_.count(key) != 0) return nullptr;
    Raster r;
    // Being in requested_ means the workers have or had this key. Erasing it here hands the raster
    // over to this call, and Take then removes it from wherever it is, so Collect will not meet it
    // again.
    if (requested_.erase(key) != 0) {
        r = Take(key);
    } else {
        r = Rasterise({key, sprite.path, Source(sprite.path), width, grey});
        r.here = true;
    }
    return Adopt(r, frame);
}

bool SdlSprites::Request(const Sprite& sprite, float pixelW, float pixelH, bool grey, uint64_t frame,
                         bool soon) {
    std::string key;
    int width = 0;
    // True tells the caller there is nothing to wait for, which also holds for a sprite that is
    // known to have failed.
    if (!KeyOf(sprite, pixelW, pixelH, grey, &key, &width)) return true;  // nothing will be drawn
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame;
        return true;
    }
    if (failed_.count(key) != 0) return true;
    // A key is queued only on its first request; later ones find it in requested_ until Get or
    // Collect takes the result.
    if (!requested_.insert(key).second) {
        if (soon) {
            // Asked for ahead before, and wanted soon now: it goes before the rest.
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (it->key == key) {
                    soon_.push_back(std::move(*it));
                    queue_.erase(it);
                    break;
                }
        }
        return false;
    }
    // The file is read here, before the lock is taken, so that the workers are not held up by it
    // and sources_ stays out of their reach.
    Job job{key, sprite.path, Source(sprite.path), width, grey};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (soon ? soon_ : queue_).push_back(std::move(job));
        // The threads start with the first request, so a user of Get alone has none. They cannot
        // touch the queues before this block releases the mutex.
        if (workers_.empty())
            for (unsigned i = 0; i < WorkerCount(); ++i) workers_.emplace_back([this] { WorkerLoop(); });
    }
    wake_.notify_one();
    return false;
}

unsigned SdlSprites::WorkerCount() {
    // hardware_concurrency may return 0 when the number is unknown, which gives one worker.
    return std::thread::hardware_concurrency() > 2 ? 2 : 1;
}

SdlSprites::Raster SdlSprites::Take(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::deque<Job>* q : {&soon_, &queue_})
        for (auto it = q->begin(); it != q->end(); ++it)
            if (it->key == key) {
                // Not started: sooner done here than waited for behind the others.
                Job job = std::move(*it);
                q->erase(it);
                // Released before the slow part, so the workers can go on taking and delivering
                // other pictures.
                lock.unlock();
                return Rasterise(std::move(job));
            }
    while (true) {
        // A worker moves a key from running_ to ready_ under one lock, so it is never seen in
        // neither. finished_ is signalled for every picture, hence the new search after each wake.
        for (auto it = ready_.begin(); it != ready_.end(); ++it)
            if (it->job.key == key) {
                Raster r = std::move(*it);
                ready_.erase(it);
                return r;
            }
        if (running_.count(key) == 0) break;
        finished_.wait(lock);
    }
    Raster lost;  // cannot happen: every key asked for is queued, running or ready
    lost.why = "lost by the worker";
    return lost;
}

int SdlSprites::Collect(double budgetMs, uint64_t frame) {
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    // The first round ignores the budget, so even a budget of 0 makes progress. Time is checked
    // between rasters, and one slow texture can overrun it.
    while (made == 0 ||
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() <
               budgetMs) {
        Raster r;
        {
            // The lock covers only the removal; making the texture happens outside it, while the
            // workers keep delivering.
            std::lock_guard<std::mutex> lock(mutex_);
            if (ready_.empty()) break;
            r = std::move(ready_.front());
            ready_.pop_front();
        }
        requested_.erase(r.job.key);
        Adopt(r, frame);
        ++made;
    }
    return made;
}

bool SdlSprites::WaitForWorkers(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A picture being rasterised is in neither queue, so running_ has to be empty too. The results
    // then sit in ready_ and still need Collect or Get.
    auto idle = [this] { return soon_.empty() && queue_.empty() && running_.empty(); };
    // The largest time point stands for no deadline and gets the plain wait, since converting it
    // to another clock inside wait_until could overflow.
    if (until == std::chrono::steady_clock::time_point::max()) {
        finished_.wait(lock, idle);
        return true;
    }
    return finished_.wait_until(lock, until, idle);
}

void SdlSprites::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !soon_.empty() || !queue_.empty(); });
        // Stopping goes before work: whatever is still queued is dropped, not finished.
        if (stop_) return;
        std::deque<Job>& from = !soon_.empty() ? soon_ : queue_;
        Job job = std::move(from.front());
        from.pop_front();
        // Copied because the job is moved into Rasterise, and the key is needed afterwards to
        // clear running_.
        const std::string key = job.key;
        running_.insert(key);
        lock.unlock();
        Raster r = Rasterise(std::move(job));
        lock.lock();
        running_.erase(key);
        ready_.push_back(std::move(r));
        finished_.notify_all();
    }
}

void SdlSprites::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or a worker that has just tested its condition and is about to
        // sleep could miss the wake-up and the join would hang. Nothing sets it back, so no work
        // is done after this.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& w : workers_) w.join();
    workers_.clear();
}

void SdlSprites::Evict(uint64_t frame, uint64_t maxAge) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Adding to lastUsed avoids frame - maxAge, which would wrap round in the early frames.
        // With maxAge 60, a texture last used in frame 100 is kept in frame 160 and dropped in
        // 161.
        if (it->second.lastUsed + maxAge < frame) {
            // SDL may give a later texture the same address, which would then be taken for opaque
            // if the old entry stayed.
            opaque_.erase(it->second.texture);
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Only the textures go. The SVG texts, the known failures and the requests under way stay, so a
// later Get rasterises again without reading the file.
void SdlSprites::Clear() {
    for (auto& [key, e] : textures_) SDL_DestroyTexture(e.texture);
    textures_.clear();
    opaque_.clear();
}

}  // namespace platform

#include "platform/fill_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kEps = 1e-6f;

float Radians(float degrees) {
    return degrees * kPi / 180.0f;
}

/// Where a ray from `c` (inside the unit square or on its edge) leaves the square.
Vec2 ExitPoint(Vec2 c, float degrees) {
    float dx = std::cos(Radians(degrees)), dy = std::sin(Radians(degrees));
    float t = 1e9f;
    if (dx > kEps) t = std::min(t, (1 - c.x) / dx);
    if (dx < -kEps) t = std::min(t, -c.x / dx);
    if (dy > kEps) t = std::min(t, (1 - c.y) / dy);
    if (dy < -kEps) t = std::min(t, -c.y / dy);
    Vec2 p{c.x + dx * t, c.y + dy * t};
    // Snap to the edges so that vertices lie exactly on the square.
    for (float* v : {&p.x, &p.y}) {
        if (std::fabs(*v) < 1e-5f) *v = 0;
        if (std::fabs(*v - 1) < 1e-5f) *v = 1;
    }
    return p;
}

/// A sweep of `sweep` degrees around `centre`, starting at direction `start` (degrees,
/// counter-clockwise from +x), turning clockwise (angles decreasing) or not.
std::vector<Vec2> Sweep(Vec2 centre, float start, float sweep, float amount, bool clockwise) {
    const float covered = sweep * amount;
    const float dir = clockwise ? -1.0f : 1.0f;
    std::vector<Vec2> poly{centre, ExitPoint(centre, start)};

    struct Corner {
        float offset;
        Vec2 p;
    };
    std::vector<Corner> corners;
    for (Vec2 k : std::array<Vec2, 4>{Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
        Vec2 d = k - centre;
        if (d.sqrMagnitude() < kEps) continue;  // the centre itself
        float angle = std::atan2(d.y, d.x) * 180.0f / kPi;
        float offset = std::fmod((angle - start) * dir, 360.0f);
        if (offset < 0) offset += 360.0f;
        if (offset > 360.0f - 1e-3f) offset = 0;
        if (offset > 1e-3f && offset < covered - 1e-3f) corners.push_back({offset, k});
    }
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.offset < b.offset; });
    for (const auto& k : corners) poly.push_back(k.p);
    poly.push_back(ExitPoint(centre, start + dir * covered));
    return poly;
}

}  // namespace

std::vector<Vec2> FillPolygon(FillMethod method, int origin, float amount, bool clockwise) {
    if (!(amount > 0)) return {};  // also NaN
    amount = std::min(amount, 1.0f);
    const int maxOrigin = (method == FillMethod::Horizontal || method == FillMethod::Vertical) ? 1 : 3;
    if (origin < 0 || origin > maxOrigin) origin = 0;

    switch (method) {
        case FillMethod::Horizontal: {
            float x0 = origin == 0 ? 0 : 1 - amount, x1 = origin == 0 ? amount : 1;
            return {{x0, 0}, {x1, 0}, {x1, 1}, {x0, 1}};
        }
        case FillMethod::Vertical: {
            float y0 = origin == 0 ? 0 : 1 - amount, y1 = origin == 0 ? amount : 1;
            return {{0, y0}, {1, y0}, {1, y1}, {0, y1}};
        }
        case FillMethod::Radial90: {
            // Corners: bottom-left, top-left, top-right, bottom-right; the direction into the
            // square along its diagonal.
            static constexpr std::array<Vec2, 4> kCorner{Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}};
            static constexpr std::array<float, 4> kInward{45, -45, 225, 135};
            float in = kInward[static_cast<size_t>(origin)];
            return Sweep(kCorner[static_cast<size_t>(origin)], clockwise ? in + 45 : in - 45, 90, amount,
                         clockwise);
        }
        case FillMethod::Radial180: {
            // Edge middles: bottom, left, top, right; the direction into the square.
            static constexpr std::array<Vec2, 4> kMiddle{Vec2{0.5f, 0}, Vec2{0, 0.5f}, Vec2{0.5f, 1},
                                                         Vec2{1, 0.5f}};
            static constexpr std::array<float, 4> kInward{90, 0, -90, 180};
            float in = kInward[static_cast<size_t>(origin)];
            return Sweep(kMiddle[static_cast<size_t>(origin)], clockwise ? in + 90 : in - 90, 180, amount,
                         clockwise);
        }
        case FillMethod::Radial360: {
            // Start sides: bottom, right, top, left.
            static constexpr std::array<float, 4> kStart{-90, 0, 90, 180};
            return Sweep({0.5f, 0.5f}, kStart[static_cast<size_t>(origin)], 360, amount, clockwise);
        }
    }
    return {};
}

float PolygonArea(const std::vector<Vec2>& polygon) {
    float twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

}  // namespace platform

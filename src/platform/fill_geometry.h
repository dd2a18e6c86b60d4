#pragma once
// The shape a partly filled image covers, for every fill method, origin and direction. Portable
// (no window library): the backends turn the polygon into triangles with texture coordinates.
#include <vector>

#include "platform/math.h"
#include "platform/ui.h"

namespace platform {

/// The filled part of an image in its unit square ((0, 0) the lower-left corner, (1, 1) the
/// upper-right; y up, like the layout). A point (u, v) of the polygon is also the texture
/// position (u, 1 - v) of the sprite.
///
/// The polygon is star-shaped around its first vertex, so a triangle fan from the first vertex
/// covers it exactly. It is empty when nothing is filled.
///
/// Horizontal and vertical fills grow from the origin edge. Radial fills sweep around a centre:
/// Radial90 around the origin corner, Radial180 around the middle of the origin edge, Radial360
/// around the middle of the square starting from the origin side. Clockwise sweeps turn like a
/// clock's hand (Radial360 from the top: towards the right first); angles are measured in the
/// unit square, so a half fill cuts along a diagonal or a midline whatever the image's aspect.
/// The amount is clamped to 0..1; an origin outside the method's list counts as origin 0.
std::vector<Vec2> FillPolygon(FillMethod method, int origin, float amount, bool clockwise);

/// Signed area of a simple polygon (positive when counter-clockwise).
float PolygonArea(const std::vector<Vec2>& polygon);

}  // namespace platform

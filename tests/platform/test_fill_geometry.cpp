// The polygon a filled image covers: areas, start and end points per method, origin and direction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fill_geometry.h"

using namespace platform;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a fill method is added.
const char* MethodName(FillMethod m) {
    switch (m) {
        case FillMethod::Horizontal:
            return "Horizontal";
        case FillMethod::Vertical:
            return "Vertical";
        case FillMethod::Radial90:
            return "Radial90";
        case FillMethod::Radial180:
            return "Radial180";
        case FillMethod::Radial360:
            return "Radial360";
    }
    return "?";
}

// Names the failing combination inside loops and tables. std::to_string prints six decimals, so a
// label reads "Radial90 origin 2 ccw amount 0.250000".
std::string CaseName(FillMethod m, int origin, bool cw, float amount) {
    return std::string(MethodName(m)) + " origin " + std::to_string(origin) + (cw ? " cw" : " ccw") +
           " amount " + std::to_string(amount);
}

// Sum of the fan triangles' areas from the first vertex: equals the polygon's area only when the
// fan covers it without folding over itself.
float FanArea(const std::vector<Vec2>& p) {
    float sum = 0;
    // Absolute areas keep a folded-back triangle from cancelling against the others, so a fold
    // makes the sum exceed the polygon's area. The bound i + 1 < size also copes with an empty
    // polygon, where size() - 1 would wrap around.
    for (size_t i = 1; i + 1 < p.size(); ++i) sum += std::fabs(PolygonArea({p[0], p[i], p[i + 1]}));
    return sum;
}

// Works out the covered share of the unit square by plain geometry, without FillPolygon. The
// Radial90 and Radial180 values hold only for the amounts 0.25 and 0.5, so testing another amount
// needs a new value here.
float ExpectedArea(FillMethod m, float a) {
    if (a <= 0) return 0;
    if (a >= 1) return 1;
    switch (m) {
        case FillMethod::Horizontal:
        case FillMethod::Vertical:
        case FillMethod::Radial360:
            return a;  // the sweeps tested start at side middles
        case FillMethod::Radial90:
            // Half a fill turns 45 degrees and cuts the square along its diagonal. A quarter
            // leaves a triangle with legs 1 and tan(22.5 degrees) = 0.4142, an area of about
            // 0.2071.
            return a == 0.5f ? 0.5f : std::tan(22.5f * 3.14159265f / 180) / 2;  // a = 0.25
        case FillMethod::Radial180:
            // Half a fill turns 90 degrees and takes half the square; a quarter leaves a triangle
            // with both legs 0.5, so 0.125.
            return a == 0.5f ? 0.5f : 0.125f;  // a = 0.25
    }
    // No absolute area comes near -1, so an unhandled method fails the comparison.
    return -1;
}

TEST(FillGeometry, AreaOfEveryMethodOriginAndDirection) {
    const FillMethod methods[] = {FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial90,
                                  FillMethod::Radial180, FillMethod::Radial360};
    for (FillMethod m : methods) {
        int origins = (m == FillMethod::Horizontal || m == FillMethod::Vertical) ? 2 : 4;
        for (int origin = 0; origin < origins; ++origin)
            for (bool cw : {true, false})
                for (float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
                    auto poly = FillPolygon(m, origin, a, cw);
                    std::string name = CaseName(m, origin, cw, a);
                    if (a == 0) {
                        EXPECT_TRUE(poly.empty()) << name;
                        continue;
                    }
                    // The absolute value makes the check independent of the winding order.
                    EXPECT_NEAR(std::fabs(PolygonArea(poly)), ExpectedArea(m, a), 1e-4) << name;
                    // The right area alone does not show that the polygon can be drawn as a fan
                    // from vertex 0; the two sums must also agree.
                    EXPECT_NEAR(FanArea(poly), std::fabs(PolygonArea(poly)), 1e-4) << name << ": fan folds";
                    for (Vec2 v : poly) {
                        EXPECT_GE(v.x, -1e-5f) << name;
                        EXPECT_LE(v.x, 1 + 1e-5f) << name;
                        EXPECT_GE(v.y, -1e-5f) << name;
                        EXPECT_LE(v.y, 1 + 1e-5f) << name;
                    }
                }
    }
}

void ExpectPoint(Vec2 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

TEST(FillGeometry, RadialSweepsStartAtTheirOriginAndTurnTheRightWay) {
    // A ray turned 22.5 degrees away from one side of the unit square meets the far side this far
    // from the corner, about 0.4142.
    const float t = std::tan(22.5f * 3.14159265f / 180);
    // Points are in the unit square with y pointing up, and clockwise is as seen that way:
    // Radial90 around (0, 0) starts at (0, 1) and moves right to (t, 1).
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        Vec2 centre, start, endAtQuarter;
    };
    // An origin number does not mean the same place in all methods: origin 1 is the left side for
    // Radial180 but the right side for Radial360.
    const Case cases[] = {
        // Radial90 around its corner; a quarter fill turns 22.5 degrees.
        {FillMethod::Radial90, 0, true, {0, 0}, {0, 1}, {t, 1}},
        {FillMethod::Radial90, 0, false, {0, 0}, {1, 0}, {1, t}},
        {FillMethod::Radial90, 1, true, {0, 1}, {1, 1}, {1, 1 - t}},
        {FillMethod::Radial90, 1, false, {0, 1}, {0, 0}, {t, 0}},
        {FillMethod::Radial90, 2, true, {1, 1}, {1, 0}, {1 - t, 0}},
        {FillMethod::Radial90, 2, false, {1, 1}, {0, 1}, {0, 1 - t}},
        {FillMethod::Radial90, 3, true, {1, 0}, {0, 0}, {0, t}},
        {FillMethod::Radial90, 3, false, {1, 0}, {1, 1}, {1 - t, 1}},
        // Radial180 around an edge's middle; a quarter fill turns 45 degrees.
        {FillMethod::Radial180, 0, true, {0.5f, 0}, {0, 0}, {0, 0.5f}},
        {FillMethod::Radial180, 0, false, {0.5f, 0}, {1, 0}, {1, 0.5f}},
        {FillMethod::Radial180, 1, true, {0, 0.5f}, {0, 1}, {0.5f, 1}},
        {FillMethod::Radial180, 1, false, {0, 0.5f}, {0, 0}, {0.5f, 0}},
        {FillMethod::Radial180, 2, true, {0.5f, 1}, {1, 1}, {1, 0.5f}},
        {FillMethod::Radial180, 2, false, {0.5f, 1}, {0, 1}, {0, 0.5f}},
        {FillMethod::Radial180, 3, true, {1, 0.5f}, {1, 0}, {0.5f, 0}},
        {FillMethod::Radial180, 3, false, {1, 0.5f}, {1, 1}, {0.5f, 1}},
        // Radial360 around the middle, from the origin side; a quarter fill turns 90 degrees.
        {FillMethod::Radial360, 0, true, {0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}},
        {FillMethod::Radial360, 0, false, {0.5f, 0.5f}, {0.5f, 0}, {1, 0.5f}},
        {FillMethod::Radial360, 1, true, {0.5f, 0.5f}, {1, 0.5f}, {0.5f, 0}},
        {FillMethod::Radial360, 1, false, {0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}},
        {FillMethod::Radial360, 2, true, {0.5f, 0.5f}, {0.5f, 1}, {1, 0.5f}},
        {FillMethod::Radial360, 2, false, {0.5f, 0.5f}, {0.5f, 1}, {0, 0.5f}},
        {FillMethod::Radial360, 3, true, {0.5f, 0.5f}, {0, 0.5f}, {0.5f, 1}},
        {FillMethod::Radial360, 3, false, {0.5f, 0.5f}, {0, 0.5f}, {0.5f, 0}},
    };
    for (const Case& c : cases) {
        std::string name = CaseName(c.method, c.origin, c.clockwise, 0.25f);
        auto poly = FillPolygon(c.method, c.origin, 0.25f, c.clockwise);
        // Stops the test here, because the checks below index the first two vertices.
        ASSERT_GE(poly.size(), 3u) << name;
        ExpectPoint(poly[0], c.centre, name + ": centre");
        ExpectPoint(poly[1], c.start, name + ": start");
        // The end is the last vertex however many corners lie between: Radial360 clockwise from
        // the bottom passes corner (0, 0) before it reaches (0, 0.5).
        ExpectPoint(poly.back(), c.endAtQuarter, name + ": end");
    }
}

TEST(FillGeometry, LinearFillsGrowFromTheirOriginEdge) {
    struct Case {
        FillMethod method;
        int origin;
        Rect covered;  // of a 0.25 fill
    };
    // Rect takes a position and then a size: {0.75, 0, 0.25, 1} spans x from 0.75 to 1, so its
    // max() is (1, 1).
    const Case cases[] = {
        {FillMethod::Horizontal, 0, {0, 0, 0.25f, 1}},
        {FillMethod::Horizontal, 1, {0.75f, 0, 0.25f, 1}},
        {FillMethod::Vertical, 0, {0, 0, 1, 0.25f}},
        {FillMethod::Vertical, 1, {0, 0.75f, 1, 0.25f}},
    };
    for (const Case& c : cases) {
        std::string name = CaseName(c.method, c.origin, true, 0.25f);
        auto poly = FillPolygon(c.method, c.origin, 0.25f, true);
        ASSERT_EQ(poly.size(), 4u) << name;
        // The bounds start inverted, minimum at 1 and maximum at 0, so the vertices pull them to
        // the real extremes whatever order the four corners come in.
        float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
        for (Vec2 v : poly) {
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
        }
        ExpectPoint({x0, y0}, c.covered.min(), name + ": lower-left");
        ExpectPoint({x1, y1}, c.covered.max(), name + ": upper-right");
    }
}

TEST(FillGeometry, FullRadialFillCoversTheSquareAndHalfFillsCutThroughCornersOrMiddles) {
    // A half Radial90 fill ends at the opposite corner; a half Radial360 fill ends on the far side.
    auto r90 = FillPolygon(FillMethod::Radial90, 0, 0.5f, true);
    ExpectPoint(r90.back(), {1, 1}, "Radial90 half ends at the opposite corner");
    auto r360 = FillPolygon(FillMethod::Radial360, 2, 0.5f, true);
    ExpectPoint(r360.back(), {0.5f, 0}, "Radial360 half from the top ends at the bottom middle");
    auto full = FillPolygon(FillMethod::Radial360, 0, 1, false);
    // The start has to appear twice: a fan that stopped at the last corner would lack the triangle
    // back to the start, 0.125 of the area.
    EXPECT_EQ(full.size(), 7u) << "Radial360 full: centre, start, four corners, start again";
    ExpectPoint(full.back(), full[1], "Radial360 full closes at its start");
}

TEST(FillGeometry, OutOfRangeAmountsAndOriginsAreTamed) {
    EXPECT_NEAR(std::fabs(PolygonArea(FillPolygon(FillMethod::Radial180, 1, 1.7f, true))), 1.0f, 1e-4)
        << "an amount above 1 fills the whole image";
    EXPECT_TRUE(FillPolygon(FillMethod::Radial360, 0, -0.3f, true).empty())
        << "a negative amount fills nothing";
    // Comparisons with NaN are false, so a plain "amount <= 0" test would not catch this input.
    EXPECT_TRUE(FillPolygon(FillMethod::Horizontal, 0, std::nanf(""), true).empty()) << "NaN fills nothing";
    // The vertices are compared exactly, with no tolerance.
    EXPECT_EQ(FillPolygon(FillMethod::Radial90, 9, 0.25f, true),
              FillPolygon(FillMethod::Radial90, 0, 0.25f, true))
        << "an unknown origin counts as origin 0";
    EXPECT_EQ(FillPolygon(FillMethod::Vertical, -1, 0.25f, true),
              FillPolygon(FillMethod::Vertical, 0, 0.25f, true))
        << "a negative origin counts as origin 0";
}

}  // namespace

// Geometry built-ins: whether a point or a rectangle lies in a rectangle,
// a triangle or a circle. The tests run in single precision; the rectangle
// tests give 1 inside, 2 partly inside, 0 outside.
#include "builtins/core/Function_Geometry.h"

#include <algorithm>
#include <cmath>

#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

// Script truth values are reals: true is 1 and false is 0.
void SetBool(SValue* result, bool value) { SValue_SetReal(result, value ? 1.0 : 0.0); }

// Arguments are px, py, x1, y1, x2, y2. The bounds are inclusive and are taken as given, so the
// test expects x1 <= x2 and y1 <= y2; with either pair reversed, no point passes.
FW_BUILTIN(F_PointInRectangle)
{
    // With too few arguments the result is left as the caller set it, and each handler below
    // checks its own count the same way.
    if (argc < 6) return;
    float px = Arg_FloatOrZero(args, 0), py = Arg_FloatOrZero(args, 1);
    SetBool(result, Arg_FloatOrZero(args, 2) <= px && px <= Arg_FloatOrZero(args, 4) &&
                        Arg_FloatOrZero(args, 3) <= py && py <= Arg_FloatOrZero(args, 5));
}

FW_BUILTIN(F_PointInTriangle)
{
    if (argc < 8) return;
    // Arguments are the point, then the three corners; the shared test gives 1 or 0.
    SValue_SetReal(result, Geometry_PointInTriangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                    Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                    Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                    Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7)));
}

FW_BUILTIN(F_PointInCircle)
{
    if (argc < 5) return;
    float dx = Arg_FloatOrZero(args, 0) - Arg_FloatOrZero(args, 2),
          dy = Arg_FloatOrZero(args, 1) - Arg_FloatOrZero(args, 3);
    // The boundary counts as inside: point_in_circle(3, 4, 0, 0, 5) has a distance of exactly 5
    // and gives 1.
    SetBool(result, Arg_FloatOrZero(args, 4) >= std::sqrt(dx * dx + dy * dy));
}

FW_BUILTIN(F_RectangleInRectangle)
{
    if (argc < 8) return;
    // Arguments are the tested rectangle, then the containing one, each as two opposite corners in
    // any order.
    SValue_SetReal(result, Geometry_RectangleInRectangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                         Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                         Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                         Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7)));
}

FW_BUILTIN(F_RectangleInTriangle)
{
    if (argc < 10) return;
    SValue_SetReal(result, Geometry_RectangleInTriangle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                        Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                        Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                        Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                                                        Arg_FloatOrZero(args, 8), Arg_FloatOrZero(args, 9)));
}

FW_BUILTIN(F_RectangleInCircle)
{
    if (argc < 7) return;
    SValue_SetReal(result, Geometry_RectangleInCircle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                      Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                      Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                      Arg_FloatOrZero(args, 6)));
}

} // namespace

// Solves for the point's weights s and t along the two edges from the first corner, using dot
// products. Example: corners (0,0), (1,0), (0,1) and point (0.25, 0.25) give aa = bb = 1, ab = 0,
// ap = bp = 0.25 and det = 1. So s = t = 0.25 and s + t = 0.5 < 1, which is inside. Because the
// sum test is strict, a point on the edge from the second corner to the third gives 0.
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, qx = px - x1, qy = py - y1;
    float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    float ap = ax * qx + ay * qy, bp = bx * qx + by * qy;
    float det = aa * bb - ab * ab;
    if (det == 0) return 0; // a degenerate triangle contains no point
    float k = 1 / det;
    float s = (aa * bp - ab * ap) * k;
    float t = (bb * ap - ab * bp) * k;
    return (s >= 0 && t >= 0 && s + t < 1) ? 1 : 0;
}

int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2)
{
    // Sorting each pair of coordinates lets callers pass the corners in any order.
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    // 1 when the first rectangle lies wholly within the second, edges included.
    if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return 1;
    // 2 when they overlap or only touch. Example: (0,0)-(2,2) against (1,1)-(5,5) is not contained
    // but overlaps, so 2.
    if (sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2) return 2;
    return 0;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                     float x3, float y3)
{
    // Only the four corners are tested, each giving 1 or 0, so the sum counts the corners that lie
    // inside.
    int32_t inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                     Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return inside == 4 ? 1 : inside > 0 ? 2 : 0;
}

int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r)
{
    // The point of the rectangle nearest the centre, found by clamping the centre into it; this
    // expects sx1 <= sx2 and sy1 <= sy2.
    float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
    float r2 = r * r;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // Compares squared distances, so no square root is needed.
    if (r2 < d2(nx, ny)) return 0;
    // Example: rectangle (0,0)-(2,2) with centre (1,1). With r = 1 the nearest point is the centre
    // itself, but the corners lie at squared distance 2 > 1, so the result is 2. With r = 2 every
    // corner is within 4, so the result is 1.
    bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2;
    return all ? 1 : 2;
}

namespace {

// The count column matches the minimum argument count each handler checks.
const SBuiltinBinding kGeometryRows[] = {
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

} // namespace

FW_BINDINGS(g_GeometryBindings, kGeometryRows);

/*
 * Holds five matrices: the device's view, projection and world, plus world×view and
 * world×view×projection. GR_D3D_SetMatrix keeps the two products current whenever one of the three
 * changes, flushing the batch first and passing the result to the device and to any applied
 * shader. The view and projection set-ups build a look-at view and an orthographic or perspective
 * projection for a rectangle. The world-transform built-ins either replace the world matrix or
 * multiply onto it, and a 51-slot stack saves and restores it. Any world change marks the visible
 * area dirty, and GR_UpdateVisibleArea recomputes it only when asked.
 */
#include "graphics/state/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "base/RealConvert.h"

#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Graphics_Flush.h"
#include "graphics/state/ShaderM.h"
#include "graphics/device/D3D9_Device.h"

// Indexed by the MATRIX_ enum. The five are contiguous, so a shader receives them as one array of
// 80 floats in enum order.
SMatrix g_MatrixBlock[5] = {};

float g_DrawDepth = 0.0f;
uint8_t g_ProjectionOverride = 0;
uint8_t g_HalfPixelOffset = 1;
float g_DrawOffsetX = 1.0f, g_DrawOffsetY = 1.0f;

SViewArea g_ViewArea = {};
SIntRect g_ViewBounds = {};
SIntRect g_VisibleArea = {};
// Starts dirty so that the first GR_UpdateVisibleArea computes the area.
uint8_t g_VisibleAreaDirty = 1;

SMatrix g_TransformStack[TRANSFORM_STACK_SLOTS] = {};
// -1 means the stack is empty; otherwise it indexes the last pushed matrix.
int32_t g_TransformStackTop = -1;

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr double DEG_TO_RAD_D = 0.01745329238474369;

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The world matrix as the script transforms change it.
void SetWorld(const SMatrix& m)
{
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    // The visible area is the view bounds mapped through the inverse world, so any world change
    // invalidates it.
    GR_MarkVisibleAreaDirty();
}

void AddWorld(const SMatrix& m)
{
    SMatrix r;
    // Post-multiplies, so with row vectors m applies after the existing world. With world =
    // translation (10,0,0), adding scaling 2 sends (1,0,0) to (11,0,0) and then to (22,0,0).
    Matrix_Multiply(r, g_MatrixBlock[MATRIX_WORLD], m);
    SetWorld(r);
}

SMatrix Translation(float x, float y, float z)
{
    SMatrix m;
    Matrix_Identity(m);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

SMatrix Scaling(float x, float y, float z)
{
    SMatrix m{};
    m.m[0] = x, m.m[5] = y, m.m[10] = z, m.m[15] = 1.0f;
    return m;
}

SMatrix AxisRotation(float x, float y, float z, float angle)
{
    SMatrix m;
    Vec3 axis{x, y, z};
    // Matrix_RotationAxis normalises its axis in place, so it gets this local copy. The angle is
    // negated, so a positive script angle turns the other way from Matrix_RotationAxis.
    Matrix_RotationAxis(m, axis, -angle);
    return m;
}

// The 2D (or perspective) view of a rectangle, step 2 to 4 of a view set-up.
void ViewFor(float x, float y, float width, float height, float upAngleRad, float eyeZ)
{
    // The eye sits over the rectangle's centre at eyeZ and looks straight at z = 0. With
    // upAngleRad 0 the up vector is (0,1,0).
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    Vec3 up{std::sin(upAngleRad), std::cos(upAngleRad), 0.0f};
    SMatrix view;
    Matrix_LookAt(view, Vec3{cx, cy, eyeZ}, Vec3{cx, cy, 0.0f}, up);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
}

} // namespace

void Vec3::Normalise()
{
    const float len = std::sqrt(x * x + y * y + z * z);
    x /= len, y /= len, z /= len;
}

void Vec3::Normalised(Vec3& out) const
{
    out = *this;
    out.Normalise();
}

void Matrix_Identity(SMatrix& out)
{
    std::memset(&out, 0, sizeof out);
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

void Matrix_Multiply(SMatrix& out, const SMatrix& a, const SMatrix& b)
{
    // Built in a temporary so that out may be the same object as a or b.
    SMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] +
                             a.m[i * 4 + 2] * b.m[2 * 4 + j] + a.m[i * 4 + 3] * b.m[3 * 4 + j];
    out = r;
}

bool Matrix_Inverse(SMatrix& mat)
{
    const float* m = mat.m;
    float inv[16];
    // Each inv entry is a cofactor, stored transposed, so inv is the adjugate, which is divided by
    // the determinant below.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exactly zero determinant is refused, and then mat is left unchanged.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) mat.m[i] = inv[i] * r;
    return true;
}

void Matrix_LookAt(SMatrix& out, const Vec3& eye, const Vec3& at, const Vec3& upIn)
{
    Vec3 up = upIn;
    up.Normalise();
    // Left-handed basis: z runs from eye to target, x = up × z, and y = z × x, so up only needs to
    // be roughly perpendicular to z.
    Vec3 z{at.x - eye.x, at.y - eye.y, at.z - eye.z};
    z.Normalise();
    Vec3 x = Cross(up, z);
    x.Normalise();
    Vec3 y = Cross(z, x);
    y.Normalise();
    float* m = out.m;
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0.0f;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0.0f;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0.0f;
    // Example: eye (0,0,-10), target the origin, up (0,1,0) gives x (1,0,0), y (0,1,0), z (0,0,1)
    // and m[14] = 10, so the origin ends up at view depth 10.
    m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1.0f;
}

void Matrix_PerspectiveFov(SMatrix& out, float fov, float aspect, float znear, float zfar)
{
    std::memset(&out, 0, sizeof out);
    // fov is in radians; callers convert from degrees.
    const float ys = 1.0f / std::tan(fov / 2.0f);
    const float xs = ys / aspect;
    out.m[0] = xs;
    out.m[5] = ys;
    // View z is copied into w through m[11]. Depth maps znear to 0 and zfar to 1: at z = zfar,
    // (zfar·zfar − znear·zfar)/(zfar − znear) / zfar = 1.
    out.m[10] = zfar / (zfar - znear);
    out.m[11] = 1.0f;
    out.m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_Perspective(SMatrix& out, float width, float height, float znear, float zfar)
{
    std::memset(&out, 0, sizeof out);
    // width and height measure the view volume at znear. GR_SetViewArea passes 1 and height/width
    // with znear 1 and the eye width away, so a point width/2 right of centre gives clip x =
    // 2·(width/2)/width = 1.
    out.m[0] = 2.0f * znear / width;
    out.m[5] = 2.0f * znear / height;
    out.m[10] = zfar / (zfar - znear);
    out.m[11] = 1.0f;
    out.m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_Ortho(SMatrix& out, float width, float height, float znear, float zfar)
{
    std::memset(&out, 0, sizeof out);
    // Maps x in [−width/2, width/2] to [−1, 1]. A negative height flips y so that it grows
    // downward.
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    // Depth (z − znear)/(zfar − znear): znear maps to 0 and zfar to 1.
    out.m[10] = 1.0f / (zfar - znear);
    out.m[14] = znear / (znear - zfar);
    out.m[15] = 1.0f;
}

void Matrix_RotationAxis(SMatrix& out, Vec3& axis, float angle)
{
    // Normalises the caller's vector in place, which is why axis is not const.
    axis.Normalise();
    // Angles here are in degrees, unlike Matrix_PerspectiveFov.
    const float a = angle * DEG_TO_RAD;
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    float* m = out.m;
    m[0] = c + t * x * x, m[1] = t * x * y + s * z, m[2] = t * x * z - s * y, m[3] = 0.0f;
    m[4] = t * x * y - s * z, m[5] = c + t * y * y, m[6] = t * y * z + s * x, m[7] = 0.0f;
    m[8] = t * x * z + s * y, m[9] = t * y * z - s * x, m[10] = c + t * z * z, m[11] = 0.0f;
    m[12] = 0.0f, m[13] = 0.0f, m[14] = 0.0f, m[15] = 1.0f;
}

void Matrix_RotationX(SMatrix& out, float angle)
{
    const float a = angle * DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    std::memset(&out, 0, sizeof out);
    out.m[0] = 1.0f, out.m[5] = c, out.m[6] = -s, out.m[9] = s, out.m[10] = c, out.m[15] = 1.0f;
}

void Matrix_RotationY(SMatrix& out, float angle)
{
    const float a = angle * DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    std::memset(&out, 0, sizeof out);
    out.m[0] = c, out.m[2] = s, out.m[5] = 1.0f, out.m[8] = -s, out.m[10] = c, out.m[15] = 1.0f;
}

void Matrix_RotationZ(SMatrix& out, float angle)
{
    const float a = angle * DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    std::memset(&out, 0, sizeof out);
    // An angle of 90 sends (1,0,0) to (cos 90, −sin 90, 0), which is (0,−1,0) up to rounding.
    out.m[0] = c, out.m[1] = -s, out.m[4] = s, out.m[5] = c, out.m[10] = 1.0f, out.m[15] = 1.0f;
}

// ---------------------------------------------------------------------------
// Matrix block

void GR_D3D_GetMatrix(int index, SMatrix* out)
{
    // An index outside 0..4 or a null out leaves out unchanged. Unlike the setter, the index here
    // selects the slot directly, products included.
    if (out != nullptr && index >= 0 && index < 5) *out = g_MatrixBlock[index];
}

void GR_D3D_SetMatrix(int index, const SMatrix& matrix)
{
    // Without a device the matrix is not even stored, so the block keeps its old values.
    if (g_Device == nullptr) return;
    GraphicsFlush();
    // 0 and 1 select view and projection; any other index, including 3 and 4, writes the world
    // matrix.
    const int slot = index == 0 ? MATRIX_VIEW : index == 1 ? MATRIX_PROJECTION : MATRIX_WORLD;
    SMatrix& entry = g_MatrixBlock[slot];
    entry = matrix;
    if (slot == MATRIX_PROJECTION && g_HalfPixelOffset == 1) {
        // Direct3D 9 samples pixels at integer positions: move the picture
        // half a pixel up and left so that texels meet pixels one to one.
        g_DrawOffsetX = 1.0f;
        g_DrawOffsetY = 1.0f;
        // A viewport 640 wide spans 2 clip units, so 1/640 is half a pixel. The offset uses the
        // current viewport, so it should be set before the projection.
        entry.m[12] -= 1.0f / (float)g_Viewport.width;
        entry.m[13] += 1.0f / (float)g_Viewport.height;
    }
    // World first, then view and projection, as row vectors take them.
    Matrix_Multiply(g_MatrixBlock[MATRIX_WORLD_VIEW], g_MatrixBlock[MATRIX_WORLD], g_MatrixBlock[MATRIX_VIEW]);
    Matrix_Multiply(g_MatrixBlock[MATRIX_WORLD_VIEW_PROJECTION], g_MatrixBlock[MATRIX_WORLD_VIEW],
                    g_MatrixBlock[MATRIX_PROJECTION]);
    D3DMATRIX dm;
    std::memcpy(dm.m, entry.m, sizeof dm.m);
    g_Device->SetTransform(slot == MATRIX_VIEW ? D3DTS_VIEW : slot == MATRIX_PROJECTION ? D3DTS_PROJECTION : D3DTS_WORLD,
                           &dm);
    // The fog range is recomputed only on a projection change.
    if (slot == MATRIX_PROJECTION) GR_UpdateFogRange();
    // An applied shader receives the five matrices as well.
    if (g_ShaderApplied != nullptr) ShaderM_SetUniformMatrixArray(g_ShaderApplied->matricesHandle, 5, g_MatrixBlock[0].m);
}

void GR_MarkVisibleAreaDirty() { g_VisibleAreaDirty = 1; }

void GR_UpdateVisibleArea()
{
    if (!g_VisibleAreaDirty) return;
    SMatrix inv = g_MatrixBlock[MATRIX_WORLD];
    // When the world matrix is singular, the world itself is used in place of its inverse.
    Matrix_Inverse(inv); // a singular matrix is used as it is
    const float* m = inv.m;
    const float cx[4] = {(float)g_ViewBounds.left, (float)g_ViewBounds.right, (float)g_ViewBounds.right,
                         (float)g_ViewBounds.left};
    const float cy[4] = {(float)g_ViewBounds.top, (float)g_ViewBounds.top, (float)g_ViewBounds.bottom,
                         (float)g_ViewBounds.bottom};
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Only x and y of the four bound corners are mapped, giving the axis-aligned box around them.
    // With world = translation (100,0,0) and bounds (0,0,640,480), the area is (−100,0,540,480).
    for (int i = 0; i < 4; ++i) {
        // A view or a transform beyond the 32-bit range gives the nearest
        // corner (NaN gives 0).
        const int32_t x = Real_ToInt32Saturated(cx[i] * m[0] + cy[i] * m[4] + m[12]);
        const int32_t y = Real_ToInt32Saturated(cx[i] * m[1] + cy[i] * m[5] + m[13]);
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y > maxY) maxY = y;
    }
    g_VisibleArea = SIntRect{minX, minY, maxX, maxY};
    g_VisibleAreaDirty = 0;
}

// The view's bounds in whole pixels; an edge beyond the 32-bit range (a
// view over a room of that size) keeps the nearest value, NaN 0.
void GR_SetViewBounds(float x, float y, float width, float height, float angle)
{
    // Rotations under 0.001 degrees count as none.
    if (std::fabs(angle) < 0.001f) {
        // The unrotated bounds grow by just under a pixel on each side before conversion to whole
        // pixels; the rotated case gets no such margin.
        const double e = (double)0.999f;
        g_ViewBounds.left = Real_ToInt32Saturated(x - e);
        g_ViewBounds.top = Real_ToInt32Saturated(y - e);
        g_ViewBounds.right = Real_ToInt32Saturated(x + width + e);
        g_ViewBounds.bottom = Real_ToInt32Saturated(y + height + e);
        return;
    }
    const float s = (float)std::fabs(std::sin(angle * DEG_TO_RAD_D));
    const float c = (float)std::fabs(std::cos(angle * DEG_TO_RAD_D));
    // The box around the rectangle turned about its centre. At 45 degrees a 100 by 100 view gives
    // bw = bh ≈ 141.4, so left = x − 20.7 and right = x + 120.7.
    const float bw = c * width + s * height, bh = s * width + c * height;
    g_ViewBounds.left = Real_ToInt32Saturated((width - bw) * 0.5f + x);
    g_ViewBounds.top = Real_ToInt32Saturated((height - bh) * 0.5f + y);
    g_ViewBounds.right = Real_ToInt32Saturated((bw + width) * 0.5f + x);
    g_ViewBounds.bottom = Real_ToInt32Saturated((bh + height) * 0.5f + y);
}

void GR_SetViewArea(float x, float y, float width, float height, float angle)
{
    g_ViewArea = SViewArea{x, y, width, height, angle};
    GR_SetViewBounds(x, y, width, height, angle);
    const float upAngle = -angle * DEG_TO_RAD;
    SMatrix proj;
    // In perspective 3D, the eye sits width away, so the plane z = 0 fills the view exactly, as
    // worked in Matrix_Perspective.
    if (g_D3DEnabled && g_Perspective == 1) {
        ViewFor(x, y, width, height, upAngle, -width);
        g_ProjectionNear = 1.0f, g_ProjectionFar = 32000.0f, g_ProjectionIsOrtho = 0;
        Matrix_Perspective(proj, 1.0f, height / width, 1.0f, 32000.0f);
    } else {
        // The eye at −16000 with near 1 and far 32000 covers plane depths −15999 to 16000, which
        // matches the clamp in GR_SetDepth.
        ViewFor(x, y, width, height, upAngle, -16000.0f);
        g_ProjectionNear = 1.0f, g_ProjectionFar = 32000.0f, g_ProjectionIsOrtho = 1;
        // In 2D the y axis points down the screen.
        Matrix_Ortho(proj, width, g_D3DEnabled ? height : -height, 1.0f, 32000.0f);
    }
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
}

bool GR_SetD3DMode(bool on)
{
    // Acts only on a change: it flushes, then sets the 3D flag and perspective together. The
    // result is always true.
    if ((g_D3DEnabled != 0) != on) {
        GraphicsFlush();
        g_D3DEnabled = on ? 1 : 0;
        g_Perspective = on ? 1 : 0;
        GR_SetHidden(on);
    }
    return true;
}

void GR_SetDepth(float z)
{
    // Outside 3D the depth is forced to 0. Otherwise it is clamped: 20000 becomes 16000.
    if (!g_D3DEnabled) g_DrawDepth = 0.0f;
    else g_DrawDepth = z < -16000.0f ? -16000.0f : z > 16000.0f ? 16000.0f : z;
}

void GR_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                      float zup)
{
    SMatrix view;
    Matrix_LookAt(view, Vec3{xfrom, yfrom, zfrom}, Vec3{xto, yto, zto}, Vec3{xup, yup, zup});
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    GR_MarkVisibleAreaDirty();
}

void GR_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                         float zup, float angle, float aspect, float znear, float zfar)
{
    GR_SetProjection(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
    g_ProjectionNear = znear, g_ProjectionFar = zfar, g_ProjectionIsOrtho = 0;
    SMatrix proj;
    // The angle is in degrees and converted here.
    Matrix_PerspectiveFov(proj, (float)(angle * DEG_TO_RAD_D), aspect, znear, zfar);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
    GR_MarkVisibleAreaDirty();
    g_ProjectionOverride = 0;
}

void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle)
{
    // Multiplying by −π/180 gives the same up angle as −angle·DEG_TO_RAD elsewhere.
    ViewFor(x, y, width, height, angle * (-3.1415927f / 180.0f), -16000.0f);
    GR_MarkVisibleAreaDirty();
    g_ProjectionNear = 1.0f, g_ProjectionFar = 32000.0f, g_ProjectionIsOrtho = 1;
    SMatrix proj;
    // Always flips y, even in 3D mode, unlike GR_SetViewArea. It also sets g_ProjectionOverride,
    // which the other projections clear.
    Matrix_Ortho(proj, width, -height, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
    GR_MarkVisibleAreaDirty();
    g_ProjectionOverride = 1;
}

void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle)
{
    // The same view and projection as the perspective branch of GR_SetViewArea, but g_ViewArea and
    // g_ViewBounds are left unchanged.
    ViewFor(x, y, width, height, -angle * DEG_TO_RAD, -width);
    GR_MarkVisibleAreaDirty();
    g_ProjectionNear = 1.0f, g_ProjectionFar = 32000.0f, g_ProjectionIsOrtho = 0;
    SMatrix proj;
    Matrix_Perspective(proj, 1.0f, height / width, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
    GR_MarkVisibleAreaDirty();
    g_ProjectionOverride = 0;
}

// ---------------------------------------------------------------------------
// World transform

void GR_TransformSetIdentity()
{
    SMatrix m;
    Matrix_Identity(m);
    SetWorld(m);
}

// Every Set and Add form goes through GR_D3D_SetMatrix, so each call flushes the batch.
void GR_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }

void GR_TransformSetRotationX(float angle)
{
    SMatrix m;
    Matrix_RotationX(m, angle);
    SetWorld(m);
}

void GR_TransformSetRotationY(float angle)
{
    SMatrix m;
    Matrix_RotationY(m, angle);
    SetWorld(m);
}

void GR_TransformSetRotationZ(float angle)
{
    SMatrix m;
    Matrix_RotationZ(m, angle);
    SetWorld(m);
}

void GR_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(AxisRotation(x, y, z, angle)); }
void GR_TransformAddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_TransformAddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }

void GR_TransformAddRotationX(float angle)
{
    SMatrix m;
    Matrix_RotationX(m, angle);
    AddWorld(m);
}

void GR_TransformAddRotationY(float angle)
{
    SMatrix m;
    Matrix_RotationY(m, angle);
    AddWorld(m);
}

void GR_TransformAddRotationZ(float angle)
{
    SMatrix m;
    Matrix_RotationZ(m, angle);
    AddWorld(m);
}

void GR_TransformAddRotationAxis(float x, float y, float z, float angle) { AddWorld(AxisRotation(x, y, z, angle)); }

void GR_TransformStackClear() { g_TransformStackTop = -1; }

bool GR_TransformStackEmpty() { return g_TransformStackTop < 0; }

bool GR_TransformStackPush()
{
    // With 51 slots a push fails once top is 50, leaving the stack unchanged.
    if (g_TransformStackTop >= TRANSFORM_STACK_SLOTS - 1) return false;
    ++g_TransformStackTop;
    g_TransformStack[g_TransformStackTop] = g_MatrixBlock[MATRIX_WORLD];
    return true;
}

bool GR_TransformStackPop()
{
    if (g_TransformStackTop < 0) return false;
    // The entry is removed even when there is no device and the world matrix stays as it was.
    GR_D3D_SetMatrix(MATRIX_WORLD, g_TransformStack[g_TransformStackTop]);
    GR_MarkVisibleAreaDirty();
    --g_TransformStackTop;
    return true;
}

bool GR_TransformStackTop()
{
    if (g_TransformStackTop < 0) return false;
    // Like pop, but the entry stays on the stack.
    GR_D3D_SetMatrix(MATRIX_WORLD, g_TransformStack[g_TransformStackTop]);
    GR_MarkVisibleAreaDirty();
    return true;
}

bool GR_TransformStackDiscard()
{
    if (g_TransformStackTop < 0) return false;
    // Drops the top without touching the world matrix.
    --g_TransformStackTop;
    return true;
}

void GR_TransformVertex(float* x, float* y, float* z)
{
    // Applies only the world matrix as an affine transform, with w ignored: with translation
    // (5,0,0), (1,2,3) becomes (6,2,3).
    const float* m = g_MatrixBlock[MATRIX_WORLD].m;
    const float vx = *x, vy = *y, vz = *z;
    *x = vx * m[0] + vy * m[4] + vz * m[8] + m[12];
    *y = vx * m[1] + vy * m[5] + vz * m[9] + m[13];
    *z = vx * m[2] + vy * m[6] + vz * m[10] + m[14];
}

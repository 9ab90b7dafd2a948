// The device's three transforms (view, projection, world) and their two
// products, views and projections for rooms and scripts, the world-transform
// built-ins with their stack, 3D mode and the visible area.
//
// Arithmetic follows the device's conventions: row vectors on the left
// (v' = v x M), left-handed coordinates, translation in the fourth row.
#pragma once

#include <cstdint>

struct SMatrix {
    float m[16];
};

struct Vec3 {
    float x, y, z;
    void Normalise();
    void Normalised(Vec3& out) const;
};

enum { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WORLD_VIEW_PROJECTION = 4 };

extern SMatrix g_MatrixBlock[5];

extern float g_DrawDepth;
extern uint8_t g_ProjectionOverride;
extern uint8_t g_HalfPixelOffset;
// What the 2D primitives add to their coordinates (one pixel; set again by
// each projection that carries the half-pixel offset).
extern float g_DrawOffsetX, g_DrawOffsetY;

struct SViewArea {
    float x, y, width, height, angle;
};
struct SIntRect {
    int32_t left, top, right, bottom;
};
extern SViewArea g_ViewArea;
extern SIntRect g_ViewBounds;
extern SIntRect g_VisibleArea;
extern uint8_t g_VisibleAreaDirty;

constexpr int TRANSFORM_STACK_SLOTS = 51;
extern SMatrix g_TransformStack[TRANSFORM_STACK_SLOTS];
extern int32_t g_TransformStackTop;

// Matrix block.
void GR_D3D_GetMatrix(int index, SMatrix* out);
void GR_D3D_SetMatrix(int index, const SMatrix& matrix);
void GR_MarkVisibleAreaDirty();
void GR_UpdateVisibleArea();
void GR_SetViewBounds(float x, float y, float width, float height, float angle);
void GR_SetViewArea(float x, float y, float width, float height, float angle);

// 3D mode and depth.
bool GR_SetD3DMode(bool on);
void GR_SetDepth(float z);

// Projections.
void GR_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                      float zup);
void GR_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                         float zup, float angle, float aspect, float znear, float zfar);
void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle);
void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle);

// World transform (angles in degrees).
void GR_TransformSetIdentity();
void GR_TransformSetTranslation(float x, float y, float z);
void GR_TransformSetScaling(float x, float y, float z);
void GR_TransformSetRotationX(float angle);
void GR_TransformSetRotationY(float angle);
void GR_TransformSetRotationZ(float angle);
void GR_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_TransformAddTranslation(float x, float y, float z);
void GR_TransformAddScaling(float x, float y, float z);
void GR_TransformAddRotationX(float angle);
void GR_TransformAddRotationY(float angle);
void GR_TransformAddRotationZ(float angle);
void GR_TransformAddRotationAxis(float x, float y, float z, float angle);
void GR_TransformStackClear();
bool GR_TransformStackEmpty();
bool GR_TransformStackPush();
bool GR_TransformStackPop();
bool GR_TransformStackTop();
bool GR_TransformStackDiscard();
void GR_TransformVertex(float* x, float* y, float* z);

// Matrix arithmetic.
void Matrix_Identity(SMatrix& out);
void Matrix_Multiply(SMatrix& out, const SMatrix& a, const SMatrix& b);
bool Matrix_Inverse(SMatrix& m);
void Matrix_LookAt(SMatrix& out, const Vec3& eye, const Vec3& at, const Vec3& up);
void Matrix_PerspectiveFov(SMatrix& out, float fov, float aspect, float znear, float zfar);
void Matrix_Perspective(SMatrix& out, float width, float height, float znear, float zfar);
void Matrix_Ortho(SMatrix& out, float width, float height, float znear, float zfar);
void Matrix_RotationAxis(SMatrix& out, Vec3& axis, float angle);
void Matrix_RotationX(SMatrix& out, float angle);
void Matrix_RotationY(SMatrix& out, float angle);
void Matrix_RotationZ(SMatrix& out, float angle);

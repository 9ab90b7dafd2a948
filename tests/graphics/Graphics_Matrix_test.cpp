// Matrices against GLM's left-handed forms (an implementation nobody here
// wrote), and the view, projection, world-transform and stack operations.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GraphicsFixture.h"

namespace {

// A row-major matrix for row vectors has the memory layout of GLM's
// column-major matrix for column vectors, so the two compare element by element.
void ExpectSame(const SMatrix& m, const glm::mat4& g, float tolerance, const char* what)
{
    // value_ptr exposes GLM's 16 floats in column-major order, which is the order SMatrix::m is
    // compared in.
    const float* p = glm::value_ptr(g);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], p[i], tolerance) << what << " element " << i;
}

SMatrix FromGlm(const glm::mat4& g)
{
    SMatrix m;
    // The copy gives the engine's row-vector matrix that matches a GLM column-vector matrix, for
    // the same layout reason as ExpectSame.
    std::memcpy(m.m, glm::value_ptr(g), sizeof m.m);
    return m;
}

TEST(MatrixTest, ProjectionsAndViewsMatchGlmLeftHandedForms)
{
    // The cases include a negative height, an up vector that is not unit length, and an eye off
    // every axis.
    struct Case {
        glm::vec3 eye, at, up;
        float fovDeg, aspect, znear, zfar, w, h;
    } cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 60, 4.0f / 3, 1, 100, 640, 480},
        {{320, 240, -16000}, {320, 240, 0}, {0, 1, 0}, 45, 1.0f, 1, 32000, 640, -480},
        {{5, -3, 8}, {-2, 1, 0.5f}, {0.3f, 1, 0.2f}, 90, 16.0f / 9, 0.5f, 2000, 1, 0.75f},
    };
    for (const Case& c : cases) {
        SMatrix m;
        Matrix_LookAt(m, Vec3{c.eye.x, c.eye.y, c.eye.z}, Vec3{c.at.x, c.at.y, c.at.z}, Vec3{c.up.x, c.up.y, c.up.z});
        // Only GLM gets the normalised up vector. The looser tolerance of 2e-3 covers the second
        // case, whose eye is 16000 units away.
        ExpectSame(m, glm::lookAtLH(c.eye, c.at, glm::normalize(c.up)), 2e-3f, "look-at");
        const float fov = glm::radians(c.fovDeg);
        Matrix_PerspectiveFov(m, fov, c.aspect, c.znear, c.zfar);
        ExpectSame(m, glm::perspectiveLH_ZO(fov, c.aspect, c.znear, c.zfar), 1e-4f, "perspective fov");
        Matrix_Ortho(m, c.w, c.h, c.znear, c.zfar);
        // The engine's ortho and perspective take a full width and height centred on the axis, so
        // GLM is given plus and minus half of each.
        ExpectSame(m, glm::orthoLH_ZO(-c.w / 2, c.w / 2, -c.h / 2, c.h / 2, c.znear, c.zfar), 1e-6f, "ortho");
        Matrix_Perspective(m, c.w, c.h, c.znear, c.zfar);
        ExpectSame(m, glm::frustumLH_ZO(-c.w / 2, c.w / 2, -c.h / 2, c.h / 2, c.znear, c.zfar), 1e-4f, "perspective");
    }
}

TEST(MatrixTest, RotationsProductsAndInverseMatchGlm)
{
    // The angles include a negative one and 400, which is more than a full turn.
    const float angles[] = {0, 30, 90, -135, 400};
    for (float a : angles) {
        const float r = glm::radians(a);
        SMatrix m;
        // The engine's axis rotations turn by the negated angle.
        Matrix_RotationX(m, a);
        ExpectSame(m, glm::rotate(glm::mat4(1), -r, glm::vec3(1, 0, 0)), 1e-5f, "rotation x");
        Matrix_RotationY(m, a);
        ExpectSame(m, glm::rotate(glm::mat4(1), -r, glm::vec3(0, 1, 0)), 1e-5f, "rotation y");
        Matrix_RotationZ(m, a);
        ExpectSame(m, glm::rotate(glm::mat4(1), -r, glm::vec3(0, 0, 1)), 1e-5f, "rotation z");
        Vec3 axis{1, 2, -3};
        // The axis form turns by the positive angle, unlike the axis rotations. It also normalises
        // the axis passed to it.
        Matrix_RotationAxis(m, axis, a);
        ExpectSame(m, glm::rotate(glm::mat4(1), r, glm::normalize(glm::vec3(1, 2, -3))), 1e-5f, "rotation axis");
        EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-6f); // normalised in place
    }
    const glm::mat4 ga = glm::translate(glm::rotate(glm::mat4(1), 0.7f, glm::vec3(0, 1, 1)), glm::vec3(3, -2, 5));
    const glm::mat4 gb = glm::scale(glm::perspectiveLH_ZO(1.1f, 1.3f, 1.0f, 50.0f), glm::vec3(2, 3, 0.5f));
    SMatrix a = FromGlm(ga), b = FromGlm(gb), ab;
    Matrix_Multiply(ab, a, b);
    ExpectSame(ab, gb * ga, 1e-4f, "a x b"); // row-vector a x b is column-vector B A
    SMatrix inv = ab;
    ASSERT_TRUE(Matrix_Inverse(inv));
    ExpectSame(inv, glm::inverse(gb * ga), 1e-4f, "inverse");
    // A matrix with only m[0] set has determinant 0.
    SMatrix singular{};
    singular.m[0] = 1;
    SMatrix kept = singular;
    EXPECT_FALSE(Matrix_Inverse(kept));
    // A failed inverse leaves its argument unchanged, byte for byte.
    EXPECT_EQ(std::memcmp(&kept, &singular, sizeof kept), 0);
}

TEST_F(GraphicsTest, TwoDViewMapsTheScreenCornersWithTheHalfPixelOffset)
{
    // A 640 x 480 view area is mapped onto the fixture's 64 x 48 back buffer.
    GR_SetViewArea(0, 0, 640, 480, 0);
    SMatrix vp;
    Matrix_Multiply(vp, g_MatrixBlock[MATRIX_VIEW], g_MatrixBlock[MATRIX_PROJECTION]);
    // The helper multiplies the row vector (x, y, 0, 1) by the view-projection product and divides
    // by w.
    auto project = [&](float x, float y, float* nx, float* ny) {
        const float* m = vp.m;
        const float w = x * m[3] + y * m[7] + m[15];
        *nx = (x * m[0] + y * m[4] + m[12]) / w;
        *ny = (x * m[1] + y * m[5] + m[13]) / w;
    };
    float nx, ny;
    // The viewport is the 64 x 48 back buffer: half a pixel there is 1/64 and 1/48.
    project(0, 0, &nx, &ny);
    // Normalised device space spans 2 units over W pixels, so half a pixel is 1/W. Both corners
    // are shifted left by that amount and up by 1/H.
    EXPECT_NEAR(nx, -1.0f - 1.0f / W, 1e-5f);
    EXPECT_NEAR(ny, 1.0f + 1.0f / H, 1e-5f);
    project(640, 480, &nx, &ny);
    EXPECT_NEAR(nx, 1.0f - 1.0f / W, 1e-5f);
    EXPECT_NEAR(ny, -1.0f + 1.0f / H, 1e-5f);
    EXPECT_EQ(g_DrawOffsetX, 1.0f);
    // The products are kept up to date.
    SMatrix wvp;
    Matrix_Multiply(wvp, g_MatrixBlock[MATRIX_WORLD_VIEW], g_MatrixBlock[MATRIX_PROJECTION]);
    // memcmp demands bit-exact equality, so the stored product must come from the same
    // multiplication order.
    EXPECT_EQ(std::memcmp(&wvp, &g_MatrixBlock[MATRIX_WORLD_VIEW_PROJECTION], sizeof wvp), 0);
}

TEST_F(GraphicsTest, ViewBoundsGrowToWholePixelsAndRotatedViews)
{
    // Without rotation, only the left and top edges grow by one pixel: 10, 20, 100, 50 becomes 9,
    // 19, 110, 70.
    GR_SetViewBounds(10, 20, 100, 50, 0);
    EXPECT_EQ(g_ViewBounds.left, 9);
    EXPECT_EQ(g_ViewBounds.top, 19);
    EXPECT_EQ(g_ViewBounds.right, 110);
    EXPECT_EQ(g_ViewBounds.bottom, 70);
    // Turned 90 degrees about its centre (50, 25), the 100 x 50 box becomes 50 x 100: left 25,
    // right 75, top -25, bottom 75.
    GR_SetViewBounds(0, 0, 100, 50, 90);
    EXPECT_EQ(g_ViewBounds.left, 25);
    EXPECT_EQ(g_ViewBounds.top, -25);
    EXPECT_EQ(g_ViewBounds.right, 75);
    EXPECT_EQ(g_ViewBounds.bottom, 75);
}

TEST_F(GraphicsTest, WorldTransformsAndTheirStack)
{
    // A positive 90 degrees about z maps (1, 0, 0) to (0, -1, 0), the negated turn seen in the
    // matrix tests.
    GR_TransformSetRotationZ(90);
    float x = 1, y = 0, z = 0;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, 0, 1e-6f);
    EXPECT_NEAR(y, -1, 1e-6f);
    EXPECT_NEAR(z, 0, 1e-6f);
    // The axis form turns the same way.
    GR_TransformSetRotationAxis(0, 0, 5, 90);
    x = 1, y = 0, z = 0;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(y, -1, 1e-6f);
    // Added transforms apply after the existing one.
    GR_TransformSetScaling(2, 3, 4);
    GR_TransformAddTranslation(10, 20, 30);
    x = 1, y = 1, z = 1;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 23);
    EXPECT_FLOAT_EQ(z, 34);

    // On an empty stack, pop, top and discard all return false.
    GR_TransformStackClear();
    EXPECT_TRUE(GR_TransformStackEmpty());
    EXPECT_FALSE(GR_TransformStackPop());
    EXPECT_FALSE(GR_TransformStackTop());
    EXPECT_FALSE(GR_TransformStackDiscard());
    // The stack holds 51 matrices, so after 51 pushes the top index is 50.
    for (int i = 0; i < 51; ++i) {
        GR_TransformSetTranslation((float)i, 0, 0);
        ASSERT_TRUE(GR_TransformStackPush()) << i;
    }
    EXPECT_FALSE(GR_TransformStackPush()); // the 52nd
    EXPECT_EQ(g_TransformStackTop, 50);
    GR_TransformSetIdentity();
    // Top copies the top matrix into the world matrix without popping it; m[12] is the x
    // translation of a row-major matrix.
    EXPECT_TRUE(GR_TransformStackTop());
    EXPECT_EQ(g_MatrixBlock[MATRIX_WORLD].m[12], 50.0f);
    // Discard drops the translation of 50 without applying it. Pop then applies 49 and removes it,
    // leaving the top index at 48.
    EXPECT_TRUE(GR_TransformStackDiscard());
    EXPECT_TRUE(GR_TransformStackPop());
    EXPECT_EQ(g_MatrixBlock[MATRIX_WORLD].m[12], 49.0f);
    EXPECT_EQ(g_TransformStackTop, 48);
}

TEST_F(GraphicsTest, DepthAndThreeDMode)
{
    // Outside 3D mode the depth stays at 0 whatever value is asked for.
    GR_SetDepth(500);
    EXPECT_EQ(g_DrawDepth, 0.0f);
    EXPECT_TRUE(GR_SetD3DMode(true));
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ZENABLE), 1u);
    // In 3D mode the depth is clamped to plus or minus 16000.
    GR_SetDepth(20000);
    EXPECT_EQ(g_DrawDepth, 16000.0f);
    GR_SetDepth(-20000);
    EXPECT_EQ(g_DrawDepth, -16000.0f);
    GR_SetViewArea(0, 0, 640, 480, 0);
    // Setting the view area in 3D mode gives a perspective projection, not an orthographic one.
    EXPECT_FALSE(g_ProjectionIsOrtho);
    // Leaving 3D mode turns the depth test off again for the tests that follow.
    GR_SetD3DMode(false);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ZENABLE), 0u);
}

TEST_F(GraphicsTest, VisibleAreaFollowsTheInverseWorld)
{
    GR_SetViewArea(0, 0, 100, 50, 0); // bounds 0, 0, 100, 50 (-0.999 truncates to 0)
    GR_TransformSetTranslation(10, 20, 0);
    GR_UpdateVisibleArea();
    // The visible area is the view bounds run through the inverse world. A translation of (10, 20)
    // moves 0, 0, 100, 50 to -10, -20, 90, 30.
    EXPECT_EQ(g_VisibleArea.left, -10);
    EXPECT_EQ(g_VisibleArea.top, -20);
    EXPECT_EQ(g_VisibleArea.right, 90);
    EXPECT_EQ(g_VisibleArea.bottom, 30);
    EXPECT_FALSE(g_VisibleAreaDirty);
    // A singular world is used as it is.
    GR_TransformSetScaling(0, 2, 1);
    GR_UpdateVisibleArea();
    EXPECT_EQ(g_VisibleArea.left, 0);
    EXPECT_EQ(g_VisibleArea.right, 0);
    EXPECT_EQ(g_VisibleArea.top, 0);
    EXPECT_EQ(g_VisibleArea.bottom, 100);
}

} // namespace

/*
 * Binds the script's d3d_* built-in functions to the 3D graphics layer: render-state switches,
 * immediate primitives and shapes, projections and the world transform, lights, and models. Each
 * handler reads its arguments through the Arg_* readers, forwards them to a GR_, GR_D3D_ or
 * Model3D_ call, and mostly leaves the result alone. The light handlers also copy their values
 * into g_ShaderLights, so shader code sees the same lights that the device calls define. Every
 * handler is listed with its name and argument count in k3DFunctions, which FW_BINDINGS wraps and
 * Init3DFunctions registers together with the general graphics and matrix bindings.
 */
#include "builtins/Register.h"

#include <cmath>
#include <cstring>

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/RealConvert.h"
#include "base/FileM.h"
#include "graphics/3d/Graphics_3D.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/3d/Model_3D.h"
#include "graphics/3d/Scene3D.h"
#include "graphics/state/Shader.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/graphics/Function_Matrix.h"
#include "graphics/device/D3D9_Device.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"
#include "base/Value.h"

// ---- built-ins ---------------------------------------------------------------------------------------

namespace {

// Numeric arguments are read silently (0 for any other kind) unless a
// handler checks their kinds first; texture arguments are read as pointers.
using Args = SValue*;

// Fatal passes true as the second argument of Code_Error_Runtime and Error passes false. Fatal is
// used by d3d_transform_vertex for a wrong argument count or kind, and Error for a light index out
// of range. Each caller returns right after reporting.
void Fatal(const char* message) { Code_Error_Runtime(message, true); }
void Error(const char* message) { Code_Error_Runtime(message, false); }

// A bare expression rather than a statement, so a handler can chain it with the comma operator, as
// in FW_UNUSED, (void)result, call(...), in one statement. It is also used in handlers that do
// read args; the cast to void does no harm there.
#define FW_UNUSED (void)argc, (void)args

// ---- state ----

FW_BUILTIN(F_D3DStart)
{
    FW_UNUSED;
    // Returns 1 when GR_SetD3DMode reports success for switching on, else 0; d3d_end below does
    // the same for switching off.
    SValue_SetReal(result, GR_SetD3DMode(true) ? 1.0 : 0.0);
}
FW_BUILTIN(F_D3DEnd)
{
    FW_UNUSED;
    SValue_SetReal(result, GR_SetD3DMode(false) ? 1.0 : 0.0);
}
// Each of these switches reads only argument 0 as a flag; a missing or non-numeric argument reads
// as false and so switches the state off.
FW_BUILTIN(F_SetPerspective) { FW_UNUSED, (void)result, GR_SetPerspective(Arg_BoolOrFalse(args, 0)); }
FW_BUILTIN(F_SetHidden) { FW_UNUSED, (void)result, GR_SetHidden(Arg_BoolOrFalse(args, 0)); }
FW_BUILTIN(F_SetDepth) { FW_UNUSED, (void)result, GR_SetDepth(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_SetLighting)
{
    FW_UNUSED, (void)result;
    // The flag is kept in two places: the shader light block gets 1 or 0, and GR_SetLighting gets
    // the same argument read a second time.
    g_ShaderLights.lightingEnabled = Arg_BoolOrFalse(args, 0) ? 1 : 0;
    GR_SetLighting(Arg_BoolOrFalse(args, 0));
}
FW_BUILTIN(F_SetShading) { FW_UNUSED, (void)result, GR_SetShading(Arg_BoolOrFalse(args, 0)); }
FW_BUILTIN(F_SetFog)
{
    FW_UNUSED, (void)result;
    // Argument 1 is rounded while arguments 2 and 3 are truncated and then narrowed through
    // uint16_t, so they wrap into 0..65535 before reaching GR_SetFog. For example, -1 becomes
    // 65535 and 70000 becomes 70000 - 65536 = 4464.
    GR_SetFog(Arg_BoolOrFalse(args, 0), Arg_RoundOrZero(args, 1), (int)(uint16_t)Arg_TruncOrZero(args, 2),
              (int)(uint16_t)Arg_TruncOrZero(args, 3));
}
FW_BUILTIN(F_SetCulling) { FW_UNUSED, (void)result, GR_SetCulling(Arg_BoolOrFalse(args, 0)); }
FW_BUILTIN(F_SetZWriteEnable) { FW_UNUSED, (void)result, GR_SetZWriteEnable(Arg_BoolOrFalse(args, 0)); }

// ---- primitives and shapes ----

FW_BUILTIN(F_PrimitiveBegin) { FW_UNUSED, (void)result, GR_3D_PrimitiveBegin(Arg_RoundOrZero(args, 0), -1); }
// The texture argument is read as a pointer; the plain d3d_primitive_begin passes -1 in its place.
FW_BUILTIN(F_PrimitiveBeginTexture)
{
    FW_UNUSED, (void)result, GR_3D_PrimitiveBegin(Arg_RoundOrZero(args, 0), Arg_Pointer(args, 1));
}
FW_BUILTIN(F_PrimitiveEnd) { FW_UNUSED, (void)result, GR_3D_PrimitiveEnd(); }
FW_BUILTIN(F_Vertex)
{
    // The three coordinates are read as floats; any argument that is not a real becomes 0.
    FW_UNUSED, (void)result, GR_3D_Vertex(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_VertexColour)
{
    // In the colour variants the colour argument is rounded to an integer while the alpha after it
    // stays a float. Both the colour and color spellings in the binding table point to this one
    // handler.
    FW_UNUSED, (void)result, GR_3D_VertexColour(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                Arg_RoundOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_VertexTexture)
{
    FW_UNUSED, (void)result, GR_3D_VertexTexture(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                 Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_VertexTextureColour)
{
    FW_UNUSED, (void)result,
        GR_3D_VertexTextureColour(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                  Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_RoundOrZero(args, 5),
                                  Arg_FloatOrZero(args, 6));
}
FW_BUILTIN(F_VertexNormal)
{
    // A normal-bearing vertex takes the position at 0..2 and the normal at 3..5, all as floats.
    FW_UNUSED, (void)result, GR_3D_VertexNormal(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5));
}
FW_BUILTIN(F_VertexNormalColour)
{
    FW_UNUSED, (void)result,
        GR_3D_VertexNormalColour(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                 Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                 Arg_RoundOrZero(args, 6), Arg_FloatOrZero(args, 7));
}
FW_BUILTIN(F_VertexNormalTexture)
{
    FW_UNUSED, (void)result,
        GR_3D_VertexNormalTexture(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                  Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                  Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7));
}
FW_BUILTIN(F_VertexNormalTextureColour)
{
    FW_UNUSED, (void)result,
        GR_3D_VertexNormalTextureColour(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                        Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                        Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7), Arg_RoundOrZero(args, 8),
                                        Arg_FloatOrZero(args, 9));
}
FW_BUILTIN(F_DrawBlock)
{
    // Shape handlers share one layout: six floats for two corner points, the texture at 6 as a
    // pointer, then two floats at 7 and 8.
    FW_UNUSED, (void)result,
        GR_3D_DrawBlock(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                        Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                        Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_DrawCylinder)
{
    // Cylinder and cone add a flag at 9 and a rounded integer at 10 to the shared shape layout;
    // the ellipsoid below has only the rounded integer, at 9.
    FW_UNUSED, (void)result,
        GR_3D_DrawCylinder(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                           Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                           Arg_FloatOrZero(args, 8), Arg_BoolOrFalse(args, 9), Arg_RoundOrZero(args, 10));
}
FW_BUILTIN(F_DrawCone)
{
    FW_UNUSED, (void)result,
        GR_3D_DrawCone(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                       Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                       Arg_FloatOrZero(args, 8), Arg_BoolOrFalse(args, 9), Arg_RoundOrZero(args, 10));
}
FW_BUILTIN(F_DrawEllipsoid)
{
    FW_UNUSED, (void)result,
        GR_3D_DrawEllipsoid(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                            Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                            Arg_FloatOrZero(args, 8), Arg_RoundOrZero(args, 9));
}
FW_BUILTIN(F_DrawWall)
{
    FW_UNUSED, (void)result,
        GR_3D_DrawWall(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                       Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                       Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_DrawFloor)
{
    FW_UNUSED, (void)result,
        GR_3D_DrawFloor(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                        Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_Pointer(args, 6), Arg_FloatOrZero(args, 7),
                        Arg_FloatOrZero(args, 8));
}

// ---- projections and the world transform ----

FW_BUILTIN(F_SetProjection)
{
    // All nine arguments go through as floats in order; a missing one becomes 0.
    FW_UNUSED, (void)result,
        GR_SetProjection(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                         Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                         Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_SetProjectionExt)
{
    // The extended projection passes thirteen floats in order, indexes 0 through 12.
    FW_UNUSED, (void)result,
        GR_SetProjectionExt(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                            Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                            Arg_FloatOrZero(args, 8), Arg_FloatOrZero(args, 9), Arg_FloatOrZero(args, 10),
                            Arg_FloatOrZero(args, 11), Arg_FloatOrZero(args, 12));
}
FW_BUILTIN(F_SetProjectionOrtho)
{
    FW_UNUSED, (void)result, GR_SetProjectionOrtho(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                   Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_SetProjectionPerspective)
{
    FW_UNUSED, (void)result, GR_SetProjectionPerspective(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                         Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                                         Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_TransformSetIdentity) { FW_UNUSED, (void)result, GR_TransformSetIdentity(); }
FW_BUILTIN(F_TransformSetTranslation)
{
    // The set and add forms of each transform take the same arguments and differ only in which
    // GR_Transform call they make.
    FW_UNUSED, (void)result, GR_TransformSetTranslation(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                        Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_TransformSetScaling)
{
    FW_UNUSED, (void)result, GR_TransformSetScaling(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                    Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_TransformSetRotationX) { FW_UNUSED, (void)result, GR_TransformSetRotationX(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_TransformSetRotationY) { FW_UNUSED, (void)result, GR_TransformSetRotationY(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_TransformSetRotationZ) { FW_UNUSED, (void)result, GR_TransformSetRotationZ(Arg_FloatOrZero(args, 0)); }
// The axis rotation takes the three axis components at 0..2 and the angle at 3.
FW_BUILTIN(F_TransformSetRotationAxis)
{
    FW_UNUSED, (void)result, GR_TransformSetRotationAxis(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                         Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_TransformAddTranslation)
{
    FW_UNUSED, (void)result, GR_TransformAddTranslation(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                        Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_TransformAddScaling)
{
    FW_UNUSED, (void)result, GR_TransformAddScaling(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                    Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_TransformAddRotationX) { FW_UNUSED, (void)result, GR_TransformAddRotationX(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_TransformAddRotationY) { FW_UNUSED, (void)result, GR_TransformAddRotationY(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_TransformAddRotationZ) { FW_UNUSED, (void)result, GR_TransformAddRotationZ(Arg_FloatOrZero(args, 0)); }
FW_BUILTIN(F_TransformAddRotationAxis)
{
    FW_UNUSED, (void)result, GR_TransformAddRotationAxis(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                                         Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_TransformStackClear) { FW_UNUSED, (void)result, GR_TransformStackClear(); }
// Each stack operation returns 1 when its GR call reports true and 0 otherwise.
FW_BUILTIN(F_TransformStackEmpty) { FW_UNUSED, SValue_SetReal(result, GR_TransformStackEmpty() ? 1.0 : 0.0); }
FW_BUILTIN(F_TransformStackPush) { FW_UNUSED, SValue_SetReal(result, GR_TransformStackPush() ? 1.0 : 0.0); }
FW_BUILTIN(F_TransformStackPop) { FW_UNUSED, SValue_SetReal(result, GR_TransformStackPop() ? 1.0 : 0.0); }
FW_BUILTIN(F_TransformStackTop) { FW_UNUSED, SValue_SetReal(result, GR_TransformStackTop() ? 1.0 : 0.0); }
FW_BUILTIN(F_TransformStackDiscard) { FW_UNUSED, SValue_SetReal(result, GR_TransformStackDiscard() ? 1.0 : 0.0); }
FW_BUILTIN(F_TransformVertex)
{
    // Unlike every other handler here, this one insists on exactly three real arguments; on a
    // wrong count or kind it raises the error and leaves result untouched.
    if (argc != 3) {
        Fatal("Illegal argument count or type");
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (!SValue_IsReal(&args[i])) {
            Fatal("Illegal argument type");
            return;
        }
    // The values are narrowed to float before the transform. GR_TransformVertex rewrites them in
    // place, and the three transformed values come back as a script array.
    float v[3] = {(float)args[0].val, (float)args[1].val, (float)args[2].val};
    GR_TransformVertex(&v[0], &v[1], &v[2]);
    Matrix_SetResultArray(result, v, 3);
}

// ---- lights ----

bool LightIndex(const Args a, int* index)
{
    // Truncation decides the slot: 2.9 reads as 2, and -0.5 reads as 0, which is accepted. 8 or -1
    // raises the non-fatal error, and the caller returns without touching any light.
    const int32_t i = Arg_TruncOrZero(a, 0);
    if (i < 0 || i > 7) {
        Error("Light index out of range - must be between 0 and 7 (inclusive)");
        return false;
    }
    *index = i;
    return true;
}

// Splits a packed colour into four floats, lowest byte first, each divided by 255. For example,
// 0xFF0000FF gives {1, 0, 0, 1}. The callers force the top byte to 0xFF, so the fourth component
// is always 1 for lights defined here.
void ShaderColour(int index, uint32_t c)
{
    for (int k = 0; k < 4; ++k) g_ShaderLights.colour[index][k] = (float)((c >> (8 * k)) & 0xFF) / 255.0f;
}

FW_BUILTIN(F_LightDefineAmbient)
{
    FW_UNUSED, (void)result;
    // A non-real argument leaves the ambient colour as it was. Otherwise the double is wrapped to
    // 32 bits, stored in g_AmbientColour, and handed to the device.
    if (!SValue_IsReal(&args[0])) return;
    g_AmbientColour = Real_ToUInt32Wrap(args[0].val);
    GR_D3D_SetAmbient(g_AmbientColour);
}

FW_BUILTIN(F_LightDefineDirection)
{
    FW_UNUSED;
    // The result is set to -1 here and no later line in this handler writes it, so it is -1 after
    // success as well as after a bad index.
    SValue_SetReal(result, -1.0);
    int index;
    if (!LightIndex(args, &index)) return;
    const float dx = Arg_FloatOrZero(args, 1), dy = Arg_FloatOrZero(args, 2), dz = Arg_FloatOrZero(args, 3);
    // Normalises the direction before storing it. For example, (3, 0, 4) has length 5 and becomes
    // (0.6, 0, 0.8).
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero direction stays zero rather than becoming NaN.
    const float inv = length > 0.0f ? 1.0f / length : 0.0f;
    const float nx = dx * inv, ny = dy * inv, nz = dz * inv;
    // OR-ing in 0xFF000000 makes the colour opaque whatever the script passed in the top byte.
    const uint32_t c = Real_ToUInt32Wrap(Arg_RealOrZero(args, 4)) | 0xFF000000u;
    ShaderColour(index, c);
    float* d = g_ShaderLights.direction[index];
    // The shader copy holds the negated direction with w = 1, here (-0.6, 0, -0.8, 1), while the
    // device call below gets the unnegated (0.6, 0, 0.8). Clearing posRange leaves only direction
    // data in this slot.
    d[0] = -nx, d[1] = -ny, d[2] = -nz, d[3] = 1.0f;
    std::memset(g_ShaderLights.posRange[index], 0, sizeof g_ShaderLights.posRange[index]);
    GR_D3D_DefineDirectionalLight(index, nx, ny, nz, c);
}

FW_BUILTIN(F_LightDefinePoint)
{
    FW_UNUSED;
    SValue_SetReal(result, -1.0);
    int index;
    if (!LightIndex(args, &index)) return;
    // The point light mirrors the directional case. Its direction slot is cleared, and posRange
    // takes arguments 1..4 as x, y, z and range.
    const uint32_t c = Real_ToUInt32Wrap(Arg_RealOrZero(args, 5)) | 0xFF000000u;
    ShaderColour(index, c);
    std::memset(g_ShaderLights.direction[index], 0, sizeof g_ShaderLights.direction[index]);
    float* p = g_ShaderLights.posRange[index];
    for (int k = 0; k < 4; ++k) p[k] = Arg_FloatOrZero(args, 1 + k);
    // The device receives the colour with the alpha byte masked off, while the shader copy above
    // was built with alpha forced to 0xFF.
    GR_D3D_DefinePointLight(index, p[0], p[1], p[2], p[3], c & 0x00FFFFFFu);
}

FW_BUILTIN(F_LightEnable)
{
    FW_UNUSED;
    SValue_SetReal(result, -1.0);
    int index;
    if (!LightIndex(args, &index)) return;
    const bool on = Arg_BoolOrFalse(args, 1);
    // The shader sees the enable flag as 1.0 or 0.0 in the same slot index the device call uses.
    g_ShaderLights.enabled[index] = on ? 1.0f : 0.0f;
    GR_D3D_LightEnable(index, on);
}

// ---- models ----

FW_BUILTIN(F_ModelCreate) { FW_UNUSED, SValue_SetReal(result, Model3D_Create()); }
// Model ids are rounded from the first argument in every model handler.
FW_BUILTIN(F_ModelDestroy) { FW_UNUSED, (void)result, Model3D_Destroy(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_ModelClear) { FW_UNUSED, (void)result, Model3D_Clear(Arg_RoundOrZero(args, 0)); }

FW_BUILTIN(F_ModelLoad)
{
    FW_UNUSED;
    SValue_SetReal(result, -1.0);
    // Returns -1 unless argument 0 is real and argument 1 is a non-null string.
    if (!SValue_IsReal(&args[0]) || SValue_Kind(&args[1]) != VALUE_STRING || args[1].str == nullptr) return;
    const char* name = args[1].str;
    // The name is looked for first among save files and then among game files. The result becomes
    // 1 once the file is found, before Model3D_Load runs, so it records only that the file exists.
    // When the file is missing, the result is 0 and a message goes to the debug console.
    if (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name)) {
        SValue_SetReal(result, 1.0);
        Model3D_Load(Arg_RoundOrZero(args, 0), name);
    } else {
        SValue_SetReal(result, 0.0);
        g_DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
    }
}

FW_BUILTIN(F_ModelSave)
{
    FW_UNUSED;
    SValue_SetReal(result, -1.0);
    if (!SValue_IsReal(&args[0]) || SValue_Kind(&args[1]) != VALUE_STRING || args[1].str == nullptr) return;
    // The script's name is mapped into a save path held in a 1024-byte buffer. An empty mapped
    // path ends the call with nothing written.
    char path[1024];
    LoadSave_MapSavePath(path, sizeof path, args[1].str);
    if (path[0] == '\0') return;
    // The directory is made before saving so that a name with subfolders can be written. No line
    // after the -1 changes the result, so it stays -1 here too.
    File_EnsureDirectory(path);
    Model3D_Save(Arg_RoundOrZero(args, 0), path);
}

FW_BUILTIN(F_ModelDraw)
{
    // Draws the model at the three float coordinates, with the texture read as a pointer at index
    // 4.
    FW_UNUSED, (void)result, Model3D_Draw(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                          Arg_FloatOrZero(args, 3), Arg_Pointer(args, 4));
}
FW_BUILTIN(F_ModelPrimitiveBegin)
{
    // Every Model3D_ call takes the rounded model id first, so each vertex or shape argument sits
    // one index later than in the matching d3d_ form. For the vertex forms, the binding counts are
    // one higher.
    FW_UNUSED, (void)result, Model3D_PrimitiveBegin(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1));
}
FW_BUILTIN(F_ModelPrimitiveEnd) { FW_UNUSED, (void)result, Model3D_PrimitiveEnd(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_ModelVertex)
{
    FW_UNUSED, (void)result, Model3D_Vertex(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                            Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_ModelVertexColour)
{
    FW_UNUSED, (void)result, Model3D_VertexColour(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                  Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4), Arg_FloatOrZero(args, 5));
}
FW_BUILTIN(F_ModelVertexTexture)
{
    FW_UNUSED, (void)result, Model3D_VertexTexture(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                   Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5));
}
FW_BUILTIN(F_ModelVertexTextureColour)
{
    FW_UNUSED, (void)result,
        Model3D_VertexTextureColour(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                    Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                    Arg_RoundOrZero(args, 6), Arg_FloatOrZero(args, 7));
}
FW_BUILTIN(F_ModelVertexNormal)
{
    FW_UNUSED, (void)result, Model3D_VertexNormal(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                                  Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                                  Arg_FloatOrZero(args, 6));
}
FW_BUILTIN(F_ModelVertexNormalColour)
{
    FW_UNUSED, (void)result,
        Model3D_VertexNormalColour(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                   Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                   Arg_FloatOrZero(args, 6), Arg_RoundOrZero(args, 7), Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_ModelVertexNormalTexture)
{
    FW_UNUSED, (void)result,
        Model3D_VertexNormalTexture(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                    Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                    Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7), Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_ModelVertexNormalTextureColour)
{
    FW_UNUSED, (void)result,
        Model3D_VertexNormalTextureColour(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                          Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                                          Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7), Arg_FloatOrZero(args, 8),
                                          Arg_RoundOrZero(args, 9), Arg_FloatOrZero(args, 10));
}
FW_BUILTIN(F_ModelBlock)
{
    // Model shapes have no texture argument: after the id come eight floats for indexes 1..8, so
    // the count matches the immediate block's count of 9 with the pointer slot replaced by the id.
    FW_UNUSED, (void)result,
        Model3D_Block(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                      Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                      Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_ModelCylinder)
{
    FW_UNUSED, (void)result,
        Model3D_Cylinder(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                         Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                         Arg_FloatOrZero(args, 8), Arg_BoolOrFalse(args, 9), Arg_RoundOrZero(args, 10));
}
FW_BUILTIN(F_ModelCone)
{
    FW_UNUSED, (void)result,
        Model3D_Cone(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                     Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                     Arg_FloatOrZero(args, 8), Arg_BoolOrFalse(args, 9), Arg_RoundOrZero(args, 10));
}
FW_BUILTIN(F_ModelEllipsoid)
{
    FW_UNUSED, (void)result,
        Model3D_Ellipsoid(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                          Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                          Arg_FloatOrZero(args, 8), Arg_RoundOrZero(args, 9));
}
FW_BUILTIN(F_ModelWall)
{
    FW_UNUSED, (void)result,
        Model3D_Wall(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                     Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                     Arg_FloatOrZero(args, 8));
}
FW_BUILTIN(F_ModelFloor)
{
    FW_UNUSED, (void)result,
        Model3D_Floor(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                      Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                      Arg_FloatOrZero(args, 8));
}

#undef FW_UNUSED

// In registration order, group by group.
const SBuiltinBinding k3DFunctions[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_SetPerspective, 1},
    {"d3d_set_hidden", F_SetHidden, 1},
    {"d3d_set_depth", F_SetDepth, 1},
    {"d3d_set_lighting", F_SetLighting, 1},
    {"d3d_set_shading", F_SetShading, 1},
    {"d3d_set_fog", F_SetFog, 4},
    {"d3d_set_culling", F_SetCulling, 1},
    {"d3d_set_zwriteenable", F_SetZWriteEnable, 1},

    {"d3d_primitive_begin", F_PrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_PrimitiveEnd, 0},
    {"d3d_vertex", F_Vertex, 3},
    {"d3d_vertex_colour", F_VertexColour, 5},
    {"d3d_vertex_color", F_VertexColour, 5},
    {"d3d_vertex_texture", F_VertexTexture, 5},
    {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
    {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
    {"d3d_vertex_normal", F_VertexNormal, 6},
    {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
    {"d3d_draw_block", F_DrawBlock, 9},
    {"d3d_draw_cylinder", F_DrawCylinder, 11},
    {"d3d_draw_cone", F_DrawCone, 11},
    {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
    {"d3d_draw_wall", F_DrawWall, 9},
    {"d3d_draw_floor", F_DrawFloor, 9},

    {"d3d_set_projection", F_SetProjection, 9},
    {"d3d_set_projection_ext", F_SetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_SetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_SetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_TransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_TransformSetTranslation, 3},
    {"d3d_transform_set_scaling", F_TransformSetScaling, 3},
    {"d3d_transform_set_rotation_x", F_TransformSetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_TransformSetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_TransformSetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_TransformSetRotationAxis, 4},
    {"d3d_transform_add_translation", F_TransformAddTranslation, 3},
    {"d3d_transform_add_scaling", F_TransformAddScaling, 3},
    {"d3d_transform_add_rotation_x", F_TransformAddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_TransformAddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_TransformAddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_TransformAddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_TransformStackClear, 0},
    {"d3d_transform_stack_empty", F_TransformStackEmpty, 0},
    {"d3d_transform_stack_push", F_TransformStackPush, 0},
    {"d3d_transform_stack_pop", F_TransformStackPop, 0},
    {"d3d_transform_stack_top", F_TransformStackTop, 0},
    {"d3d_transform_stack_discard", F_TransformStackDiscard, 0},
    {"d3d_transform_vertex", F_TransformVertex, 3},


    {"d3d_light_define_ambient", F_LightDefineAmbient, 1},
    {"d3d_light_define_direction", F_LightDefineDirection, 5},
    {"d3d_light_define_point", F_LightDefinePoint, 6},
    {"d3d_light_enable", F_LightEnable, 2},

    {"d3d_model_create", F_ModelCreate, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_ModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F_ModelVertex, 4},
    {"d3d_model_vertex_colour", F_ModelVertexColour, 6},
    {"d3d_model_vertex_color", F_ModelVertexColour, 6},
    {"d3d_model_vertex_texture", F_ModelVertexTexture, 6},
    {"d3d_model_vertex_texture_colour", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_texture_color", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_normal", F_ModelVertexNormal, 7},
    {"d3d_model_vertex_normal_colour", F_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_color", F_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F_ModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_colour", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_color", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_block", F_ModelBlock, 9},
    {"d3d_model_cylinder", F_ModelCylinder, 11},
    {"d3d_model_cone", F_ModelCone, 11},
    {"d3d_model_ellipsoid", F_ModelEllipsoid, 10},
    {"d3d_model_wall", F_ModelWall, 9},
    {"d3d_model_floor", F_ModelFloor, 9},
};

} // namespace

// Wraps the table in a binding set under g_Graphics3DBindings, which Init3DFunctions hands to the
// registry. Each entry's count equals the highest argument index its handler reads plus one; only
// d3d_transform_vertex checks argc itself.
FW_BINDINGS(g_Graphics3DBindings, k3DFunctions);

void Init3DFunctions()
{
    // One registration covers this file's bindings and the general graphics and matrix sets, all
    // under the Graphics3D group.
    Builtins_RegisterGroup(EBuiltinGroup::Graphics3D, {&g_Graphics3DBindings, &g_GraphicsBindings, &g_MatrixBindings});
}

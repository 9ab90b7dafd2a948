// The drawing built-ins: draw state and colours, 2D primitives, user
// primitives, the sprite and background drawing families, and the switches
// for the room's draw events, vector sprites' anti-aliasing and alpha
// blending, with the flush of the drawing batch. A handler
// reads its arguments, checks the resource they name and calls the engine
// part that does the work; it draws nothing of its own. A colour argument
// is converted like a number, then its bits are the colour.
#include "builtins/draw2d/Function_Graphics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/Background_Main.h"
#include "assets/Sprite_Main.h"
#include "assets/Sprite_Vector.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "graphics/common/Graphics_Colour.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "runner/world/Instance_Class.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {


// Colours come back as unsigned values, so one with its top bit set stays positive: 0xFF000000
// gives 4278190080, not a negative number.
void SetUnsigned(SValue* result, uint32_t v) { SValue_SetReal(result, (double)v); }

// ---- draw state and colours -----------------------------------------------------------------------

FW_BUILTIN(F_DrawSetColour) { GR_SetColour(Arg_Trunc(args, 0)); }
FW_BUILTIN(F_DrawSetAlpha) { GR_SetAlpha(Arg_Float(args, 0)); }
// Masks to 24 bits, so any alpha byte held in the current colour is dropped: 0xFF0000FF gives 255.
FW_BUILTIN(F_DrawGetColour) { SetUnsigned(result, GR_GetColour() & 0xFFFFFF); }
FW_BUILTIN(F_DrawGetAlpha) { SValue_SetReal(result, GR_GetAlpha()); }
FW_BUILTIN(F_MakeColour)
{
    // The channels are truncated but not clamped, so a red of 256 carries into the green byte.
    const uint32_t r = (uint32_t)Arg_Trunc(args, 0), g = (uint32_t)Arg_Trunc(args, 1), b = (uint32_t)Arg_Trunc(args, 2);
    // Red goes in the low byte and blue in the high: r 255, g 128, b 0 gives (0*256+128)*256+255 =
    // 33023.
    SValue_SetReal(result, (double)(int32_t)((b * 256 + g) * 256 + r));
}
FW_BUILTIN(F_MakeColourHSV)
{
    uint8_t hsv[3];
    // Each HSV channel is rounded and keeps its low 8 bits, so 256 wraps to 0.
    Colour_SetHSV(hsv, Arg_Round(args, 0) & 0xFF, Arg_Round(args, 1) & 0xFF, Arg_Round(args, 2) & 0xFF);
    SetUnsigned(result, Colour_HSVToColour(hsv));
}
// The inverse of make_colour on a rounded value: 33023 gives red 255, green 33023/256 % 256 = 128,
// and blue 0.
FW_BUILTIN(F_ColourGetRed) { SValue_SetReal(result, Arg_Round(args, 0) % 256); }
FW_BUILTIN(F_ColourGetGreen) { SValue_SetReal(result, (Arg_Round(args, 0) / 256) % 256); }
FW_BUILTIN(F_ColourGetBlue) { SValue_SetReal(result, (Arg_Round(args, 0) / 65536) % 256); }
// Converts the rounded colour to an HSV triple and hands back entry k, where 0 is hue, 1
// saturation and 2 value.
void HSVChannel(SValue* result, const SValue* args, int k)
{
    uint8_t hsv[3];
    Colour_GetHSV(hsv, (uint32_t)Arg_Round(args, 0));
    SValue_SetReal(result, hsv[k]);
}
FW_BUILTIN(F_ColourGetHue) { HSVChannel(result, args, 0); }
FW_BUILTIN(F_ColourGetSaturation) { HSVChannel(result, args, 1); }
FW_BUILTIN(F_ColourGetValue) { HSVChannel(result, args, 2); }
FW_BUILTIN(F_MergeColour)
{
    // The two colours go through Draw_ArgFloatRound; the merge amount is passed as a double.
    SetUnsigned(result,
                Colour_Merge(Draw_ArgFloatRound(args, 0), Draw_ArgFloatRound(args, 1), (double)Arg_Float(args, 2)));
}
// Both this built-in and the direct F_DrawSetBlendMode entry end in GR_SetBlendMode; this one
// reads its mode through Draw_ArgFloatRound.
FW_BUILTIN(F_DrawSetBlendModeBuiltin) { GR_SetBlendMode(Draw_ArgFloatRound(args, 0)); }
FW_BUILTIN(F_DrawSetBlendModeExt) { GR_SetBlendModeExt(Draw_ArgFloatRound(args, 0), Draw_ArgFloatRound(args, 1)); }
FW_BUILTIN(F_DrawSetColourWriteEnable)
{
    // Each of the four write switches is read with Arg_BoolAbove and passed in argument order.
    GR_SetColourWriteEnable(Arg_BoolAbove(args, 0), Arg_BoolAbove(args, 1), Arg_BoolAbove(args, 2),
                            Arg_BoolAbove(args, 3));
}
FW_BUILTIN(F_DrawSetAlphaTest) { GR_SetAlphaTest(Arg_BoolAbove(args, 0)); }
FW_BUILTIN(F_DrawSetAlphaTestRef) { GR_SetAlphaTestRef(Arg_Round(args, 0)); }
// The alpha-test state is handed back as 1 or 0.
FW_BUILTIN(F_DrawGetAlphaTest) { SValue_SetReal(result, GR_GetAlphaTest() ? 1 : 0); }
FW_BUILTIN(F_DrawGetAlphaTestRef) { SetUnsigned(result, (uint32_t)GR_GetAlphaTestRef()); }
// draw_clear always forces the alpha byte to 0xFF, so 0x0000FF clears with 0xFF0000FF.
// draw_clear_alpha passes its alpha separately instead.
FW_BUILTIN(F_DrawClear) { GR_Clear(Draw_ArgFloatRound(args, 0) | 0xFF000000u); }
FW_BUILTIN(F_DrawClearAlpha) { GR_ClearAlpha(Draw_ArgFloatRound(args, 0), Arg_Float(args, 1)); }

// ---- shapes ---------------------------------------------------------------------------------------

FW_BUILTIN(F_DrawPoint) { GR_DrawPoint(Arg_Float(args, 0), Arg_Float(args, 1)); }
// The shape handlers pass their coordinates as floats and the outline or fill flag, where there is
// one, as the last argument through Arg_Bool.
FW_BUILTIN(F_DrawLine) { GR_DrawLine(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3)); }
FW_BUILTIN(F_DrawLineWidth)
{
    GR_DrawLineWidth(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                     Arg_Float(args, 4));
}
FW_BUILTIN(F_DrawRectangle)
{
    GR_DrawRectangle(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Bool(args, 4));
}
FW_BUILTIN(F_DrawRoundRect)
{
    // draw_roundrect always uses corner sizes of 10 and 10; the _ext form takes them from
    // arguments 4 and 5.
    GR_DrawRoundRect(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), 10, 10,
                     Arg_Bool(args, 4));
}
FW_BUILTIN(F_DrawRoundRectExt)
{
    GR_DrawRoundRect(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                     Arg_Float(args, 5), Arg_Bool(args, 6));
}
FW_BUILTIN(F_DrawTriangle)
{
    GR_DrawTriangle(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                    Arg_Float(args, 5), Arg_Bool(args, 6));
}
FW_BUILTIN(F_DrawCircle) { GR_DrawCircle(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Bool(args, 3)); }
FW_BUILTIN(F_DrawEllipse)
{
    GR_DrawEllipse(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Bool(args, 4));
}
FW_BUILTIN(F_DrawArrow)
{
    GR_DrawArrow(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4));
}
FW_BUILTIN(F_DrawButton)
{
    GR_DrawButton(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Bool(args, 4));
}
FW_BUILTIN(F_DrawHealthbar)
{
    // Arguments 6 and 7 are the colours at the two ends of the bar. The colour passed between them
    // is their 0.5 merge, so the bar's middle colour is always halfway between them.
    const uint32_t low = Draw_ArgFloatRound(args, 6), high = Draw_ArgFloatRound(args, 7);
    GR_DrawHealthbar(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                     Draw_ArgFloatRound(args, 5), low, Colour_Merge(low, high, 0.5), high, Draw_ArgFloatRound(args, 8),
                     Arg_Bool(args, 9), Arg_Bool(args, 10));
}
FW_BUILTIN(F_DrawPath)
{
    // The path index is rounded. A path that does not exist is reported and nothing is drawn.
    const int32_t index = Arg_Round(args, 0);
    if (!Path_Exists(index)) {
        Code_Error_Runtime("Trying to drawn non-existing path.", false);
        return;
    }
    const CPath* path = Path_Get(index);
    // In absolute mode the path is drawn at its own coordinates and the x and y arguments are
    // ignored, passed as 0.
    const bool absolute = Arg_Bool(args, 3);
    const float x = absolute ? 0.0f : Arg_Float(args, 1), y = absolute ? 0.0f : Arg_Float(args, 2);
    // The first call, with no buffer and room for 0 points, only counts the points. The second
    // fills a buffer of exactly that size.
    const int32_t n = path->DrawPoints(x, y, absolute, nullptr, 0);
    // A line strip needs at least two points, so a shorter path allocates and draws nothing.
    if (n < 2) return;
    // Holds n x,y pairs. It is left uncleared because only the first `got` pairs, which the second
    // call writes, are read.
    float* points = static_cast<float*>(MemoryManager_AllocNoClear((size_t)n * 2 * sizeof(float)));
    const int32_t got = path->DrawPoints(x, y, absolute, points, n);
    // One vertex in the VERTEX_XYZ_COLOUR layout: three floats and a packed colour, 16 bytes.
    struct V16 {
        float x, y, z;
        uint32_t colour;
    };
    // Every vertex takes the current draw depth and colour. If no vertices are allocated, nothing
    // is drawn, but the buffer is still freed below.
    if (auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_LINESTRIP, nullptr, VERTEX_XYZ_COLOUR, got)))
        for (int32_t i = 0; i < got; ++i) v[i] = V16{points[2 * i], points[2 * i + 1], g_DrawDepth, g_DrawColour};
    MemoryManager_Free(points);
}
// Unlike the other colour forms, this point colour is converted with Arg_Trunc.
FW_BUILTIN(F_DrawPointColour) { GR_DrawPointColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Trunc(args, 2)); }
FW_BUILTIN(F_DrawLineColour)
{
    // The colour forms of the line take one colour per end, from arguments 4 and 5.
    GR_DrawLineColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                      Draw_ArgFloatRound(args, 4), Draw_ArgFloatRound(args, 5));
}
FW_BUILTIN(F_DrawLineWidthColour)
{
    GR_DrawLineWidthColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                           Arg_Float(args, 4), Draw_ArgFloatRound(args, 5), Draw_ArgFloatRound(args, 6));
}
// The rectangle takes four colours, from arguments 4 to 7, with the outline flag after them.
FW_BUILTIN(F_DrawRectangleColour)
{
    GR_DrawRectangleColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                           Draw_ArgFloatRound(args, 4), Draw_ArgFloatRound(args, 5), Draw_ArgFloatRound(args, 6),
                           Draw_ArgFloatRound(args, 7), Arg_Bool(args, 8));
}
FW_BUILTIN(F_DrawRoundRectColour)
{
    // As with draw_roundrect, the corner sizes are fixed at 10 and 10 here; the _ext form reads
    // them from arguments 4 and 5 and its colours from 6 and 7.
    GR_DrawRoundRectColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), 10, 10,
                           Draw_ArgFloatRound(args, 4), Draw_ArgFloatRound(args, 5), Arg_Bool(args, 6));
}
FW_BUILTIN(F_DrawRoundRectColourExt)
{
    GR_DrawRoundRectColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                           Arg_Float(args, 4), Arg_Float(args, 5), Draw_ArgFloatRound(args, 6),
                           Draw_ArgFloatRound(args, 7), Arg_Bool(args, 8));
}
FW_BUILTIN(F_DrawTriangleColour)
{
    // The triangle takes one colour for each of its three corners, from arguments 6 to 8.
    GR_DrawTriangleColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                          Arg_Float(args, 4), Arg_Float(args, 5), Draw_ArgFloatRound(args, 6),
                          Draw_ArgFloatRound(args, 7), Draw_ArgFloatRound(args, 8), Arg_Bool(args, 9));
}
FW_BUILTIN(F_DrawCircleColour)
{
    // The circle and ellipse colour forms each take two colours, then the outline flag.
    GR_DrawCircleColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Draw_ArgFloatRound(args, 3),
                        Draw_ArgFloatRound(args, 4), Arg_Bool(args, 5));
}
FW_BUILTIN(F_DrawEllipseColour)
{
    GR_DrawEllipseColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                         Draw_ArgFloatRound(args, 4), Draw_ArgFloatRound(args, 5), Arg_Bool(args, 6));
}
// The precision is passed on without being checked here.
FW_BUILTIN(F_DrawSetCirclePrecision) { GR_SetCirclePrecision(Draw_ArgFloatRound(args, 0)); }

// ---- user primitives ------------------------------------------------------------------------------

FW_BUILTIN(F_DrawPrimitiveBegin) { GR_PrimitiveBegin(Draw_ArgFloatRound(args, 0), -1); }
FW_BUILTIN(F_DrawPrimitiveBeginTexture)
{
    // Texture ids and page-entry handles fit in 32 bits; a number beyond them
    // names no texture (rather than the one its low 32 bits would).
    const int64_t handle = (int64_t)Arg_Pointer(args, 1);
    // A handle of 2^32+5 is outside the 32-bit range and begins with INT32_MIN rather than texture
    // 5.
    GR_PrimitiveBegin(Arg_Round(args, 0), handle >= INT32_MIN && handle <= INT32_MAX ? (int32_t)handle : INT32_MIN);
}
// Vertices added with the draw_vertex forms between begin and end make up the primitive that
// draw_primitive_end hands on.
FW_BUILTIN(F_DrawPrimitiveEnd) { GR_PrimitiveEnd(); }
FW_BUILTIN(F_DrawVertex) { GR_Vertex(Arg_Float(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_DrawVertexColour)
{
    // A vertex colour is read through Draw_ArgFloatRound; the alpha after it is a float.
    GR_VertexColour(Arg_Float(args, 0), Arg_Float(args, 1), Draw_ArgFloatRound(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_DrawVertexTexture)
{
    GR_VertexTexture(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_DrawVertexTextureColour)
{
    GR_VertexTextureColour(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                           Draw_ArgFloatRound(args, 4), Arg_Float(args, 5));
}

// ---- sprites --------------------------------------------------------------------------------------

constexpr uint32_t WHITE = 0xFFFFFF;

// Room size for tiled drawing; 0 x 0 without a room in play.
void RoomArea(float* w, float* h)
{
    *w = g_CurrentRoom ? (float)g_CurrentRoom->room_width : 0.0f;
    *h = g_CurrentRoom ? (float)g_CurrentRoom->room_height : 0.0f;
}

// Fails (with the kind's message) for a vector or skeleton sprite.
bool BitmapOnly(const CSprite* s, const char* name)
{
    // Only bitmap sprites pass. Any other kind is reported, with every kind that is not vector
    // named as skeleton based.
    if (s->m_Kind == SPRITE_KIND_BITMAP) return true;
    // snprintf cuts the message at 159 characters if the built-in name is long.
    char message[160];
    std::snprintf(message, sizeof message, "%s: not supported for %s", name,
                  s->m_Kind == SPRITE_KIND_VECTOR ? "vector sprites" : "skeleton based sprites");
    Code_Error_Runtime(message, false);
    return false;
}

FW_BUILTIN(F_DrawSprite)
{
    CSprite* s;
    int32_t frame;
    // Sprite_GetDrawArgs reads the sprite from argument 0 and the frame from argument 1, so
    // positions start at argument 2.
    if (Sprite_GetDrawArgs(self, args, &s, &frame)) s->Draw(frame, Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_DrawSpriteExt)
{
    CSprite* s;
    int32_t frame;
    // Arguments 4 to 8 line up with draw_self's call to DrawExt: x scale, y scale, angle, rounded
    // blend colour and alpha.
    if (Sprite_GetDrawArgs(self, args, &s, &frame))
        s->DrawExt(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                   Arg_Float(args, 6), Arg_Round(args, 7), Arg_Float(args, 8));
}
FW_BUILTIN(F_DrawSpritePos)
{
    // Bypasses Sprite_GetDrawArgs: the frame is truncated as given, so a negative frame does not
    // fall back to the instance's image_index. The sprite is checked only through Sprite_Get
    // returning null.
    const int32_t index = Arg_Trunc(args, 0), frame = Arg_Trunc(args, 1);
    CSprite* s = Sprite_Get(index);
    if (s == nullptr) {
        Code_Error_Runtime("Trying to draw non-existing sprite.", false);
        return;
    }
    if (!BitmapOnly(s, "draw_sprite_pos")) return;
    // Eight coordinates from arguments 2 to 9, a full white colour, and the alpha from argument
    // 10.
    s->DrawPos(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
               Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8), Arg_Float(args, 9), 0xFFFFFFFFu,
               Arg_Float(args, 10));
}
FW_BUILTIN(F_DrawSpriteStretched)
{
    CSprite* s;
    int32_t frame;
    // The plain stretched form draws in white with the current draw alpha; the _ext form takes a
    // rounded colour (argument 6) and an alpha (argument 7).
    if (Sprite_GetDrawArgs(self, args, &s, &frame))
        s->DrawStretched(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5), WHITE,
                         GR_GetAlpha());
}
FW_BUILTIN(F_DrawSpriteStretchedExt)
{
    CSprite* s;
    int32_t frame;
    if (Sprite_GetDrawArgs(self, args, &s, &frame))
        s->DrawStretched(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                         Arg_Round(args, 6), Arg_Float(args, 7));
}
FW_BUILTIN(F_DrawSpritePart)
{
    CSprite* s;
    int32_t frame;
    // The bitmap check runs only after the sprite is found, because it reads the sprite's kind.
    if (!Sprite_GetDrawArgs(self, args, &s, &frame) || !BitmapOnly(s, "draw_sprite_part")) return;
    // The plain part form passes scales of 1 and 1, white, and the current draw alpha. The _ext
    // form takes these from arguments 8 to 11.
    s->DrawPart(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                Arg_Float(args, 6), Arg_Float(args, 7), 1, 1, WHITE, GR_GetAlpha());
}
FW_BUILTIN(F_DrawSpritePartExt)
{
    CSprite* s;
    int32_t frame;
    if (!Sprite_GetDrawArgs(self, args, &s, &frame) || !BitmapOnly(s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8), Arg_Float(args, 9), Arg_Round(args, 10),
                Arg_Float(args, 11));
}
FW_BUILTIN(F_DrawSpriteGeneral)
{
    CSprite* s;
    int32_t frame;
    if (!Sprite_GetDrawArgs(self, args, &s, &frame) || !BitmapOnly(s, "draw_sprite_general")) return;
    // Arguments 11 to 14 are four rounded colours and argument 15 is the alpha.
    s->DrawGeneral(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                   Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8), Arg_Float(args, 9), Arg_Float(args, 10),
                   Arg_Round(args, 11), Arg_Round(args, 12), Arg_Round(args, 13), Arg_Round(args, 14),
                   Arg_Float(args, 15));
}
FW_BUILTIN(F_DrawSpriteTiled)
{
    CSprite* s;
    int32_t frame;
    if (!Sprite_GetDrawArgs(self, args, &s, &frame)) return;
    float w, h;
    // Tiling is bounded by the room's size, which is 0 by 0 when no room is in play, and repeats
    // in both directions from offset 0,0.
    RoomArea(&w, &h);
    s->DrawTiled(frame, Arg_Float(args, 2), Arg_Float(args, 3), 1, 1, true, true, 0, 0, w, h, WHITE, GR_GetAlpha());
}
FW_BUILTIN(F_DrawSpriteTiledExt)
{
    CSprite* s;
    int32_t frame;
    if (!Sprite_GetDrawArgs(self, args, &s, &frame)) return;
    float w, h;
    RoomArea(&w, &h);
    // The _ext form adds x and y scales (arguments 4 and 5), a rounded colour and an alpha to the
    // plain tiled call.
    s->DrawTiled(frame, Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5), true, true, 0,
                 0, w, h, Arg_Round(args, 6), Arg_Float(args, 7));
}
FW_BUILTIN(F_DrawSelf)
{
    // Without a calling instance, or when its sprite_index names no sprite, draw_self is reported
    // as drawing a missing sprite.
    if (self == nullptr || !Sprite_Exists(self->sprite_index)) {
        Code_Error_Runtime("Trying to draw non-existing sprite.", false);
        return;
    }
    // g_DrawInstance holds self only for the duration of this one DrawExt call, and is then set
    // back to whatever it held before.
    CInstance* saved = g_DrawInstance;
    g_DrawInstance = self;
    // The frame is the floor of image_index, so 2.7 draws frame 2 and -0.5 gives -1.
    Sprite_Get(self->sprite_index)
        ->DrawExt(Real_ToInt32(std::floor((double)self->image_index)), self->x, self->y, self->image_xscale,
                  self->image_yscale, self->image_angle, self->image_blend, self->image_alpha);
    g_DrawInstance = saved;
}

// ---- backgrounds ----------------------------------------------------------------------------------

CBackground* DrawnBackground(const SValue* args)
{
    // The background index is rounded. A missing background is reported, and the caller draws
    // nothing when it gets null.
    CBackground* b = Background_Get(Arg_Round(args, 0));
    if (b == nullptr) Code_Error_Runtime("Trying to draw non-existing background.", false);
    return b;
}

// Each background form matches the sprite form of the same name with its arguments shifted down by
// one, since there is no frame argument.
FW_BUILTIN(F_DrawBackground)
{
    if (CBackground* b = DrawnBackground(args)) b->Draw(Arg_Float(args, 1), Arg_Float(args, 2));
}
FW_BUILTIN(F_DrawBackgroundExt)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawExt(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                   Arg_Round(args, 6), Arg_Float(args, 7));
}
FW_BUILTIN(F_DrawBackgroundStretched)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawStretched(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), WHITE,
                         GR_GetAlpha());
}
FW_BUILTIN(F_DrawBackgroundStretchedExt)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawStretched(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                         Arg_Round(args, 5), Arg_Float(args, 6));
}
FW_BUILTIN(F_DrawBackgroundPart)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawPart(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                    Arg_Float(args, 6), 1, 1, WHITE, GR_GetAlpha());
}
FW_BUILTIN(F_DrawBackgroundPartExt)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawPart(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), Arg_Float(args, 5),
                    Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8), Arg_Round(args, 9),
                    Arg_Float(args, 10));
}
FW_BUILTIN(F_DrawBackgroundGeneral)
{
    if (CBackground* b = DrawnBackground(args))
        b->DrawGeneral(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                       Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8),
                       Arg_Float(args, 9), Arg_Round(args, 10), Arg_Round(args, 11), Arg_Round(args, 12),
                       Arg_Round(args, 13), Arg_Float(args, 14));
}
FW_BUILTIN(F_DrawBackgroundTiled)
{
    if (CBackground* b = DrawnBackground(args)) {
        float w, h;
        RoomArea(&w, &h);
        // As for sprites, the tiled forms cover the room's area, 0 by 0 without a room, in both
        // directions.
        b->DrawTiled(Arg_Float(args, 1), Arg_Float(args, 2), 1, 1, true, true, 0, 0, w, h, WHITE, GR_GetAlpha());
    }
}
FW_BUILTIN(F_DrawBackgroundTiledExt)
{
    if (CBackground* b = DrawnBackground(args)) {
        float w, h;
        RoomArea(&w, &h);
        b->DrawTiled(Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3), Arg_Float(args, 4), true, true, 0, 0,
                     w, h, Arg_Round(args, 5), Arg_Float(args, 6));
    }
}


} // namespace

bool Sprite_GetDrawArgs(CInstance* self, const SValue* args, CSprite** sprite, int32_t* frame)
{
    // The sprite index is truncated. The frame goes through Draw_ArgFloatFloor, so 2.9 gives 2.
    const int32_t index = Arg_Trunc(args, 0);
    int32_t f = Draw_ArgFloatFloor(args, 1);
    // A negative frame means the instance's current frame: with image_index 3.9 it becomes 3, and
    // with no instance it is 0.
    if (f < 0) f = self ? Real_ToInt32(std::floor((double)self->image_index)) : 0;
    *frame = f;
    *sprite = Sprite_Get(index);
    // Both the existence check and the lookup must succeed. The frame is written even when the
    // call fails.
    if (!Sprite_Exists(index) || *sprite == nullptr) {
        Code_Error_Runtime("Trying to draw non-existing sprite.", false);
        return false;
    }
    return true;
}

// The direct entry from compiled code already has an integer mode, so nothing is converted before
// GR_SetBlendMode.
void F_DrawSetBlendMode(int32_t mode) { GR_SetBlendMode(mode); }

namespace {

// ---- drawing switches: the room's draw events, vector sprites' anti-aliasing ------------------

void Report(const char* message) { Code_Error_Runtime(message, false); }

// The switches that check their own argument: exactly `count` arguments and,
// when there is one, a real. False after the report.
bool SwitchArgsOk(int32_t argc, const SValue* args, int32_t count)
{
    // The argument count must match exactly. When there is an argument, it must be a real, not a
    // string or another kind.
    if (argc != count) {
        Report("Illegal argument count");
        return false;
    }
    if (count > 0 && SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Illegal argument type");
        return false;
    }
    return true;
}

FW_BUILTIN(F_DrawEnableDrawEvent)
{
    // Draw events are on for 0.5 and above, so 0.4 turns them off.
    if (SwitchArgsOk(argc, args, 1)) g_DrawEventsEnabled = args[0].val >= 0.5;
}

FW_BUILTIN(F_DrawEnableSwfAA)
{
    // The switch is stored as exactly 1 or 0.
    if (SwitchArgsOk(argc, args, 1)) g_SwfAntiAlias = args[0].val >= 0.5 ? 1 : 0;
}
FW_BUILTIN(F_DrawSetSwfAALevel)
{
    if (!SwitchArgsOk(argc, args, 1)) return;
    // The level is narrowed to a float before clamping, so clamping happens at float precision.
    const float level = (float)args[0].val;
    // NaN counts as 0 like every level below the range.
    g_SwfAntiAliasLevel = level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f);
}
FW_BUILTIN(F_DrawGetSwfAALevel)
{
    // With a wrong argument count the result is left untouched after the report.
    if (SwitchArgsOk(argc, args, 0)) SValue_SetReal(result, g_SwfAntiAliasLevel);
}

// ---- blending and the batch --------------------------------------------------------------------

FW_BUILTIN(F_EnableAlphaBlend)
{
    (void)result;
    // Checks its own arguments like the switches above, but its message for a wrong type asks for
    // true or false.
    if (argc != 1) {
        Report("Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Report("Illegal argument type: true/false expected");
        return;
    }
    // The real is converted with Real_ToInt32, and that integer becomes the render state's value.
    g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, (uint32_t)Real_ToInt32(args[0].val));
}
// The texture table has no flush of its own: drawing the batch is all.
FW_BUILTIN(F_DrawTextureFlush) { GraphicsFlush(); }
// draw_flush and draw_texture_flush do the same thing.
FW_BUILTIN(F_DrawFlush) { GraphicsFlush(); }

// The US and UK spellings map to the same handler, as do Zuzo_EnableAlphaBlend and
// draw_enable_alphablend. The number is the argument count.
const SBuiltinBinding kBindingRows[] = {
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColour, 3},
    {"make_colour", F_MakeColour, 3},
    {"make_color_rgb", F_MakeColour, 3},
    {"make_colour_rgb", F_MakeColour, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_set_blend_mode", F_DrawSetBlendModeBuiltin, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    {"draw_enable_alphablend", F_EnableAlphaBlend, 1},
    {"Zuzo_EnableAlphaBlend", F_EnableAlphaBlend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

} // namespace

// Exposes the table as g_GraphicsBindings; the display group also registers it.
FW_BINDINGS(g_GraphicsBindings, kBindingRows);

// Each of these four groups registers the whole of g_GraphicsBindings, not just the rows its name
// suggests.
void InitDrawStateFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::DrawState, {&g_GraphicsBindings});
}

void InitSpriteDrawFunctions()
{
    // Sprite drawing is registered with the same full table as draw state.
    Builtins_RegisterGroup(EBuiltinGroup::SpriteDraw, {&g_GraphicsBindings});
}

void InitBackgroundDrawFunctions()
{
    // Background drawing is also registered with the full table.
    Builtins_RegisterGroup(EBuiltinGroup::BackgroundDraw, {&g_GraphicsBindings});
}

void InitSwfAAFunctions()
{
    // The vector anti-aliasing group is registered with the full table as well.
    Builtins_RegisterGroup(EBuiltinGroup::SwfAA, {&g_GraphicsBindings});
}

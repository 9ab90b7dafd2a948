// The font and text built-ins: the current font and alignment, and
// measuring and drawing text.
#include "assets/Font_Main.h"
#include "assets/Graphics_Text.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Reports from the text built-ins are raised as non-fatal run-time errors.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The text of a value to draw: a string as it is, anything else in its
// text form (freed by the holder).
class TextArg {
public:
    // A string argument is borrowed as it is, with no copy. Any other value is converted by
    // SValue_ToText into a buffer this object owns, and m_Text points at it.
    TextArg(const SValue* args, int i) : m_Text(Arg_StringOrNull(args, i))
    {
        if (m_Text == nullptr) m_Text = m_Owned = SValue_ToText(&args[i]);
    }
    // Only the converted text is released; borrowed strings leave m_Owned null.
    ~TextArg() { MemoryManager_Free(m_Owned); }
    // Copying is disabled so two holders cannot both free the same owned buffer.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    // The pointer stays valid only while this object lives; each built-in keeps it on the stack
    // across its draw or measure call.
    const char* Get() const { return m_Text; }

private:
    const char* m_Text = "";
    char* m_Owned = nullptr;
};

// Font and alignment values are floored from floats, so 1.9 selects 1.
FW_BUILTIN(F_DrawSetFont) { Text_SetFont(Draw_ArgFloatFloor(args, 0)); }
FW_BUILTIN(F_DrawSetHAlign) { Text_SetHAlign(Draw_ArgFloatFloor(args, 0)); }
FW_BUILTIN(F_DrawSetVAlign) { Text_SetVAlign(Draw_ArgFloatFloor(args, 0)); }

FW_BUILTIN(F_StringWidth)
{
    // -1 is preset as the failure result. Unlike the ext forms, which convert via TextArg, a
    // number is refused here, not turned into text.
    SValue_SetReal(result, -1);
    if (!SValue_IsString(&args[0])) {
        Report("string_width: parameter is not a string!");
        return;
    }
    // The two -1 values stand in the slots where string_width_ext passes its rounded arguments 1
    // and 2.
    SValue_SetReal(result, Text_Width(args[0].str, -1, -1));
}

FW_BUILTIN(F_StringHeight)
{
    SValue_SetReal(result, -1);
    if (!SValue_IsString(&args[0])) {
        Report("string_height: parameter is not a string!");
        return;
    }
    SValue_SetReal(result, Text_Height(args[0].str, -1, -1));
}

FW_BUILTIN(F_StringWidthExt)
{
    const TextArg text(args, 0);
    // The text may be any value, since TextArg converts non-strings; arguments 1 and 2 are
    // rounded.
    SValue_SetReal(result, Text_Width(text.Get(), Draw_ArgFloatRound(args, 1), Draw_ArgFloatRound(args, 2)));
}

FW_BUILTIN(F_StringHeightExt)
{
    const TextArg text(args, 0);
    SValue_SetReal(result, Text_Height(text.Get(), Draw_ArgFloatRound(args, 1), Draw_ArgFloatRound(args, 2)));
}

FW_BUILTIN(F_DrawText)
{
    const TextArg text(args, 2);
    // draw_text passes -1 for both values that draw_text_ext takes from its arguments 3 and 4.
    Text_Draw(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1);
}

FW_BUILTIN(F_DrawTextExt)
{
    const TextArg text(args, 2);
    Text_Draw(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
              Draw_ArgFloatRound(args, 4));
}

FW_BUILTIN(F_DrawTextTransformed)
{
    const TextArg text(args, 2);
    // As with draw_text, -1 and -1 take the place of the ext arguments; the last three arguments
    // are passed as floats.
    Text_DrawTransformed(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Float(args, 3),
                         Arg_Float(args, 4), Arg_Float(args, 5));
}

FW_BUILTIN(F_DrawTextExtTransformed)
{
    const TextArg text(args, 2);
    Text_DrawTransformed(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                         Draw_ArgFloatRound(args, 4), Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7));
}

FW_BUILTIN(F_DrawTextColour)
{
    const TextArg text(args, 2);
    // Arguments 3 to 6 are rounded to integers and the last is passed as a float.
    Text_DrawColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Round(args, 3), Arg_Round(args, 4),
                    Arg_Round(args, 5), Arg_Round(args, 6), Arg_Float(args, 7));
}

FW_BUILTIN(F_DrawTextTransformedColour)
{
    const TextArg text(args, 2);
    Text_DrawTransformedColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), -1, -1, Arg_Float(args, 3),
                               Arg_Float(args, 4), Arg_Float(args, 5), Arg_Round(args, 6), Arg_Round(args, 7),
                               Arg_Round(args, 8), Arg_Round(args, 9), Arg_Float(args, 10));
}

FW_BUILTIN(F_DrawTextExtColour)
{
    const TextArg text(args, 2);
    // Same as draw_text_colour, except that the two extra values come from rounded arguments 3 and
    // 4 instead of -1.
    Text_DrawColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                    Draw_ArgFloatRound(args, 4), Arg_Round(args, 5), Arg_Round(args, 6), Arg_Round(args, 7),
                    Arg_Round(args, 8), Arg_Float(args, 9));
}

FW_BUILTIN(F_DrawTextExtTransformedColour)
{
    const TextArg text(args, 2);
    Text_DrawTransformedColour(Arg_Float(args, 0), Arg_Float(args, 1), text.Get(), Draw_ArgFloatRound(args, 3),
                               Draw_ArgFloatRound(args, 4), Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7),
                               Arg_Round(args, 8), Arg_Round(args, 9), Arg_Round(args, 10), Arg_Round(args, 11),
                               Arg_Float(args, 12));
}

// Each colour/color spelling maps to the same handler with the same argument count.
const SBuiltinBinding kBindingRows[] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

} // namespace

FW_BINDINGS(g_TextBindings, kBindingRows);

void InitTextureTextFunctions()
{
    // g_TextureBindings is defined in Function_Texture.cpp and registered here with the text
    // bindings under one group.
    Builtins_RegisterGroup(EBuiltinGroup::TextureText, {&g_TextBindings, &g_TextureBindings});
}

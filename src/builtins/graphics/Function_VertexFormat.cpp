// The vertex-format built-ins: a format is begun, given its elements one by
// one and ended, which registers it and makes its device declaration. Every
// result is a real, -1 unless vertex_format_end gives the new id.

#include <cstdio>

#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "base/RealConvert.h"
#include "graphics/state/VertexFormat.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"
#include "base/Value.h"

namespace {

// Joins the builtin name and the text. Unlike the buffer builtins' Fatal, it passes false to
// Code_Error_Runtime.
void Report(const char* name, const char* text)
{
    char message[128];
    std::snprintf(message, sizeof message, "%s%s", name, text);
    Code_Error_Runtime(message, false);
}

// The checks every add shares (count, building state, room for one more)
// and the add itself.
void AddElement(SValue* result, int32_t argc, const char* name, int type, int usage)
{
    // The result is -1 on success too, because only vertex_format_end returns an id.
    SValue_SetReal(result, -1.0);
    if (argc != 0) {
        Report(name, "(): Illegal argument count");
        return;
    }
    if (g_VertexFormatBuilding == nullptr) {
        Report(name, "(): haven't started a new format.");
        return;
    }
    // The next bit is zero when a building format has had so many elements that its bit has
    // shifted out.
    if (g_VertexFormatNextBit == 0) {
        Report(name, "(): Too many elements");
        return;
    }
    g_VertexFormatBuilding->AddElement(type, usage, g_VertexFormatNextBit);
    // Each element gets its own bit: 1, then 2, then 4, and so on.
    g_VertexFormatNextBit <<= 1;
}

#define FW_ADD(handler, name, type, usage)                                                                     \
    void handler(SValue* result, CInstance*, CInstance*, int32_t argc, SValue*)                                \
    {                                                                                                          \
        AddElement(result, argc, name, type, usage);                                                           \
    }

// Each fixed add takes no arguments. Its type and usage come from the macro row.
FW_ADD(F_AddPosition, "vertex_format_add_position", VT_FLOAT2, VU_POSITION)
FW_ADD(F_AddPosition3D, "vertex_format_add_position_3d", VT_FLOAT3, VU_POSITION)
FW_ADD(F_AddNormal, "vertex_format_add_normal", VT_FLOAT3, VU_NORMAL)
FW_ADD(F_AddColour, "vertex_format_add_colour", VT_COLOUR, VU_COLOUR)
FW_ADD(F_AddTexcoord, "vertex_format_add_textcoord", VT_FLOAT2, VU_TEXCOORD)
#undef FW_ADD

FW_BUILTIN(F_AddCustom)
{
    const char* name = "vertex_format_add_custom";
    SValue_SetReal(result, -1.0);
    if (argc != 2) {
        Report(name, "(): Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0]) || !SValue_IsReal(&args[1])) {
        Report(name, "(): incorrect formats.");
        return;
    }
    if (g_VertexFormatBuilding == nullptr) {
        Report(name, "(): haven't started a new format.");
        return;
    }
    if (g_VertexFormatNextBit == 0) {
        Report(name, "(): Too many elements");
        return;
    }
    // Both values are truncated to ints, then checked against the type range VT_FLOAT1..VT_UBYTE4
    // and the usage range VU_POSITION..VU_LAST.
    const int32_t type = Real_ToInt32(args[0].val);
    const int32_t usage = Real_ToInt32(args[1].val);
    if (type < VT_FLOAT1 || type > VT_UBYTE4) {
        Report(name, "(): illegal types");
        return;
    }
    if (usage < VU_POSITION || usage > VU_LAST) {
        Report(name, "(): illegal usage");
        return;
    }
    g_VertexFormatBuilding->AddElement(type, usage, g_VertexFormatNextBit);
    g_VertexFormatNextBit <<= 1;
}

FW_BUILTIN(F_Begin)
{
    SValue_SetReal(result, -1.0);
    if (argc != 0) {
        Report("vertex_format_begin", "(): Illegal argument count");
        return;
    }
    if (g_VertexFormatBuilding != nullptr) {
        Report("vertex_format_begin", "(): Can't start a new format, still creating another one.");
        return;
    }
    // Only one format can be under construction at a time, and the first element will get bit 1.
    g_VertexFormatBuilding = new CVertexFormat();
    g_VertexFormatNextBit = 1;
}

FW_BUILTIN(F_End)
{
    SValue_SetReal(result, -1.0);
    if (argc != 0) {
        Report("vertex_format_end", "(): Illegal argument count");
        return;
    }
    if (g_VertexFormatBuilding == nullptr) {
        Report("vertex_format_end", "(): Can't end format, you haven't started one yet.");
        return;
    }
    // The format is registered, and its device declaration is made from the registered format.
    CVertexFormat* f = VertexFormat_Register(g_VertexFormatBuilding);
    f->CreateDeclaration();
    // Clearing both globals lets the next vertex_format_begin start, and makes any add before it
    // report that no format was started.
    g_VertexFormatBuilding = nullptr;
    g_VertexFormatNextBit = 0;
    SValue_SetReal(result, f->m_ID);
}

FW_BUILTIN(F_Delete)
{
    SValue_SetReal(result, -1.0);
    if (argc != 1) {
        Code_Error_Runtime("vertex_delete_buffer: Illegal argument count", true);
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Code_Error_Runtime("vertex_delete_buffer: Illegal argument type", true);
        return;
    }
    // Registered formats are searched by id. An id matching none does nothing, and the result
    // stays -1.
    const int32_t id = Real_ToInt32(args[0].val);
    for (int i = 0; i < g_VertexFormatCount; ++i) {
        CVertexFormat* f = g_VertexFormats[i];
        if (f != nullptr && f->m_ID == id) {
            VertexFormat_Destroy(f); // releases the declaration too
            return;
        }
    }
}

const SBuiltinBinding kVertexFormatRows[] = {
    {"vertex_format_begin", F_Begin, 0},
    {"vertex_format_add_position", F_AddPosition, 0},
    {"vertex_format_add_position_3d", F_AddPosition3D, 0},
    {"vertex_format_add_normal", F_AddNormal, 0},
    {"vertex_format_add_colour", F_AddColour, 0},
    {"vertex_format_add_textcoord", F_AddTexcoord, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
    {"vertex_format_end", F_End, 0},
    {"vertex_format_delete", F_Delete, 1},
};

} // namespace

FW_BINDINGS(g_VertexFormatBindings, kVertexFormatRows);

void InitVertexFormatFunctions()
{
    // Registers the nine format rows as one group.
    Builtins_RegisterGroup(EBuiltinGroup::VertexFormat, {&g_VertexFormatBindings});
}

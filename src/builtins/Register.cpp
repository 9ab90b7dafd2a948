// Start-up's registration of every built-in family, and the registrations
// that gather built-ins of more than one area into one family of its order.
#include "builtins/Register.h"

#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_File.h"
#include "builtins/core/Function_Json.h"
#include "builtins/core/Function_Zip.h"
#include "builtins/net/Function_Http.h"
#include "runner/files/Score.h"

#include <string_view>
#include <unordered_map>

namespace {

const SBuiltinOrderRow kOrder[] = {
#define FW_BUILTIN_ORDER(group, name, argc) {#name, argc, EBuiltinGroup::group},
#include "builtins/Builtin_Order.inc"
#undef FW_BUILTIN_ORDER
};

#define FW_BINDING_TABLE_ADDRESS(table) &table,
const SBuiltinBindings* const kBindingTables[] = {FW_BINDING_TABLES(FW_BINDING_TABLE_ADDRESS)};
#undef FW_BINDING_TABLE_ADDRESS

} // namespace

const SBuiltinOrderRow* Builtins_Order(size_t* count)
{
    *count = sizeof kOrder / sizeof kOrder[0];
    return kOrder;
}

const SBuiltinBindings* const* Builtins_BindingTables(size_t* count)
{
    *count = sizeof kBindingTables / sizeof kBindingTables[0];
    return kBindingTables;
}

const SBuiltinBinding* Builtins_FindBinding(const char* name)
{
    // The tables are constant: the index is made once, on first use. The
    // first binding of a name wins (the registration test refuses a second).
    static const std::unordered_map<std::string_view, const SBuiltinBinding*> index = [] {
        std::unordered_map<std::string_view, const SBuiltinBinding*> made;
        for (const SBuiltinBindings* table : kBindingTables)
            for (size_t i = 0; i < table->count; ++i) made.emplace(table->rows[i].name, &table->rows[i]);
        return made;
    }();
    auto it = index.find(name);
    return it != index.end() ? it->second : nullptr;
}

void Builtins_RegisterGroup(EBuiltinGroup group)
{
    for (const SBuiltinOrderRow& row : kOrder) {
        if (row.group != group) continue;
        // A row without a binding stays unregistered (the registration test
        // refuses such a list).
        const SBuiltinBinding* binding = Builtins_FindBinding(row.name);
        if (binding) Code_Function_Register(row.name, binding->handler, row.argc, binding->flags);
    }
}

// The file group: the handle, file-system, ini, HTTP, JSON and zip built-ins,
// in this order (it fixes their function ids).
void InitFileFunctions()
{
    File_ResetBinaryFileSlots();
    File_ResetTextFileSlots();
    File_RegisterHandleFunctions();
    File_RegisterSystemFunctions();
    File_RegisterIniFunctions();
    File_RegisterHttpFunctions();
    File_RegisterJsonFunctions();
    File_RegisterZipFunctions();
}

// Every family of built-in functions, with the high-score table loaded
// first. This order fixes each function's id.
void Builtins_RegisterAll()
{
    g_DebugConsole->Output("HighScore..");
    Score_Load();
    g_DebugConsole->Output("Game..");
    InitGameFunctions();
    g_DebugConsole->Output("Math..");
    InitMathFunctions();
    g_DebugConsole->Output("Graphic..");
    InitGraphicsFunctions();
    g_DebugConsole->Output("Action..");
    InitActionFunctions();
    g_DebugConsole->Output("File..");
    InitFileFunctions();
    g_DebugConsole->Output("Resource..");
    InitResourceFunctions();
    g_DebugConsole->Output("Interaction..");
    InitInteractionFunctions();
    g_DebugConsole->Output("3D..");
    Init3DFunctions();
    g_DebugConsole->Output("Particle..");
    InitParticleFunctions();
    g_DebugConsole->Output("Misc..");
    InitMiscFunctions();
    g_DebugConsole->Output("DS..");
    InitDSFunctions();
    g_DebugConsole->Output("Sound..");
    InitSoundFunctions();
    g_DebugConsole->Output("Physics..");
    InitPhysicsFunctions();
    g_DebugConsole->Output("Gamepad..");
    InitGamepadFunctions();
    g_DebugConsole->Output("Buffers..");
    InitBufferFunctions();
    InitVertexBufferFunctions();
    g_DebugConsole->Output("Networking..");
    Net_InitFunctions();
    g_DebugConsole->Output("Shaders..");
    InitShaderFunctions();
    InitVertexFormatFunctions();
    Steam_InitFunctions();
    InitPushFunctions();
    g_DebugConsole->Output("Zuzo..");
    InitZuzoFunctions();
    InitWin8Functions();
    g_DebugConsole->Output("Fini\n");
}

// The resource group's registration, the shared argument readers, and the
// built-ins that work on names and scripts: script queries, asset look-up
// by name and script_execute.
#include "builtins/game/Function_Resource.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Resource_Path.h"
#include "builtins/core/Function_Misc.h"
#include "builtins/Register.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/rooms/Room_Main.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Args.h"
#include "script/Code_Constant.h"
#include "script/Script_Class.h"
#include "script/Code_Exec.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Error.h"

namespace {

// ---- scripts ---------------------------------------------------------------------------------

// The index is read by the typed reader (truncated; another kind gets the
// reader's report and index 0 is tested).
FW_BUILTIN(F_ScriptExists) { SValue_SetReal(result, Script_Exists(Arg_Int32(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_ScriptGetName) { SValue_SetString(result, Script_GetName(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_ScriptGetText)
{
    CScript* script = Script_Get(Arg_RoundOrZero(args, 0));
    SValue_SetString(result, script ? script->GetText() : "");
}

// script_execute(scr, ...): the script runs with the caller's self and other;
// at most 15 values reach it (the 16th slot of the call is the script index).
FW_BUILTIN(F_ScriptExecute)
{
    constexpr int32_t SLOTS = 16;
    SValue values[SLOTS];
    for (SValue& v : values) v = SValue_Real(0.0);
    SValue scriptResult = SValue_Real(0.0);

    int32_t index = -1;
    if (argc > 0 && SValue_IsReal(&args[0])) index = Real_RoundToInt32(args[0].val);
    if (argc <= 0 || !SValue_IsReal(&args[0]) || !Script_Exists(index)) {
        Code_Error_Runtime("Trying to execute non-existing script.", false);
        return;
    }
    int32_t n = argc < SLOTS ? argc : SLOTS;
    for (int32_t i = 1; i < n; i++) SValue_Assign(&values[i - 1], &args[i]);

    int32_t savedCount = g_ArgumentCount;
    g_ArgumentCount = n - 1;
    bool ok = Script_Run(index, self, other, n - 1, &scriptResult, values);
    g_ArgumentCount = savedCount;
    if (!ok && g_CodeErrorText) {
        Code_Error_Runtime(g_CodeErrorText, false);
        g_CodeErrorFlag = false;
    }

    SValue_Free(result);
    SValue_Assign(result, &scriptResult);
    SValue_Free(&scriptResult);
    for (SValue& v : values) SValue_Free(&v);
}

// ---- asset look-up ---------------------------------------------------------------------------

// The single string argument with text both look-ups need, or null.
const char* LookupName(int32_t argc, const SValue* args)
{
    if (argc != 1) return nullptr;
    const char* name = Arg_StringOrNull(args, 0);
    return name && name[0] ? name : nullptr;
}

FW_BUILTIN(F_AssetGetIndex)
{
    SValue_Free(result);
    SValue_SetReal(result, -1.0);
    const char* name = LookupName(argc, args);
    if (!name) return;
    SValue found = SValue_Real(-1.0);
    if (Code_ResolveName(name, &found)) {
        SValue_Free(result);
        *result = found;
    } else {
        SValue_Free(&found);
    }
}

FW_BUILTIN(F_AssetGetType)
{
    SValue_SetReal(result, -1.0);
    const char* name = LookupName(argc, args);
    if (!name) return;
    int32_t type = -1;
    if (Object_Find(name) >= 0) type = 0;
    else if (Sprite_Find(name) >= 0) type = 1;
    else if (Sound_Find(name) >= 0 || Audio_Find(name) >= 0) type = 2;
    else if (Background_Find(name) >= 0) type = 4;
    else if (Path_Find(name) >= 0) type = 5;
    else if (Font_Find(name) >= 0) type = 7;
    else if (TimeLine_Find(name) >= 0) type = 8;
    else if (Script_IndexOf(name) >= 0) type = 6;
    else if (Room_Find(name) >= 0) type = 3;
    SValue_SetReal(result, type);
}

const SBuiltinBinding kNameHandlers[] = {
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

} // namespace

FW_BINDINGS(g_ResourceBindings, kNameHandlers);

// The path built-ins come from their own group at their place (between
// script_execute and timeline_name).
void InitResourceFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Resource,
                           {&g_ResourceBindings, &g_ResourceMediaBindings, &g_ResourceSpriteBindings});
    InitPathResourceFunctions();
    Builtins_RegisterGroup(EBuiltinGroup::ResourceLate, {&g_ResourceBindings, &g_ResourceDefinitionBindings});
}

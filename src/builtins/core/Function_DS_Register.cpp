// InitDSFunctions, which enters every ds_* built-in into the built-in table,
// and the release-mode switch of the two grid cell accessors.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/Register.h"

void InitDSFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::DS,
                           {&g_DSGridBindings, &g_DSListBindings, &g_DataStructureBindings, &g_SecureMapBindings});
}

void DS_SelectGridAccessors(bool checked)
{
    Code_Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
    Code_Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

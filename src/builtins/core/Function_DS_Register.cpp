// InitDSFunctions, which enters every ds_* built-in into the built-in table,
// and the release-mode switch of the two grid cell accessors.
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/Register.h"

void InitDSFunctions()
{
    Code_Function_Register("ds_set_precision", F_DsSetPrecision, 1, 0);
    Code_Function_Register("ds_exists", F_DsExists, 2, 0);
    for (int32_t i = 0; i < g_DSContainerBuiltinCount; ++i)
        Code_Function_Register(g_DSContainerBuiltins[i].name, g_DSContainerBuiltins[i].handler,
                               g_DSContainerBuiltins[i].argc, 0);
    Code_Function_Register("ds_map_secure_save", F_DsMapSecureSave, 2, 0);
    Code_Function_Register("ds_map_secure_load", F_DsMapSecureLoad, 1, 0);
    for (int32_t i = 0; i < g_DSGridBuiltinCount; ++i)
        Code_Function_Register(g_DSGridBuiltins[i].name, g_DSGridBuiltins[i].handler, g_DSGridBuiltins[i].argc, 0);
}

void DS_SelectGridAccessors(bool checked)
{
    Code_Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
    Code_Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

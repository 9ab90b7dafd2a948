// The ds_* built-ins scripts call: stacks, queues, lists and maps
// (Function_DS_Lists), priority queues and grids (Function_DS_Grids), the
// machine-bound map saves (Function_DS_SecureMap), and their registration
// (Function_DS_Register). Every handler applies the index check of
// Function_Data_Structures to its ids; a failed check reports "Data
// structure with index does not exist." and leaves the result as the caller
// preset it (real 0).
#pragma once

#include <cstdint>

#include "builtins/core/Function_Data_Structures.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Instance_Fwd.h"
#include "base/Value.h"

// The two forms of ds_grid_set and ds_grid_get. The checked forms check the
// id and the cell; the unchecked ones (release mode) report neither, but
// still never touch a cell outside a grid that exists.
FW_BUILTIN(F_DsGridSet);
FW_BUILTIN(F_DsGridGet);
FW_BUILTIN(F_DsGridSetUnchecked);
FW_BUILTIN(F_DsGridGetUnchecked);

// Copies a stored value into a result with the nested-structure marks (the
// top 8 bits of the kind word) cleared: what finds and mark built-ins give.
void DS_CopyWithoutMarks(SValue* result, const SValue* stored);

// ---- services of neighbouring modules the machine-bound saves use ----------------
//
// Until the JSON built-ins and the platform layer land, working stand-ins of
// these are defined weak (Function_DS_Pending).

// With a negative map index: a new ds_map filled from the JSON object text
// (nested objects and arrays become nested maps and lists, marked); its index,
// or -1 when the text does not parse as an object. With an index: the members
// are added to that existing map, result -1.
int32_t Json_DecodeIntoMap(const char* text, int32_t map);
// `out` becomes a string value holding the map's JSON text, or a string
// without text when the index names no map.
void Json_EncodeMap(int32_t map, SValue* out);

// The key of the machine-bound header: the two digests are HMAC-SHA1 of the
// identity text under this key. A setting; DS_SECURE_MAP_DEFAULT_KEY until
// changed. Files only load under the key they were saved with.
extern const char* const DS_SECURE_MAP_DEFAULT_KEY;
void DS_SetSecureMapKey(const char* key); // null restores the default
// The 80-character header of this machine (81 bytes with the terminator).
void DS_SecureMapHeader(char out[81]);

// The read built-ins (ds_*_read): the id and the text through the argument
// readers (which report a wrong kind), then the container's own reader. A
// third argument from native code selects the legacy value format.
template <typename T>
void DS_ReadText(const SDSTable<T>& table, int32_t argc, SValue* args)
{
    int32_t id = Arg_Int32(args, 0);
    const char* text = Arg_String(args, 1);
    bool legacy = argc > 2 && Arg_Int32(args, 2) > 0;
    T* p = DS_TableCheck(table, id);
    if (!p || !SValue_IsString(&args[1]) || !text) return;
    p->ReadFromString(text, legacy);
}

// Working stand-ins of two services the machine-bound map saves need, weak
// until their own modules define them for good: the JSON map helpers of the
// JSON built-ins (converting between JSON text and nested ds_maps and
// ds_lists with json-c, by the rules the JSON built-ins use), and the
// machine identity of the platform layer.
#include "builtins/Function_DS_Builtins.h"
#include "builtins/Function_Data_Structures.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <json-c/json.h>

#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"

#define FW_WEAK __attribute__((weak))

namespace {

// Nesting deeper than this (a map that holds itself, or a very deep chain)
// is written as null instead of recursing further.
constexpr int kMaxDepth = SVALUE_MAX_NESTING;

json_object* FromValue(const SValue* v, int depth);

json_object* FromMap(CDS_Map* m, int depth)
{
    json_object* obj = json_object_new_object();
    for (SMapEntry* e = m->FindFirst(); e; e = m->FindNext(&e->m_Key)) {
        char number[32];
        const char* key = nullptr;
        switch (SValue_Kind(&e->m_Key)) {
        case VALUE_REAL:
            std::snprintf(number, sizeof number, "%" PRId64, Real_ToInt64(e->m_Key.val));
            key = number;
            break;
        case VALUE_STRING: key = e->m_Key.str ? e->m_Key.str : ""; break;
        case VALUE_INT64:
            std::snprintf(number, sizeof number, "%" PRId64, e->m_Key.v64);
            key = number;
            break;
        case VALUE_INT32:
            std::snprintf(number, sizeof number, "%d", e->m_Key.v32);
            key = number;
            break;
        default: continue; // no text form worth a member name
        }
        json_object_object_add(obj, key, FromValue(&e->m_Value, depth + 1));
    }
    return obj;
}

json_object* FromList(CDS_List* l, int depth)
{
    json_object* arr = json_object_new_array();
    for (int32_t i = 0; i < l->Size(); ++i) json_object_array_add(arr, FromValue(l->GetItem(i), depth + 1));
    return arr;
}

json_object* FromValue(const SValue* v, int depth)
{
    if (depth > kMaxDepth) return nullptr;
    if (v->kind & VALUE_FLAG_DSMAP) {
        CDS_Map* m = DS_TableGet(g_DSMaps, Real_ToInt32(v->val));
        return m ? FromMap(m, depth) : nullptr;
    }
    if (v->kind & VALUE_FLAG_DSLIST) {
        CDS_List* l = DS_TableGet(g_DSLists, Real_ToInt32(v->val));
        return l ? FromList(l, depth) : nullptr;
    }
    switch (SValue_Kind(v)) {
    case VALUE_REAL: {
        // Not-a-number and the infinities have no JSON spelling: null.
        if (!std::isfinite(v->val)) return nullptr;
        char text[400];
        std::snprintf(text, sizeof text, "%lf", v->val);
        return json_object_new_double_s(v->val, text);
    }
    case VALUE_STRING: return json_object_new_string(v->str ? v->str : "");
    case VALUE_ARRAY: {
        json_object* arr = json_object_new_array();
        if (const SValueArray* a = v->arr)
            for (int32_t r = 0; r < a->rowCount; ++r)
                for (int32_t c = 0; c < a->rows[r].length; ++c)
                    json_object_array_add(arr, FromValue(&a->rows[r].values[c], depth + 1));
        return arr;
    }
    case VALUE_UNDEFINED: return json_object_new_object();
    default: return nullptr;
    }
}

int32_t ToMap(json_object* obj);
int32_t ToList(json_object* arr);

// A JSON value as a script value; false for null.
bool ToValue(json_object* j, SValue* out)
{
    *out = SValue_Real(0.0);
    switch (json_object_get_type(j)) {
    case json_type_null: return false;
    case json_type_object:
        out->val = ToMap(j);
        out->kind = VALUE_REAL | VALUE_FLAG_DSMAP;
        return true;
    case json_type_array:
        out->val = ToList(j);
        out->kind = VALUE_REAL | VALUE_FLAG_DSLIST;
        return true;
    case json_type_boolean: out->val = json_object_get_boolean(j) ? 1.0 : 0.0; return true;
    case json_type_double: out->val = json_object_get_double(j); return true;
    case json_type_int: out->val = (double)json_object_get_int(j); return true;
    case json_type_string: SValue_SetString(out, json_object_get_string(j)); return true;
    }
    return false;
}

void FillMap(CDS_Map* m, json_object* obj)
{
    json_object_object_foreach(obj, key, val)
    {
        SValue v;
        if (!ToValue(val, &v)) continue;
        SValue k = SValue_Real(0.0);
        SValue_SetString(&k, key);
        m->Add(&k, &v);
        SValue_Free(&k);
        SValue_Free(&v);
    }
}

int32_t ToMap(json_object* obj)
{
    int32_t id = DS_MapCreate();
    FillMap(g_DSMaps.slots[id], obj);
    return id;
}

int32_t ToList(json_object* arr)
{
    int32_t id = DS_ListCreate();
    size_t n = json_object_array_length(arr);
    for (size_t i = 0; i < n; ++i) {
        SValue v;
        ToValue(json_object_array_get_idx(arr, i), &v); // null: real 0
        // Looked up again each time: a nested list made above may have grown the table.
        g_DSLists.slots[id]->Add(&v);
        SValue_Free(&v);
    }
    return id;
}

} // namespace

FW_WEAK int32_t Json_DecodeIntoMap(const char* text, int32_t map)
{
    if (!text) return -1;
    json_object* root = json_tokener_parse(text);
    if (!root) return -1;
    int32_t result = -1;
    if (json_object_get_type(root) == json_type_object) {
        if (map < 0)
            result = ToMap(root);
        else if (CDS_Map* m = DS_TableGet(g_DSMaps, map))
            FillMap(m, root);
    }
    json_object_put(root);
    return result;
}

FW_WEAK void Json_EncodeMap(int32_t map, SValue* out)
{
    CDS_Map* m = DS_TableGet(g_DSMaps, map);
    if (!m) {
        SValue_SetString(out, nullptr);
        return;
    }
    json_object* obj = FromMap(m, 0);
    SValue_SetString(out, json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED));
    json_object_put(obj);
}

FW_WEAK void ZuzoM_GetMachineId(char** text)
{
    char id[1025] = {};
    if (FILE* f = std::fopen("/etc/machine-id", "rb")) {
        size_t n = std::fread(id, 1, sizeof id - 1, f);
        std::fclose(f);
        id[n] = 0;
        // The file holds one line: the identifier and a line break.
        while (n > 0 && (id[n - 1] == '\n' || id[n - 1] == '\r' || id[n - 1] == ' ')) id[--n] = 0;
    }
    if (*text) MemoryManager_Free(*text);
    *text = YYStrDup(id[0] ? id : "NOT SUPPORTED");
}

// The JSON built-ins (json_encode, json_decode) and the converters between
// JSON text and nested ds_maps and ds_lists (json-c) that the machine-bound
// map saves and the in-app purchase records use too.
#include "builtins/core/Function_Json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <json-c/json.h>

#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"
#include "script/Code_Function.h"

namespace {

// Nesting deeper than this (a map that holds itself, or a very deep chain)
// is written as null instead of recursing further.
constexpr int kMaxDepth = SVALUE_MAX_NESTING;

json_object* FromValue(const SValue* v, int depth);

json_object* FromMap(CDS_Map* m, int depth)
{
    json_object* obj = json_object_new_object();
    // Iteration continues from the current entry's key.
    for (SMapEntry* e = m->FindFirst(); e; e = m->FindNext(&e->m_Key)) {
        char number[32];
        const char* key = nullptr;
        // Only keys that are reals, strings or integers become member names; other keys are
        // skipped. A real key is written as the integer Real_ToInt64 makes of it, so 3.0 becomes
        // "3". json_object_object_add replaces a member of the same name, so a real key 1 and a
        // string key "1" leave one member.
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
    // Each item is converted one level deeper, so the depth limit also ends a list that holds
    // itself.
    for (int32_t i = 0; i < l->Size(); ++i) json_object_array_add(arr, FromValue(l->GetItem(i), depth + 1));
    return arr;
}

json_object* FromValue(const SValue* v, int depth)
{
    // json-c writes a null pointer as JSON null, both here and in the other null returns below.
    if (depth > kMaxDepth) return nullptr;
    // The data-structure flags are checked before the kind. A real tagged as a map or list is
    // written as that structure, and an id with no live structure becomes null.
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
        // The "%lf" text is kept as the number's spelling in the output, so 0.5 is written as
        // 0.500000.
        std::snprintf(text, sizeof text, "%lf", v->val);
        return json_object_new_double_s(v->val, text);
    }
    case VALUE_STRING: return json_object_new_string(v->str ? v->str : "");
    // A two-dimensional array is flattened row by row: rows [1, 2] and [3] give [1, 2, 3].
    case VALUE_ARRAY: {
        json_object* arr = json_object_new_array();
        if (const SValueArray* a = v->arr)
            for (int32_t r = 0; r < a->rowCount; ++r)
                for (int32_t c = 0; c < a->rows[r].length; ++c)
                    json_object_array_add(arr, FromValue(&a->rows[r].values[c], depth + 1));
        return arr;
    }
    // An undefined value is written as an empty object.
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
    // The preset real 0 is what a null leaves behind for callers that ignore the false return.
    switch (json_object_get_type(j)) {
    case json_type_null: return false;
    case json_type_object:
        // Objects and arrays become new ds_maps and ds_lists, tagged by flag so that nested
        // structures keep their kind.
        out->val = ToMap(j);
        out->kind = VALUE_REAL | VALUE_FLAG_DSMAP;
        return true;
    case json_type_array:
        out->val = ToList(j);
        out->kind = VALUE_REAL | VALUE_FLAG_DSLIST;
        return true;
    // Booleans become 1 or 0.
    case json_type_boolean: out->val = json_object_get_boolean(j) ? 1.0 : 0.0; return true;
    case json_type_double: out->val = json_object_get_double(j); return true;
    case json_type_int: out->val = (double)json_object_get_int(j); return true;
    case json_type_string: SValue_SetString(out, json_object_get_string(j)); return true;
    }
    return false;
}

void FillMap(CDS_Map* m, json_object* obj)
{
    // Every key becomes a string key, and null members are skipped, so they do not appear in the
    // map at all.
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
    // Nested objects and arrays become their own maps and lists, and their ids are stored as
    // values in this one.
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

// With map < 0, a new map is made and its id returned. Otherwise the existing map receives the
// members and the result is -1. The result is also -1 for null text, unparsable text, a root that
// is not an object, or a missing map.
int32_t Json_DecodeIntoMap(const char* text, int32_t map)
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

void Json_EncodeMap(int32_t map, SValue* out)
{
    CDS_Map* m = DS_TableGet(g_DSMaps, map);
    if (!m) {
        SValue_SetString(out, nullptr);
        return;
    }
    json_object* obj = FromMap(m, 0);
    // Uses json-c's spaced layout; a missing map gives the null string instead.
    SValue_SetString(out, json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED));
    json_object_put(obj);
}

namespace {

// The text json_decode parses: white space around it skipped, and anything
// that is not an object wrapped into one as its member "default".
std::string TrimmedText(const char* text)
{
    // Skips the same four white-space characters at both ends.
    const char* begin = Json_SkipSpaces(text);
    const char* end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) end--;
    return std::string(begin, (size_t)(end - begin));
}

int32_t DecodeObjectText(const std::string& text)
{
    // Returns -1 for text json-c cannot parse and for a root that is not an object.
    json_object* root = json_tokener_parse(text.c_str());
    if (root == nullptr) return -1;
    int32_t result = -1;
    if (json_object_get_type(root) == json_type_object) result = ToMap(root);
    json_object_put(root);
    return result;
}

} // namespace

const char* Json_SkipSpaces(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') text++;
    return text;
}

FW_BUILTIN(F_JsonDecode)
{
    // -1 stays the result when there is no argument, or when it is neither a real nor a string.
    SValue_SetReal(result, -1);
    if (argc < 1) return;
    std::string text;
    if (SValue_IsReal(&args[0])) {
        char number[400];
        // A real becomes its text with two decimals and is then wrapped as a string: 3 gives
        // {"default" : "3.00"}.
        std::snprintf(number, sizeof number, "%.2f", args[0].val);
        text = number;
    } else if (SValue_IsString(&args[0])) {
        text = TrimmedText(args[0].str ? args[0].str : "");
    } else {
        return;
    }
    std::string wrapped;
    // Examples: "[1,2]" becomes { "default" : [1,2] }, and hello becomes { "default" : "hello" }.
    bool isObject = !text.empty() && text.front() == '{' && text.back() == '}';
    if (isObject) wrapped = text;
    else if (!text.empty() && text.front() == '[' && text.back() == ']') wrapped = "{ \"default\" : " + text + " }";
    else wrapped = "{ \"default\" : \"" + text + "\" }";
    int32_t map = DecodeObjectText(wrapped);
    // When the wrapped text does not parse, such as "{bad}", it is retried as a quoted string,
    // giving a map with "{bad}" under "default". A text that breaks even that form leaves -1.
    if (map < 0) map = DecodeObjectText("{ \"default\" : \"" + text + "\" }");
    SValue_SetReal(result, map);
}

static FW_BUILTIN(F_JsonEncode)
{
    SValue_SetString(result, nullptr);
    if (argc < 1) return;
    // The argument is read as a real and then truncated to a map id.
    int32_t index = Real_ToInt32(SValue_ToReal(&args[0]));
    Json_EncodeMap(index, result);
}

namespace {

const SBuiltinBinding kJsonRows[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
};

} // namespace

FW_BINDINGS(g_JsonBindings, kJsonRows);

void File_RegisterJsonFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Json, {&g_JsonBindings});
}

// Products of the in-app purchase store (see IAPProduct_Class.h).
#include "builtins/platform/IAPProduct_Class.h"

#include <cstdio>
#include <cstring>

#include <json-c/json.h>

#include "base/DS_Map.h"
#include "builtins/core/Function_Data_Structures.h"

// An unknown map index gives false without a lookup; on a hit, value is the entry's own SValue
// copied as a struct, so the caller must not free it and may use it only while the entry lives.
bool IAP_MapFind(int32_t map, const char* key, SValue* value)
{
    CDS_Map* m = DS_MapFromIndex(map);
    if (!m) return false;
    // k starts as a real so that it holds a defined value before SValue_SetString puts the key
    // into it.
    SValue k = SValue_Real(0);
    SValue_SetString(&k, key);
    SMapEntry* e = m->Find(&k);
    // The temporary key is freed before the hit is tested, so it is freed on both paths.
    SValue_Free(&k);
    if (!e) return false;
    *value = e->m_Value;
    return true;
}

// Only keys that are present with the accepted type overwrite members; all others keep their
// values, so calling this on a filled product merges into it.
void CIAPProduct::FromMap(int32_t map)
{
    SValue value;
    if (IAP_MapFind(map, "id", &value) && SValue_IsString(&value)) m_Id = value.str ? value.str : "";
    if (IAP_MapFind(map, "title", &value) && SValue_IsString(&value)) m_Title = value.str ? value.str : "";
    if (IAP_MapFind(map, "description", &value) && SValue_IsString(&value))
        m_Description = value.str ? value.str : "";
    // A real price is formatted to two decimals, so 0.99 gives "0.99" and 1.5 gives "1.50"; a
    // price of any other kind leaves m_Price as it was.
    if (IAP_MapFind(map, "price", &value)) {
        if (SValue_IsString(&value)) {
            m_Price = value.str ? value.str : "";
        } else if (SValue_IsReal(&value)) {
            char text[400];
            std::snprintf(text, sizeof text, "%.2f", value.val);
            m_Price = text;
        }
    }
    // "itemType" is looked up only when "type" is missing or is not a string.
    if ((IAP_MapFind(map, "type", &value) && SValue_IsString(&value)) ||
        (IAP_MapFind(map, "itemType", &value) && SValue_IsString(&value)))
        m_Type = value.str ? value.str : "";
}

void CIAPProduct::FromJSON(json_object* object)
{
    // A null or non-object JSON value leaves the product unchanged; non-string members and unknown
    // keys are skipped.
    if (!object || !json_object_is_type(object, json_type_object)) return;
    json_object_object_foreach(object, key, member)
    {
        if (!json_object_is_type(member, json_type_string)) continue;
        const char* text = json_object_get_string(member);
        // The id comes from "productId" here, but from "id" in FromMap; assigning the text builds
        // a std::string, so the members outlive the JSON object.
        if (std::strcmp(key, "productId") == 0) m_Id = text;
        else if (std::strcmp(key, "title") == 0) m_Title = text;
        else if (std::strcmp(key, "price") == 0) m_Price = text;
        else if (std::strcmp(key, "description") == 0) m_Description = text;
        else if (std::strcmp(key, "type") == 0) m_Type = text;
    }
}

// Clearing first drops every earlier key; "id" is always written, as "" when unset, and verified
// is written as 1 or 0.
void CIAPProduct::ToMap(int32_t map) const
{
    DS_MapClear(map);
    DS_MapAddString(map, "id", m_Id ? m_Id->c_str() : "");
    if (m_Title) DS_MapAddString(map, "title", m_Title->c_str());
    if (m_Description) DS_MapAddString(map, "description", m_Description->c_str());
    if (m_Price) DS_MapAddString(map, "price", m_Price->c_str());
    if (m_Type) DS_MapAddString(map, "type", m_Type->c_str());
    DS_MapAddReal(map, "verified", m_Verified ? 1 : 0);
}

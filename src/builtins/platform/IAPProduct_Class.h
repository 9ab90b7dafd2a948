// A product of the in-app purchase store: texts the game gives and the
// store's details fill in, and whether the store's details arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Value.h"

struct json_object;

// ds_map_find_value of a string key: true with a copy-free view of the
// value when the map holds the key.
bool IAP_MapFind(int32_t map, const char* key, SValue* value);

class CIAPProduct {
public:
    std::optional<std::string> m_Id, m_Title, m_Description, m_Price, m_Type;
    bool m_Verified = false;

    // "id", "title", "description" when strings; "price" a string as it is
    // or a real as "%.2f"; "type", else "itemType".
    void FromMap(int32_t map);
    // The string members "productId", "title", "price", "description", "type".
    void FromJSON(json_object* object);
    // Clears the map, then "id", the texts that are set, "verified".
    void ToMap(int32_t map) const;
    void CopyFrom(const CIAPProduct& other) { *this = other; }
};

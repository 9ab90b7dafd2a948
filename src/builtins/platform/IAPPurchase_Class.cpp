// Purchases of the in-app purchase store (see IAPPurchase_Class.h).
#include "builtins/platform/IAPPurchase_Class.h"

#include <cstring>

#include <json-c/json.h>

#include "builtins/core/Function_Data_Structures.h"

// Returns the "purchaseIndex" member, or -1 when it is absent or the value is not a JSON object;
// unknown keys are ignored and missing keys leave their members as they were.
int32_t CIAPPurchase::FromJSON(json_object* object)
{
    int32_t purchaseIndex = -1;
    if (!object || !json_object_is_type(object, json_type_object)) return purchaseIndex;
    json_object_object_foreach(object, key, member)
    {
        if (std::strcmp(key, "orderId") == 0) m_OrderId = json_object_get_string(member);
        else if (std::strcmp(key, "productId") == 0) m_ProductId = json_object_get_string(member);
        else if (std::strcmp(key, "purchaseToken") == 0) m_Token = json_object_get_string(member);
        else if (std::strcmp(key, "developerPayload") == 0) m_Payload = json_object_get_string(member);
        else if (std::strcmp(key, "receipt") == 0) m_Receipt = json_object_get_string(member);
        else if (std::strcmp(key, "purchaseState") == 0) m_PurchaseState = json_object_get_int(member);
        else if (std::strcmp(key, "response") == 0) m_Response = json_object_get_int(member);
        else if (std::strcmp(key, "purchaseTime") == 0) {
            // A millisecond time such as 1.7e12 falls outside the range and becomes 0; a time of
            // 1.6e9 fits and is truncated toward zero.
            double t = json_object_get_double(member);
            // Times outside int32 keep 0 rather than an undefined conversion.
            m_PurchaseTime = t > -2147483649.0 && t < 2147483648.0 ? (int32_t)t : 0;
        } else if (std::strcmp(key, "purchaseIndex") == 0) purchaseIndex = json_object_get_int(member);
    }
    return purchaseIndex;
}

// The map uses its own key names: productId becomes "product", orderId "order", purchaseToken
// "token" and developerPayload "payload".
void CIAPPurchase::ToMap(int32_t map) const
{
    DS_MapClear(map);
    // An unset text is written as ""; the returned pointer is used at once, while the optional
    // still holds its string.
    auto text = [](const std::optional<std::string>& s) { return s ? s->c_str() : ""; };
    DS_MapAddString(map, "product", text(m_ProductId));
    DS_MapAddString(map, "order", text(m_OrderId));
    DS_MapAddString(map, "receipt", text(m_Receipt));
    DS_MapAddString(map, "payload", text(m_Payload));
    DS_MapAddString(map, "token", text(m_Token));
    DS_MapAddReal(map, "status", m_PurchaseState);
    DS_MapAddReal(map, "time", m_PurchaseTime);
    // All eight keys are always written, so a script can read any of them without testing whether
    // it is present first.
    DS_MapAddReal(map, "response", m_Response);
}

// A purchase of the in-app purchase store: its texts as the store reports
// them, the store's response, time and state (-2 new, 0 purchased).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

class CIAPPurchase {
public:
    std::optional<std::string> m_OrderId, m_ProductId, m_Receipt, m_Token, m_Payload;
    int32_t m_Response = 0;
    int32_t m_PurchaseTime = 0;
    int32_t m_PurchaseState = -2;

    // Reads the members the store reports; returns "purchaseIndex", or -1.
    int32_t FromJSON(json_object* object);
    // Clears the map, then "product", "order", "receipt", "payload",
    // "token", "status", "time", "response".
    void ToMap(int32_t map) const;
    void CopyFrom(const CIAPPurchase& other) { *this = other; }
};

// Stand-ins for the asset loaders until they are built: each reports that
// it is missing and fails.
#include "assets/AssetServices.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void Font_Init() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Font_Load(const uint8_t*, uint32_t, const uint8_t*, size_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Font_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}

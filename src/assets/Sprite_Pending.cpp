// Stand-ins for what the sprite modules call in parts that are not built
// yet: loading sprites from image files and downloads, vector sprites,
// skeletons, the 32-bit bitmaps, the texture table's bitmap textures and the
// HTTP client. Each reports itself once as not built and fails; the real
// definition replaces it at link time.
#include "assets/Sprite_Main.h"
#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK bool CSprite::LoadVectorFile(const char*, int32_t, int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool CSprite::LoadVectorData(const uint8_t*, size_t, int32_t, int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void CSprite::FreeVectorData() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void CSprite::DrawVector(int32_t, float, float, float, float, float, float, float, uint32_t, float)
{
    FW_SERVICE_NOT_BUILT();
}

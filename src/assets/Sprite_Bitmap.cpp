// What sprites use of the 32-bit bitmaps of their frames: the pixels, a copy
// and the release.
#include "assets/Sprite_Class.h"
#include "base/Bitmap32.h"

bool Bitmap32_GetPixels(const CBitmap32* bitmap, SFramePixels* out)
{
    if (bitmap == nullptr || bitmap->GetPixels() == nullptr) return false;
    out->width = bitmap->GetWidth();
    out->height = bitmap->GetHeight();
    out->pixels = bitmap->GetPixels();
    return true;
}

CBitmap32* Bitmap32_Copy(const CBitmap32* bitmap) { return bitmap ? CBitmap32::CopyConstruct(bitmap) : nullptr; }

void Bitmap32_Delete(CBitmap32* bitmap) { delete bitmap; }

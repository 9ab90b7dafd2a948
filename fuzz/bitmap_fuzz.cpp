// Feeds arbitrary bytes to the BMP reader, then carries whatever it read
// through the 32-bit image code (keying, smoothing, bounds, copies). Every
// access must stay inside the blocks, whatever the header claims.
#include "base/Bitmap.h"
#include "base/Bitmap32.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size > (1u << 20)) return 0;
    CStream s((int32_t)size);
    if (size) std::memcpy(s.GetData(), data, size);
    TBitmap bitmap;
    bitmap.LoadFromStream(&s);
    if (bitmap.m_pImage == nullptr) return 0;
    // Keep the images small enough for a quick run.
    if ((int64_t)bitmap.GetWidth() * bitmap.GetHeight() > (1 << 20)) return 0;
    TBitmap copy;
    copy.Assign(&bitmap);
    const uint8_t flags = size ? data[size - 1] : 0;
    CBitmap32* image = CBitmap32::ConstructFromBitmapChoice(&copy, 1, flags & 1, (flags >> 1) & 1);
    MemoryManager_Free(image->GetOpaqueBounds());
    image->Resize(image->GetWidth() / 2 + 1, image->GetHeight() + 1);
    if (TBitmap* back = image->ToTBitmap()) delete back;
    delete image;
    return 0;
}

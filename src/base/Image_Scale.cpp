// Box scaling of 32-bit images (used to halve decoded PNGs).
#include "base/Image_Decode.h"

void Image_BoxScale(int32_t targetWidth, int32_t targetHeight, uint32_t* target, int32_t sourceWidth,
                    int32_t sourceHeight, const uint32_t* source)
{
    if (targetWidth <= 0 || targetHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;

    // 16.16 fixed-point steps through the source for each target pixel.
    const int64_t xStep = ((int64_t)sourceWidth << 16) / targetWidth;
    const int64_t yStep = ((int64_t)sourceHeight << 16) / targetHeight;
    const int32_t lastX = sourceWidth - 1, lastY = sourceHeight - 1;

    // Target pixels are written in increasing address order and each one reads
    // source pixels at or after its own address (the target is not larger than
    // the source), so scaling in place never reads a pixel already replaced.
    for (int32_t y = 0; y < targetHeight; ++y) {
        int32_t sy = (int32_t)(((int64_t)y * yStep) >> 16);
        if (sy > lastY) sy = lastY;
        // The right and bottom neighbours stay inside the source: at the last
        // column or row the block repeats its edge.
        int32_t sy1 = sy < lastY ? sy + 1 : lastY;
        const uint32_t* row0 = source + (int64_t)sy * sourceWidth;
        const uint32_t* row1 = source + (int64_t)sy1 * sourceWidth;
        uint32_t* out = target + (int64_t)y * targetWidth;
        for (int32_t x = 0; x < targetWidth; ++x) {
            int32_t sx = (int32_t)(((int64_t)x * xStep) >> 16);
            if (sx > lastX) sx = lastX;
            int32_t sx1 = sx < lastX ? sx + 1 : lastX;
            uint32_t a = row0[sx], b = row0[sx1], c = row1[sx], d = row1[sx1];
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                               ((d >> shift) & 0xFF);
                result |= (sum >> 2) << shift;
            }
            out[x] = result;
        }
    }
}

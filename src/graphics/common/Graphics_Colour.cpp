// Colour conversions: see Graphics_Colour.h.
#include "graphics/common/Graphics_Colour.h"

#include "base/RealConvert.h"

namespace {

// Byte k of a colour, counted from the low byte: for a script colour 0x00BBGGRR, k = 0 is red and
// k = 2 is blue, so Colour_ToARGB below can swap red and blue by index alone.
uint32_t Channel(uint32_t colour, int k) { return colour >> (8 * k) & 0xFF; }

// trunc(scaled + 0.5), kept to 0..255.
uint8_t ToByte(float scaled)
{
    const int32_t b = Real_ToInt32((double)(scaled + 0.5f));
    return (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
}

} // namespace

int Colour_AlphaToByte(double alpha)
{
    if (alpha > 1.0) return 255;
    if (!(alpha >= 0.0)) return 0; // below 0, or not a number
    // Values in 0..1 are scaled and kept as whole steps, so 0.5 gives 127.5 and then 127 under the
    // truncation the header names.
    return Real_ToInt32(alpha * 255.0);
}

uint32_t Colour_ToARGB(uint32_t colour, int alpha)
{
    // Red moves from the low byte to bits 16-23 and blue the other way: script red 0x000000FF with
    // alpha 255 becomes 0xFFFF0000.
    return (uint32_t)alpha << 24 | Channel(colour, 0) << 16 | Channel(colour, 1) << 8 | Channel(colour, 2);
}

uint32_t Colour_SetAlphaByte(uint32_t colour, int alpha) { return (uint32_t)alpha << 24 | (colour & 0xFFFFFF); }

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const float ca = (float)Channel(a, k), cb = (float)Channel(b, k);
        // Computed in double from float channels, so t = 0 gives a and t = 1 gives b exactly; with
        // channels 10 and 20 and t = 0.25 the sum is 12.5.
        const double v = (double)cb * (double)t + (double)ca * (1.0 - (double)t);
        out |= ((uint32_t)Real_RoundToInt32(v) & 0xFF) << (8 * k);
    }
    return out;
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, double t)
{
    // Only s is rounded to single precision; t takes part at full double precision.
    const float s = (float)(1.0 - t);
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const double v = (double)Channel(a, k) * (double)s + (double)Channel(b, k) * t;
        out |= ((uint32_t)Real_RoundToInt32(v) & 0xFF) << (8 * k);
    }
    return out;
}

void Colour_SetRGB(uint8_t* record, int red, int green, int blue)
{
    // A record holds blue first, so the red argument lands in the last byte.
    record[0] = (uint8_t)blue;
    record[1] = (uint8_t)green;
    record[2] = (uint8_t)red;
}

void Colour_SetHSV(uint8_t* record, int hue, int saturation, int value)
{
    record[0] = (uint8_t)hue;
    record[1] = (uint8_t)saturation;
    record[2] = (uint8_t)value;
}

uint32_t Colour_FromRGB(const uint8_t* record)
{
    // record[0] is blue, so it goes to bits 16-23, giving the script order with red in the low
    // byte.
    return (uint32_t)record[0] << 16 | (uint32_t)record[1] << 8 | record[2];
}

void Colour_RGBToHSV(const uint8_t* bgr, uint8_t* hsv)
{
    const float R = bgr[2] / 255.0f, G = bgr[1] / 255.0f, B = bgr[0] / 255.0f;
    float max = R > G ? R : G, min = R < G ? R : G;
    if (B > max) max = B;
    if (B < min) min = B;
    const float V = max;
    // Black (max 0) gets saturation 0 instead of a division by zero, and any grey then keeps hue
    // 0.
    const float S = max != 0.0f ? (max - min) / max : 0.0f;
    float H = 0.0f;
    if (S != 0.0f) {
        const float d = max - min;
        // Each branch measures the angle from the greatest channel; pure green (0, 255, 0) takes
        // the last branch, giving 120 degrees, which becomes 120 x 255 / 360 = 85.0, stored as 85.
        if (R == max) H = (G - B) * 60.0f / d;
        else if (G != max) H = (R - G) * 60.0f / d + 240.0f;
        else H = (B - R) * 60.0f / d + 120.0f;
        // A red-led colour with more blue than green gives a negative angle: red 255, green 0,
        // blue 255 gives -60, which becomes 300.
        if (H < 0.0f) H += 360.0f;
    }
    hsv[0] = ToByte(H * 255.0f / 360.0f);
    hsv[1] = ToByte(S * 255.0f);
    hsv[2] = ToByte(V * 255.0f);
}

void Colour_HSVToRGB(const uint8_t* hsv, uint8_t* bgr)
{
    float H = hsv[0] * 360.0f / 255.0f;
    // Hue 255 scales to exactly 360 degrees and is folded to 0, so hue bytes 255 and 0 both give
    // red.
    if (H == 360.0f) H = 0.0f;
    const float S = hsv[1] / 255.0f, V = hsv[2] / 255.0f;
    float R, G, B;
    if (S == 0.0f) {
        R = G = B = V;
    } else {
        const float h = H / 60.0f;
        // H stays below 360, so i is 0..5; sector 5 is the default case.
        const int i = (int)h;
        const float f = h - (float)i;
        const float p = V * (1.0f - S), q = V * (1.0f - S * f), t = V * (1.0f - S * (1.0f - f));
        switch (i) {
        case 0: R = V, G = t, B = p; break;
        case 1: R = q, G = V, B = p; break;
        case 2: R = p, G = V, B = t; break;
        case 3: R = p, G = q, B = V; break;
        case 4: R = t, G = p, B = V; break;
        default: R = V, G = p, B = q; break;
        }
    }
    bgr[0] = ToByte(B * 255.0f);
    bgr[1] = ToByte(G * 255.0f);
    bgr[2] = ToByte(R * 255.0f);
}

void Colour_GetHSV(uint8_t* hsv, uint32_t colour)
{
    // The script colour's blue byte (channel 2) goes first, to match the record's blue, green, red
    // order.
    const uint8_t bgr[3] = {(uint8_t)Channel(colour, 2), (uint8_t)Channel(colour, 1), (uint8_t)Channel(colour, 0)};
    Colour_RGBToHSV(bgr, hsv);
}

uint32_t Colour_HSVToColour(const uint8_t* hsv)
{
    uint8_t bgr[3];
    Colour_HSVToRGB(hsv, bgr);
    return Colour_FromRGB(bgr);
}

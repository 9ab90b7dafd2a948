// Colour conversions shared by the graphics engine and the drawing code.
// Script colours are 0x00BBGGRR (red in the low byte); device colours are
// 0xAARRGGBB. A colour record is three bytes blue, green, red; an HSV record
// three bytes hue, saturation, value, each 0..255 (hue 255 is 360 degrees).
#pragma once

#include <cstdint>

// 255 above 1, 0 below 0, else trunc(alpha x 255).
int Colour_AlphaToByte(double alpha);
// alpha << 24 | red << 16 | green << 8 | blue of a script colour.
uint32_t Colour_ToARGB(uint32_t colour, int alpha);
// alpha << 24 | (colour & 0xFFFFFF).
uint32_t Colour_SetAlphaByte(uint32_t colour, int alpha);
// Each channel nearest(b x t + a x (1 - t)), halves to even.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
// Each channel nearest(a x s + b x t) with s = 1 - t in single precision.
uint32_t Colour_Merge(uint32_t a, uint32_t b, double t);

void Colour_SetRGB(uint8_t* record, int red, int green, int blue);
void Colour_SetHSV(uint8_t* record, int hue, int saturation, int value);
// The script colour of a blue-green-red record.
uint32_t Colour_FromRGB(const uint8_t* record);
void Colour_RGBToHSV(const uint8_t* bgr, uint8_t* hsv);
void Colour_HSVToRGB(const uint8_t* hsv, uint8_t* bgr);
void Colour_GetHSV(uint8_t* hsv, uint32_t colour);
uint32_t Colour_HSVToColour(const uint8_t* hsv);

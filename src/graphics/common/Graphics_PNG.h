// The PNG writer behind screen and surface saves.
#pragma once

#include <cstddef>
#include <cstdint>

struct png_struct_def;

// Writes width x height 32-bit pixels, taken as the bytes red, green, blue,
// alpha, as an 8-bit RGBA PNG file at the name's place in the save area
// (missing folders are made). False, with a log line naming the failed
// stage, when the name is refused, libpng fails or the file cannot be written.
bool write_png_file(const char* fileName, const void* pixels, int width, int height);

// libpng's write and flush callbacks: the bytes go to the open file.
void PNG_WriteData(png_struct_def* png, uint8_t* data, size_t length);
void PNG_Flush(png_struct_def* png);

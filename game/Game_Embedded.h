// The carried game's data file, written at build time and compiled into the
// executable as constant data.
#pragma once

#include <cstdint>

extern const uint8_t g_GameEmbeddedData[];
extern const uint32_t g_GameEmbeddedSize;

// The blend mode switch that compiled game code calls directly, without the
// built-in table: 0 normal, 1 additive, 2 maximum, 3 subtractive. The
// drawing built-ins define it.
#pragma once

#include <cstdint>

void F_DrawSetBlendMode(int32_t mode);

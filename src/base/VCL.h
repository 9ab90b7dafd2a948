// Small text helpers of the support layer.
#pragma once

// *holder becomes a new copy of text without its leading and trailing bytes
// of value 32 or less (spaces and control characters); the empty text when
// nothing is left, null for a null text. The previous *holder is freed.
void VCL_TrimString(char** holder, const char* text);
// Shutdown hook of the module; there is nothing to release.
void VCL_Shutdown();

// Whole-file reads and writes for the byte stream and the ini files, kept
// inside the two roots the runner uses: the save area (read first, and where
// every write goes) and the game's folder.
//
// This is a small stand-in for the save-area layer's whole-file operations:
// once that layer is in the build, these functions become thin calls to it.
// Until then names are taken relative to the two roots only: absolute names
// and names with a ".." step are refused.
#pragma once

#include <cstdint>

// Reads the whole file from the save area when it is there, else from the
// game's folder. Returns a memory-manager block (1 byte for an empty file)
// and its size, or null when neither root has the file.
uint8_t* LocalFile_ReadSaveOrGame(const char* name, int32_t* outSize);

// Writes the bytes to the file in the save area, creating its folders.
// True when every byte was written.
bool LocalFile_WriteSave(const char* name, const void* bytes, int32_t count);

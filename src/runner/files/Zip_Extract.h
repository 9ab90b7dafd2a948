// Unpacking a zip archive into a folder of the save area (zip_unzip).
#pragma once

#include <cstdint>

// Entries larger than this are not unpacked (the whole entry is held in
// memory before it is written).
constexpr uint64_t ZIP_EXTRACT_MAX_ENTRY_SIZE = 256u * 1024u * 1024u;

// Unpacks every entry of the archive into the destination folder (both paths
// already mapped by the caller) and returns the number of entries, 0 when the
// archive cannot be opened. When names is given, slot i (of stride bytes)
// of the first k receives "destination/entry name" (empty for a refused
// name). Entry names that are empty, absolute, hold a backslash or a ".."
// component are refused and nothing is written for them; folder entries
// (names ending in "/") write nothing; empty files are created empty.
int32_t Zip_Extract(const char* archive, const char* destination, int32_t k, int32_t stride, char* names);

// True when the entry name is relative, holds no backslash and no ".."
// component, so that "destination/name" stays inside the destination.
bool Zip_EntryNameSafe(const char* name);

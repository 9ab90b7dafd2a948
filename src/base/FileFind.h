// The directory search behind the file-search built-ins, and the attribute
// query. Patterns are paths whose last part may hold the wildcards "*" and
// "?"; they are searched as given (callers map them into the save area and
// the game folder first).
#pragma once

// Attribute bits of a found entry.
constexpr int FILE_ATTR_READONLY = 0x01;  // no write permission
constexpr int FILE_ATTR_HIDDEN = 0x02;    // name starts with a dot
constexpr int FILE_ATTR_SYSTEM = 0x04;    // neither a plain file nor a folder
constexpr int FILE_ATTR_VOLUME = 0x08;    // never set
constexpr int FILE_ATTR_DIRECTORY = 0x10;
constexpr int FILE_ATTR_ARCHIVE = 0x20;   // a plain file
constexpr int FILE_ATTR_MASK = 0x37;

// Receives each name a search takes; the file-search built-ins pass the step
// that appends it to their result list (skipping "." and ".." and names
// already listed).
typedef void (*FileFindAddFn)(void* list, const char* name);

// Lists the entries matching the save-area pattern, then those matching the
// game-folder pattern (either may be null). A folder is taken only when the
// mask holds the folder bit; any other entry when the mask holds no bit but
// the folder bit, or shares a bit with the entry's attributes. The mask is a
// script real, truncated toward zero.
void FileFind_Collect(void* list, const char* savePattern, const char* gamePattern, double mask,
                      FileFindAddFn add);

// The attributes of the first entry matching the path, masked with 0x37;
// 0 when nothing matches.
int FileFind_GetAttributes(const char* path);

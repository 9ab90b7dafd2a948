// The buffered file API behind the text- and binary-file built-ins. A file is
// never kept open at the operating-system level: opening reads the whole file
// into memory, reads, writes and seeks work on that copy, and closing a
// writable file writes the whole copy back through the save mapping
// (LoadSave), so this API obeys the same confinement as every other access.
//
// Mode letters, in any order: "r" reads the existing file; "w" is writable
// and starts empty unless the file is also read; "a" reads the file, is
// writable and starts at the end; "+" is writable; "t" skips a UTF-8
// byte-order mark at the start of a file read in. Other letters are ignored.
#pragma once

#include <cstdint>

struct SFOpenFile;

// A new handle, or null for a read-only mode when the file is in neither the
// game folder (tried first) nor the save area.
SFOpenFile* FOpen_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes, with no file name: nothing is
// ever written back (a text file opened from a string). Null for a negative
// size or null bytes with a positive size.
SFOpenFile* FOpen_OpenFromBytes(const void* bytes, int size);
// Frees the handle; a writable handle first writes its contents to its name.
// False when that write failed (the handle is freed all the same).
bool FOpen_Close(SFOpenFile* file);

int FOpen_Tell(SFOpenFile* file);
// Origins 0 start, 1 current, 2 end (the offset counts back from the end);
// any other origin leaves the position. Returns the position after the call.
int FOpen_Seek(SFOpenFile* file, int offset, int origin);
bool FOpen_AtEnd(SFOpenFile* file);
bool FOpen_AtLineEnd(SFOpenFile* file);
// The next byte, or 255 at the end (the position still moves one on).
int FOpen_ReadByte(SFOpenFile* file);
// Skips white space and reads a decimal number; returns how many bytes the
// number took (0 when none stands there, and the real is then 0).
int FOpen_ReadReal(SFOpenFile* file, double* value);
int FOpen_Read(void* dest, int elementSize, int count, SFOpenFile* file);
int FOpen_Write(const void* bytes, int elementSize, int count, SFOpenFile* file);
// Writes the text with every LF that does not follow a CR written as CR LF;
// returns the length written.
int FOpen_WriteText(SFOpenFile* file, const char* text);

// The file's size in bytes (its contents as read in and written since).
int FOpen_GetSize(SFOpenFile* file);

// The low 32 bits of a 64-bit file position.
int32_t Platform_FilePosToInt(int64_t position);

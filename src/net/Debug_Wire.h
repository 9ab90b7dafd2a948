// The debugger link's encodings: typed reads from a request and typed writes
// to a reply. Every number is little-endian, written with the buffer's typed
// writes.
#pragma once

#include <cstdint>

class IBuffer;

// Reads n bytes at the request's position into out; false (out zeroed, the
// position at the end) when fewer are left.
bool Debug_ReadRaw(IBuffer* request, void* out, int32_t n);
// Typed reads from a request; past its end they give the buffer's
// past-the-end value (0).
uint32_t Debug_ReadU32(IBuffer* request);
int32_t Debug_ReadS32(IBuffer* request);
uint64_t Debug_ReadU64(IBuffer* request);
double Debug_ReadF64(IBuffer* request);
// A string the debugger sends: u32 length (counting its NUL), the bytes. The
// result is a new memory-manager text (never more than the request holds).
char* Debug_ReadBytes(IBuffer* request);

void Debug_WriteU32(IBuffer* reply, uint32_t value);
void Debug_WriteS32(IBuffer* reply, int32_t value);
void Debug_WriteF32(IBuffer* reply, double value);
void Debug_WriteF64(IBuffer* reply, double value);
void Debug_WriteU64(IBuffer* reply, uint64_t value);
// u32 length + 1, the bytes, a NUL; null is written as "<null>".
void Debug_WriteString(IBuffer* reply, const char* text);
// u32 length, the bytes, zeros up to the next multiple of 4.
void Debug_WriteBytesPadded(IBuffer* reply, const uint8_t* bytes, int32_t length);

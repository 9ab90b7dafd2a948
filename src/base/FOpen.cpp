/*
 * Opening a file reads its whole contents into a growable buffer, and that buffer's position
 * serves as the file position. Reads, writes, seeks and the byte, number and text helpers all act
 * on that in-memory copy. A handle is writable when its mode asks for writing. Closing a writable
 * handle writes the used part of the buffer back under the stored name, then frees the name, the
 * buffer and the handle. Handles made from bytes carry no name, so closing them writes nothing.
 */
#include "base/FOpen.h"

#include "base/Buffer.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes that can be part of what the C library's number conversion reads
// (digits, signs, point, exponent and hexadecimal letters, "inf" and "nan").
bool IsNumberByte(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.' || c == '(' || c == ')' || c == '_';
}

locale_t CLocale()
{
    // The locale is created once, on the first call, and then shared. Number reading uses it so
    // that '.' is always the decimal point, whatever locale the process has set.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

// The byte at offset, or -1 outside the buffer. The position stays.
int PeekByte(const IBuffer* b, int offset)
{
    if (offset < 0 || offset >= b->GetSize()) return -1;
    // The byte is returned as a non-negative value, 0 to 255, so it can never be confused with -1.
    return b->GetData()[offset];
}

} // namespace

// An open file holds its whole contents in a growing byte buffer whose
// position is the file position; a writable file is saved when it closes.
struct SFOpenFile {
    IBuffer* buffer;
    uint8_t textFlag;   // the mode held "t"
    char* name;         // present only when writable
    uint8_t writable;
};

SFOpenFile* FOpen_Open(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    bool reading = false, writable = false, appending = false, text = false;
    for (const char* m = mode; *m; ++m) {
        switch (*m) {
        case 'r': reading = true; break;
        case 'w': writable = true; break;
        case 'a': reading = true; writable = true; appending = true; break;
        case '+': writable = true; break;
        case 't': text = true; break;
        default: break;
        }
    }

    SFOpenFile* file = nullptr;
    if (reading) {
        // The file API looks beside the game first, then in the save area.
        int size = 0;
        // On this path the block from LoadSave is copied into the buffer and then freed here.
        uint8_t* block = LoadSave_ReadGameFile(name, &size);
        if (!block) block = LoadSave_ReadSaveFile(name, &size);
        if (block) {
            file = (SFOpenFile*)MemoryManager_Alloc(sizeof(SFOpenFile));
            file->buffer = new Buffer_Standard(size, eBuffer_Grow, 1);
            if (size > 0) std::memcpy(file->buffer->GetData(), block, (size_t)size);
            // In text mode a UTF-8 byte-order mark is skipped by starting the position at 3. The
            // three bytes stay in the buffer, so they count in the size and are written back on
            // close.
            if (text && size >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF)
                file->buffer->Seek(0, 3);
            MemoryManager_Free(block);
        }
    }
    if (writable) {
        // A new empty buffer is used when the mode does not read the file, or when the read found
        // nothing. Close then replaces the file with whatever is written.
        if (!file) {
            file = (SFOpenFile*)MemoryManager_Alloc(sizeof(SFOpenFile));
            file->buffer = new Buffer_Standard(0, eBuffer_Grow, 1);
        } else if (appending) {
            // Origin 2 with offset 0 puts the position at the end, so appended bytes follow the
            // existing contents.
            file->buffer->Seek(2, 0);
        }
        file->name = MemStrDup(name);
        file->writable = 1;
    }
    if (file) file->textFlag = text ? 1 : 0;
    return file;
}

SFOpenFile* FOpen_OpenFromBytes(const void* bytes, int size)
{
    if (size < 0 || (size > 0 && !bytes)) return nullptr;
    SFOpenFile* file = (SFOpenFile*)MemoryManager_Alloc(sizeof(SFOpenFile));
    file->buffer = new Buffer_Standard(size, eBuffer_Grow, 1);
    if (size > 0) std::memcpy(file->buffer->GetData(), bytes, (size_t)size);
    return file;
}

bool FOpen_Close(SFOpenFile* file)
{
    if (!file) return false;
    bool ok = true;
    // Only the used size is written back. A failed write is still followed by the frees, so the
    // handle is gone either way.
    if (file->writable && file->name)
        ok = LoadSave_WriteFile(file->name, file->buffer->GetData(), file->buffer->GetUsedSize());
    MemoryManager_Free(file->name);
    delete file->buffer;
    MemoryManager_Free(file);
    return ok;
}

int FOpen_Tell(SFOpenFile* file)
{
    return file ? file->buffer->GetPosition() : 0;
}

int FOpen_Seek(SFOpenFile* file, int offset, int origin)
{
    if (!file) return 0;
    // Valid origins pass straight to the buffer with the offset. Any other origin returns the
    // position unchanged.
    if (origin >= 0 && origin <= 2) return file->buffer->Seek(origin, offset);
    return file->buffer->GetPosition();
}

bool FOpen_AtEnd(SFOpenFile* file)
{
    return !file || file->buffer->GetPosition() >= file->buffer->GetSize();
}

bool FOpen_AtLineEnd(SFOpenFile* file)
{
    if (FOpen_AtEnd(file)) return true;
    int c = PeekByte(file->buffer, file->buffer->GetPosition());
    return c == '\r' || c == '\n';
}

int FOpen_ReadByte(SFOpenFile* file)
{
    if (!file) return 255;
    IBuffer* b = file->buffer;
    if (b->GetPosition() >= b->GetSize()) {
        // Reading at the end still moves on, so a loop that counts bytes ends.
        if (b->GetPosition() < INT32_MAX) b->SetPosition(b->GetPosition() + 1);
        return 255;
    }
    uint8_t c = 0;
    b->ReadBytes(&c, 1, 1);
    return c;
}

int FOpen_ReadReal(SFOpenFile* file, double* value)
{
    if (value) *value = 0.0;
    if (!file) return 0;
    IBuffer* b = file->buffer;
    const uint8_t* data = b->GetData();
    int size = b->GetSize();
    int pos = b->GetPosition();
    if (pos < 0) pos = 0;
    while (pos < size && IsSpace(data[pos])) ++pos;
    // The position moves past the white space before any number is looked for. When no number
    // follows, it stays after that white space.
    b->Seek(0, pos);

    // The conversion needs a terminated text: copy the bytes that can belong
    // to a number, so it never reads past the contents.
    int end = pos;
    while (end < size && IsNumberByte(data[end])) ++end;
    int length = end - pos;
    if (length == 0) return 0;
    char* copy = (char*)MemoryManager_AllocNoClear(length + 1);
    std::memcpy(copy, data + pos, (size_t)length);
    copy[length] = '\0';
    char* stop = copy;
    double v = strtod_l(copy, &stop, CLocale());
    int used = (int)(stop - copy);
    MemoryManager_Free(copy);
    if (used <= 0) return 0;
    if (value) *value = v;
    // The position moves on by only the bytes the conversion used, not by the whole copied run.
    b->Seek(1, used);
    return used;
}

int FOpen_Read(void* dest, int elementSize, int count, SFOpenFile* file)
{
    return file ? file->buffer->ReadBytes(dest, elementSize, count) : 0;
}

int FOpen_Write(const void* bytes, int elementSize, int count, SFOpenFile* file)
{
    return file ? file->buffer->WriteBytes(bytes, elementSize, count) : 0;
}

int FOpen_WriteText(SFOpenFile* file, const char* text)
{
    if (!file || !text || !*text) return 0;
    size_t length = std::strlen(text);
    size_t bare = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    // The text is refused when the grown length would not fit the int count that FOpen_Write
    // takes.
    if (length + bare > (size_t)INT32_MAX) return 0;
    if (bare == 0) return FOpen_Write(text, 1, (int)length, file);

    char* converted = (char*)MemoryManager_AllocNoClear(length + bare);
    size_t o = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted[o++] = '\r';
        converted[o++] = text[i];
    }
    // The result refers to the converted bytes, so the added CRs are included in the count.
    int written = FOpen_Write(converted, 1, (int)o, file);
    MemoryManager_Free(converted);
    return written;
}

int FOpen_GetSize(SFOpenFile* file)
{
    return file ? file->buffer->GetSize() : 0;
}

int32_t Platform_FilePosToInt(int64_t position)
{
    // Going through uint32_t keeps only the low 32 bits. For example, 4294967301 gives 5, and
    // 4294967295 gives -1.
    return (int32_t)(uint32_t)(uint64_t)position;
}

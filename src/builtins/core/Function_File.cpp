// File-handle built-ins: binary files (file_bin_*) and text files
// (file_text_*) opened by handle, and the single-file text built-ins
// (file_open_read ... file_writeln) that keep one text file open at a time.
//
// Handle files go through the in-memory file API (FOpen): the whole file is
// read when it opens and a writable one is written back, as a whole, when it
// closes. The single file is a buffered C file on the mapped path, read and
// written with CR LF line ends (a written LF becomes CR LF, a CR LF read
// back is one LF), so files written by either family read the same.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_File.h"
#include "builtins/core/Function_Json.h"

#include "base/Console.h"
#include "base/FOpen.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/TextSlot.h"
#include "builtins/core/Function_Math.h"
#include "runner/frame/Async_Request.h"
#include "script/Code_Function.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int MAP_PATH_SIZE = 1024;

// Each binary slot owns its path copy (made by MemStrDup, released with TextSlot_Free) and its
// open file; both are cleared again when the handle closes.
struct SBinaryFile {
    char* path;
    int32_t mode; // 0 read, 1 write, 2 read-write
    SFOpenFile* file;
};

// A text slot uses only one of its two file members: handles 1..31 use the in-memory file, and
// slot 0 uses the C stream of the single-file built-ins.
struct STextFile {
    char* path;
    SFOpenFile* file; // slots 1..31
    FILE* single;     // slot 0
};

// s_TextInUse holds one of these states per slot, so an open handle also records whether it reads
// or writes; s_BinaryInUse holds only 0 or 1, since a binary file keeps its mode in the slot.
constexpr int TEXT_CLOSED = 0, TEXT_READING = 1, TEXT_WRITING = 2;

SBinaryFile s_BinaryFiles[FILE_MAX_HANDLES];
uint8_t s_BinaryInUse[FILE_MAX_HANDLES];
STextFile s_TextFiles[FILE_MAX_HANDLES];
int32_t s_TextInUse[FILE_MAX_HANDLES];

void Report(const char* message) { Function_Error(false, "%s", message); }

// Handle 0 is never valid here, because FreeBinarySlot never hands it out.
bool ValidBinary(int32_t h) { return h >= 1 && h < FILE_MAX_HANDLES && s_BinaryInUse[h] == 1; }

int32_t FreeBinarySlot()
{
    for (int32_t h = 1; h < FILE_MAX_HANDLES; ++h)
        if (!s_BinaryInUse[h]) return h;
    return -1;
}

int32_t FreeTextSlot()
{
    // The search starts at 1 because text slot 0 belongs to the single-file built-ins.
    for (int32_t h = 1; h < FILE_MAX_HANDLES; ++h)
        if (s_TextInUse[h] == TEXT_CLOSED) return h;
    return -1;
}

// The text handle h when it is open in the wanted state, else null.
SFOpenFile* TextHandle(const SValue* args, int32_t state)
{
    int32_t h = Arg_Round(args, 0);
    // The state must match exactly, so a handle opened for reading fails a write call and the
    // reverse, just as a closed handle does.
    if (h < 1 || h >= FILE_MAX_HANDLES || s_TextInUse[h] != state) return nullptr;
    return s_TextFiles[h].file;
}

// ---- binary files --------------------------------------------------------------------------------

FW_BUILTIN(F_FileBinOpen)
{
    // -1 stays the result on every failure below, so a script can test the returned handle.
    SValue_SetReal(result, -1.0);
    int32_t h = FreeBinarySlot();
    if (h < 0) {
        Report("Cannot open another file (maximum exceeded).");
        return;
    }
    const char* name = File_StringArg(args, argc, 0);
    SBinaryFile& slot = s_BinaryFiles[h];
    // The slot is free, yet anything left in it is closed and freed before it is reused.
    if (slot.file) FOpen_Close(slot.file);
    slot.file = nullptr;
    TextSlot_Free(slot.path);

    char path[MAP_PATH_SIZE];
    // Passing true gives a name found nowhere its save-area path, so a write mode can create a new
    // file there.
    File_ChooseReadPath(path, sizeof path, name, true);
    int32_t mode = Arg_Round(args, 1);
    // Mode 0 opens with "rb" and mode 1 with "wb". Any other number uses "rw" and is stored as 2,
    // so mode 5 is kept as 2.
    const char* letters = mode == 0 ? "rb" : (mode == 1 ? "wb" : "rw");
    if (mode != 0 && mode != 1) mode = 2;
    if (mode != 0) File_EnsureDirectory(path);
    SFOpenFile* file = path[0] ? FOpen_Open(path, letters) : nullptr;
    if (!file) {
        // An open failure goes only to the debug console, not to Report; the handle is never
        // marked in use.
        g_DebugConsole->Output("Error opening binary file %s\n", name ? name : "");
        return;
    }
    slot.path = MemStrDup(path);
    slot.mode = mode;
    slot.file = file;
    s_BinaryInUse[h] = 1;
    SValue_SetReal(result, h);
}

FW_BUILTIN(F_FileBinRewrite)
{
    int32_t h = Arg_Round(args, 0);
    if (!ValidBinary(h)) {
        Report("Trying to rewrite unopened file.");
        return;
    }
    SBinaryFile& slot = s_BinaryFiles[h];
    FOpen_Close(slot.file);
    // The file is reopened at the same path with "wb+", and the slot becomes write-only (mode 1).
    slot.file = FOpen_Open(slot.path, "wb+");
    FOpen_Seek(slot.file, 0, 0);
    slot.mode = 1;
}

FW_BUILTIN(F_FileBinClose)
{
    int32_t h = Arg_Round(args, 0);
    if (!ValidBinary(h)) {
        Report("Trying to close unopened file.");
        return;
    }
    SBinaryFile& slot = s_BinaryFiles[h];
    FOpen_Close(slot.file);
    slot.file = nullptr;
    TextSlot_Free(slot.path);
    s_BinaryInUse[h] = 0;
}

// The open binary file of handle argument 0, or null after reporting.
SBinaryFile* OpenBinary(const SValue* args)
{
    int32_t h = Arg_Round(args, 0);
    if (!ValidBinary(h)) {
        Report("File is not opened.");
        return nullptr;
    }
    return &s_BinaryFiles[h];
}

FW_BUILTIN(F_FileBinPosition)
{
    if (SBinaryFile* f = OpenBinary(args)) SValue_SetReal(result, FOpen_Tell(f->file));
}

FW_BUILTIN(F_FileBinSize)
{
    SBinaryFile* f = OpenBinary(args);
    if (!f) return;
    int position = FOpen_Tell(f->file);
    // The seek with origin 2 returns the end offset, which is taken as the size. The saved
    // position is then restored, so the next read or write continues where it was.
    int size = FOpen_Seek(f->file, 0, 2);
    FOpen_Seek(f->file, position, 0);
    SValue_SetReal(result, size);
}

FW_BUILTIN(F_FileBinSeek)
{
    if (SBinaryFile* f = OpenBinary(args)) FOpen_Seek(f->file, Arg_Round(args, 1), 0);
}

FW_BUILTIN(F_FileBinReadByte)
{
    SBinaryFile* f = OpenBinary(args);
    if (!f) return;
    uint8_t byte = 0;
    // A write-only handle (mode 1) fails here like a read at the end of the file, and the result
    // is left unset.
    if (f->mode == 1 || FOpen_Read(&byte, 1, 1, f->file) != 1) {
        Report("Error reading byte.");
        return;
    }
    SValue_SetReal(result, byte);
}

FW_BUILTIN(F_FileBinWriteByte)
{
    SBinaryFile* f = OpenBinary(args);
    // A read-only handle (mode 0) ignores writes without a report.
    if (!f || f->mode == 0) return;
    // Only the low 8 bits are kept: 257 writes 1, and -1 writes 255.
    uint8_t byte = (uint8_t)(Arg_Round(args, 1) & 0xFF);
    FOpen_Write(&byte, 1, 1, f->file);
}

// ---- text files by handle ------------------------------------------------------------------------

// Takes the first free text handle, freeing a path a failed open left in it;
// -1 (reported) when none is free.
int32_t TakeTextSlot()
{
    int32_t h = FreeTextSlot();
    if (h < 0) {
        Report("Cannot open another file (maximum exceeded).");
        return -1;
    }
    // A failed text open stores its path before failing and leaves the slot closed, so that path
    // is freed here when the slot is taken again.
    TextSlot_Free(s_TextFiles[h].path);
    return h;
}

FW_BUILTIN(F_FileTextOpenFromString)
{
    SValue_SetReal(result, -1.0);
    int32_t h = TakeTextSlot();
    if (h < 0) return;
    if (argc < 1 || !SValue_IsString(&args[0])) {
        g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = args[0].str ? args[0].str : "";
    size_t length = std::strlen(text);
    // FOpen_OpenFromBytes takes an int length, so longer text is refused; the result stays -1 and
    // the slot stays free.
    if (length > (size_t)INT32_MAX) return;
    s_TextFiles[h].file = FOpen_OpenFromBytes(text, (int)length);
    // The slot gets a fixed label as its path, because there is no file behind it.
    s_TextFiles[h].path = MemStrDup("FileFromString");
    s_TextInUse[h] = TEXT_READING;
    SValue_SetReal(result, h);
}

FW_BUILTIN(F_FileTextOpenRead)
{
    SValue_SetReal(result, -1.0);
    int32_t h = TakeTextSlot();
    if (h < 0) return;
    if (argc < 1 || !SValue_IsString(&args[0]) || !args[0].str) {
        g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* name = args[0].str;
    char path[MAP_PATH_SIZE];
    if (!File_ChooseReadPath(path, sizeof path, name, false)) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The path is stored before the open, so a failure leaves it in the slot for TakeTextSlot or
    // the reset to free.
    s_TextFiles[h].path = MemStrDup(path);
    SFOpenFile* file = FOpen_Open(path, "rt");
    if (!file) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    s_TextFiles[h].file = file;
    s_TextInUse[h] = TEXT_READING;
    SValue_SetReal(result, h);
}

// file_text_open_write and file_text_open_append.
template <bool Append>
FW_BUILTIN(F_FileTextOpenForWriting)
{
    SValue_SetReal(result, -1.0);
    int32_t h = TakeTextSlot();
    if (h < 0) return;
    const char* name = File_StringArg(args, argc, 0);
    if (!name) return;
    char path[MAP_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    // This copy happens only for an append whose save-area file does not exist yet, so appending
    // never changes the game's own file.
    if (path[0] && Append && !LoadSave_SaveFileExists(name) && LoadSave_GameFileExists(name)) {
        // Appending to a file of the game: the save area gets a copy of it
        // first, and the game's own file stays as it is.
        int size = 0;
        uint8_t* bytes = LoadSave_ReadGameFile(name, &size);
        if (bytes) LoadSave_WriteFile(path, bytes, size);
        MemoryManager_Free(bytes);
    }
    File_EnsureDirectory(path);
    s_TextFiles[h].path = MemStrDup(path);
    // "a+" keeps the existing text and adds to its end, while "w" starts the file empty.
    SFOpenFile* file = path[0] ? FOpen_Open(path, Append ? "a+" : "w") : nullptr;
    if (!file) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    s_TextFiles[h].file = file;
    s_TextInUse[h] = TEXT_WRITING;
    SValue_SetReal(result, h);
}

FW_BUILTIN(F_FileTextClose)
{
    int32_t h = Arg_Round(args, 0);
    // Only a handle outside 1..31 is reported. Closing a handle that is already closed does
    // nothing, so a double close is harmless.
    if (h < 1 || h >= FILE_MAX_HANDLES) {
        Report("Trying to close text file that has not been opened.");
        return;
    }
    if (s_TextInUse[h] != TEXT_CLOSED) {
        TextSlot_Free(s_TextFiles[h].path);
        FOpen_Close(s_TextFiles[h].file);
        s_TextFiles[h].file = nullptr;
    }
    s_TextInUse[h] = TEXT_CLOSED;
}

// Collects bytes for a text result.
struct STextCollector {
    std::string text;
    // Each byte is stored as a char, so the text holds the file's bytes unchanged.
    void Put(int c) { text.push_back((char)c); }
    void SetResult(SValue* result) { SValue_SetString(result, text.c_str()); }
};

SFOpenFile* ReadingHandle(const SValue* args)
{
    SFOpenFile* f = TextHandle(args, TEXT_READING);
    if (!f) Report("File is not opened for reading.");
    return f;
}

SFOpenFile* WritingHandle(const SValue* args)
{
    SFOpenFile* f = TextHandle(args, TEXT_WRITING);
    if (!f) Report("File not opened for writing.");
    return f;
}

FW_BUILTIN(F_FileTextReadString)
{
    SFOpenFile* f = ReadingHandle(args);
    if (!f) return;
    STextCollector out;
    // Reading stops before a CR or LF and steps back onto it. A second read_string right away
    // therefore returns empty text until readln moves past the line end.
    while (!FOpen_AtEnd(f)) {
        int c = FOpen_ReadByte(f);
        if (c == '\r' || c == '\n') {
            // The line end is not taken: the next read starts on it.
            FOpen_Seek(f, -1, 1);
            break;
        }
        out.Put(c);
    }
    out.SetResult(result);
}

FW_BUILTIN(F_FileTextReadLn)
{
    SFOpenFile* f = ReadingHandle(args);
    if (!f) return;
    STextCollector out;
    while (!FOpen_AtEnd(f)) {
        int c = FOpen_ReadByte(f);
        // The LF is kept in the result, and any CR before it is kept too. For "ab\r\ncd", readln
        // returns "ab\r\n".
        out.Put(c);
        if (c == '\n') break;
    }
    out.SetResult(result);
}

FW_BUILTIN(F_FileTextReadReal)
{
    SFOpenFile* f = ReadingHandle(args);
    if (!f) return;
    double value = 0.0;
    // 0.0 is the result when FOpen_ReadReal stores no value.
    FOpen_ReadReal(f, &value);
    SValue_SetReal(result, value);
}

FW_BUILTIN(F_FileTextEof)
{
    if (SFOpenFile* f = ReadingHandle(args)) SValue_SetReal(result, FOpen_AtEnd(f) ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileTextEoln)
{
    if (SFOpenFile* f = ReadingHandle(args)) SValue_SetReal(result, FOpen_AtLineEnd(f) ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileTextWriteString)
{
    SFOpenFile* f = WritingHandle(args);
    if (!f) return;
    if (argc > 1 && SValue_IsString(&args[1])) {
        FOpen_WriteText(f, args[1].str);
        return;
    }
    // Any other value is written as its text form.
    char* text = argc > 1 ? SValue_ToText(&args[1]) : nullptr;
    FOpen_WriteText(f, text);
    MemoryManager_Free(text);
}

FW_BUILTIN(F_FileTextWriteReal)
{
    SFOpenFile* f = WritingHandle(args);
    if (!f) return;
    char text[64];
    // "%g " writes the shortest form followed by a space, so 1.5 becomes "1.5 " and several reals
    // on one line stay apart.
    std::snprintf(text, sizeof text, "%g ", Arg_Real(args, 1));
    FOpen_WriteText(f, text);
}

FW_BUILTIN(F_FileTextWriteLn)
{
    if (SFOpenFile* f = WritingHandle(args)) FOpen_WriteText(f, "\n");
}

// ---- the single file (text slot 0) ---------------------------------------------------------------

STextFile& Single() { return s_TextFiles[0]; }

// Every single-file open calls this first, so only one single file is ever open, and any earlier
// one is closed.
void CloseSingle()
{
    if (Single().single) std::fclose(Single().single);
    Single().single = nullptr;
    TextSlot_Free(Single().path);
    s_TextInUse[0] = TEXT_CLOSED;
}

// The next character of the single file as text mode reads it: CR LF is one
// LF. EOF at the end.
int SingleGetChar(FILE* f)
{
    int c = std::fgetc(f);
    if (c == '\r') {
        int next = std::fgetc(f);
        if (next == '\n') return '\n';
        // A CR not followed by LF is returned as it is, and the byte after it is put back. A CR as
        // the last byte is also returned as CR.
        if (next != EOF) std::ungetc(next, f);
    }
    return c;
}

// Writes text with every LF as CR LF, as a text-mode file does.
void SinglePutText(FILE* f, const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') std::fputc('\r', f);
        std::fputc(*p, f);
    }
}

// The file opens in binary mode, and SingleGetChar folds CR LF itself, so reads behave the same on
// every platform. Any failure leaves the single file closed.
FW_BUILTIN(F_FileOpenRead)
{
    CloseSingle();
    const char* name = File_StringArg(args, argc, 0);
    char path[MAP_PATH_SIZE];
    if (!name || !File_ChooseReadPath(path, sizeof path, name, false)) return;
    FILE* f = std::fopen(path, "rb");
    if (!f) return;
    Single().path = MemStrDup(path);
    Single().single = f;
    s_TextInUse[0] = TEXT_READING;
}

template <bool Append>
FW_BUILTIN(F_FileOpenForWriting)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name) {
        Report(Append ? "Error opening file for appending." : "Error opening file for writing.");
        return;
    }
    // The current single file is closed only after the name check passes, so a call with no name
    // leaves it open.
    CloseSingle();
    char path[MAP_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    if (!path[0]) return;
    File_EnsureDirectory(path);
    // Binary modes are used because SinglePutText adds the CR before each LF itself.
    FILE* f = std::fopen(path, Append ? "ab+" : "wb+");
    if (!f) return;
    Single().path = MemStrDup(path);
    Single().single = f;
    s_TextInUse[0] = TEXT_WRITING;
}

FW_BUILTIN(F_FileClose) { CloseSingle(); }

FILE* SingleFor(int32_t state, const char* message)
{
    // The state and the stream must both be present. A failed open leaves the state closed, so
    // every later call reports.
    if (s_TextInUse[0] == state && Single().single) return Single().single;
    Report(message);
    return nullptr;
}

FW_BUILTIN(F_FileReadString)
{
    FILE* f = SingleFor(TEXT_READING, "File not opened for reading.");
    if (!f) return;
    STextCollector out;
    // At most 1023 characters are taken. CR LF, a lone LF or a lone CR ends the text and is used
    // up, so for "ab\r\ncd" two reads return "ab" and then "cd".
    while (out.text.size() < 1023) {
        int c = SingleGetChar(f);
        if (c == EOF || c == '\n' || c == '\r') break;
        out.Put(c);
    }
    out.SetResult(result);
}

FW_BUILTIN(F_FileReadLn)
{
    FILE* f = SingleFor(TEXT_READING, "File not opened for reading.");
    if (!f) return;
    STextCollector out;
    // At most 1023 characters are taken. The LF is included, and CR LF comes back as a single LF.
    while (out.text.size() < 1023) {
        int c = SingleGetChar(f);
        if (c == EOF) break;
        out.Put(c);
        if (c == '\n') break;
    }
    out.SetResult(result);
}

FW_BUILTIN(F_FileReadReal)
{
    FILE* f = SingleFor(TEXT_READING, "File not opened for reading.");
    if (!f) return;
    double value = 0.0;
    // A failed conversion, such as a word or the end of the file, gives 0.0. fscanf skips leading
    // whitespace, including CR and LF.
    if (std::fscanf(f, "%lf", &value) != 1) value = 0.0;
    SValue_SetReal(result, value);
}

FW_BUILTIN(F_FileEof)
{
    FILE* f = SingleFor(TEXT_READING, "File is not opened for reading.");
    if (!f) return;
    // feof becomes true only after a read has tried to go past the end. After the last character
    // is read, the result stays 0 until the next read fails.
    SValue_SetReal(result, std::feof(f) ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileWriteString)
{
    FILE* f = SingleFor(TEXT_WRITING, "File not opened for writing.");
    if (!f) return;
    // Every value, strings included, goes through SValue_ToText before it is written.
    char* text = argc > 0 ? SValue_ToText(&args[0]) : nullptr;
    if (text) SinglePutText(f, text);
    MemoryManager_Free(text);
}

FW_BUILTIN(F_FileWriteReal)
{
    FILE* f = SingleFor(TEXT_WRITING, "File not opened for writing.");
    if (!f) return;
    // "%10.4f" pads each real to at least 10 characters with four decimals, so 1.5 is written as "
    // 1.5000" with no separator.
    std::fprintf(f, "%10.4f", Arg_Real(args, 0));
}

FW_BUILTIN(F_FileWriteLn)
{
    if (FILE* f = SingleFor(TEXT_WRITING, "File not opened for writing.")) SinglePutText(f, "\n");
}

} // namespace

bool File_ChooseReadPath(char* path, int capacity, const char* name, bool orSavePath)
{
    // The path is emptied first, so a false result always leaves empty text.
    path[0] = '\0';
    if (!name) return false;
    // A save-area copy wins over a game file of the same name, so a read picks up what a script
    // wrote earlier.
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, capacity, name);
    else if (LoadSave_GameFileExists(name)) LoadSave_MapLoadPath(path, capacity, name);
    else if (orSavePath) LoadSave_MapSavePath(path, capacity, name);
    return path[0] != '\0';
}

void File_ResetBinaryFileSlots()
{
    for (int i = 0; i < FILE_MAX_HANDLES; ++i) {
        // Nothing is closed or freed here; any path or file still in a slot is dropped, which
        // suits start-up.
        s_BinaryFiles[i] = SBinaryFile{};
        s_BinaryInUse[i] = 0;
    }
}

void File_ResetTextFileSlots()
{
    for (int i = 0; i < FILE_MAX_HANDLES; ++i) {
        // A slot whose open failed keeps its path until it is taken again.
        TextSlot_Free(s_TextFiles[i].path);
        s_TextFiles[i] = STextFile{};
        s_TextInUse[i] = TEXT_CLOSED;
    }
}

void File_CloseAllBinary()
{
    // Slot 0 is included even though no binary handle uses it. Every path is freed and every file
    // is closed, then Async_FreeAll is called.
    for (int i = 0; i < FILE_MAX_HANDLES; ++i) {
        SBinaryFile& slot = s_BinaryFiles[i];
        if (slot.file) FOpen_Close(slot.file);
        slot.file = nullptr;
        TextSlot_Free(slot.path);
        s_BinaryInUse[i] = 0;
    }
    Async_FreeAll();
}

namespace {

// The number after each name is the count of arguments the built-in takes. The single-file
// built-ins take no handle, so file_close and file_eof take 0.
const SBuiltinBinding kFunctions[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenForWriting<false>, 1},
    {"file_text_open_append", F_FileTextOpenForWriting<true>, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadLn, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteLn, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenForWriting<false>, 1},
    {"file_open_append", F_FileOpenForWriting<true>, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadLn, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteLn, 0},
};

} // namespace

FW_BINDINGS(g_FileBindings, kFunctions);

// These bindings are registered under the File group. The system built-ins register separately
// under FileSystem.
void File_RegisterHandleFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::File, {&g_FileBindings});
}

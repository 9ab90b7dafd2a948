/*
 * Holds the option state and fills it from the options chunk. Option_SetDefaults resets the flags
 * and values and frees the constants. Option_Load then validates the chunk's length, its constant
 * table and every string field before it writes anything. It reads the flag word either as one
 * 64-bit field or as one word per option, and replaces the text and the constants. Both functions
 * end in Publish, which hands the resulting switches to the variable checker, the error reporting,
 * the window and the audio system. SetText and FreeConstants manage every owned text block, and
 * Option_Free releases them.
 */
#include "runner/data/Option_Main.h"

#include "audio/Audio_Main.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "platform/Window.h"
#include "runner/data/Runner_Gen8.h"
#include "script/VM_Error.h"
#include "script/VariableList.h"

#include <cstdlib>
#include <cstring>

SOptions g_Options = {};
uint8_t g_OptionShowCursor = 1;
uint8_t g_OptionAltEnter = 1;
bool g_NoErrorDialogs = false;
bool g_InAWindow = false;

namespace {

// Bits the defaults switch on; 0x4, 0x800000 and the two new-form bits keep
// whatever they held.
constexpr uint64_t kDefaultOn = OPTION_SHOW_CURSOR | OPTION_ALT_ENTER | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 |
                                0x10000 | 0x40000;
constexpr uint64_t kUnchangedByDefaults = OPTION_NEW_AUDIO | OPTION_FROM_VERSION_5 | OPTION_NEW_FORM_ONLY;

// Frees each name and value text, then both arrays, and zeroes the count, so the next load grows
// the arrays from nothing.
void FreeConstants()
{
    for (int32_t i = 0; i < g_Options.constantCount; ++i) {
        if (g_Options.constantNames[i]) MemoryManager_Free(g_Options.constantNames[i]);
        if (g_Options.constantValues[i]) MemoryManager_Free(g_Options.constantValues[i]);
    }
    if (g_Options.constantNames) MemoryManager_Free(g_Options.constantNames);
    if (g_Options.constantValues) MemoryManager_Free(g_Options.constantValues);
    g_Options.constantNames = nullptr;
    g_Options.constantValues = nullptr;
    g_Options.constantCount = 0;
}

// Keeps *holder an owned copy of text, and null frees it. Reuse compares against the current
// text's length, not the block's size. A block holding "abcdef" takes "abc" in place, and a later
// "abcde" then gets a new block because strlen gives only 3.
void SetText(char** holder, const char* text)
{
    if (!text) {
        if (*holder) MemoryManager_Free(*holder);
        *holder = nullptr;
        return;
    }
    // An existing block that is large enough is reused.
    size_t need = std::strlen(text) + 1;
    if (*holder && std::strlen(*holder) + 1 >= need) {
        std::memcpy(*holder, text, need);
        return;
    }
    if (*holder) MemoryManager_Free(*holder);
    *holder = MemStrDup(text);
}

// v starts at 0, so the result is 0 whenever U32 leaves it untouched.
uint32_t Word(const CDataReader& file, size_t at)
{
    uint32_t v = 0;
    file.U32(at, &v);
    return v;
}

// Applies the settings that other modules hold themselves.
void Publish()
{
    g_VariableUnsetIsError = Option_Has(OPTION_UNSET_IS_ERROR);
    g_ErrorAbortOnAll = Option_Has(OPTION_ERRORS_ABORT);
    // -noerrors keeps the dialogs off for the whole run, not only until the
    // data file's defaults are set.
    g_ErrorDialogSwitch = g_Options.errorDialogs && !g_NoErrorDialogs;
    g_OptionShowCursor = Option_Has(OPTION_SHOW_CURSOR) ? 1 : 0;
    Window_SetCursorShown(g_OptionShowCursor != 0);
    g_OptionAltEnter = Option_Has(OPTION_ALT_ENTER) ? 1 : 0;
    // The new-audio bit chooses the audio system on every defaults reset and on every load.
    Audio_SelectSystem(Option_Has(OPTION_NEW_AUDIO));
}

} // namespace

void Option_SetDefaults()
{
    // Keeps only the preserved bits from before and adds the default-on ones; every other bit,
    // OPTION_FULLSCREEN included, becomes 0. For example, flags 0x5 (full screen and new audio)
    // become 0x4 | kDefaultOn.
    g_Options.flags = (g_Options.flags & kUnchangedByDefaults) | kDefaultOn;
    g_Options.valueA = 100;
    g_Options.windowColour = 0xFFFFFF;
    g_Options.depthCode = 0;
    g_Options.resolutionCode = 0;
    g_Options.frequencyCode = 0;
    g_Options.valueB = 0;
    g_Options.valueC = 0;
    g_Options.valueD = 255;
    SetText(&g_Options.text, nullptr);
    FreeConstants();
    g_Options.versionMajor = 0;
    g_Options.versionMinor = 0;
    g_Options.errorDialogs = true;
    // Publishing here means the other modules see the default switches even when Option_Load later
    // returns false.
    Publish();
}

bool Option_Load(const CDataReader& file, size_t body, uint32_t length, const char** error)
{
    *error = nullptr;
    if (!file.Has(body, length) || length < 4) {
        *error = "the options chunk is too short";
        return false;
    }
    // A negative first word marks the new form, whose fixed part is 64 bytes against 144 for the
    // old form. In the new form the second word is the form version, and any value but 2 returns
    // false with *error left null. With a length of 4 to 7 the form version is skipped, and the
    // length test below rejects the chunk.
    int32_t first = (int32_t)Word(file, body);
    bool newForm = first < 0;
    uint32_t fixed = newForm ? 64 : 144;
    if (newForm && length >= 8 && Word(file, body + 4) != 2) return false;
    if (length < fixed) {
        *error = "the options chunk is too short";
        return false;
    }
    // The constant count is the last word of the fixed part (offset 60 or 140), followed by count
    // pairs of string offsets at 8 bytes per pair. The 64-bit product keeps a large count from
    // wrapping: count 0x20000000 gives 0x100000000, which is more than any 32-bit remainder.
    uint32_t count = Word(file, body + fixed - 4);
    if ((uint64_t)count * 8 > length - fixed) {
        *error = "the constants run past the options chunk";
        return false;
    }
    // Every string field is checked before anything is changed.
    const char* text;
    uint32_t textAt = newForm ? 52 : 104;
    if (!file.StringField(Word(file, body + textAt), &text)) {
        *error = "the option text is not a string of the file";
        return false;
    }
    for (uint32_t i = 0; i < 2 * count; ++i) {
        const char* s;
        if (!file.StringField(Word(file, body + fixed + 4 * i), &s)) {
            *error = "a constant of the options chunk is not a string of the file";
            return false;
        }
    }

    // Bit 0x800000 is only taken from the chunk when g_Gen8.version is at least 5, so the general
    // chunk must be read first; below version 5 the bit keeps its earlier value. OPTION_NOT_READ
    // is never taken from the chunk.
    bool fromVersion5 = g_Gen8.version >= 5;
    uint64_t readMask = OPTION_ALL_BITS & ~OPTION_NOT_READ;
    if (!fromVersion5) readMask &= ~OPTION_FROM_VERSION_5;
    uint64_t read = 0;
    if (newForm) {
        file.U64(body + 8, &read);
        g_Options.valueA = (int32_t)Word(file, body + 16);
        g_Options.windowColour = Word(file, body + 20);
        g_Options.depthCode = (int32_t)Word(file, body + 24);
        g_Options.resolutionCode = (int32_t)Word(file, body + 28);
        g_Options.frequencyCode = (int32_t)Word(file, body + 32);
        g_Options.valueB = (int32_t)Word(file, body + 36);
        g_Options.valueC = (int32_t)Word(file, body + 40);
        g_Options.valueD = Word(file, body + 56) != 0 ? 1 : 0;
    } else {
        // One word per option; a word that is not 0 means "on".
        struct Bit { uint32_t at; uint64_t bit; };
        // Offsets missing from this table, such as 20, 32 and 40, hold the values read below.
        static const Bit kBits[] = {
            {0, 0x1},       {4, 0x2},       {8, 0x4},        {12, 0x8},       {16, 0x10},     {24, 0x20},
            {28, 0x40},     {36, 0x80},     {52, 0x100},     {60, 0x200},     {64, 0x400},    {68, 0x800},
            {72, 0x1000},   {76, 0x2000},   {80, 0x4000},    {88, 0x8000},    {92, 0x10000},  {108, 0x20000},
            {116, 0x40000}, {124, 0x100000}, {128, 0x200000}, {132, 0x400000}, {136, 0x800000},
        };
        for (const Bit& b : kBits)
            if (Word(file, body + b.at) != 0) read |= b.bit;
        // The old form cannot carry the two new-form bits, so they are left out of the merge and
        // cleared outright. A game loaded after a new-form one does not inherit them.
        readMask &= ~OPTION_NEW_FORM_ONLY;
        g_Options.flags &= ~OPTION_NEW_FORM_ONLY;
        g_Options.valueA = (int32_t)Word(file, body + 20);
        g_Options.windowColour = Word(file, body + 32);
        g_Options.depthCode = (int32_t)Word(file, body + 40);
        g_Options.resolutionCode = (int32_t)Word(file, body + 44);
        g_Options.frequencyCode = (int32_t)Word(file, body + 48);
        g_Options.valueB = (int32_t)Word(file, body + 56);
        g_Options.valueC = (int32_t)Word(file, body + 84);
        g_Options.valueD = Word(file, body + 112) != 0 ? 1 : 0;
    }
    // Only bits in readMask are replaced and the rest keep their earlier value. Below version 5,
    // for example, a set 0x800000 stays set even when the chunk's word is 0.
    g_Options.flags = (g_Options.flags & ~readMask) | (read & readMask);
    // This runs after the merge, so the full-screen bit read from the chunk cannot switch full
    // screen back on under -inawindow.
    if (g_InAWindow) g_Options.flags &= ~OPTION_FULLSCREEN;
    // Only the new form's colour is handed to the window; the old form's colour is only stored.
    if (newForm) Window_SetColour(g_Options.windowColour);
    SetText(&g_Options.text, text);

    // Constants: the i-th pair replaces the i-th texts.
    if ((int32_t)count > g_Options.constantCount) {
        size_t bytes = sizeof(char*) * count;
        g_Options.constantNames = (char**)MemoryManager_Realloc(g_Options.constantNames, (int32_t)bytes);
        g_Options.constantValues = (char**)MemoryManager_Realloc(g_Options.constantValues, (int32_t)bytes);
        for (uint32_t i = (uint32_t)g_Options.constantCount; i < count; ++i) {
            g_Options.constantNames[i] = nullptr;
            g_Options.constantValues[i] = nullptr;
        }
        g_Options.constantCount = (int32_t)count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        // Each pair passed the check above. name and value start null so that a failed read cannot
        // pass on stale pointers.
        file.StringField(Word(file, body + fixed + 8 * i), &name);
        file.StringField(Word(file, body + fixed + 8 * i + 4), &value);
        SetText(&g_Options.constantNames[i], name);
        SetText(&g_Options.constantValues[i], value);
        if (!name) continue;
        // atoi gives 12 for "12abc" and 0 for a non-number, and a null value gives 0. If the name
        // appears twice, the later pair decides.
        if (std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = value ? std::atoi(value) : 0;
        else if (std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = value ? std::atoi(value) : 0;
    }
    Publish();
    return true;
}

void Option_Free()
{
    SetText(&g_Options.text, nullptr);
    FreeConstants();
}

// The options chunk (OPTN) of the data file and the option state: the
// player-facing switches as one 64-bit flag word, a few values, and the
// game's own constants (name and value texts). Option_SetDefaults runs at
// the start of every load; Option_Load then overwrites what the chunk gives.
#pragma once

#include <cstddef>
#include <cstdint>

struct CDataReader;

// Option flag bits that the runner reads; the others are only kept.
constexpr uint64_t OPTION_FULLSCREEN = 0x1;
constexpr uint64_t OPTION_NEW_AUDIO = 0x4;
constexpr uint64_t OPTION_SHOW_CURSOR = 0x10;
constexpr uint64_t OPTION_CHANGE_DISPLAY = 0x80;
constexpr uint64_t OPTION_ALT_ENTER = 0x200;
constexpr uint64_t OPTION_SKIP_WHEN_INACTIVE = 0x8000;
constexpr uint64_t OPTION_NOT_READ = 0x80000;
constexpr uint64_t OPTION_ERRORS_ABORT = 0x200000;
constexpr uint64_t OPTION_UNSET_IS_ERROR = 0x400000;
constexpr uint64_t OPTION_FROM_VERSION_5 = 0x800000;
constexpr uint64_t OPTION_NEW_FORM_ONLY = 0x1000000 | 0x2000000;
// Every bit the chunk defines.
constexpr uint64_t OPTION_ALL_BITS = 0x3FFFFFF;

struct SOptions {
    uint64_t flags;
    int32_t valueA;          // default 100
    uint32_t windowColour;   // default 0xFFFFFF
    int32_t depthCode;
    int32_t resolutionCode;
    int32_t frequencyCode;
    int32_t valueB;
    int32_t valueC;
    char* text;              // owned copy, or null
    int32_t valueD;          // 1 when the chunk's word is not 0; 255 before loading
    // The game's constants: owned texts, either of a pair may be null.
    int32_t constantCount;
    char** constantNames;
    char** constantValues;
    int32_t versionMajor;    // from the constants "VersionMajor" and "VersionMinor"
    int32_t versionMinor;
    bool errorDialogs;       // the error report's dialog switch
};
extern SOptions g_Options;
inline bool Option_Has(uint64_t bit) { return (g_Options.flags & bit) != 0; }

// The switches the window is created with, copied from the flags at every
// load (the cursor one is also handed to the window at once): show
// the cursor over the window (OPTION_SHOW_CURSOR), Alt+Enter toggles full
// screen (OPTION_ALT_ENTER). Both on by default.
extern uint8_t g_OptionShowCursor;
extern uint8_t g_OptionAltEnter;

// Set by the command line, read when the options are loaded and applied.
// -noerrors: run-time errors are only logged, the error dialog switch stays
// off whatever the options say.
extern bool g_NoErrorDialogs;
// -inawindow: the options' full-screen bit is cleared.
extern bool g_InAWindow;

void Option_SetDefaults();
// Reads the chunk body (new form when its first word is negative, else the
// old form). False for a new-form chunk whose form version is not 2 (nothing
// is read). A chunk too short for its fixed words or its constant pairs, or
// a string field that is not a string of the file, is malformed: false with
// *error set (*error stays null for the form-version case).
bool Option_Load(const CDataReader& file, size_t body, uint32_t length, const char** error);
// Frees the option text and the constants.
void Option_Free();

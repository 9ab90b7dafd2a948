// The platform side of the interaction group: file dialogs (zenity, started
// with an argument vector), the system keyboard (the window's view of it) and the
// classic joysticks (through the joystick layer's queries).
#include "builtins/game/Function_Interaction.h"

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "platform/Joystick.h"
#include "platform/FileDialog.h"
#include "platform/KeyMap.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "runner/frame/Event_Phases.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Null sends every file dialog to PlatformFileDialog.
bool (*g_FileDialogHook_TestSeam)(const SFileDialogRequest& request, std::string& path) = nullptr;

namespace {

// The size of the shared file-name buffer; FileDialog cuts the default name to one less than this,
// leaving room for the terminator.
constexpr size_t kFileNameUnits = 260;


// ---- file dialogs --------------------------------------------------------------------------------

// "Text|*.txt|All|*.*" as (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter)
{
    // Example: "Text|*.txt|All|*.*" splits into Text, *.txt, All, *.* and pairs as (Text, *.txt),
    // (All, *.*). An unpaired last part is dropped, so "Text|*.txt|All" gives one pair and ""
    // gives none; empty parts between bars are kept.
    std::vector<std::string> parts;
    std::string one;
    for (const char* p = filter; *p; ++p) {
        if (*p == '|') {
            parts.push_back(one);
            one.clear();
        } else {
            one += *p;
        }
    }
    parts.push_back(one);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// The save dialog's default extension: the text after the first full stop
// that follows the first "|", up to the next separator.
std::string DefaultExtension(const char* filter)
{
    // Example: "Text|*.txt;*.md|All|*.*" gives "txt". The full stop is searched for past any later
    // "|", so with "Text|*|All|*.*" it lies in the second pattern and the result is "*".
    const char* bar = std::strchr(filter, '|');
    if (!bar) return "";
    const char* dot = std::strchr(bar + 1, '.');
    if (!dot) return "";
    std::string ext;
    for (const char* p = dot + 1; *p && *p != '|' && *p != ';'; ++p) ext += *p;
    return ext;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// zenity's file selection; cancelled at once where nobody can answer.
bool PlatformFileDialog(const SFileDialogRequest& r, std::string& path)
{
    // Under -headless or without a display the dialog counts as cancelled and no program is
    // started.
    if (g_Headless || !Platform_HasDisplay()) return false;
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (r.save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (!r.title.empty()) args.push_back("--title=" + r.title);
    std::string start = r.folder;
    // A trailing slash makes --filename name a file inside the folder: folder "/tmp" and name
    // "a.txt" give "/tmp/a.txt", and a folder alone gives "/tmp/".
    if (!start.empty() && start.back() != '/') start += '/';
    if (!start.empty() || !r.defaultName.empty()) args.push_back("--filename=" + start + r.defaultName);
    for (const auto& [description, patterns] : r.filters) {
        std::string list;
        // Semicolons become spaces and "*.*" becomes "*": ("Images", "*.png;*.jpg") gives
        // "--file-filter=Images | *.png *.jpg".
        for (char c : patterns) list += (c == ';') ? ' ' : c;
        if (list == "*.*") list = "*";
        args.push_back("--file-filter=" + description + " | " + list);
    }
    std::string output;
    // A failed run counts as cancelled. Trailing line breaks are then stripped, and empty output
    // also counts as cancelled.
    if (!Platform_RunDialogProgram(args, output, 65536)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return false;
    if (r.save) {
        size_t slash = output.rfind('/');
        // With no slash the folder is "."; a slash at index 0 keeps "/". Example: "/home/a/save"
        // gives folder "/home/a" and leaf "save", and with extension "sav" the path becomes
        // "/home/a/save.sav".
        std::string folder = slash == std::string::npos ? "." : output.substr(0, slash ? slash : 1);
        // The folder must exist; a name without an extension gets the default.
        if (!IsFolder(folder)) return false;
        std::string leaf = output.substr(slash == std::string::npos ? 0 : slash + 1);
        // Any full stop in the leaf keeps the name as entered: "my.save" gets no extension added.
        if (!r.defaultExtension.empty() && leaf.find('.') == std::string::npos) output += "." + r.defaultExtension;
    } else if (!IsFile(output)) {
        return false;
    }
    path = output;
    return true;
}

void FileDialog(SValue* result, int32_t argc, SValue* args, bool save, bool ext)
{
    // Preset, so wrong or missing arguments return this result without any dialog being shown.
    SValue_SetString(result, nullptr);
    int32_t needed = ext ? 4 : 2;
    // Two string arguments are needed, or four for the _ext forms; a single non-string one skips
    // the dialog.
    bool strings = argc >= needed;
    for (int32_t i = 0; i < needed && strings; i++) strings = SValue_IsString(&args[i]);
    if (strings) {
        auto text = [&](int i) { return std::string(args[i].str ? args[i].str : ""); };
        SFileDialogRequest request;
        request.save = save;
        const char* filter = args[0].str ? args[0].str : "";
        request.filters = FilterPairs(filter);
        if (save) request.defaultExtension = DefaultExtension(filter);
        // The shared file-name buffer holds 259 bytes and the terminator.
        request.defaultName = text(1).substr(0, kFileNameUnits - 1);
        if (ext) {
            request.folder = text(2);
            request.title = text(3);
        }
        char cwd[4096];
        // The working folder is read before the dialog and set back after it. If it cannot be
        // read, no restore is tried, and a failed restore is only logged.
        bool haveCwd = getcwd(cwd, sizeof cwd) != nullptr;
        std::string path;
        bool ok = g_FileDialogHook_TestSeam ? g_FileDialogHook_TestSeam(request, path) : PlatformFileDialog(request, path);
        if (haveCwd && chdir(cwd) != 0) g_DebugConsole->Output("Could not return to the folder '%s'\n", cwd);
        if (ok && !path.empty()) {
            SValue_SetString(result, path.c_str());
            // A chosen path goes on the save list for save dialogs and on the load list otherwise.
            LoadSave_AddAllowedPath(save ? &g_SaveAllowedPaths : &g_LoadAllowedPaths, path.c_str(), 0);
        }
    }
    // Input is cleared on every call, including calls whose arguments skipped the dialog.
    IO_Clear();
}

// ---- system keyboard -----------------------------------------------------------------------------

// The physical key of a virtual-key code under the keyboard's Num Lock
// state; 0 for none.
int ScancodeFor(int32_t vk)
{
    // Codes of 0 or below, and codes from IO_KEY_COUNT up, map to no key.
    if (vk <= 0 || vk >= IO_KEY_COUNT) return 0;
    return KeyMap_VKToScancode(vk, Keyboard_GetNumLock());
}

// Reports off until keyboard events have started, whatever the keyboard's real state.
bool NumLockOn() { return Keyboard_EventsStarted() && Keyboard_GetNumLock(); }

// A synthetic key event goes into the runner's own event queue, where the
// window handles it as a key of the player's.
void SendKey(int32_t vk, bool down)
{
    // Nothing is posted before keyboard events start, or for a code that maps to no physical key.
    if (!Keyboard_EventsStarted()) return;
    const int scancode = ScancodeFor(vk);
    if (scancode != 0) Keyboard_PostKey(scancode, down);
}

// ---- joysticks -----------------------------------------------------------------------------------

int32_t JoystickOf(const SValue* args) { return Arg_RealOrZero(args, 0) == 2 ? 2 : 1; }

void Axis(SValue* result, const SValue* args, int32_t axis)
{
    uint32_t position = 0;
    if (!Joystick_GetAxis(JoystickOf(args), axis, &position)) return;
    // Examples: position 0 gives -1.0, 32767 gives 0.0 and 65534 gives 1.0. When the axis cannot
    // be read, the result is left untouched.
    SValue_SetReal(result, (double)((float)position / 32767.0f - 1.0f));
}

} // namespace

FW_BUILTIN(F_GetOpenFilename) { FileDialog(result, argc, args, false, false); }
FW_BUILTIN(F_GetSaveFilename) { FileDialog(result, argc, args, true, false); }
FW_BUILTIN(F_GetOpenFilenameExt) { FileDialog(result, argc, args, false, true); }
FW_BUILTIN(F_GetSaveFilenameExt) { FileDialog(result, argc, args, true, true); }

FW_BUILTIN(F_KeyboardCheckDirect)
{
    // The code is truncated here but rounded for key press and release, so 65.9 checks key 65.
    int32_t vk = Arg_TruncOrZero(args, 0);
    // Both keyboard events and video must have started; otherwise the result is left untouched.
    if (!Keyboard_EventsStarted() || !Window_VideoStarted()) return;
    const int scancode = ScancodeFor(vk);
    if (scancode == 0) return;
    SValue_SetReal(result, Keyboard_IsDown(scancode) ? 1 : 0);
}

FW_BUILTIN(F_KeyboardGetNumlock) { SValue_SetReal(result, NumLockOn() ? 1 : 0); }

FW_BUILTIN(F_KeyboardSetNumlock)
{
    bool wanted = Arg_BoolOrFalse(args, 0);
    // Num Lock is changed only when the wanted state differs from the reported one.
    if (!Keyboard_EventsStarted() || wanted == NumLockOn()) return;
    Keyboard_SetNumLock(wanted);
}

FW_BUILTIN(F_KeyboardKeyPress) { SendKey(Arg_RoundOrZero(args, 0), true); }
FW_BUILTIN(F_KeyboardKeyRelease) { SendKey(Arg_RoundOrZero(args, 0), false); }

FW_BUILTIN(F_JoystickExists)
{
    int32_t x, y;
    uint32_t buttons;
    // The joystick exists when Joystick_Read succeeds; the values it reads are discarded.
    SValue_SetReal(result, Joystick_Read(JoystickOf(args), &x, &y, &buttons) ? 1 : 0);
}

FW_BUILTIN(F_JoystickName)
{
    SJoystickCaps caps = {};
    if (!Joystick_GetCaps(JoystickOf(args), &caps)) {
        SValue_SetString(result, "");
        return;
    }
    // The last byte is forced to a terminator, so the copy stops inside the name buffer.
    caps.name[sizeof caps.name - 1] = 0;
    SValue_SetString(result, caps.name);
}
FW_BUILTIN(F_JoystickAxes)
{
    SJoystickCaps caps = {};
    if (Joystick_GetCaps(JoystickOf(args), &caps)) SValue_SetReal(result, caps.axes);
}
FW_BUILTIN(F_JoystickButtons)
{
    SJoystickCaps caps = {};
    if (Joystick_GetCaps(JoystickOf(args), &caps)) SValue_SetReal(result, caps.buttons);
}
FW_BUILTIN(F_JoystickHasPov)
{
    SJoystickCaps caps = {};
    // Any nonzero capability flags count as a point-of-view hat.
    if (Joystick_GetCaps(JoystickOf(args), &caps)) SValue_SetReal(result, caps.flags != 0 ? 1 : 0);
}
FW_BUILTIN(F_JoystickCheckButton)
{
    int32_t n = Arg_RoundOrZero(args, 1);
    uint32_t buttons = 0;
    // Button n, from 1 to 32, is bit n-1, so button 3 tests bit 2. Out-of-range buttons and failed
    // reads leave the result untouched.
    if (n < 1 || n > 32 || !Joystick_GetButtons(JoystickOf(args), &buttons)) return;
    SValue_SetReal(result, (buttons >> (n - 1)) & 1u);
}
FW_BUILTIN(F_JoystickXpos) { Axis(result, args, JOY_AXIS_X); }
FW_BUILTIN(F_JoystickYpos) { Axis(result, args, JOY_AXIS_Y); }
FW_BUILTIN(F_JoystickZpos) { Axis(result, args, JOY_AXIS_Z); }
FW_BUILTIN(F_JoystickRpos) { Axis(result, args, JOY_AXIS_R); }
FW_BUILTIN(F_JoystickUpos) { Axis(result, args, JOY_AXIS_U); }
FW_BUILTIN(F_JoystickVpos) { Axis(result, args, JOY_AXIS_V); }

FW_BUILTIN(F_JoystickPov)
{
    uint32_t pov = 0;
    // The value is in hundredths of a degree, so 9000 gives 90. A failed read, or a value above
    // 36000, gives -1.
    if (!Joystick_GetPov(JoystickOf(args), &pov) || pov / 100.0 > 360) {
        SValue_SetReal(result, -1);
        return;
    }
    SValue_SetReal(result, pov / 100.0);
}

FW_BUILTIN(F_JoystickDirection)
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (!Joystick_Read(JoystickOf(args), &x, &y, &buttons)) {
        // A failed read gives 101, the same value as a centred stick.
        SValue_SetReal(result, 101);
        return;
    }
    // Rows are 6, 3 and 0 for low, middle and high y; columns are 97, 98 and 99 for low, middle
    // and high x. A centred stick gives 98 + 3 = 101, low x with high y gives 97, and high x with
    // low y gives 105.
    int32_t row = y < JOYSTICK_DIRECTION_LOW ? 6 : y <= JOYSTICK_DIRECTION_HIGH ? 3 : 0;
    int32_t column = x < JOYSTICK_DIRECTION_LOW ? 97 : x <= JOYSTICK_DIRECTION_HIGH ? 98 : 99;
    SValue_SetReal(result, column + row);
}

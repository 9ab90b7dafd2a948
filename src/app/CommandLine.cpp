/*
 * Splits one command-line text into tokens and turns them into the runner's option flags and owned
 * texts, and builds such a text back from an argument vector for a restart. Main_ParseCommandLine
 * first resets the flags marked "reset", then calls Main_NextArgument once per token and once more
 * for each option that takes an argument. Every token read passes through g_CommandToken and is
 * appended to the game's argument list, options included. Texts taken from options are memory
 * manager blocks replaced on each later occurrence.
 */
#include "app/CommandLine.h"

#include "audio/Audio_Main.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "net/zzSocket.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/input/IO_Input.h"
#include "base/GamePaths.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

char* g_CommandLine = nullptr;
char g_CommandToken[COMMAND_TOKEN_SIZE];
char* g_ExitGameName = nullptr;
char* g_DirOption = nullptr;
char* g_ProfileDumpName = nullptr;
int g_ProfileDumpInterval = 0;
char g_CommandLineError[256] = "";
int32_t g_FrameCountLimit = 0;
int32_t g_DebugLinkPort = -1;

namespace {

// Only bytes 1 to 32 count, so the bytes of a UTF-8 sequence (128 and up) never split a token.
inline bool IsSeparator(unsigned char c)
{
    return c >= 1 && c <= 32;
}

// Replaces an owned text by a copy of the token just read.
void SetText(char*& slot)
{
    // slot must be null or a memory manager block; a missing option argument stores a copy of the
    // empty token.
    if (slot) MemoryManager_Free(slot);
    slot = MemStrDup(g_CommandToken);
}

constexpr char LAUNCH_SCHEME[] = "fwplayer:";
constexpr char LAUNCH_SCHEME_SLASHES[] = "fwplayer://";

void TakeLaunchArgs()
{
    size_t len = std::strlen(g_CommandToken);
    if (len > 0 && g_CommandToken[len - 1] == '/') g_CommandToken[--len] = 0;
    // The prefix is tested after the slash went, so the offset taken below is
    // always inside the token.
    const char* rest = g_CommandToken + sizeof(LAUNCH_SCHEME) - 1;
    if (std::strncmp(g_CommandToken, LAUNCH_SCHEME_SLASHES, sizeof(LAUNCH_SCHEME_SLASHES) - 1) == 0)
        rest = g_CommandToken + sizeof(LAUNCH_SCHEME_SLASHES) - 1;
    if (g_LaunchArgs) MemoryManager_Free(g_LaunchArgs);
    g_LaunchArgs = MemStrDup(rest);
}

} // namespace

int Main_NextArgument(int position, const char* text)
{
    // Cleared first so a call that reads nothing leaves an empty, terminated token.
    g_CommandToken[0] = 0;
    if (!text || text[position] == 0) return position;

    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (IsSeparator(p[position])) ++position;
    if (p[position] == 0) return position;

    int length = 0;
    bool quoted = false;
    for (; p[position] != 0; ++position) {
        unsigned char c = p[position];
        // Quotes only switch the mode and are never copied: a"b c"d reads as the one token ab cd.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        // A token longer than the buffer is cut; the rest of it is skipped.
        if (length < COMMAND_TOKEN_SIZE - 1) g_CommandToken[length++] = static_cast<char>(c);
    }
    g_CommandToken[length] = 0;
    // A token that was only a pair of quotes is appended as empty, which is how
    // Main_BuildCommandLine's "" reads back.
    Run_AppendCommandArg(g_CommandToken);
    return position;
}

void Main_ParseCommandLine(const char* text)
{
    g_ExtCallsSkipped = false;
    g_FrameCountLimit = 0;
    g_CommandLineError[0] = 0;
    g_IORecord = 0;
    g_IOPlayback = 0;
    g_NoAudio = false;
    g_InAWindow = false;
    g_DebugOverlayFlags = 0;
    g_DebugLinkPort = -1;
    g_UseByteCode = true;
    if (!text) return;
    // The argument list is rebuilt from scratch, so a restart's line does not add to the old one.
    Run_ClearCommandArgs();

    int pos = 0;
    // Reads an option's argument into g_CommandToken (empty when missing).
    auto nextArg = [&]() { pos = Main_NextArgument(pos, text); };

    // Trailing separators end the loop through an empty token that matches no option.
    while (text[pos] != 0) {
        pos = Main_NextArgument(pos, text);
        const std::string token = g_CommandToken;

        if (token == "-debug") {
            // Only for a game that is not named yet (no data.win, no -game).
            if (!g_GameFileName) {
                g_DebugOverlayFlags = OVERLAY_FPS;
                Physics_InstallErrorHandler();
            }
        } else if (token == "-trace") {
            g_TraceCalls = true;
        } else if (token == "-ext") {
            g_ExtCallsSkipped = true;
        } else if (token == "-noerrors") {
            g_NoErrorDialogs = true;
            g_ErrorDialogSwitch = false;
        } else if (token == "-oldexec") {
            g_UseByteCode = false;
        } else if (token == "-noaudio") {
            g_NoAudio = true;
        } else if (token == "-inawindow") {
            g_InAWindow = true;
        } else if (token == "-game") {
            nextArg();
            SetText(g_GameFileName);
        } else if (token == "-exit") {
            nextArg();
            SetText(g_ExitGameName);
        } else if (token == "-dir") {
            nextArg();
            SetText(g_DirOption);
        } else if (token == "-record") {
            nextArg();
            g_IORecord = 1;
            SetText(g_IORecordFileName);
        } else if (token == "-steam") {
            g_ExternalCallsDisabled = true;
        } else if (token == "-software") {
            g_DeviceSwitches.softwareVertexProcessing = true;
        } else if (token == "-intel") {
            g_DeviceSwitches.intelWorkarounds = true;
        } else if (token == "-audiodebug") {
            g_DebugOverlayFlags |= OVERLAY_AUDIO_CHANNELS;
        } else if (token == "-networkdebug") {
            g_NetSettings.debug = true;
        } else if (token == "-vanillaGFX") {
            g_DeviceSwitches.vanillaGFX = true;
        } else if (token == "-playback") {
            nextArg();
            g_IOPlayback = 1;
            SetText(g_IORecordFileName);
        } else if (token == "-output") {
            nextArg();
            g_LogFiles.outputEnabled = true;
            SetText(g_LogFiles.outputName);
        } else if (token == "-debugoutput") {
            nextArg();
            g_LogFiles.debugEnabled = true;
            SetText(g_LogFiles.debugName);
        } else if (token == "-headless") {
            g_Headless = true;
        } else if (token == "-frames") {
            // A number of frames above 0; anything else would run without
            // the limit that was asked for.
            nextArg();
            char* end = nullptr;
            errno = 0;
            long frames = std::strtol(g_CommandToken, &end, 10);
            // Each check rejects one case: no digits, trailing text such as "10x", overflow, or a
            // value outside 1 to INT32_MAX.
            if (end == g_CommandToken || *end != 0 || errno != 0 || frames < 1 || frames > INT32_MAX) {
                // A later bad option overwrites an earlier message, so only the last refusal is
                // kept.
                std::snprintf(g_CommandLineError, sizeof g_CommandLineError,
                              "-frames needs a whole number of frames above 0, not \"%.200s\"", g_CommandToken);
                g_FrameCountLimit = 0;
            } else {
                g_FrameCountLimit = (int32_t)frames;
            }
        } else if (token == "-debuglink") {
            // A port for the debugger link's server: 0 lets the system
            // choose one (start-up logs it), 1-65535 that port.
            nextArg();
            char* end = nullptr;
            errno = 0;
            long port = std::strtol(g_CommandToken, &end, 10);
            if (end == g_CommandToken || *end != 0 || errno != 0 || port < 0 || port > 65535) {
                std::snprintf(g_CommandLineError, sizeof g_CommandLineError,
                              "-debuglink needs a port number from 0 to 65535, not \"%.200s\"", g_CommandToken);
                g_DebugLinkPort = -1;
            } else {
                g_DebugLinkPort = (int32_t)port;
            }
        } else if (token == "-profiledump") {
            nextArg();
            SetText(g_ProfileDumpName);
            nextArg();
            // atoi gives 0 for a missing or non-numeric interval.
            g_ProfileDumpInterval = std::atoi(g_CommandToken);
        } else if (token.compare(0, sizeof(LAUNCH_SCHEME) - 1, LAUNCH_SCHEME) == 0) {
            TakeLaunchArgs();
        }
        // Any other token is ignored; it stays in g_CommandArgs.
    }
}

char* Main_BuildCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        // A null entry is written as "", so the argument count survives the round trip.
        const char* arg = argv[i] ? argv[i] : "";
        std::string clean;
        bool needQuotes = false;
        for (const char* c = arg; *c; ++c) {
            if (*c == '"') continue;
            if (IsSeparator(static_cast<unsigned char>(*c))) needQuotes = true;
            clean += *c;
        }
        // An empty argument would vanish between separators; quoting keeps it as a token.
        if (clean.empty()) needQuotes = true;
        if (i > 0) line += ' ';
        if (needQuotes) line += '"';
        line += clean;
        if (needQuotes) line += '"';
    }
    // Example: {"run", "my game", ""} gives run "my game" "". The caller owns the block.
    return MemStrDup(line.c_str());
}

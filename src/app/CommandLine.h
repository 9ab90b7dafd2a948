// The runner's command line: one UTF-8 text split into tokens at separators
// (bytes 1 to 32) outside double quotes, and the option flags it sets.
//
// The console settings (-headless, -output, -debugoutput) are set here too;
// they live in base/Console.h because the consoles read them.
#pragma once

#include <cstdint>

// The flags the command line sets live with the code that reads them: the
// interpreter's and the external calls' here, the engines' in their own
// headers (graphics/Graphics_Display.h, graphics/Graphics_Overlay.h,
// audio/Audio_Main.h, net/zzSocket.h), which CommandLine.cpp includes, the
// game world's in runner/data/Option_Main.h, and the token list the game reads in
// runner/control/Run_Args.h.
#include "runner/data/Option_Main.h"
#include "runner/control/Run_Args.h"
#include "script/ExtDLL.h"
#include "script/VM.h"

// Longest token kept (with its terminator); longer tokens are cut.
constexpr int COMMAND_TOKEN_SIZE = 4096;

// The command line the option parser reads: the process's own at start, the
// one built for a restart afterwards. Owned (memory manager block).
extern char* g_CommandLine;
// The token Main_NextArgument read last.
extern char g_CommandToken[COMMAND_TOKEN_SIZE];
// Every token read goes to g_CommandArgs, the text of a launch link to
// g_LaunchArgs (runner/control/Run_Args.h).

// Option flags. Those marked "reset" go back to their default at every parse;
// the others keep the value of an earlier parse in the same process.
// g_TraceCalls (script/VM.h) is set by -trace.
// g_ExtCallsSkipped (script/ExtDLL.h) is reset to false; -ext sets it.
// g_NoErrorDialogs (runner/data/Option_Main.h) is set by -noerrors: run-time
// errors are only logged.
// g_UseByteCode (script/Code_Exec.h) is reset to true; -oldexec clears it.
// g_NoAudio (audio/Audio_Main.h) is reset to false; -noaudio sets it.
// g_DebugOverlayFlags (graphics/Graphics_Overlay.h) is reset to 0; -debug
// sets the frame-rate bit, -audiodebug adds the audio channel bit.
// g_InAWindow (runner/data/Option_Main.h) is reset to false; -inawindow sets it:
// the options' full-screen bit is cleared.
extern char* g_ExitGameName;         // -exit FILE: the game started when this one ends
extern char* g_DirOption;            // -dir FOLDER: kept, nothing uses it
// -record FILE and -playback FILE (both reset) set g_IORecord, g_IOPlayback
// and g_IORecordFileName of the input state (runner/input/IO_Input.h).
// g_ExternalCallsDisabled (script/ExtDLL.h) is set by -steam and kept.
// -software, -intel and -vanillaGFX set the switches of g_DeviceSwitches
// (graphics/state/Graphics_DisplayState.h), kept.
// -networkdebug sets g_NetSettings.debug (net/zzSocket.h), kept.
extern char* g_ProfileDumpName;      // -profiledump FILE N
extern int g_ProfileDumpInterval;
// -frames N: the game ends through its normal end after N frames (0, the
// default, runs until the game ends itself). For runs without a player.
extern int32_t g_FrameCountLimit;
// -debuglink PORT (reset): start-up opens the debugger link on the loopback
// port (0: one the system chooses); -1, the default, opens no link.
extern int32_t g_DebugLinkPort;
// Why the last parse refused the command line (an option whose argument
// cannot be used), or "" when it was accepted. The run does not start.
extern char g_CommandLineError[256];

// Reads the next token of text from position into g_CommandToken, appends a
// copy to g_CommandArgs and returns the position of the byte that ended it.
// Returns position unchanged (empty token, nothing appended) when text is
// null, or at its end, or only separators are left (then the end's position).
int Main_NextArgument(int position, const char* text);

// Applies every token of text as an option (null: only the resets).
void Main_ParseCommandLine(const char* text);

// Builds a command line from an argument vector: each argument that is empty
// or contains a separator is put in double quotes, so the tokenizer reads it
// back as one token. The tokenizer has no escape for a double quote, so
// quote characters inside arguments are dropped. Returns a new block.
char* Main_BuildCommandLine(int argc, char** argv);


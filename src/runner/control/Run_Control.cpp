// Run control: the flags that keep the main loop going or end it, the end of
// the process, and the message pump that the frame and waiting built-ins call.
#include "runner/control/Run_Control.h"

#include "platform/Window.h"

uint8_t g_Running = 0;
uint8_t g_Restart = 0;
uint8_t g_FirstRun = 1;
uint8_t g_LaunchedWithReturn = 0;
int32_t g_PendingRoom = PENDING_ROOM_NONE;

char* g_FirstGameFileName = nullptr;
char* g_PlayerRunGame = nullptr;
char* g_PlayerReturnGame = nullptr;
char* g_PlayerRunSaveFolder = nullptr;
int g_ExitCode = 0;

namespace {

bool s_QuitPosted = false;
bool s_Ending = false;

} // namespace

// ---------------------------------------------------------------------------
// Ending the process

void Main_EndProcess(int exitCode)
{
    // The first request decides the code: a later, ordinary end (the
    // headless end after a room's creation code) must not turn the code of
    // a fatal error into success.
    if (!s_Ending) g_ExitCode = exitCode;
    s_Ending = true;
    g_Running = 0;
}

bool Main_IsEnding()
{
    return s_Ending;
}

void Main_ClearEndingForTest()
{
    s_Ending = false;
    g_ExitCode = 0;
}

// ---------------------------------------------------------------------------
// Messages

void Main_PostQuit()
{
    s_QuitPosted = true;
}

void Main_ClearQuit()
{
    s_QuitPosted = false;
}

void Main_PumpMessages()
{
    if (s_QuitPosted) {
        s_QuitPosted = false;
        g_Running = 0;
        return;
    }
    // The window's pump hands the input up to the input state itself; what
    // comes back is only whether a quit arrived.
    if (!Window_PumpEvents()) g_Running = 0;
}

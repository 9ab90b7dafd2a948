// Run control: the flags that keep the main loop going or end it, the end of
// the process, and the message pump that the frame and waiting built-ins call.
#include "runner/Run_Control.h"

#include "assets/Graphics_Text.h"
#include "audio/Audio_Voice.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/VertexFormat.h"
#include "platform/Window.h"
#include "runner/Run_Room.h"
#include "script/Extension_Class.h"

#include <SDL.h>

uint8_t g_Running = 0;
uint8_t g_Restart = 0;
uint8_t g_FirstRun = 1;
uint8_t g_LaunchedWithReturn = 0;

char* g_FirstGameFileName = nullptr;
char* g_PlayerRunGame = nullptr;
char* g_PlayerReturnGame = nullptr;
char* g_PlayerRunSaveFolder = nullptr;
int g_ExitCode = 0;

namespace {
// Window events go to the window procedure unless the window layer hands
// them elsewhere.
void DispatchToWindow(const SDL_Event* event)
{
    Window_HandleEvent(*event);
}
} // namespace

void (*g_MainEventHandler)(const SDL_Event* event) = DispatchToWindow;
bool (*g_MainDialogEventFilter)(const SDL_Event* event) = nullptr;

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
    // Without the event system (no window yet) there is nothing to take.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            g_Running = 0;
            return;
        }
        if (g_MainDialogEventFilter && g_MainDialogEventFilter(&event)) continue;
        if (g_MainEventHandler) g_MainEventHandler(&event);
    }
    // The end of a drag of the window's border, and where the focus went,
    // have no event of their own.
    Window_Poll();
}

// ---------------------------------------------------------------------------
// The end of the game

void Run_EndGame()
{
    Run_EndRoom(true);
    Run_FreeRoomsInPlay();
    if (!Extension_RunFinal()) return;
    Window_SetCursor(0);
    Audio_StopAll();
    Text_ResetState();
    g_RenderStates.Reset();
    VertexFormat_Reset();
}

// The run globals: their definitions, their start values each run and their
// release when the run ends.
#include "runner/rooms/Run_Globals.h"

#include "base/GamePaths.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_View.h"
#include "net/DebugLink.h"
#include "runner/world/Instance_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/data/Runner_Gen8.h"

double g_Score = 0;
double g_Lives = -1;
double g_Health = 100;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
char* g_CaptionScore = nullptr;
char* g_CaptionLives = nullptr;
char* g_CaptionHealth = nullptr;
int32_t g_TransitionKind = 0;
uint8_t g_ScoreCaptionFlag = 0;
int64_t g_StepCounter = 0;
int32_t g_CursorSprite = -1;
bool g_DrawEventsEnabled = true;

namespace {

int32_t s_GameId = 0;

constexpr int32_t APPLICATION_SURFACE_NONE = (int32_t)0xFEEEDEAD;

void ResetApplicationSurface()
{
    g_ApplicationSurface = APPLICATION_SURFACE_NONE;
    g_ApplicationSurfaceWidth = -1;
    g_ApplicationSurfaceHeight = -1;
    g_ApplicationSurfaceDrawEnable = true;
    g_ApplicationSurfaceResizePending = false;
    g_ApplicationSurfaceResizeWidth = -1;
    g_ApplicationSurfaceResizeHeight = -1;
}

} // namespace

void Run_InitGlobals()
{
    g_Running = 0;
    g_Paused = 0;
    g_Score = 0;
    g_Lives = -1;
    g_Health = 100;
    g_ShowScore = true;
    g_ShowLives = false;
    g_ShowHealth = false;
    g_ScoreCaptionFlag = 0;
    TextSlot_Free(g_CaptionScore);
    TextSlot_Free(g_CaptionLives);
    TextSlot_Free(g_CaptionHealth);
    g_CaptionHealth = MemStrDup("Health: ");
    g_CursorSprite = -1;
    g_TransitionKind = 0;
    g_ViewCurrent = 0;
    s_GameId = 0;
    g_StepCounter = 0;
    g_DrawEventsEnabled = true;
    ResetApplicationSurface();
}

void Run_FreeGlobals()
{
    TextSlot_Free(g_CaptionScore);
    TextSlot_Free(g_CaptionLives);
    TextSlot_Free(g_CaptionHealth);
    if (g_GameFileName) {
        MemoryManager_Free(g_GameFileName);
        g_GameFileName = nullptr;
    }
    // The run's teardown forgets the game file and with it its folder: the
    // game a restart loads next (zzg_player_run's, in a folder of its own)
    // maps its names from its own folder.
    GamePaths_Free();
    LoadSave_SetWorkingDirectory(nullptr);
    s_GameId = 0;
    for (uint32_t& word : g_Gen8.guid) word = 0;
    ResetApplicationSurface();
}

// The start of a game, at start-up and again at each restart: the object
// lists, the run's counters, the libraries' and extensions' start code, the
// cursor and texture filtering of the game's settings, the rooms in play,
// and the first room; and the end of a game.
#include "runner/frame/Run_Frame.h"

#include "assets/Graphics_Text.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/VertexFormat.h"
#include "platform/Window.h"
#include "runner/world/Object_Class.h"
#include "runner/data/Option_Main.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Extension_Class.h"
#include "script/Library_Init.h"

void StartGame()
{
    g_DebugConsole->Output("StartGame()\n");
    ObjectLists_Build();
    g_Score = 0;
    g_Lives = -1;
    g_CursorSprite = -1;
    g_StepCounter = 0;
    g_TransitionKind = 0;
    Library_RunInitCode();
    if (!Extension_RunInit()) return;
    Window_SetCursor(Option_Has(OPTION_SHOW_CURSOR) ? 0 : -1);
    GR_SetTextureInterpolation((g_Gen8.infoFlags & GEN8_INFO_INTERPOLATE) != 0);
    Run_InitRoomsInPlay(g_RoomCount);
    Run_FreeKeptInstances();

    int32_t first = Room_First();
    if (first < 0 || !Room_Get(first)) {
        // A game without a room to enter has nothing to run: the run ends
        // after this frame through the normal shutdown, instead of a main
        // loop stepping no room for ever.
        g_DebugConsole->Output("No room to start: the game ends.\n");
        g_PendingRoom = PENDING_ROOM_END_GAME;
        g_DebugConsole->Output("StartGame() - DONE\n");
        MemoryManager_LogTotal();
        return;
    }
    g_PendingRoom = first;
    Run_StartRoom(first, true);
    // A run that ended while the room started (the headless end after the
    // room creation code) enters no further room.
    if (!Main_IsEnding() && g_PendingRoom >= 0) {
        int32_t target = g_PendingRoom;
        Run_EndRoom(false);
        Run_StartRoom(target, false);
    }
    g_DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager_LogTotal();
}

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

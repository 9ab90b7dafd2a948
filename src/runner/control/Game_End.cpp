// Asking the game to end: the frame ends the main loop when it finds this
// pending code after the step (the game-control built-ins, the window's
// close request and fatal errors come here).
#include "runner/control/Game_End.h"

#include "runner/control/Run_Control.h"

void Game_RequestEnd()
{
    g_PendingRoom = PENDING_ROOM_END_GAME;
}

// Asking the game to end at the end of the current frame.
#pragma once

// Sets the pending room to PENDING_ROOM_END_GAME: the frame ends the main loop when it finds
// it after the step (the game-control built-ins, the window's close request
// and fatal errors of a game started by another game come here).
void Game_RequestEnd();

// One frame of the run: timing, audio tick, the room step, drawing,
// presenting and the pending room change.
#pragma once

void Run_Frame();

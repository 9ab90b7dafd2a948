// Entry point of the runner: parses the command line, starts the game and
// runs the main loop until the game ends.
#pragma once

int Main_Entry(int argc, char** argv);

// The plain runner: plays "data.win" beside the executable or the game named
// by -game.
#include "runner/Main.h"

int main(int argc, char** argv)
{
    return Main_Entry(argc, argv);
}

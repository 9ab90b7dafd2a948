// The plain runner: plays "data.win" beside the executable or the game named
// by -game.
#include "app/App_Main.h"

int main(int argc, char** argv)
{
    return Main_Entry(argc, argv);
}

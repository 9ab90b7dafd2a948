// The carried game's executable: the runner with the game's data file and
// compiled event scripts linked in (the link record in Game_Link.cpp).
#include "runner/Main.h"

int main(int argc, char** argv)
{
    return Main_Entry(argc, argv);
}

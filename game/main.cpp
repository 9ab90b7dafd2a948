// The carried game's executable: the runner with the game's data file and
// compiled event scripts linked in (the link record in Game_Link.cpp).
#include "Game_Embedded.h"
#include "runner/data/GameLink.h"
#include "app/App_Main.h"

int main(int argc, char** argv)
{
    g_GameLinkFill = GameLink_FillRecord;
    return Main_Entry(argc, argv);
}

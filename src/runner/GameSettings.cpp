#include "runner/GameSettings.h"

char* g_GameProjectName = nullptr;
bool g_GameHeaderLoaded = false;
uint32_t g_GameInfoFlags = 0;

// Stand-in until the platform's message box is part of the build: the text
// goes to the debug console, and the missing box is reported once.
#include "script/Script_MessageBox.h"

#include "base/Console.h"
#include "base/Service.h"

void Script_ShowMessageBox(const char* text)
{
    Service_NotBuilt("Platform_ShowMessageBox");
    g_DebugConsole->Output("%s\n", text);
}

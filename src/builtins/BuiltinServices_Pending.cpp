// Placeholders for the general built-in library's services until it is
// built. Each logs that it is not built and answers with a failure or
// neutral value.
#include "builtins/BuiltinServices.h"

#include "base/Service.h"

void InitGameFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitMathFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitActionFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitFileFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitResourceFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitInteractionFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitMiscFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitDSFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitPushFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitZuzoFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitWin8Functions() { FW_SERVICE_NOT_BUILT(); }
void InitZuzoConstants() { FW_SERVICE_NOT_BUILT(); }
void InitZuzoVariables() { FW_SERVICE_NOT_BUILT(); }
void DS_SelectGridAccessors(bool) { FW_SERVICE_NOT_BUILT(); }

void Game_RequestEnd() { FW_SERVICE_NOT_BUILT(); }
std::tm Date_GetCurrentTime()
{
    FW_SERVICE_NOT_BUILT();
    return std::tm{}; // day of month 0: not a date
}
void ZuzoFunctions_Tick() { FW_SERVICE_NOT_BUILT(); }
void ZuzoFunctions_DispatchScriptCallbacks() { FW_SERVICE_NOT_BUILT(); }
void ZuzoFunctions_Shutdown() { FW_SERVICE_NOT_BUILT(); }
void Push_Update() { FW_SERVICE_NOT_BUILT(); }
void ZuzoM_SetAllowedOrientations(bool, bool, bool, bool) { FW_SERVICE_NOT_BUILT(); }

int DS_AllocMapSlot()
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
bool DS_MapAddRealUnchecked(int, const char*, double)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool DS_MapAddStringUnchecked(int, const char*, const char*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
CDS_Grid** DS_GetGridTable(int* count)
{
    FW_SERVICE_NOT_BUILT();
    if (count) *count = 0;
    return nullptr;
}

int BufferTable_Create(int, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
IBuffer* BufferTable_Get(int)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}
void BufferTable_Delete(int) { FW_SERVICE_NOT_BUILT(); }
void File_EnsureDirectory(const char*) { FW_SERVICE_NOT_BUILT(); }
void File_CloseAllBinary() { FW_SERVICE_NOT_BUILT(); }
void File_FreeRegistry() { FW_SERVICE_NOT_BUILT(); }

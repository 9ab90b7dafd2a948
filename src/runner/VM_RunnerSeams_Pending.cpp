// Weak stand-ins for the services of VM_RunnerSeams.h whose modules are not
// part of the build yet. Each reports itself once as not built and gives a
// failure value; the owning module's definition replaces it when linked.
#include "runner/VM_RunnerSeams.h"

#include "base/Service.h"
#include "script/Code_Variable.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK CInstance* Instance_FindById(int32_t id)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}

FW_WEAK int32_t Instance_GetId(CInstance* instance)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}

FW_WEAK bool Instance_IsLive(CInstance* instance)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

FW_WEAK void Object_CollectWithInstances(int32_t objectIndex) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Room_CollectWithInstances() { FW_SERVICE_NOT_BUILT(); }

FW_WEAK const char* Object_GetName(int32_t objectIndex)
{
    FW_SERVICE_NOT_BUILT();
    return "<undefined>";
}

FW_WEAK bool Variable_GetFromTarget(int32_t target, int32_t slot, int32_t index, SValue* out)
{
    FW_SERVICE_NOT_BUILT();
    g_VariableNoInstance = true;
    return false;
}

FW_WEAK bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t index, const SValue* value)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

FW_WEAK int32_t event_object = 0;
FW_WEAK int32_t event_type = 0;
FW_WEAK int32_t event_number = 0;
FW_WEAK int32_t event_action = 0;

FW_WEAK const char* Event_GetDescription(int32_t type, int32_t number)
{
    FW_SERVICE_NOT_BUILT();
    return "<undefined>";
}

FW_WEAK const char* TimeLine_GetName(int32_t index)
{
    FW_SERVICE_NOT_BUILT();
    return "<undefined>";
}

FW_WEAK const char* Shader_ErrorName() { return ""; }
FW_WEAK bool Shader_ErrorIsFragment() { return false; }

FW_WEAK int32_t g_PendingRoom = -1;

FW_WEAK void Display_PrepareForDialog() {}
FW_WEAK bool Debug_IsConnected() { return false; }
FW_WEAK void Debug_WaitWhilePaused() {}

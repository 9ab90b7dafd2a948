// What the script engine reaches of instances, objects and rooms: ids,
// variable lists, the instances a with-block visits, object names, the
// variables of another instance or object and throw-away instances; and what
// its error reports need: names, the dialog and the end of a game or of the
// process. The script host table is filled from here.
#include "runner/hosts/Script_Host.h"

#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Shader.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Event_Class.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "runner/world/TimeLine.h"
#include "runner/control/Game_End.h"
#include "runner/world/Instance_Scratch.h"
#include "runner/frame/Run_Frame.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ScriptHost.h"
#include "script/VM.h"
#include "script/VM_Error.h"
#include "script/VariableList.h"

CInstance* Instance_FindById(int32_t id)
{
    return Instance_Lookup(id);
}

int32_t Instance_GetId(CInstance* instance)
{
    return instance ? instance->id : -1;
}

bool Instance_IsLive(CInstance* instance)
{
    return instance && !instance->m_Deleted && !instance->m_Deactivated;
}

namespace {

CVariableList* VariableListOf(CInstance* instance)
{
    return instance ? instance->m_pVariables : nullptr;
}

// The instances a with-block visits, in list order: those of the room's
// active list for -3, else those of the object and its descendants, then the
// ones changed into it or activated in this stage (which its list does not
// hold yet, so each comes once). Both executors collect through it.
template <class Visit>
void ForWithInstances(int32_t target, Visit visit)
{
    if (target == -3) {
        if (g_CurrentRoom)
            for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext)
                if (Instance_IsLive(i)) visit(i);
        return;
    }
    if (CObjectFW* o = Object_FindByIndex(target))
        for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (Instance_IsLive(n->m_pInstance)) visit(n->m_pInstance);
    Command_PendingOfObject(target, [&visit](CInstance* i) {
        visit(i);
        return false;
    });
}

// The interpreter offers each one to VM_WithListHas, which keeps it once.
void OfferWithInstances(int32_t target)
{
    ForWithInstances(target, [](CInstance* i) { VM_WithListHas(i); });
}

// The tree executor takes them in list order.
void CollectWithInOrder(int32_t target, std::vector<CInstance*>* out)
{
    ForWithInstances(target, [out](CInstance* i) { out->push_back(i); });
}

bool Readable(const CInstance* i)
{
    return i && !i->m_Deleted && !i->m_Deactivated;
}

// The first live instance of the room's active list.
CInstance* FirstActive()
{
    if (!g_CurrentRoom) return nullptr;
    for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext)
        if (Readable(i)) return i;
    return nullptr;
}

// An instance by id that exists and is not deleted; a deactivated one counts.
CInstance* ById(int32_t id)
{
    CInstance* i = Instance_Lookup(id);
    return i && !i->m_Deleted ? i : nullptr;
}

// The first live instance of an object: its own and its descendants'
// instances, then instances whose object was changed to it in this stage,
// then instances of it that were activated in this stage (still on the
// room's deactivated list, flag already cleared).
CInstance* FirstOfObject(int32_t objectIndex)
{
    if (CObjectFW* o = Object_FindByIndex(objectIndex))
        for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (Readable(n->m_pInstance)) return n->m_pInstance;
    return Command_PendingOfObject(objectIndex, [](CInstance*) { return true; });
}

void ReportNoInstance(int32_t target)
{
    VM_RuntimeError("Unable to find any instance for object index '%d'", target);
}

// A game started by another game ends and returns to it; any other ends
// the process.
bool EndAfterFatalError(int exitCode)
{
    if (g_LaunchedWithReturn) {
        Game_RequestEnd();
        return true;
    }
    Main_EndProcess(exitCode);
    return false;
}

// The frame carries out the end (PENDING_ROOM_END_AFTER_ERROR), and the main loop stops.
void EndAfterError()
{
    g_PendingRoom = PENDING_ROOM_END_AFTER_ERROR;
    Main_PostQuit();
}

} // namespace

bool Variable_GetByInstanceId(int32_t id, int32_t slot, int32_t index, SValue* out)
{
    CInstance* i = ById(id);
    if (!i) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetOnInstance(i, slot, index, out);
}

bool Variable_GetFromObject(int32_t objectIndex, int32_t slot, int32_t index, SValue* out)
{
    CInstance* i = FirstOfObject(objectIndex);
    if (!i) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetOnInstance(i, slot, index, out);
}

bool Variable_GetFromTarget(int32_t target, int32_t slot, int32_t index, SValue* out)
{
    g_VariableNoInstance = false;
    if (target >= INSTANCE_ID_BASE) return Variable_GetByInstanceId(target, slot, index, out);
    if (target >= 0) return Variable_GetFromObject(target, slot, index, out);
    CInstance* i = target == -3 ? FirstActive() : nullptr;
    if (!i) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetOnInstance(i, slot, index, out);
}

bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t index, const SValue* value)
{
    if (target >= INSTANCE_ID_BASE) {
        CInstance* i = ById(target);
        if (!i) {
            ReportNoInstance(target);
            return false;
        }
        return Variable_SetOnInstance(i, slot, index, value);
    }
    bool written = false, result = false;
    if (target == -3) {
        if (g_CurrentRoom) {
            CInstance* next = nullptr;
            for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = next) {
                next = i->m_pNext;
                if (!Readable(i)) continue;
                result = Variable_SetOnInstance(i, slot, index, value);
                written = true;
            }
        }
    } else if (target >= 0) {
        // A setter may run code that changes the lists (a lives or health
        // event), so each list is walked taking the successor first.
        if (CObjectFW* o = Object_FindByIndex(target)) {
            SObjectInstanceNode* next = nullptr;
            for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = next) {
                next = n->m_pNext;
                if (!Readable(n->m_pInstance)) continue;
                result = Variable_SetOnInstance(n->m_pInstance, slot, index, value);
                written = true;
            }
        }
        for (int32_t k = 0; k < g_DeferredObjectCount; k++) {
            CInstance* i = g_DeferredObjectChanges[k];
            if (!Readable(i) || i->object_index != target) continue;
            result = Variable_SetOnInstance(i, slot, index, value);
            written = true;
        }
    } else {
        return false;
    }
    if (!written) ReportNoInstance(target);
    return result;
}

void Runner_InstallScriptHost()
{
    g_ScriptHost.findById = Instance_FindById;
    g_ScriptHost.instanceId = Instance_GetId;
    g_ScriptHost.isLive = Instance_IsLive;
    g_ScriptHost.variableList = VariableListOf;
    g_ScriptHost.offerWithInstances = OfferWithInstances;
    g_ScriptHost.collectWith = CollectWithInOrder;
    g_ScriptHost.getFromTarget = Variable_GetFromTarget;
    g_ScriptHost.setOnTarget = Variable_SetOnTarget;
    g_ScriptHost.objectName = Object_GetName;
    g_ScriptHost.createScratch = Instance_CreateScratch;
    g_ScriptHost.deleteScratch = Instance_DeleteScratch;
    g_ScriptHost.eventDescription = Event_GetDescription;
    g_ScriptHost.timelineName = TimeLine_GetName;
    g_ScriptHost.shaderErrorName = Shader_ErrorName;
    g_ScriptHost.shaderErrorIsFragment = Shader_ErrorIsFragment;
    g_ScriptHost.prepareForDialog = Display_PrepareForDialog;
    g_ScriptHost.clearInput = IO_Clear;
    g_ScriptHost.endAfterFatalError = EndAfterFatalError;
    g_ScriptHost.endAfterError = EndAfterError;
}

// What the script engine reaches of instances, objects and rooms: ids,
// variable lists, the instances a with-block visits, object names, and the
// variables of another instance or object. Kept apart from the modules so
// that a test program with instance stand-ins of its own links without them.
#include "runner/Instance_Class.h"
#include "runner/Object_Class.h"
#include "runner/Room_Class.h"
#include "runner/Run_Room.h"
#include "runner/VM_RunnerSeams.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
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

CVariableList* Instance_GetVariableList(CInstance* instance)
{
    return instance ? instance->m_pVariables : nullptr;
}

const char* Object_GetName(int32_t index)
{
    CObjectFW* o = Object_FindByIndex(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}

void Object_CollectWithInstances(int32_t objectIndex)
{
    CObjectFW* o = Object_FindByIndex(objectIndex);
    if (!o) return;
    for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
        if (Instance_IsLive(n->m_pInstance)) VM_WithListHas(n->m_pInstance);
}

void Room_CollectWithInstances()
{
    if (!g_CurrentRoom) return;
    for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext)
        if (Instance_IsLive(i)) VM_WithListHas(i);
}

namespace {
// The first live instance of a target: -3 every instance, an object index
// (below 100000) its instances and its descendants', else an instance id.
CInstance* FirstOfTarget(int32_t target)
{
    if (target == -3) {
        if (!g_CurrentRoom) return nullptr;
        for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext)
            if (Instance_IsLive(i)) return i;
        return nullptr;
    }
    if (target >= 0 && target < 100000) {
        CObjectFW* o = Object_FindByIndex(target);
        if (!o) return nullptr;
        for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (Instance_IsLive(n->m_pInstance)) return n->m_pInstance;
        return nullptr;
    }
    CInstance* i = Instance_Lookup(target);
    return Instance_IsLive(i) ? i : nullptr;
}
} // namespace

bool Variable_GetFromTarget(int32_t target, int32_t slot, int32_t index, SValue* out)
{
    CInstance* i = FirstOfTarget(target);
    if (!i) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetOnInstance(i, slot, index, out);
}

bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t index, const SValue* value)
{
    if (target >= 0 && target < 100000) {
        CObjectFW* o = Object_FindByIndex(target);
        if (!o) return false;
        bool any = false;
        for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext) {
            if (!Instance_IsLive(n->m_pInstance)) continue;
            any = Variable_SetOnInstance(n->m_pInstance, slot, index, value) || any;
        }
        return any;
    }
    CInstance* i = FirstOfTarget(target);
    return i ? Variable_SetOnInstance(i, slot, index, value) : false;
}

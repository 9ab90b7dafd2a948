// The instance record (see Instance_Class.h): the side record, the setters
// that only touch the record, and the instance-id table. The life of an
// instance (construction, its object's lists, copying, the game save) is in
// Instance_Life.cpp.
#include "runner/world/Instance_Class.h"

#include <new>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runner/data/GameLink.h"
#include "runner/data/Data_File.h"

Hash<CInstance>* g_InstanceIds = nullptr;
int32_t g_LastInstanceId = 100000;
bool g_DeletedPending = false;
int32_t g_InstancesWithSprite = 0;
bool g_MotionWritten = false;
const SInstanceExtra g_InstanceExtraDefaults{};

int32_t Instance_VariableSlotCount()
{
    return g_DataFile.link && g_DataFile.link->ownVariableCount > 0 ? g_DataFile.link->ownVariableCount : 0;
}

SInstanceExtra& CInstance::MakeExtra()
{
    m_pExtra = new (MemoryManager_AllocNoClear(sizeof(SInstanceExtra))) SInstanceExtra();
    return *m_pExtra;
}

void CInstance::SetMaskIndex(int32_t spriteIndex)
{
    if (mask_index != spriteIndex) m_BBoxDirty = 1;
    mask_index = spriteIndex;
}

void CInstance::SetImageXScale(float value)
{
    if (image_xscale != value) m_BBoxDirty = 1;
    image_xscale = value;
}

void CInstance::SetImageYScale(float value)
{
    if (image_yscale != value) m_BBoxDirty = 1;
    image_yscale = value;
}

void CInstance::SetImageAngle(float value)
{
    if (image_angle != value) m_BBoxDirty = 1;
    image_angle = value;
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? Extra().alarm[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) return;
    // An alarm left off on an instance without a side record needs none.
    if (m_pExtra || value != -1) ExtraForWrite().alarm[index] = value;
}

static float Clamp01(float v)
{
    if (v < 0) return 0;
    if (v > 1) return 1;
    return v;
}

// A write of the value an instance without a side record reads makes none
// (a move back out of a solid writes the path position of every instance
// it moves).
void CInstance::SetPathPosition(float value)
{
    value = Clamp01(value);
    if (m_pExtra || value != g_InstanceExtraDefaults.path_position) ExtraForWrite().path_position = value;
}
void CInstance::SetPathPositionPrevious(float value)
{
    value = Clamp01(value);
    if (m_pExtra || value != g_InstanceExtraDefaults.path_positionprevious)
        ExtraForWrite().path_positionprevious = value;
}
void CInstance::SetPathSpeed(float value)
{
    if (m_pExtra || value != g_InstanceExtraDefaults.path_speed) ExtraForWrite().path_speed = value;
}

// ---- the id table ------------------------------------------------------------------------------

void Instance_InitIds()
{
    if (!g_InstanceIds) g_InstanceIds = new Hash<CInstance>(512);
}

void Instance_IdInsert(CInstance* instance)
{
    Instance_InitIds();
    if (instance->m_pIdNode) return;  // in the table already
    // One entry per id: an older entry under the same id that holds another
    // instance would shadow or be shadowed by this one.
    for (HashNode<CInstance>* n = g_InstanceIds->BucketOf(instance->id).m_pFirst; n; n = n->m_pNext) {
        if (n->m_ID != instance->id) continue;
        g_DebugConsole->Output("Instance id %d is in use twice; the older entry leaves the id table\n", instance->id);
        if (n->m_pObj) n->m_pObj->m_pIdNode = nullptr;
        g_InstanceIds->UnlinkNode(n);
        break;
    }
    instance->m_pIdNode = g_InstanceIds->InsertNode(&instance->m_IdNodeRoom, instance->id, instance);
}

bool Instance_IdRemove(CInstance* instance)
{
    if (!g_InstanceIds || !instance || !instance->m_pIdNode) return false;
    g_InstanceIds->UnlinkNode(instance->m_pIdNode);
    instance->m_pIdNode = nullptr;
    return true;
}

CInstance* Instance_Lookup(int32_t id)
{
    if (id < 0 || !g_InstanceIds) return nullptr;
    return g_InstanceIds->Find(id);
}


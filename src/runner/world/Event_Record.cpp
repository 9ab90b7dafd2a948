// The event record (see Event_Record.h).
#include "runner/world/Event_Record.h"

#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/Code_Record.h"
#include "script/Code_Function.h"

uint64_t g_EventStamp = 0;
int32_t g_EventNesting = 0;
bool g_ArgumentRelative = false;

namespace {
CEvent** s_Dropped = nullptr;
int32_t s_DroppedCount = 0;
int32_t s_DroppedCapacity = 0;
} // namespace

// ---- events dropped while code may run -----------------------------------------------------

void Event_Drop(CEvent* event)
{
    if (!event) return;
    if (s_DroppedCount == s_DroppedCapacity) {
        s_DroppedCapacity = s_DroppedCapacity ? s_DroppedCapacity * 2 : 16;
        s_Dropped = (CEvent**)MemoryManager_Realloc(s_Dropped, sizeof(CEvent*) * (size_t)s_DroppedCapacity);
    }
    s_Dropped[s_DroppedCount++] = event;
}

void Event_FreeDropped()
{
    // Deleting an event runs no game code, so nothing joins the list here.
    for (int32_t i = 0; i < s_DroppedCount; i++) delete s_Dropped[i];
    if (s_Dropped) MemoryManager_Free(s_Dropped);
    s_Dropped = nullptr;
    s_DroppedCount = 0;
    s_DroppedCapacity = 0;
}

// ---- the record ----------------------------------------------------------------------------

CEvent::~CEvent()
{
    delete m_pCode;
}

bool CEvent::Load(size_t actions, const uint8_t* file, size_t fileSize)
{
    CDataReader reader(file, fileSize);
    uint32_t count = 0;
    size_t offsetsAt = 0;
    if (!reader.List(actions, &count, &offsetsAt)) return false;
    if (count == 0) return true;
    uint32_t action = 0;
    if (!reader.U32(offsetsAt, &action)) return false;
    // A later entry for the same subtype replaces the code; the old code
    // object would otherwise be lost.
    delete m_pCode;
    m_pCode = nullptr;
    if (g_CodeChunkPresent || g_CodeIsNative) {
        int32_t codeIndex = -1;
        if (!reader.I32((size_t)action + 32, &codeIndex)) return false;
        m_pText = "";
        m_pCode = new CCode(codeIndex, false);
        if (m_pCode->m_LoadFailed) return false;
    } else {
        uint32_t textOffset = 0;
        const char* text = nullptr;
        if (!reader.U32((size_t)action + 60, &textOffset) || !Code_SourceField(reader, textOffset, &text)) return false;
        m_pText = text;
        m_pCode = new CCode(text, false);
    }
    return true;
}

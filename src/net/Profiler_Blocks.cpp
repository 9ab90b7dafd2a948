// The profiler's block bookkeeping: opening and closing blocks on the call
// tree, and pausing. These sit in an object of their own so that a program
// that records blocks itself (the interpreter's tests do) can define them
// without the linker meeting a second definition.
#include "net/Profiler.h"

#include "base/MemoryManager.h"
#include "base/Timing.h"

namespace {

constexpr int32_t kBlockStep = 10;

uint32_t KeyOf(int kind, int id) { return ((uint32_t)kind << 28) | ((uint32_t)id & 0x0FFFFFFFu); }

} // namespace

void CProfiler::SetPaused(bool paused)
{
    m_Paused = paused;
    if (paused) Deactivate();
}

int32_t CProfiler::ChildSample(uint32_t key)
{
    SProfileSample& parent = m_pSamples[m_CurrentSample];
    int32_t last = -1;
    for (int32_t i = parent.firstChild; i >= 0; i = m_pSamples[i].nextSibling) {
        if (m_pSamples[i].key == key) return i;
        last = i;
    }
    if (m_SampleCount >= m_SampleCapacity - 1) {
        int32_t capacity = m_SampleCapacity * 2;
        m_pSamples = (SProfileSample*)MemoryManager_Realloc(m_pSamples, sizeof(SProfileSample) * (size_t)capacity);
        m_SampleCapacity = capacity;
    }
    int32_t index = m_SampleCount++;
    m_pSamples[index] = {key, 0, 0, -1, -1, 0};
    if (last < 0) m_pSamples[m_CurrentSample].firstChild = index;
    else m_pSamples[last].nextSibling = index;
    return index;
}

void CProfiler::BeginBlock(int kind, int id)
{
    if (!m_pSamples) return;
    int64_t t0 = Timing_GetMicroseconds();
    int32_t sample = ChildSample(KeyOf(kind, id));
    m_CurrentSample = sample;
    if (m_BlockCount >= m_BlockCapacity) {
        int32_t capacity = m_BlockCapacity + kBlockStep;
        m_pBlocks = (SProfileBlock*)MemoryManager_Realloc(m_pBlocks, sizeof(SProfileBlock) * (size_t)capacity);
        m_BlockCapacity = capacity;
    }
    SProfileBlock& block = m_pBlocks[m_BlockCount++];
    block.kind = kind;
    block.id = id;
    block.sample = sample;
    int64_t t1 = Timing_GetMicroseconds();
    m_OwnTime += (uint64_t)(t1 - t0);
    block.start = t1 - (int64_t)m_OwnTime;
}

void CProfiler::EndBlock()
{
    if (m_BlockCount <= 0) return;
    SProfileBlock& block = m_pBlocks[--m_BlockCount];
    int64_t elapsed = Corrected() - block.start;
    if (elapsed < 0) elapsed = 0;
    SProfileSample& sample = m_pSamples[block.sample];
    sample.calls += 1;
    sample.totalTime += (uint64_t)elapsed;
    sample.frameTime += (uint32_t)elapsed;
    m_CurrentSample = m_BlockCount > 0 ? m_pBlocks[m_BlockCount - 1].sample : 0;
}


// The queue of pending achievement and score posts of the platform group,
// kept across runs in the save area's cache file "<player>achievementcache.dat"
// (records back to back: type uint32 LE, name and a 0 byte, value float32 LE).
// A platform with an achievement service sends the posts one at a time from
// the per-frame tick; this platform has none, so the queue only keeps what
// the cache file held and writes it back at shutdown.
#include "builtins/platform/Zuzo_Functions.h"

#include <cstring>
#include <string>

#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Thread.h"
#include "builtins/platform/Zuzo_FunctionsM.h"

bool g_AchievementsAvailable = false;
SAchievementPost* g_AchievementHead = nullptr;
int32_t g_AchievementCount = 0;
int32_t g_AchievementState = ACHIEVEMENT_IDLE;

namespace {

SAchievementPost* g_Tail = nullptr;
SAchievementPost* g_Current = nullptr;
int32_t g_WaitFrames = 0;
CMutex g_AchievementMutex("comsachievementcache");

constexpr int32_t kRetryFrames = 600;

std::string CacheFileName()
{
    const char* player = ZuzoM_GetPlayerId();
    return player ? std::string(player) + "achievementcache.dat" : std::string();
}

void Unlink(SAchievementPost* post)
{
    if (post->previous) post->previous->next = post->next;
    else g_AchievementHead = post->next;
    if (post->next) post->next->previous = post->previous;
    else g_Tail = post->previous;
    post->next = post->previous = nullptr;
    --g_AchievementCount;
}

void Append(SAchievementPost* post)
{
    post->next = nullptr;
    post->previous = g_Tail;
    if (g_Tail) g_Tail->next = post;
    else g_AchievementHead = post;
    g_Tail = post;
    ++g_AchievementCount;
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The platform's senders: this platform has no achievement service, so
// nothing is sent and no completion comes.
bool PlatformPostAchievement(int32_t, const char*, float) { return false; }
bool PlatformPostScore(int32_t, const char*, float) { return false; }

} // namespace

void ZuzoFunctions_SetAchievementsAvailable(bool available) { g_AchievementsAvailable = available; }

void ZuzoFunctions_FreeAchievementQueue()
{
    g_AchievementMutex.Lock();
    while (SAchievementPost* post = g_AchievementHead) {
        Unlink(post);
        MemoryManager_Free(post);
    }
    g_Current = nullptr;
    g_AchievementState = ACHIEVEMENT_IDLE;
    g_WaitFrames = 0;
    g_AchievementMutex.Unlock();
}

void ZuzoFunctions_ResetAchievementQueue() { ZuzoFunctions_FreeAchievementQueue(); }

void ZuzoFunctions_SaveAchievementCache()
{
    std::string file = CacheFileName();
    if (file.empty()) return;
    g_AchievementMutex.Lock();
    size_t size = 0;
    for (SAchievementPost* p = g_AchievementHead; p; p = p->next) size += std::strlen(p->name) + 9;
    std::string block(size, '\0');
    uint8_t* out = (uint8_t*)block.data();
    for (SAchievementPost* p = g_AchievementHead; p; p = p->next) {
        size_t n = std::strlen(p->name);
        PutU32(out, (uint32_t)p->type);
        std::memcpy(out + 4, p->name, n + 1);
        uint32_t bits;
        std::memcpy(&bits, &p->value, 4);
        PutU32(out + 5 + n, bits);
        out += n + 9;
    }
    g_AchievementMutex.Unlock();
    LoadSave_WriteFile(file.c_str(), block.data(), (int)block.size());
}

bool ZuzoFunctions_QueueAchievementPost(int32_t type, const char* name, float value)
{
    if (!name) name = "";
    g_AchievementMutex.Lock();
    if (g_AchievementCount > ACHIEVEMENT_QUEUE_LIMIT) {
        g_AchievementMutex.Unlock();
        return false;
    }
    size_t n = std::strlen(name);
    auto* post = (SAchievementPost*)MemoryManager_Alloc(sizeof(SAchievementPost) + n + 1);
    post->type = type;
    post->name = (char*)(post + 1);
    std::memcpy(post->name, name, n + 1);
    post->value = value;
    Append(post);
    g_AchievementMutex.Unlock();
    ZuzoFunctions_SaveAchievementCache();
    return true;
}

int32_t ZuzoFunctions_ParseAchievementCache(const uint8_t* bytes, int32_t size,
                                             void (*each)(int32_t type, const char* name, float value, void* user),
                                             void* user)
{
    // Records are read while a whole one is left: a cut record at the end
    // of a damaged file is dropped.
    int32_t at = 0, count = 0;
    while (bytes && size - at >= 9) {
        int32_t type = (int32_t)GetU32(bytes + at);
        const uint8_t* name = bytes + at + 4;
        const void* end = std::memchr(name, 0, (size_t)(size - at - 4));
        if (!end) break;
        int32_t n = (int32_t)((const uint8_t*)end - name);
        if (size - at - 4 - n - 1 < 4) break;
        uint32_t bits = GetU32(name + n + 1);
        float value;
        std::memcpy(&value, &bits, 4);
        each(type, (const char*)name, value, user);
        ++count;
        at += n + 9;
    }
    return count;
}

void ZuzoFunctions_LoadAchievementCache()
{
    std::string file = CacheFileName();
    if (g_AchievementHead || file.empty()) return;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(file.c_str(), &size);
    if (!bytes) return;
    ZuzoFunctions_ParseAchievementCache(
        bytes, size, [](int32_t type, const char* name, float value, void*) {
            ZuzoFunctions_QueueAchievementPost(type, name, value);
        },
        nullptr);
    MemoryManager_Free(bytes);
}

void ZuzoFunctions_AchievementPostDone(bool sent)
{
    g_AchievementMutex.Lock();
    if (g_AchievementState == ACHIEVEMENT_SENDING) g_AchievementState = sent ? ACHIEVEMENT_SENT : ACHIEVEMENT_FAILED;
    g_AchievementMutex.Unlock();
}

void ZuzoFunctions_UpdateAchievementQueue()
{
    if (!g_AchievementsAvailable) return;
    g_AchievementMutex.Lock();
    bool rewrite = false;
    switch (g_AchievementState) {
    case ACHIEVEMENT_IDLE:
        if (!g_AchievementHead) break;
        g_Current = g_AchievementHead;
        g_AchievementState = ACHIEVEMENT_SENDING;
        if (g_Current->type == 1) {
            PlatformPostAchievement(g_Current->type, g_Current->name, g_Current->value);
        } else if (g_Current->type == 2 || g_Current->type == 3) {
            PlatformPostScore(g_Current->type, g_Current->name, g_Current->value);
        } else {
            Unlink(g_Current);
            MemoryManager_Free(g_Current);
            g_Current = nullptr;
            rewrite = true;
            g_WaitFrames = kRetryFrames;
            g_AchievementState = ACHIEVEMENT_WAITING;
        }
        break;
    case ACHIEVEMENT_SENDING: break;
    case ACHIEVEMENT_SENT:
        if (g_Current) {
            Unlink(g_Current);
            MemoryManager_Free(g_Current);
            g_Current = nullptr;
        }
        rewrite = true;
        g_AchievementState = ACHIEVEMENT_IDLE;
        break;
    case ACHIEVEMENT_FAILED:
        g_WaitFrames = kRetryFrames;
        g_AchievementState = ACHIEVEMENT_WAITING;
        if (g_Current) {
            Unlink(g_Current);
            Append(g_Current);
            g_Current = nullptr;
        }
        rewrite = true;
        break;
    case ACHIEVEMENT_WAITING:
        if (g_WaitFrames > 0) --g_WaitFrames;
        else g_AchievementState = ACHIEVEMENT_IDLE;
        break;
    }
    g_AchievementMutex.Unlock();
    if (rewrite) ZuzoFunctions_SaveAchievementCache();
}

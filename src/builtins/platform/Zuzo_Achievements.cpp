// The queue of pending achievement and score posts of the platform group,
// kept across runs in the save area's cache file "<player>achievementcache.dat"
// (records back to back: type uint32 LE, name and a 0 byte, value float32 LE).
// A platform with an achievement service sends the posts one at a time from
// the per-frame tick; this platform has none, so the queue only keeps what
// the cache file held and writes it back at shutdown.
#include "builtins/platform/Zuzo_Achievements.h"

#include <cstring>
#include <string>

#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Thread.h"

bool g_AchievementsAvailable = false;
SAchievementPost* g_AchievementHead = nullptr;
int32_t g_AchievementCount = 0;
int32_t g_AchievementState = ACHIEVEMENT_IDLE;

namespace {

SAchievementPost* s_Tail = nullptr;
SAchievementPost* s_Current = nullptr;
int32_t s_WaitFrames = 0;
CMutex s_AchievementMutex("comsachievementcache");

constexpr int32_t kRetryFrames = 600;

// Set once a game's registration has read the cache from its save area: a
// run that loads no game has no save area, and writes no cache.
bool s_CacheRead = false;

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
    else s_Tail = post->previous;
    post->next = post->previous = nullptr;
    --g_AchievementCount;
}

void Append(SAchievementPost* post)
{
    post->next = nullptr;
    post->previous = s_Tail;
    if (s_Tail) s_Tail->next = post;
    else g_AchievementHead = post;
    s_Tail = post;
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

const char* ZuzoM_GetPlayerId() { return "player"; }

void ZuzoFunctions_FreeAchievementQueue()
{
    s_AchievementMutex.Lock();
    while (SAchievementPost* post = g_AchievementHead) {
        Unlink(post);
        MemoryManager_Free(post);
    }
    s_Current = nullptr;
    g_AchievementState = ACHIEVEMENT_IDLE;
    s_WaitFrames = 0;
    s_AchievementMutex.Unlock();
}

void ZuzoFunctions_ResetAchievementQueue() { ZuzoFunctions_FreeAchievementQueue(); }

void ZuzoFunctions_SaveAchievementCache()
{
    std::string file = CacheFileName();
    if (file.empty() || !s_CacheRead) return;
    s_AchievementMutex.Lock();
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
    s_AchievementMutex.Unlock();
    LoadSave_WriteFile(file.c_str(), block.data(), (int)block.size());
}

bool ZuzoFunctions_QueueAchievementPost(int32_t type, const char* name, float value)
{
    if (!name) name = "";
    s_AchievementMutex.Lock();
    if (g_AchievementCount > ACHIEVEMENT_QUEUE_LIMIT) {
        s_AchievementMutex.Unlock();
        return false;
    }
    size_t n = std::strlen(name);
    auto* post = (SAchievementPost*)MemoryManager_Alloc(sizeof(SAchievementPost) + n + 1);
    post->type = type;
    post->name = (char*)(post + 1);
    std::memcpy(post->name, name, n + 1);
    post->value = value;
    Append(post);
    s_AchievementMutex.Unlock();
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
    s_CacheRead = true;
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
    s_AchievementMutex.Lock();
    if (g_AchievementState == ACHIEVEMENT_SENDING) g_AchievementState = sent ? ACHIEVEMENT_SENT : ACHIEVEMENT_FAILED;
    s_AchievementMutex.Unlock();
}

void ZuzoFunctions_UpdateAchievementQueue()
{
    if (!g_AchievementsAvailable) return;
    s_AchievementMutex.Lock();
    bool rewrite = false;
    switch (g_AchievementState) {
    case ACHIEVEMENT_IDLE:
        if (!g_AchievementHead) break;
        s_Current = g_AchievementHead;
        g_AchievementState = ACHIEVEMENT_SENDING;
        if (s_Current->type == 1) {
            PlatformPostAchievement(s_Current->type, s_Current->name, s_Current->value);
        } else if (s_Current->type == 2 || s_Current->type == 3) {
            PlatformPostScore(s_Current->type, s_Current->name, s_Current->value);
        } else {
            Unlink(s_Current);
            MemoryManager_Free(s_Current);
            s_Current = nullptr;
            rewrite = true;
            s_WaitFrames = kRetryFrames;
            g_AchievementState = ACHIEVEMENT_WAITING;
        }
        break;
    case ACHIEVEMENT_SENDING: break;
    case ACHIEVEMENT_SENT:
        if (s_Current) {
            Unlink(s_Current);
            MemoryManager_Free(s_Current);
            s_Current = nullptr;
        }
        rewrite = true;
        g_AchievementState = ACHIEVEMENT_IDLE;
        break;
    case ACHIEVEMENT_FAILED:
        s_WaitFrames = kRetryFrames;
        g_AchievementState = ACHIEVEMENT_WAITING;
        if (s_Current) {
            Unlink(s_Current);
            Append(s_Current);
            s_Current = nullptr;
        }
        rewrite = true;
        break;
    case ACHIEVEMENT_WAITING:
        if (s_WaitFrames > 0) --s_WaitFrames;
        else g_AchievementState = ACHIEVEMENT_IDLE;
        break;
    }
    s_AchievementMutex.Unlock();
    if (rewrite) ZuzoFunctions_SaveAchievementCache();
}

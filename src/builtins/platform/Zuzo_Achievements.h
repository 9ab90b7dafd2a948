// The queue of pending achievement and score posts, its cache file in the
// save area and its send state machine.
#pragma once

#include <cstdint>

// One pending post: 1 achievement progress, 2 and 3 score posts.
struct SAchievementPost {
    SAchievementPost* next;
    SAchievementPost* previous;
    int32_t type;
    char* name; // stored behind the record
    float value;
};

// The send states of the queue.
enum {
    ACHIEVEMENT_IDLE = 0,
    ACHIEVEMENT_SENDING = 1,
    ACHIEVEMENT_SENT = 2,
    ACHIEVEMENT_FAILED = 3,
    ACHIEVEMENT_WAITING = 4,
};
constexpr int32_t ACHIEVEMENT_QUEUE_LIMIT = 2048;

extern bool g_AchievementsAvailable;
extern SAchievementPost* g_AchievementHead;
extern int32_t g_AchievementCount;
extern int32_t g_AchievementState;

// Registration: the queue is emptied (mutex "comsachievementcache").
void ZuzoFunctions_ResetAchievementQueue();
// Reads "<player>achievementcache.dat" of the save area into the queue when
// the queue is empty.
void ZuzoFunctions_LoadAchievementCache();
// Reads the records of a cache file's bytes in order, handing each to
// `each`; a record cut short at the end is dropped. Returns the count read.
int32_t ZuzoFunctions_ParseAchievementCache(const uint8_t* bytes, int32_t size,
                                             void (*each)(int32_t type, const char* name, float value, void* user),
                                             void* user);
// Appends a post and rewrites the cache file; false (nothing queued) when
// more than 2048 posts wait.
bool ZuzoFunctions_QueueAchievementPost(int32_t type, const char* name, float value);
// One step of the send state machine (each frame, from the tick).
void ZuzoFunctions_UpdateAchievementQueue();
// Writes the queue to the cache file (also at shutdown), once the cache was
// read from the save area of a loaded game; a run without one writes nothing.
void ZuzoFunctions_SaveAchievementCache();
void ZuzoFunctions_SetAchievementsAvailable(bool available);
// The player whose achievement cache this is: "player" on this platform.
const char* ZuzoM_GetPlayerId();
// What a platform's achievement service reports when a post completes.
void ZuzoFunctions_AchievementPostDone(bool sent);
// Empties the queue without writing the file (shutdown, tests).
void ZuzoFunctions_FreeAchievementQueue();

// The player's stats and achievements, stored back once a frame when they
// changed, and leaderboards: finding or creating them by name (retried on IO
// failures), uploading scores with optional detail data and downloading
// score ranges. Requests made before a leaderboard's handle is known wait in
// a queue and are sent when it arrives.
#include "net/Steam_Internal.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "base/Checksum.h"
#include "base/Console.h"

namespace {

// Clip keeps at most kNameBytes - 1 = 127 bytes of a name, so two names that agree in their first
// 127 bytes share one board entry and one queue key.
constexpr int32_t kNameBytes = 128;
// OnDownloaded clamps the reported entry count to 0..100, so at most 100 entries reach the JSON
// text.
constexpr int32_t kMaxDownloadEntries = 100;
// Detail values are 32-bit, so 64 of them hold exactly kMaxDetailBytes (64 * 4 = 256) bytes in
// both the upload and the download path.
constexpr int32_t kMaxDetails = 64;
constexpr int32_t kMaxDetailBytes = 256;
// Passed as the upload method argument of UploadLeaderboardScore on every upload.
constexpr int32_t kKeepBest = 1;

// Set only by a UserStatsReceived callback for the running app with an OK result, and cleared by
// init and shutdown; every stats getter and setter returns 0 while it is false.
bool s_Received = false;
// Set by every successful setter and by a reset; cleared only when StoreStats returns true, so a
// store that fails is tried again on the next call.
bool s_Changed = false;
// Counts from 1 and is never reset, not even by shutdown; each upload that passes the logon check
// takes one, returns it and echoes it as post_id in its leaderboard_upload event.
int32_t s_PostId = 1;
// Owned here: created by Steam_InitUserStats and deleted and nulled by Steam_ShutdownUserStats.
CSteamCallback* s_StatsListeners[3] = {};

// One entry per clipped name, which FindBoard keeps unique because entries are only added after a
// miss. An entry with found false means a lookup is under way; a failed lookup removes the entry.
struct SLeaderboard {
    std::string name;
    // Meaningful only once found is true; 0 until then.
    SteamLeaderboard_t handle = 0;
    bool found = false;
    // Keeps Steam_CreateLeaderboard from starting a second find-or-create for the same name.
    bool createRequested = false;
};
// Order is not kept (RemoveBoard swaps in the last entry), and any push_back or removal can
// invalidate pointers that FindBoard returned earlier.
std::vector<SLeaderboard> s_Boards;

struct SQueuedRequest {
    std::string name;
    bool post = false;
    int32_t score = 0;
    int32_t id = 0; // the post id, or the download's request id
    std::vector<int32_t> details;
    // Used only by downloads and passed unchanged to DownloadLeaderboardEntries.
    int32_t kind = 0, start = 0, end = 0;
};
// New requests go to the head, so queued requests are sent newest first.
std::list<SQueuedRequest> s_Queue;

// strnlen stops at the first NUL or at 127 bytes; for example, a 200-byte name keeps its first 127
// bytes.
std::string Clip(const char* name) { return std::string(name, strnlen(name, kNameBytes - 1)); }

SLeaderboard* FindBoard(const std::string& name)
{
    for (SLeaderboard& b : s_Boards)
        if (b.name == name) return &b;
    return nullptr;
}

// Removes only the first match, which is enough because names are unique in s_Boards.
void RemoveBoard(const std::string& name)
{
    for (size_t i = 0; i < s_Boards.size(); i++)
        if (s_Boards[i].name == name) {
            s_Boards[i] = std::move(s_Boards.back());
            s_Boards.pop_back();
            return;
        }
}

bool StatsUsable() { return s_Received && g_SteamIfaces.userStats; }

// Callbacks reporting another app id are ignored by all three stats listeners.
bool OwnGame(uint64_t gameId) { return gameId == (uint64_t)Steam_RunningAppId(); }

const char* BoardName(SteamLeaderboard_t board)
{
    return Steam_Str(g_SteamApi.SteamAPI_ISteamUserStats_GetLeaderboardName(g_SteamIfaces.userStats, board));
}

// The failure event carries the same request id as a successful one, with status -1 and the other
// fields set to the number 0 instead of strings.
void PostDownloadFailure(int32_t id)
{
    int32_t map = Steam_EventMap("leaderboard_download", true, id);
    g_SteamHost.mapAddReal(map, "status", -1);
    g_SteamHost.mapAddReal(map, "lb_name", 0);
    g_SteamHost.mapAddReal(map, "num_entries", 0);
    g_SteamHost.mapAddReal(map, "entries", 0);
    Steam_PostEvent(map);
}

std::string Escaped(const char* text)
{
    std::string out;
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out;
}

void OnDownloaded(int32_t id, const LeaderboardScoresDownloaded_t& r, bool ioFailure)
{
    if (ioFailure) {
        g_DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        PostDownloadFailure(id);
        return;
    }
    // A negative count becomes 0 entries and anything above 100 becomes 100.
    int32_t count = std::clamp(r.count, 0, kMaxDownloadEntries);
    std::string name = BoardName(r.leaderboard);
    g_DebugConsole->Output("got scores for lb:%s %d entries\n", name.c_str(), count);
    std::string text = "{\n\"entries\": [\n";
    for (int32_t i = 0; i < count; i++) {
        LeaderboardEntry_t entry = {};
        int32_t details[kMaxDetails] = {};
        // An entry that cannot be read is zeroed but still written, so the JSON always holds count
        // entries.
        if (!g_SteamApi.SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry(g_SteamIfaces.userStats, r.entries, i,
                                                                             &entry, details, kMaxDetails))
            entry = LeaderboardEntry_t{};
        // Clamped to 64 so that the byte array below, sized kMaxDetails * 4, is never overrun.
        int32_t detailCount = std::clamp(entry.detailCount, 0, kMaxDetails);
        // Without the friends interface every entry's name is empty.
        const char* user = g_SteamIfaces.friends
                               ? Steam_Str(g_SteamApi.SteamAPI_ISteamFriends_GetFriendPersonaName(g_SteamIfaces.friends,
                                                                                               entry.steamId))
                               : "";
        char line[512];
        // Backslashes and double quotes get a leading backslash so the name stays inside its JSON
        // string.
        std::string who = Escaped(user);
        if (detailCount == 0) {
            std::snprintf(line, sizeof line, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d }", who.c_str(),
                          entry.score, entry.globalRank);
            text += line;
        } else {
            // Each detail is split low byte first, the inverse of the packing in
            // Steam_UploadScore; for example, 0x04030201 becomes the bytes 01 02 03 04.
            uint8_t bytes[kMaxDetails * 4];
            for (int32_t d = 0; d < detailCount; d++)
                for (int b = 0; b < 4; b++) bytes[d * 4 + b] = (uint8_t)((uint32_t)details[d] >> (8 * b));
            // Base64 needs 4 characters per started 3 bytes plus a terminator; for example, 3
            // details are 12 bytes, (12 + 2) / 3 * 4 = 16 characters, and the buffer holds 17.
            std::vector<char> base64((size_t)(detailCount * 4 + 2) / 3 * 4 + 1);
            Base64_EncodeBytes(bytes, detailCount * 4, base64.data());
            std::snprintf(line, sizeof line, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d, \"data\":\"", who.c_str(),
                          entry.score, entry.globalRank);
            text += line;
            text += base64.data();
            text += "\" }";
        }
        // A comma separates entries, with none after the last, so the array stays valid JSON.
        text += i + 1 < count ? ",\n" : "\n";
    }
    text += "]}";
    int32_t map = Steam_EventMap("leaderboard_download", true, id);
    g_SteamHost.mapAddReal(map, "status", 0);
    g_SteamHost.mapAddString(map, "lb_name", name.c_str());
    g_SteamHost.mapAddReal(map, "num_entries", count);
    g_SteamHost.mapAddString(map, "entries", text.c_str());
    Steam_PostEvent(map);
}

// success and updated stay 0 on an IO failure or a rejected upload; updated follows r.changed only
// when the upload succeeded. The event is not keyed to a request id, so post_id is what ties it to
// a call.
void OnUploaded(int32_t postId, const LeaderboardScoreUploaded_t& r, bool ioFailure)
{
    std::string name = BoardName(r.leaderboard);
    int32_t success = 0, updated = 0;
    if (ioFailure) {
        g_DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", r.score, name.c_str());
    } else if (r.success) {
        success = 1;
        updated = r.changed ? 1 : 0;
        g_DebugConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                       : "uploaded score %d to lb %s - score was not updated\n",
                               r.score, name.c_str());
    } else {
        g_DebugConsole->Output("Failed to upload score %d to \"%s\"\n", r.score, name.c_str());
    }
    int32_t map = Steam_EventMap("leaderboard_upload", false, 0);
    g_SteamHost.mapAddString(map, "lb_name", name.c_str());
    g_SteamHost.mapAddReal(map, "success", success);
    g_SteamHost.mapAddReal(map, "updated", updated);
    g_SteamHost.mapAddReal(map, "post_id", postId);
    g_SteamHost.mapAddReal(map, "score", r.score);
    Steam_PostEvent(map);
}

void SendUpload(SteamLeaderboard_t handle, int32_t score, const std::vector<int32_t>& details, int32_t postId)
{
    // Without details a null pointer and a count of 0 are passed.
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUserStats_UploadLeaderboardScore(
        g_SteamIfaces.userStats, handle, kKeepBest, score, details.empty() ? nullptr : details.data(),
        (int32_t)details.size());
    Steam_BindResult<LeaderboardScoreUploaded_t>(
        STEAM_CB_LEADERBOARD_UPLOADED, call,
        [postId](const LeaderboardScoreUploaded_t& r, bool io) { OnUploaded(postId, r, io); });
}

void SendDownload(SteamLeaderboard_t handle, int32_t kind, int32_t start, int32_t end, int32_t id)
{
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUserStats_DownloadLeaderboardEntries(g_SteamIfaces.userStats,
                                                                                         handle, kind, start, end);
    Steam_BindResult<LeaderboardScoresDownloaded_t>(
        STEAM_CB_LEADERBOARD_DOWNLOADED, call,
        [id](const LeaderboardScoresDownloaded_t& r, bool io) { OnDownloaded(id, r, io); });
}

// Every queued request whose board is now found is sent and removed; requests for boards still
// being looked up stay in the queue in their order.
void SendQueued()
{
    for (auto it = s_Queue.begin(); it != s_Queue.end();) {
        SLeaderboard* board = FindBoard(it->name);
        if (!board || !board->found) {
            ++it;
            continue;
        }
        // The request is moved out and erased first, and the iterator returned by erase keeps the
        // loop valid.
        SQueuedRequest q = std::move(*it);
        it = s_Queue.erase(it);
        std::string name = BoardName(board->handle);
        if (q.post) {
            g_DebugConsole->Output("Sending queued LB post: %s, %d \n", name.c_str(), q.score);
            SendUpload(board->handle, q.score, q.details, q.id);
        } else {
            g_DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), q.id, q.kind, q.start,
                                   q.end);
            SendDownload(board->handle, q.kind, q.start, q.end, q.id);
        }
    }
}

// Downloads dropped with a failed lookup get a leaderboard_download failure event under their id;
// dropped uploads post no event at all.
void DropQueued(const std::string& name)
{
    for (auto it = s_Queue.begin(); it != s_Queue.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (!it->post) PostDownloadFailure(it->id);
        it = s_Queue.erase(it);
    }
}

// The owner of a find or find-or-create call; it stays bound through IO
// failures, repeating the call, and deletes itself once answered.
class CLeaderboardFindHandler final : public CSteamCallResult {
public:
    // Registers for the leaderboard find callback with the size of its result payload.
    CLeaderboardFindHandler(std::string name, bool create, int32_t sort, int32_t display)
        : CSteamCallResult(STEAM_CB_LEADERBOARD_FIND, (int32_t)sizeof(LeaderboardFindResult_t)),
          m_Name(std::move(name)), m_Create(create), m_Sort(sort), m_Display(display)
    {
    }
    // Find-or-create with the stored sort and display values when m_Create is set, else a plain
    // find; the result is 0 when the library started no call.
    SteamAPICall_t Call() const
    {
        return m_Create ? g_SteamApi.SteamAPI_ISteamUserStats_FindOrCreateLeaderboard(
                              g_SteamIfaces.userStats, m_Name.c_str(), m_Sort, m_Display)
                        : g_SteamApi.SteamAPI_ISteamUserStats_FindLeaderboard(g_SteamIfaces.userStats, m_Name.c_str());
    }
    void OnResult(void* param, bool ioFailure) override
    {
        const auto& r = *static_cast<const LeaderboardFindResult_t*>(param);
        // The entry is looked up by name again because s_Boards may have changed since the call
        // started.
        SLeaderboard* board = FindBoard(m_Name);
        // No entry, for example after shutdown cleared the list: only the log line, then the
        // handler deletes itself.
        if (!board) {
            g_DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_Name.c_str());
        } else if (ioFailure && m_Retry) {
            g_DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_Name.c_str());
            SteamAPICall_t call = Call();
            if (call) {
                // The same object is rebound to the new call and returns before the delete below,
                // so it stays alive for the repeated call.
                Bind(call);
                return;
            }
            // The library started no new call: give the name up.
            NotFound();
        } else if (!ioFailure && r.found && r.leaderboard) {
            g_DebugConsole->Output("found leaderboard: %s\n", m_Name.c_str());
            board->handle = r.leaderboard;
            board->found = true;
            SendQueued();
        } else {
            NotFound();
        }
        // Every path except the rebind reaches this line, and no member may be touched after it.
        delete this;
    }
    // A zero call handle from the first call is not an IO failure to retry.
    bool m_Retry = true;

private:
    // The queue is dropped while the entry still exists, then the entry is removed, so a later
    // request for the name starts a fresh lookup.
    void NotFound()
    {
        g_DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_Name.c_str());
        DropQueued(m_Name);
        RemoveBoard(m_Name);
    }
    std::string m_Name;
    bool m_Create;
    int32_t m_Sort, m_Display;
};

void StartFind(const std::string& name, bool create, int32_t sort, int32_t display)
{
    // Heap-allocated; OnResult deletes it.
    auto* owner = new CLeaderboardFindHandler(name, create, sort, display);
    SteamAPICall_t call = owner->Call();
    // Even a zero handle is bound; with m_Retry false, an IO failure reported for it ends in
    // NotFound instead of a retry.
    if (!call) owner->m_Retry = false;
    owner->Bind(call);
}

// The handle of a found leaderboard; otherwise 0 and the request waits in
// the queue, with a lookup started when none is under way. The request is
// queued before the lookup starts, so that a lookup answered at once still
// finds it.
SteamLeaderboard_t LookupLeaderboard(SQueuedRequest&& request)
{
    // Copied first because the request is moved into the queue below.
    std::string name = request.name;
    SLeaderboard* board = FindBoard(name);
    if (board && board->found) return board->handle;
    // A board that is being looked up (an entry with found false) only gains another queued
    // request, and no second lookup starts.
    s_Queue.push_front(std::move(request));
    if (!board) {
        // This placeholder entry with found false marks the lookup as under way.
        s_Boards.push_back(SLeaderboard{name});
        StartFind(name, false, 0, 0);
    }
    return 0;
}

} // namespace

// ---- start and stop ------------------------------------------------------------------

void Steam_InitUserStats()
{
    s_Received = s_Changed = false;
    s_Boards.clear();
    // Reserving room for 64 entries makes pointer-invalidating reallocation less frequent while
    // the list is small.
    s_Boards.reserve(64);
    s_StatsListeners[0] = new CSteamCallback(STEAM_CB_USER_STATS_RECEIVED, sizeof(UserStatsReceived_t), [](void* p) {
        const auto& r = *static_cast<const UserStatsReceived_t*>(p);
        if (!OwnGame(r.gameId)) return;
        // A failed request leaves s_Received false, and nothing here asks again, so stats stay
        // unusable.
        if (r.result != STEAM_RESULT_OK) {
            g_DebugConsole->Output("RequestStats - failed: %d\n", r.result);
            return;
        }
        g_DebugConsole->Output("Received stats and achievements from Steam\n");
        s_Received = true;
    });
    // The store result is only logged; s_Changed was already settled by the return value of
    // StoreStats.
    s_StatsListeners[1] = new CSteamCallback(STEAM_CB_USER_STATS_STORED, sizeof(UserStatsStored_t), [](void* p) {
        const auto& r = *static_cast<const UserStatsStored_t*>(p);
        if (!OwnGame(r.gameId)) return;
        if (r.result == STEAM_RESULT_OK) g_DebugConsole->Output("StoreStats - success\n");
        else if (r.result == STEAM_RESULT_INVALID_PARAM) g_DebugConsole->Output("StoreStats - some failed to validate\n");
        else g_DebugConsole->Output("Error storing stats\n");
    });
    s_StatsListeners[2] = new CSteamCallback(STEAM_CB_ACHIEVEMENT_STORED, sizeof(UserAchievementStored_t), [](void* p) {
        if (!OwnGame(static_cast<const UserAchievementStored_t*>(p)->gameId)) return;
        g_DebugConsole->Output("achievement store SUCCESS\n");
    });
    // Without the interface no request is made, so s_Received stays false and every stats call
    // returns 0.
    if (g_SteamIfaces.userStats) g_SteamApi.SteamAPI_ISteamUserStats_RequestCurrentStats(g_SteamIfaces.userStats);
}

void Steam_ShutdownUserStats()
{
    for (CSteamCallback*& l : s_StatsListeners) {
        // Nulling the pointers makes a second shutdown delete nothing.
        delete l;
        l = nullptr;
    }
    s_Boards.clear();
    s_Queue.clear();
    s_Received = s_Changed = false;
}

// ---- stats and achievements ----------------------------------------------------------

static double Changed(bool ok)
{
    // Marks a change only when the library call succeeded; the script gets 1 or 0 as a double.
    if (ok) s_Changed = true;
    return ok ? 1 : 0;
}

double Steam_SetAchievement(const char* name)
{
    return StatsUsable() ? Changed(g_SteamApi.SteamAPI_ISteamUserStats_SetAchievement(g_SteamIfaces.userStats, name)) : 0;
}

double Steam_ClearAchievement(const char* name)
{
    return StatsUsable() ? Changed(g_SteamApi.SteamAPI_ISteamUserStats_ClearAchievement(g_SteamIfaces.userStats, name))
                         : 0;
}

// 1 only when the read succeeded and the achievement is set; any failure reads as not achieved.
double Steam_GetAchievement(const char* name)
{
    bool achieved = false;
    if (!StatsUsable()) return 0;
    return g_SteamApi.SteamAPI_ISteamUserStats_GetAchievement(g_SteamIfaces.userStats, name, &achieved) && achieved
               ? 1
               : 0;
}

double Steam_SetStatInt(const char* name, int32_t value)
{
    return StatsUsable()
               ? Changed(g_SteamApi.SteamAPI_ISteamUserStats_SetStatInt32(g_SteamIfaces.userStats, name, value))
               : 0;
}

double Steam_SetStatFloat(const char* name, float value)
{
    return StatsUsable()
               ? Changed(g_SteamApi.SteamAPI_ISteamUserStats_SetStatFloat(g_SteamIfaces.userStats, name, value))
               : 0;
}

double Steam_SetStatAvgRate(const char* name, float count, double length)
{
    return StatsUsable() ? Changed(g_SteamApi.SteamAPI_ISteamUserStats_UpdateAvgRateStat(g_SteamIfaces.userStats, name,
                                                                                       count, length))
                         : 0;
}

// A failed read and a stored value of 0 both return 0.
double Steam_GetStatInt(const char* name)
{
    int32_t value = 0;
    if (!StatsUsable()) return 0;
    return g_SteamApi.SteamAPI_ISteamUserStats_GetStatInt32(g_SteamIfaces.userStats, name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name)
{
    float value = 0;
    if (!StatsUsable()) return 0;
    return g_SteamApi.SteamAPI_ISteamUserStats_GetStatFloat(g_SteamIfaces.userStats, name, &value) ? value : 0;
}

// The average-rate stat is read with the float getter.
double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

double Steam_ResetAllStats(bool achievementsToo)
{
    if (!StatsUsable()) return 0;
    // The reset's result is not checked: with usable stats the change is always marked and 1
    // returned.
    g_SteamApi.SteamAPI_ISteamUserStats_ResetAllStats(g_SteamIfaces.userStats, achievementsToo);
    s_Changed = true;
    return 1;
}

double Steam_StatsReady() { return s_Received ? 1 : 0; }

void Steam_StoreStatsIfChanged()
{
    if (!s_Received || !s_Changed || !g_SteamIfaces.userStats) return;
    g_DebugConsole->Output("StoreStats called\n");
    // StoreStats returning true clears the flag; returning false keeps it set for the next call.
    s_Changed = !g_SteamApi.SteamAPI_ISteamUserStats_StoreStats(g_SteamIfaces.userStats);
}

// ---- leaderboards --------------------------------------------------------------------

double Steam_CreateLeaderboard(const char* text, int32_t sort, int32_t display)
{
    if (!Steam_LoggedOn() || !g_SteamIfaces.userStats) {
        g_DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    std::string name = Clip(text);
    SLeaderboard* board = FindBoard(name);
    // Already found or already being created returns 1 without a new call.
    if (board && (board->found || board->createRequested)) return 1;
    // A board whose plain find is under way gets the flag and a second, find-or-create lookup
    // alongside it.
    if (board) board->createRequested = true;
    else s_Boards.push_back(SLeaderboard{name, 0, false, true});
    StartFind(name, true, sort, display);
    return 1;
}

// Returns -1 when not logged on, else the new post id; a negative buffer index uploads the score
// without details.
int32_t Steam_UploadScore(const char* text, int32_t score, int32_t buffer)
{
    if (!Steam_LoggedOn() || !g_SteamIfaces.userStats) {
        g_DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    std::vector<int32_t> details;
    if (buffer >= 0) {
        int32_t count = 0;
        const uint8_t* bytes = g_SteamHost.bufferBytes(buffer, &count);
        // A missing buffer still uploads the score, only without details.
        if (!bytes) {
            g_DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", buffer);
        } else if (count > 0) {
            if (count > kMaxDetailBytes) {
                g_DebugConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    count);
                // Larger buffers keep their first 256 bytes.
                count = kMaxDetailBytes;
            }
            // The zeroed area pads the last detail: 5 bytes give (5 + 3) / 4 = 2 details, with
            // bytes 5 to 7 read as 0.
            uint8_t area[kMaxDetailBytes] = {};
            std::memcpy(area, bytes, (size_t)count);
            details.resize((size_t)(count + 3) / 4);
            // Packed low byte first, matching the unpacking in OnDownloaded.
            for (size_t d = 0; d < details.size(); d++)
                details[d] = (int32_t)((uint32_t)area[d * 4] | (uint32_t)area[d * 4 + 1] << 8 |
                                       (uint32_t)area[d * 4 + 2] << 16 | (uint32_t)area[d * 4 + 3] << 24);
        }
    }
    SQueuedRequest q;
    q.name = Clip(text);
    q.post = true;
    q.score = score;
    int32_t postId = q.id = s_PostId++;
    // Copied rather than moved because the local vector is still needed for an immediate send
    // below.
    q.details = details;
    // A nonzero handle means the board is already found: the request was not queued and is sent at
    // once.
    if (SteamLeaderboard_t handle = LookupLeaderboard(std::move(q))) SendUpload(handle, score, details, postId);
    return postId;
}

int32_t Steam_DownloadScores(const char* text, int32_t kind, int32_t start, int32_t end)
{
    if (!Steam_LoggedOn() || !g_SteamIfaces.userStats) {
        g_DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    SQueuedRequest q;
    q.name = Clip(text);
    // The id is taken from the host and is both returned and used to key the leaderboard_download
    // event, on success and on failure alike.
    q.id = g_SteamHost.takeRequestId();
    q.kind = kind;
    q.start = start;
    q.end = end;
    int32_t id = q.id;
    if (SteamLeaderboard_t handle = LookupLeaderboard(std::move(q))) SendDownload(handle, kind, start, end, id);
    return id;
}

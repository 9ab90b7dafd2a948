// Game save and load: the stream's sections, the typed reader and writer the
// records use, the queue of the load that the next step applies, and the
// file handling.
#include "runner/save/Game_Save.h"

#include <cstring>

#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/data/Save_Stream.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VariableList.h"

namespace {

// ---- header -----------------------------------------------------------------------------------

struct SSavedHeader {
    int32_t version = 0;
    int32_t gameId = 0;
    int32_t room = -1;
    int32_t pendingRoom = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false;
    bool scoreCaptionFlag = false;
    char* captionScore = nullptr;
    int32_t lives = 0;
    bool showLives = false;
    char* captionLives = nullptr;
    double health = 0;
    bool showHealth = false;
    char* captionHealth = nullptr;
    int32_t cursorSprite = -1;
    int32_t stepCounter = 0;
    bool drawEvents = true;

    ~SSavedHeader()
    {
        MemoryManager_Free(captionScore);
        MemoryManager_Free(captionLives);
        MemoryManager_Free(captionHealth);
    }
};

// Reads the version and, when it is the one this runner writes, the rest.
void ReadHeader(CSaveReader& r, SSavedHeader* h)
{
    h->version = r.S32();
    if (!r.Ok() || h->version != GAME_SAVE_VERSION) return;
    h->gameId = r.S32();
    h->room = r.S32();
    h->pendingRoom = r.S32();
    h->transitionKind = r.S32();
    h->score = r.S32();
    h->showScore = r.Flag();
    h->scoreCaptionFlag = r.Flag();
    h->captionScore = r.String();
    h->lives = r.S32();
    h->showLives = r.Flag();
    h->captionLives = r.String();
    h->health = r.F64();
    h->showHealth = r.Flag();
    h->captionHealth = r.String();
    h->cursorSprite = r.S32();
    h->stepCounter = r.S32();
    h->drawEvents = r.Flag();
}

void TakeText(char*& global, char*& text)
{
    MemoryManager_Free(global);
    global = text;
    text = nullptr;
}

// ---- the stream check -----------------------------------------------------------------------

// A console that drops every line: the check reads the stream once before
// it is applied, and its warnings (unknown variables and the like) belong to
// the load that follows.
struct SSilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

enum class eStreamCheck { Ok, WrongVersion, Malformed };

bool CheckGlobals(CSaveReader& r)
{
    CVariableList scratch;
    if (!scratch.Load(r.Values())) return false;
    int32_t length = r.Count(4);
    for (int32_t i = 0; r.Ok() && i < length; i++) r.S32();
    return r.Ok();
}

// The pending room code: one of the codes of a game command, or a room a
// room_goto could go to.
bool PendingRoomValid(int32_t code)
{
    switch (code) {
    case PENDING_ROOM_NONE:
    case PENDING_ROOM_END_GAME:
    case PENDING_ROOM_RESTART:
    case PENDING_ROOM_LOAD:
    case PENDING_ROOM_END_AFTER_ERROR:
        return true;
    default:
        return Room_Exists(code);
    }
}

// An id counter the next id is handed out from (counter + 1).
bool IdCounterValid(int32_t last) { return last >= 0 && last < INT32_MAX; }

// The rooms section: every record must read whole, only rooms of the game
// can be in play, and the room the header names must be one of them.
bool CheckRooms(CSaveReader& r, IBuffer* buffer, int32_t currentRoom)
{
    int32_t n = r.Count(4);
    int32_t lastInstanceId = r.S32();
    int32_t lastTileId = r.S32();
    if (!r.Ok() || !IdCounterValid(lastInstanceId) || !IdCounterValid(lastTileId)) return false;
    // One slot per room index: no more slots than the game has rooms.
    if (n > 0 && !Room_Exists(n - 1)) return false;
    bool currentPresent = false;
    const int32_t savedTileId = g_LastTileId;
    for (int32_t i = 0; i < n; i++) {
        bool present = r.Flag();
        if (!r.Ok()) return false;
        if (!present) continue;
        if (!Room_Exists(i)) return false;
        auto* room = new CRoom();
        bool ok = room->LoadFromBuffer(buffer, false);
        delete room;
        if (!ok) {
            g_LastTileId = savedTileId;
            return false;
        }
        if (i == currentRoom) currentPresent = true;
    }
    g_LastTileId = savedTileId;
    return currentPresent;
}

// Reads the header, globals and rooms without applying anything and puts
// the position back. (The virtual-key section checks itself as it loads.)
eStreamCheck CheckStream(IBuffer* buffer)
{
    const int32_t start = buffer->GetPosition();
    tagIConsole* console = g_DebugConsole;
    SSilentConsole silent;
    g_DebugConsole = &silent;
    eStreamCheck result = eStreamCheck::Malformed;
    {
        CSaveReader r(buffer);
        SSavedHeader header;
        ReadHeader(r, &header);
        if (r.Ok() && header.version != GAME_SAVE_VERSION) result = eStreamCheck::WrongVersion;
        else if (r.Ok() && Room_Exists(header.room) && PendingRoomValid(header.pendingRoom) && CheckGlobals(r) &&
                 CheckRooms(r, buffer, header.room))
            result = eStreamCheck::Ok;
    }
    g_DebugConsole = console;
    buffer->SetPosition(start);
    return result;
}

// ---- the queue --------------------------------------------------------------------------------

// What the next step loads: the buffer of a game_load (owned here), or the
// index of a script's buffer from game_load_buffer, looked up when the load
// happens so that a buffer deleted meanwhile is never read.
IBuffer* s_LoadBuffer = nullptr;
int32_t s_QueuedIndex = -1;

bool LoadStream(IBuffer* buffer);

// A wrapping buffer never runs out of data; the load reads a straight copy
// of one turn of it from its position instead, and moves the buffer's
// position on by what was read.
bool LoadFromWrapping(IBuffer* buffer)
{
    const int32_t size = buffer->GetSize();
    if (size <= 0) return false;
    const int64_t align = buffer->GetAlignment() > 0 ? buffer->GetAlignment() : 1;
    const int64_t wrap = buffer->GetWrapOffset();
    int64_t start = buffer->GetPosition() < 0 ? 0 : buffer->GetPosition();
    start = ((start + wrap + align - 1) / align) * align - wrap;
    start %= size;
    auto* block = (uint8_t*)MemoryManager_AllocNoClear(size);
    const uint8_t* data = buffer->GetData();
    for (int32_t i = 0; i < size; i++) block[i] = data[(start + i) % size];
    Buffer_Standard copy(block, size, eBuffer_Fixed, (int)align, true);
    bool ok = LoadStream(&copy);
    buffer->SetPosition((int32_t)((start + copy.GetPosition()) % size));
    return ok;
}

} // namespace

// ---- sections ---------------------------------------------------------------------------------

bool Room_SaveHeader(IBuffer* buffer)
{
    if (!buffer) return false;
    CSaveWriter w(buffer);
    w.S32(GAME_SAVE_VERSION);
    w.S32(g_Gen8.gameId);
    w.S32(g_CurrentRoomIndex);
    w.S32(g_PendingRoom);
    w.S32(g_TransitionKind);
    w.S32(Real_ToInt32(g_Score));
    w.Flag(g_ShowScore);
    w.Flag(g_ScoreCaptionFlag != 0);
    w.String(g_CaptionScore);
    w.S32(Real_ToInt32(g_Lives));
    w.Flag(g_ShowLives);
    w.String(g_CaptionLives);
    w.F64(g_Health);
    w.Flag(g_ShowHealth);
    w.String(g_CaptionHealth);
    w.S32(g_CursorSprite);
    w.S32((int32_t)g_StepCounter);
    w.Flag(g_DrawEventsEnabled);
    return w.Ok();
}

bool Room_LoadHeader(IBuffer* buffer)
{
    if (!buffer) return false;
    CSaveReader r(buffer);
    SSavedHeader h;
    ReadHeader(r, &h);
    if (!r.Ok() || h.version != GAME_SAVE_VERSION) return false;
    g_Gen8.gameId = h.gameId;
    g_CurrentRoomIndex = h.room;
    g_PendingRoom = h.pendingRoom;
    g_TransitionKind = h.transitionKind;
    g_Score = h.score;
    g_ShowScore = h.showScore;
    g_ScoreCaptionFlag = h.scoreCaptionFlag ? 1 : 0;
    TakeText(g_CaptionScore, h.captionScore);
    g_Lives = h.lives;
    g_ShowLives = h.showLives;
    TakeText(g_CaptionLives, h.captionLives);
    g_Health = h.health;
    g_ShowHealth = h.showHealth;
    TakeText(g_CaptionHealth, h.captionHealth);
    g_CursorSprite = h.cursorSprite;
    g_StepCounter = h.stepCounter;
    g_DrawEventsEnabled = h.drawEvents;
    return true;
}

bool Room_SaveRooms(IBuffer* buffer)
{
    if (!buffer) return false;
    CSaveWriter w(buffer);
    w.S32(g_RoomsInPlayCount);
    w.S32(g_LastInstanceId);
    w.S32(g_LastTileId);
    bool ok = w.Ok();
    for (int32_t i = 0; ok && i < g_RoomsInPlayCount; i++) {
        CRoom* room = g_RoomsInPlay[i];
        CSaveWriter flag(buffer);
        flag.Flag(room != nullptr);
        ok = flag.Ok() && (!room || room->SaveToBuffer(buffer));
    }
    return ok;
}

bool Room_LoadRooms(IBuffer* buffer)
{
    if (!buffer) return false;
    // Everything of the running game goes first: the current room's
    // instances, every room in play with its instances, whatever is left in
    // the id table and the objects' lists.
    if (g_CurrentRoom) {
        g_CurrentRoom->DeleteActiveInstances();
        g_CurrentRoom->DeleteDeactivatedInstances();
    }
    Run_FreeRoomsInPlay();
    Object_ClearAllInstanceLists();
    Instance_DeleteAll();
    Run_ClearActivationRequests();

    CSaveReader r(buffer);
    int32_t n = r.Count(4);
    int32_t lastInstanceId = r.S32();
    int32_t lastTileId = r.S32();
    if (!r.Ok()) return false;
    g_LastInstanceId = lastInstanceId;
    g_LastTileId = lastTileId;
    Run_InitRoomsInPlay(n);
    for (int32_t i = 0; i < n; i++) {
        bool present = r.Flag();
        if (!r.Ok()) return false;
        if (!present) continue;
        auto* room = new CRoom();
        g_RoomsInPlay[i] = room;
        if (!room->LoadFromBuffer(buffer, false)) return false;
    }
    const int32_t current = g_CurrentRoomIndex;
    CRoom* currentRoom = current >= 0 && current < n ? g_RoomsInPlay[current] : nullptr;
    // Rooms that are not current first, so that should an id be in use in
    // two rooms, the current room's instance is the one the table keeps.
    for (int32_t i = 0; i < n; i++)
        if (g_RoomsInPlay[i] != currentRoom) GameSave_JoinRoom(g_RoomsInPlay[i], false);
    GameSave_JoinRoom(currentRoom, true);
    Run_SetCurrentRoom(currentRoom);
    GR_SizeScreenToRoom();
    return true;
}

bool Room_SaveGameToStream(IBuffer* buffer)
{
    if (!buffer) return false;
    BufferValueStream values(buffer);
    return Room_SaveHeader(buffer) && Variable_SaveGlobals(&values) && Room_SaveRooms(buffer) &&
           IO_SaveVirtualKeys(buffer);
}

namespace {

bool LoadStream(IBuffer* buffer)
{
    switch (CheckStream(buffer)) {
    case eStreamCheck::WrongVersion:
        // Nothing is loaded; the header's globals keep their values.
        return false;
    case eStreamCheck::Malformed:
        g_DebugConsole->Output("WARNING: Game load failed, the saved game is damaged\n");
        return false;
    case eStreamCheck::Ok:
        break;
    }
    BufferValueStream values(buffer);
    if (!Room_LoadHeader(buffer) || !Variable_LoadGlobals(&values) || !Room_LoadRooms(buffer)) return false;
    // A refused virtual-key section changes nothing of the keys; the
    // sections before it stay loaded.
    return IO_LoadVirtualKeys(buffer);
}

} // namespace

bool Room_LoadGameFromStream(IBuffer* buffer)
{
    if (!buffer) return false;
    if (buffer->GetKind() == eBuffer_Wrap) return LoadFromWrapping(buffer);
    return LoadStream(buffer);
}

// ---- files, buffers and the queue -------------------------------------------------------------

bool Room_SaveGame(const char* name)
{
    Buffer_Standard buffer(GAME_SAVE_INITIAL_SIZE, eBuffer_Grow, 1);
    if (!Room_SaveGameToStream(&buffer)) return false;
    // LoadSave_WriteFile maps the name into the save area (names that would
    // leave it are refused there) and creates missing folders.
    return LoadSave_WriteFile(name, buffer.GetData(), buffer.GetPosition());
}

bool Room_SaveGameToBuffer(int32_t index)
{
    IBuffer* buffer = BufferTable_Get(index);
    if (!buffer) return false;
    Room_SaveGameToStream(buffer);
    return true;
}

bool Room_LoadGame(const char* name)
{
    if (!name) {
        g_DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    int size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(name)) bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_GameFileExists(name)) bytes = LoadSave_ReadGameFile(name, &size);
    if (!bytes) {
        g_DebugConsole->Output("WARNING: Game load failed, %s not found\n", name);
        return false;
    }
    if (s_LoadBuffer) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        MemoryManager_Free(bytes);
        return false;
    }
    s_LoadBuffer = new Buffer_Standard(bytes, size, eBuffer_Grow, 1, true);
    s_QueuedIndex = -1;
    return true;
}

bool Room_LoadGameFromBuffer(int32_t index)
{
    if (s_LoadBuffer) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!BufferTable_Get(index)) {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    s_QueuedIndex = index;
    return true;
}

bool Room_LoadQueued() { return s_LoadBuffer || s_QueuedIndex >= 0; }

void Room_ClearQueuedLoad()
{
    delete s_LoadBuffer;
    s_LoadBuffer = nullptr;
    s_QueuedIndex = -1;
}

bool Room_DoQueuedLoad()
{
    if (!Room_LoadQueued()) return false;
    IBuffer* owned = s_LoadBuffer;
    const int32_t index = s_QueuedIndex;
    s_LoadBuffer = nullptr;
    s_QueuedIndex = -1;
    IBuffer* buffer = owned ? owned : BufferTable_Get(index);
    bool ok = false;
    if (!buffer) g_DebugConsole->Output("WARNING: No buffer available for %d\n", index);
    else ok = Room_LoadGameFromStream(buffer);
    delete owned;
    return ok;
}

/*
 * Builds and runs rooms. Load reads a ROOM entry into settings, backgrounds, views, creation code
 * and a reference-counted set of entry lists (placed instances and tiles). CopyFrom turns a
 * definition into a room in play: it shares or copies those lists, can create instances and tiles
 * from them, and copies the source's live instances. Live instances sit in two intrusive lists,
 * m_Active (inserted by depth) and m_Deactivated. Deletions, depth changes, object changes and
 * activation requests are applied later by SweepDeleted and Room_FlushDeferredLists. SaveToBuffer
 * and LoadFromBuffer must read and write the same field order, and GameSave_JoinRoom then
 * registers the loaded instances.
 */
#include "runner/world/Room_Class.h"

#include <cmath>
#include <cstring>

#include "assets/Background_Main.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "physics/Physics_Main.h"
#include "runner/data/Save_Stream.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Physics.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_InPlay.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Record.h"
#include "script/VM_Error.h"

// ---- entry lists ------------------------------------------------------------------------------

static SRoomEntryLists* NewEntryLists()
{
    // A new set starts with one reference, held by the caller, and with the same default speed of
    // 30 that Clear gives a room.
    auto* lists = (SRoomEntryLists*)MemoryManager_Alloc(sizeof(SRoomEntryLists));
    lists->references = 1;
    lists->speed = 30;
    return lists;
}

// Drops one reference; the arrays and the set are freed only when the last holder releases it.
// Example: two rooms sharing a set hold 2 references, and the first release leaves 1 with nothing
// freed. Null is ignored.
void RoomEntryLists_Release(SRoomEntryLists* lists)
{
    if (!lists || --lists->references > 0) return;
    MemoryManager_Free(lists->instances);
    MemoryManager_Free(lists->tiles);
    MemoryManager_Free(lists);
}

// ---- the room -----------------------------------------------------------------------------------

CRoom::CRoom()
{
    // Clear carries each view's surface id over its reset, so the ids must hold -1 before the
    // first Clear runs.
    for (SView& v : m_Views) v.view_surface_id = -1;
    Clear();
}

CRoom::~CRoom()
{
    // The world goes first: when this is the current room, it takes its
    // instances' bodies with it.
    Physics_FreeWorld(m_pPhysicsWorld);
    m_pPhysicsWorld = nullptr;
    // This drops only this room's reference; a set shared with another room stays alive for it.
    RoomEntryLists_Release(m_pEntries);
    m_pEntries = nullptr;
    // Clear deletes both instance lists and the tiles but frees neither the name nor the entry
    // lists, so those are handled separately here.
    Clear();
    MemoryManager_Free(m_pCaption);
    MemoryManager_Free(m_pCreationCodeText);
    MemoryManager_Free(m_pName);
}

void CRoom::Clear()
{
    // Clear resets settings and frees instances, creation order and tiles, but it keeps the name,
    // the entry lists and the physics world.
    m_CachedTile = -1;
    MemoryManager_Free(m_pCaption);
    m_pCaption = nullptr;
    room_speed = 30;
    room_width = 640;
    room_height = 480;
    room_persistent = 0;
    background_colour = 0xC0C0C0;
    background_showcolour = 1;
    for (SRoomBackground& b : m_Backgrounds) {
        b = SRoomBackground{};
        b.background_index = -1;
        b.background_htiled = b.background_vtiled = 1;
        b.background_xscale = b.background_yscale = 1;
        b.background_blend = 0xFFFFFF;
        b.background_alpha = 1;
    }
    view_enabled = 0;
    m_ClearWindow = 0;
    m_ClearDisplay = 0;
    for (SView& v : m_Views) {
        // A view's surface id survives the reset, so a surface bound to a view is not lost when
        // the room is cleared.
        int32_t surface = v.view_surface_id;
        v = SView{};
        v.view_wview = 640;
        v.view_hview = 480;
        v.view_wport = 640;
        v.view_hport = 480;
        v.view_hborder = v.view_vborder = 32;
        v.view_hspeed = v.view_vspeed = -1;
        v.view_object = -1;
        v.view_surface_id = surface;
    }
    MemoryManager_Free(m_pCreationCodeText);
    m_pCreationCodeText = nullptr;
    m_pCreationCode = nullptr;
    m_Physics = 0;
    m_GravityX = m_GravityY = 0;
    m_PixelsToMetres = 0;
    // Instances go before the creation order and tiles, and each is removed from the id table and
    // the deferred lists as it goes.
    DeleteActiveInstances();
    DeleteDeactivatedInstances();
    MemoryManager_Free(m_pCreationOrder);
    m_pCreationOrder = nullptr;
    m_CreationOrderCount = 0;
    MemoryManager_Free(m_pTiles);
    m_pTiles = nullptr;
    m_TileCount = m_TileCapacity = 0;
}

void CRoom::SetName(const char* name)
{
    MemoryManager_Free(m_pName);
    m_pName = name ? MemStrDup(name) : nullptr;
}

static void DestroyInstance(CInstance* instance)
{
    delete instance;
}

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex)
{
    // Ids stay unique: an id the current room already uses is passed over.
    do {
        // Example: if g_LastInstanceId is 100 and id 101 is already in use, the loop ends at 102.
        ++g_LastInstanceId;
    } while (Instance_Lookup(g_LastInstanceId));
    auto* instance = new CInstance(x, y, g_LastInstanceId, objectIndex, true);
    Physics_CreateInstanceBody(instance, this);
    m_Active.InsertByDepth(instance);
    Instance_IdInsert(instance);
    return instance;
}

void CRoom::RemoveInstance(CInstance* instance)
{
    // The instance leaves the id table and its list, and Instance_ForgetDeferred clears its
    // deferred-list entries, before it is deleted. Otherwise the table or the deferred arrays
    // would still point at freed memory.
    Instance_IdRemove(instance);
    if (instance->m_Deactivated) m_Deactivated.Unlink(instance);
    else m_Active.Unlink(instance);
    Instance_ForgetDeferred(instance);
    DestroyInstance(instance);
}

void CRoom::SweepDeleted()
{
    // One pass over the deferred lists for the whole sweep, so that removing
    // many instances at once stays linear.
    if (!g_DeletedPending) return;
    g_DeletedPending = false;
    // Compacts a deferred array in place, keeping order and dropping deleted instances that are
    // not deactivated. Example: with count 4 and only the second entry deleted, w ends at 3 and
    // the rest shift down one.
    auto keep = [](CInstance** list, int32_t& count) {
        int32_t w = 0;
        for (int32_t r = 0; r < count; r++)
            if (!(list[r]->m_Deleted && !list[r]->m_Deactivated)) list[w++] = list[r];
        count = w;
    };
    keep(g_DeferredDepthChanges, g_DeferredDepthCount);
    keep(g_DeferredObjectChanges, g_DeferredObjectCount);
    CInstance* next = nullptr;
    // next is read before the instance is destroyed because destroying it frees the node the loop
    // would otherwise follow. Only the active list is swept.
    for (CInstance* i = m_Active.m_pFirst; i; i = next) {
        next = i->m_pNext;
        if (!i->m_Deleted) continue;
        Instance_IdRemove(i);
        // Unlinked from the list it is really in: an instance whose
        // deactivated flag changed since the last activation pass is still
        // linked here.
        m_Active.Unlink(i);
        DestroyInstance(i);
    }
}

void CRoom::DeleteActiveInstances()
{
    // Takes the head each time until the list is empty, so it never follows a pointer out of a
    // freed instance.
    while (CInstance* i = m_Active.m_pFirst) {
        Instance_IdRemove(i);
        m_Active.Unlink(i);
        Instance_ForgetDeferred(i);
        DestroyInstance(i);
    }
    // Clear then resets the list's own head and count.
    m_Active.Clear();
}

void CRoom::DeleteDeactivatedInstances()
{
    while (CInstance* i = m_Deactivated.m_pFirst) {
        Instance_IdRemove(i);
        m_Deactivated.Unlink(i);
        Instance_ForgetDeferred(i);
        DestroyInstance(i);
    }
    m_Deactivated.Clear();
}

// Moves instances whose deactivated flag changed since the last pass. The first loop brings
// reactivated ones into m_Active by depth and back into their object's list. The second moves
// newly deactivated ones to the end of m_Deactivated. Instances moved by the first loop have a
// clear flag, so the second loop passes over them.
void CRoom::ApplyActivation()
{
    CInstance* next = nullptr;
    for (CInstance* i = m_Deactivated.m_pFirst; i; i = next) {
        next = i->m_pNext;
        if (i->m_Deactivated) continue;
        m_Deactivated.Unlink(i);
        m_Active.InsertByDepth(i);
        if (i->m_pObject) i->m_pObject->AddInstance(i);
    }
    for (CInstance* i = m_Active.m_pFirst; i; i = next) {
        next = i->m_pNext;
        if (!i->m_Deactivated) continue;
        m_Active.Unlink(i);
        m_Deactivated.Append(i);
        while (i->m_pMemberships) i->m_pMemberships->m_pObject->RemoveInstance(i);
    }
}

// Applies the deferred changes in a fixed order: object changes first, then depth changes, then
// activation. Each deferred count is reset to 0 once its changes are applied.
void Room_FlushDeferredLists()
{
    if (g_DeferredObjectCount > 0) {
        // Relinking can add no new entries; read the count each time anyway.
        for (int32_t i = 0; i < g_DeferredObjectCount; i++) g_DeferredObjectChanges[i]->RelinkObject();
        g_DeferredObjectCount = 0;
    }
    if (g_DeferredDepthCount > 0 && g_CurrentRoom) {
        SInstanceList& active = g_CurrentRoom->m_Active;
        // All moved instances are unlinked before any is reinserted, so InsertByDepth places each
        // one among instances already in their final place. Deactivated ones are skipped because
        // they are not in m_Active.
        for (int32_t i = 0; i < g_DeferredDepthCount; i++)
            if (!g_DeferredDepthChanges[i]->m_Deactivated) active.Unlink(g_DeferredDepthChanges[i]);
        for (int32_t i = 0; i < g_DeferredDepthCount; i++)
            if (!g_DeferredDepthChanges[i]->m_Deactivated) active.InsertByDepth(g_DeferredDepthChanges[i]);
    }
    // The depth count is reset even when no room is current, so stale pointers do not carry into
    // the next room.
    g_DeferredDepthCount = 0;
    if (g_ActivationRequests > 0) {
        if (g_CurrentRoom) g_CurrentRoom->ApplyActivation();
        g_ActivationRequests = 0;
    }
}

static char* CopyText(const char* text)
{
    // Null stays null; otherwise the text is duplicated and owned by the room.
    return text ? MemStrDup(text) : nullptr;
}

void CRoom::CopyFrom(const CRoom* source, bool createInstances)
{
    // Clear runs first, so the room's old instances and tiles are gone before anything is copied
    // in.
    Clear();
    if (!source) return;
    m_pCaption = CopyText(source->m_pCaption);
    room_width = source->room_width;
    room_height = source->room_height;
    room_speed = source->room_speed;
    room_persistent = source->room_persistent;
    background_colour = source->background_colour;
    background_showcolour = source->background_showcolour;
    m_pCreationCodeText = CopyText(source->m_pCreationCodeText);
    // The compiled creation code is shared with the source, while its text is duplicated.
    m_pCreationCode = source->m_pCreationCode;
    m_Physics = source->m_Physics;
    m_GravityX = source->m_GravityX;
    m_GravityY = source->m_GravityY;
    m_PixelsToMetres = source->m_PixelsToMetres;
    Physics_FreeWorld(m_pPhysicsWorld);
    // The source's physics world is copied through Physics_CopyWorld; a source with no world
    // leaves this room with none.
    m_pPhysicsWorld = source->m_pPhysicsWorld ? Physics_CopyWorld(source->m_pPhysicsWorld) : nullptr;
    std::memcpy(m_Backgrounds, source->m_Backgrounds, sizeof m_Backgrounds);
    view_enabled = source->view_enabled;
    m_ClearWindow = source->m_ClearWindow;
    m_ClearDisplay = source->m_ClearDisplay;
    for (int i = 0; i < 8; i++) {
        int32_t surface = m_Views[i].view_surface_id;
        // Each view is copied whole except its surface id, which stays this room's own.
        m_Views[i] = source->m_Views[i];
        m_Views[i].view_surface_id = surface;
    }
    // Entry lists: a room that owns its entries gets copies; otherwise it
    // holds a reference to the source's.
    if (m_pEntries != source->m_pEntries) {
        RoomEntryLists_Release(m_pEntries);
        m_pEntries = nullptr;
    }
    if (source->m_pEntries) {
        // A room that owns its entries gets a copy of the source's set, sized exactly to its
        // current counts.
        if (m_OwnsEntries) {
            const SRoomEntryLists* s = source->m_pEntries;
            SRoomEntryLists* lists = NewEntryLists();
            lists->speed = s->speed;
            lists->hasInstanceList = s->hasInstanceList;
            lists->hasTileList = s->hasTileList;
            if (s->instanceCount > 0) {
                lists->instances = (SRoomInstanceEntry*)MemoryManager_Alloc(sizeof(SRoomInstanceEntry) * (size_t)s->instanceCount);
                std::memcpy(lists->instances, s->instances, sizeof(SRoomInstanceEntry) * (size_t)s->instanceCount);
                lists->instanceCount = lists->instanceCapacity = s->instanceCount;
            }
            if (s->tileCount > 0) {
                lists->tiles = (SRoomTileEntry*)MemoryManager_Alloc(sizeof(SRoomTileEntry) * (size_t)s->tileCount);
                std::memcpy(lists->tiles, s->tiles, sizeof(SRoomTileEntry) * (size_t)s->tileCount);
                lists->tileCount = lists->tileCapacity = s->tileCount;
            }
            m_pEntries = lists;
        } else if (m_pEntries != source->m_pEntries) {
            m_pEntries = source->m_pEntries;
            m_pEntries->references++;
        }
    }
    const SRoomEntryLists* e = source->m_pEntries;
    // With createInstances set, instances and tiles are built from the entries, not copied from
    // the source's live ones.
    if (createInstances && e) {
        if (e->hasInstanceList && e->instanceCount > 0) {
            // m_pCreationOrder records the placed ids in entry order. Entries with a negative
            // object are skipped, so m_CreationOrderCount can end below instanceCount.
            m_pCreationOrder = (int32_t*)MemoryManager_Alloc(sizeof(int32_t) * (size_t)e->instanceCount);
            for (int32_t k = 0; k < e->instanceCount; k++) {
                const SRoomInstanceEntry& ie = e->instances[k];
                if (ie.object < 0) continue;
                auto* inst = new CInstance((float)ie.x, (float)ie.y, ie.id, ie.object, true);
                if (CCode* code = Code_Get(ie.code)) inst->ExtraForWrite().m_pCreationCode = code;
                inst->SetImageXScale(ie.xscale);
                inst->SetImageYScale(ie.yscale);
                // The colour word splits into a blend and an alpha. Example: 0x80FFFFFF gives
                // blend 0xFFFFFF and alpha 128/255, about 0.502.
                inst->image_blend = ie.colour & 0xFFFFFF;
                inst->image_alpha = (float)(ie.colour >> 24) / 255.0f;
                inst->SetImageAngle(ie.angle);
                Physics_CreateInstanceBody(inst, this);
                m_Active.InsertByDepth(inst);
                Instance_IdInsert(inst);
                m_pCreationOrder[m_CreationOrderCount++] = ie.id;
            }
        }
        // Tiles are built only when the set marks a tile list as present.
        int32_t tiles = e->hasTileList ? e->tileCount : 0;
        if (tiles > 0) {
            m_pTiles = (STile*)MemoryManager_Alloc(sizeof(STile) * (size_t)tiles);
            m_TileCapacity = m_TileCount = tiles;
            for (int32_t k = 0; k < tiles; k++) {
                const SRoomTileEntry& te = e->tiles[k];
                STile& t = m_pTiles[k];
                t.x = (float)te.x;
                t.y = (float)te.y;
                t.depth = (float)te.depth;
                t.background = te.background;
                t.left = te.left;
                t.top = te.top;
                t.width = te.width;
                t.height = te.height;
                t.id = te.id;
                t.xscale = te.xscale;
                t.yscale = te.yscale;
                t.blend = te.colour & 0xFFFFFF;
                t.alpha = (float)(te.colour >> 24) / 255.0f;
                t.visible = 1;
            }
        }
    } else if (!m_OwnsEntries && source->m_TileCount > 0) {
        // When no instances are created from entries, a room that does not own entries copies the
        // source's live tiles instead.
        m_pTiles = (STile*)MemoryManager_Alloc(sizeof(STile) * (size_t)source->m_TileCount);
        std::memcpy(m_pTiles, source->m_pTiles, sizeof(STile) * (size_t)source->m_TileCount);
        m_TileCount = m_TileCapacity = source->m_TileCount;
    }
    // The source's live instances are always copied as well: active ones by depth, deactivated
    // ones in list order, and each is entered in the id table.
    for (CInstance* s = source->m_Active.m_pFirst; s; s = s->m_pNext) {
        auto* inst = new CInstance(0, 0, 0, 0, false);
        inst->CopyFrom(s, true);
        m_Active.InsertByDepth(inst);
        Instance_IdInsert(inst);
    }
    for (CInstance* s = source->m_Deactivated.m_pFirst; s; s = s->m_pNext) {
        auto* inst = new CInstance(0, 0, 0, 0, false);
        inst->CopyFrom(s, false);
        m_Deactivated.Append(inst);
        Instance_IdInsert(inst);
    }
}

void CRoom::ScrollBackgrounds()
{
    // Each call moves every background's offset by its speed once, so the speed is in pixels per
    // call.
    for (SRoomBackground& b : m_Backgrounds) {
        b.background_x += b.background_hspeed;
        b.background_y += b.background_vspeed;
    }
}

void CRoom::CreateEntryLists()
{
    // Any shared set is released, and the room starts its own empty set with both lists marked
    // present. m_OwnsEntries makes a later CopyFrom into this room copy the source's entries, not
    // share them.
    RoomEntryLists_Release(m_pEntries);
    m_pEntries = NewEntryLists();
    m_pEntries->hasInstanceList = true;
    m_pEntries->hasTileList = true;
    m_OwnsEntries = 1;
}

int32_t CRoom::AddInstanceEntry(float x, float y, int32_t objectIndex)
{
    if (!m_pEntries) CreateEntryLists();
    SRoomEntryLists* e = m_pEntries;
    // The capacity grows by one per added entry, so each add reallocates.
    if (e->instanceCount >= e->instanceCapacity) {
        e->instanceCapacity = e->instanceCount + 1;
        e->instances = (SRoomInstanceEntry*)MemoryManager_Realloc(e->instances, sizeof(SRoomInstanceEntry) * (size_t)e->instanceCapacity);
    }
    // The entry takes the next instance id, so ids handed out later do not collide with it.
    ++g_LastInstanceId;
    SRoomInstanceEntry& ie = e->instances[e->instanceCount++];
    // The coordinates are saturated to the int32 range, not wrapped.
    ie.x = Real_ToInt32Saturated(x);
    ie.y = Real_ToInt32Saturated(y);
    ie.object = objectIndex;
    ie.id = g_LastInstanceId;
    ie.code = -1;
    ie.xscale = ie.yscale = 1;
    // All bits set split, as in CopyFrom, into a white blend and an alpha of 255/255 = 1. The code
    // -1 means the entry has no creation code.
    ie.colour = 0xFFFFFFFF;
    ie.angle = 0;
    e->hasInstanceList = true;
    return ie.id;
}

int32_t CRoom::AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                                 int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour)
{
    if (!m_pEntries) CreateEntryLists();
    SRoomEntryLists* e = m_pEntries;
    if (e->tileCount >= e->tileCapacity) {
        e->tileCapacity = e->tileCount + 1;
        e->tiles = (SRoomTileEntry*)MemoryManager_Realloc(e->tiles, sizeof(SRoomTileEntry) * (size_t)e->tileCapacity);
    }
    ++g_LastTileId;
    // The braced values follow the field order of SRoomTileEntry, the same order Load reads from
    // the file; reordering the struct would shift them.
    e->tiles[e->tileCount++] = SRoomTileEntry{x, y, background, left, top, width, height, depth, g_LastTileId,
                                              xscale, yscale, colour};
    e->hasTileList = true;
    return g_LastTileId;
}

void CRoom::ClearTileEntries()
{
    // Only the count is reset; the array and its capacity are kept for reuse. The list stays
    // marked present, so a copy builds no tiles.
    if (!m_pEntries) return;
    m_pEntries->tileCount = 0;
    m_pEntries->hasTileList = true;
}

void CRoom::ClearInstanceEntries()
{
    // The definition keeps its instance entries, as it always has for
    // room_instance_clear.
}

// ---- the ROOM entry ---------------------------------------------------------------------------

namespace {
bool RF(const CDataReader& r, size_t at, float* out)
{
    // The four bytes are stored into the float unchanged, so the file's bit pattern becomes the
    // float value.
    return r.U32(at, reinterpret_cast<uint32_t*>(out));
}

// A code object for creation code: from its CODE index in a byte-code game
// (Code_Create), or made here from the source text the reader has checked
// (null text: an empty program), appended to the code table. Returns its id
// (-1 when the byte code failed its check).
int32_t CreationCode(int32_t field, const char* text, bool byIndex)
{
    if (byIndex) return Code_Create(field, false);
    SCodeTable& t = g_CodeTable;
    if (t.count == t.capacity) {
        // The table grows by half plus 16 slots. Example: a capacity of 0 becomes 16, then 40,
        // then 76.
        t.capacity = t.capacity + t.capacity / 2 + 16;
        t.items = (CCode**)MemoryManager_Realloc(t.items, sizeof(CCode*) * (size_t)t.capacity);
    }
    t.items[t.count] = new CCode(text, false);
    return t.count++;
}
} // namespace

bool CRoom::Load(size_t entry, const uint8_t* file, size_t fileSize)
{
    Clear();
    CDataReader r(file, fileSize);
    uint32_t nameOff, captionOff, colour, flags, bgList, viewList, instList, tileList;
    int32_t width, height, speed, persist, show, code;
    // The entry holds fourteen 4-byte fields from offset 0 to 52. Any read outside the file fails
    // the load, leaving the room as Clear made it.
    if (!r.U32(entry, &nameOff) || !r.U32(entry + 4, &captionOff) || !r.I32(entry + 8, &width) ||
        !r.I32(entry + 12, &height) || !r.I32(entry + 16, &speed) || !r.I32(entry + 20, &persist) ||
        !r.U32(entry + 24, &colour) || !r.I32(entry + 28, &show) || !r.I32(entry + 32, &code) ||
        !r.U32(entry + 36, &flags) || !r.U32(entry + 40, &bgList) || !r.U32(entry + 44, &viewList) ||
        !r.U32(entry + 48, &instList) || !r.U32(entry + 52, &tileList))
        return false;
    const char* name = nullptr;
    const char* caption = nullptr;
    if (!r.StringField(nameOff, &name) || !r.StringField(captionOff, &caption)) return false;
    SetName(name);
    m_pCaption = CopyText(caption);
    room_width = width;
    room_height = height;
    room_speed = speed;
    room_persistent = persist != 0;
    background_colour = colour;
    background_showcolour = show != 0;
    // With byte code present, creation code is referred to by index and the stored text is empty.
    // Otherwise the source text is read, checked and compiled here.
    const bool byIndex = g_CodeChunkPresent || g_CodeIsNative;
    if (byIndex) {
        m_pCreationCodeText = MemStrDup("");
        // A code field of -1 means the room has no creation code.
        m_pCreationCode = code == -1 ? nullptr : Code_Get(Code_Create(code, false));
    } else {
        const char* text = nullptr;
        if (!Code_SourceField(r, (uint32_t)code, &text)) return false;
        m_pCreationCodeText = CopyText(text);
        m_pCreationCode = Code_Get(CreationCode(code, text, false));
    }
    // Bit 1 enables views and bit 2 sets m_ClearWindow. Bit 4 is inverted: m_ClearDisplay is set
    // when the bit is clear.
    view_enabled = (flags & 1) != 0;
    m_ClearWindow = (flags & 2) != 0;
    m_ClearDisplay = (flags & 4) == 0;
    if (g_Gen8.version >= 6) {
        int32_t physics;
        float gx, gy, scale;
        // Physics fields exist from data version 6: a flag at 56, then gravity and scale at 76 to
        // 84. The bytes in between are not read.
        if (!r.I32(entry + 56, &physics) || !RF(r, entry + 76, &gx) || !RF(r, entry + 80, &gy) || !RF(r, entry + 84, &scale))
            return false;
        m_Physics = physics != 0;
        // Gravity is truncated to a whole number, and a non-finite value or one of magnitude 2e9
        // or more becomes 0. Example: 9.8 becomes 9.
        m_GravityX = std::isfinite(gx) && std::fabs(gx) < 2e9f ? (int32_t)gx : 0;
        m_GravityY = std::isfinite(gy) && std::fabs(gy) < 2e9f ? (int32_t)gy : 0;
        m_PixelsToMetres = scale;
        Physics_FreeWorld(m_pPhysicsWorld);
        // The world pulls with the whole-number gravity the room keeps.
        m_pPhysicsWorld =
            m_Physics ? Physics_CreateRoomWorld(scale, room_speed, (float)m_GravityX, (float)m_GravityY) : nullptr;
    }
    uint32_t count;
    size_t at;
    if (!r.List(bgList, &count, &at)) return false;
    // Only eight background slots exist; further entries are ignored.
    for (uint32_t k = 0; k < count && k < 8; k++) {
        uint32_t b = 0;
        // Each list element is the offset of a background record of ten int32 fields.
        r.U32(at + k * 4, &b);
        int32_t f[10];
        for (int i = 0; i < 10; i++)
            if (!r.I32((size_t)b + (size_t)i * 4, &f[i])) return false;
        SRoomBackground& s = m_Backgrounds[k];
        s.background_visible = f[0] != 0;
        s.background_foreground = f[1] != 0;
        s.background_index = f[2];
        s.background_x = (float)f[3];
        s.background_y = (float)f[4];
        s.background_htiled = f[5] != 0;
        s.background_vtiled = f[6] != 0;
        s.background_hspeed = (float)f[7];
        s.background_vspeed = (float)f[8];
        s.background_blend = 0xFFFFFF;
        s.background_alpha = 1;
        // A stretched background scales to fill the room. Example: a 640-wide room and a 320-wide
        // background give xscale 2. A zero width keeps the scale of 1 set by Clear.
        if (f[9] != 0 && Background_Exists(f[2])) {
            int32_t bw = Background_GetWidth(f[2]), bh = Background_GetHeight(f[2]);
            if (bw > 0) s.background_xscale = (float)room_width / (float)bw;
            if (bh > 0) s.background_yscale = (float)room_height / (float)bh;
        }
    }
    if (!r.List(viewList, &count, &at)) return false;
    for (uint32_t k = 0; k < count && k < 8; k++) {
        uint32_t v = 0;
        r.U32(at + k * 4, &v);
        int32_t f[14];
        // Each view record holds fourteen int32 fields. The angle is not in the file, so it starts
        // at 0.
        for (int i = 0; i < 14; i++)
            if (!r.I32((size_t)v + (size_t)i * 4, &f[i])) return false;
        SView& s = m_Views[k];
        s.view_visible = f[0] != 0;
        s.view_xview = (float)f[1];
        s.view_yview = (float)f[2];
        s.view_wview = (float)f[3];
        s.view_hview = (float)f[4];
        s.view_xport = f[5];
        s.view_yport = f[6];
        s.view_wport = f[7];
        s.view_hport = f[8];
        s.view_hborder = f[9];
        s.view_vborder = f[10];
        s.view_hspeed = f[11];
        s.view_vspeed = f[12];
        s.view_object = f[13];
        s.view_angle = 0;
    }
    RoomEntryLists_Release(m_pEntries);
    // The file's entries replace the room's set, and the set's speed is the room speed read above.
    m_pEntries = NewEntryLists();
    m_pEntries->speed = speed;
    if (!r.List(instList, &count, &at)) return false;
    if (count > 0) {
        m_pEntries->hasInstanceList = true;
        m_pEntries->instances = (SRoomInstanceEntry*)MemoryManager_Alloc(sizeof(SRoomInstanceEntry) * count);
        m_pEntries->instanceCapacity = (int32_t)count;
        // instanceCount rises only after an entry is fully read, so after a failed load the count
        // covers only the filled entries.
        for (uint32_t k = 0; k < count; k++) {
            uint32_t ie = 0;
            r.U32(at + k * 4, &ie);
            SRoomInstanceEntry& d = m_pEntries->instances[k];
            int32_t codeField;
            if (!r.I32(ie, &d.x) || !r.I32(ie + 4, &d.y) || !r.I32(ie + 8, &d.object) || !r.I32(ie + 12, &d.id) ||
                !r.I32(ie + 16, &codeField) || !RF(r, ie + 20, &d.xscale) || !RF(r, ie + 24, &d.yscale) ||
                !r.U32(ie + 28, &d.colour) || !RF(r, ie + 32, &d.angle))
                return false;
            const char* text = nullptr;
            if (!byIndex && !Code_SourceField(r, (uint32_t)codeField, &text)) return false;
            // An instance without creation code (none, or empty text, which
            // would run nothing) gets no code object: most placed instances
            // have none, and each would hold a code object and, in the room
            // in play, a side record for it.
            const bool none = byIndex ? codeField == -1 : !text || !text[0];
            d.code = none ? -1 : CreationCode(codeField, text, byIndex);
            m_pEntries->instanceCount++;
        }
    }
    if (!r.List(tileList, &count, &at)) return false;
    // The tile list is marked present even when it is empty, while the instance list is marked
    // only when it has entries.
    m_pEntries->hasTileList = true;
    if (count > 0) {
        m_pEntries->tiles = (SRoomTileEntry*)MemoryManager_Alloc(sizeof(SRoomTileEntry) * count);
        m_pEntries->tileCapacity = (int32_t)count;
        for (uint32_t k = 0; k < count; k++) {
            uint32_t te = 0;
            r.U32(at + k * 4, &te);
            SRoomTileEntry& d = m_pEntries->tiles[k];
            if (!r.I32(te, &d.x) || !r.I32(te + 4, &d.y) || !r.I32(te + 8, &d.background) || !r.I32(te + 12, &d.left) ||
                !r.I32(te + 16, &d.top) || !r.I32(te + 20, &d.width) || !r.I32(te + 24, &d.height) ||
                !r.I32(te + 28, &d.depth) || !r.I32(te + 32, &d.id) || !RF(r, te + 36, &d.xscale) ||
                !RF(r, te + 40, &d.yscale) || !r.U32(te + 44, &d.colour))
                return false;
            m_pEntries->tileCount++;
        }
    }
    return true;
}

// ---- the game-save record ----------------------------------------------------------------------

bool CRoom::SaveToBuffer(IBuffer* buffer)
{
    if (!buffer) return false;
    // The world's bodies are not part of the record: the save goes on, but
    // the game cannot go on with a state it could not restore.
    if (m_pPhysicsWorld) Code_Error_Runtime("ERROR: game_save unavailable for rooms using physics", true);
    // The write order here must match LoadFromBuffer field for field; any change to one must be
    // made to the other.
    CSaveWriter w(buffer);
    w.String(m_pCaption);
    w.S32(room_width);
    w.S32(room_height);
    w.S32(room_speed);
    w.Flag(room_persistent);
    w.U32(background_colour);
    w.Flag(background_showcolour);
    w.String(m_pCreationCodeText);
    for (const SRoomBackground& b : m_Backgrounds) {
        w.Flag(b.background_visible);
        w.Flag(b.background_foreground);
        w.S32(b.background_index);
        w.F32(b.background_x);
        w.F32(b.background_y);
        w.Flag(b.background_htiled);
        w.Flag(b.background_vtiled);
        w.F32(b.background_hspeed);
        w.F32(b.background_vspeed);
        w.F32(b.background_xscale);
        w.F32(b.background_yscale);
        w.S32((int32_t)b.background_blend);
        w.F32(b.background_alpha);
    }
    w.Flag(view_enabled);
    for (const SView& v : m_Views) {
        w.Flag(v.view_visible);
        // Views are saved as whole pixels.
        for (float f : {v.view_xview, v.view_yview, v.view_wview, v.view_hview}) w.S32(Real_ToInt32(f));
        for (int32_t i : {v.view_xport, v.view_yport, v.view_wport, v.view_hport}) w.S32(i);
        w.F32(v.view_angle);
        for (int32_t i : {v.view_hborder, v.view_vborder, v.view_hspeed, v.view_vspeed, v.view_object, v.view_surface_id})
            w.S32(i);
    }
    w.S32(m_TileCount);
    // Writing stops at the first failure, and the writer's state then makes the whole save return
    // false.
    for (int32_t i = 0; w.Ok() && i < m_TileCount; i++)
        if (!m_pTiles[i].SaveToBuffer(buffer)) w.Fail();
    for (SInstanceList* list : {&m_Active, &m_Deactivated}) {
        // Each count is written before its items, and the active list comes before the deactivated
        // one, as the reader expects.
        w.S32(list->m_Count);
        for (CInstance* inst = list->m_pFirst; w.Ok() && inst; inst = inst->m_pNext)
            if (!inst->SaveToBuffer(buffer)) w.Fail();
    }
    return w.Ok();
}

bool CRoom::LoadFromBuffer(IBuffer* buffer, bool addToTable)
{
    if (!buffer) return false;
    CSaveReader r(buffer);
    // Strings are read into new allocations that the room takes over, and the old ones are freed.
    // A failed read later returns false with the room partly updated.
    char* caption = r.String();
    MemoryManager_Free(m_pCaption);
    m_pCaption = caption;
    room_width = r.S32();
    room_height = r.S32();
    room_speed = r.S32();
    room_persistent = r.Flag() ? 1 : 0;
    background_colour = r.U32();
    background_showcolour = r.Flag() ? 1 : 0;
    char* code = r.String();
    MemoryManager_Free(m_pCreationCodeText);
    m_pCreationCodeText = code;
    for (SRoomBackground& b : m_Backgrounds) {
        b.background_visible = r.Flag() ? 1 : 0;
        b.background_foreground = r.Flag() ? 1 : 0;
        b.background_index = r.S32();
        b.background_x = r.F32();
        b.background_y = r.F32();
        b.background_htiled = r.Flag() ? 1 : 0;
        b.background_vtiled = r.Flag() ? 1 : 0;
        b.background_hspeed = r.F32();
        b.background_vspeed = r.F32();
        b.background_xscale = r.F32();
        b.background_yscale = r.F32();
        b.background_blend = (uint32_t)r.S32();
        b.background_alpha = r.F32();
    }
    view_enabled = r.Flag() ? 1 : 0;
    for (SView& v : m_Views) {
        v.view_visible = r.Flag() ? 1 : 0;
        for (float* f : {&v.view_xview, &v.view_yview, &v.view_wview, &v.view_hview}) *f = (float)r.S32();
        for (int32_t* i : {&v.view_xport, &v.view_yport, &v.view_wport, &v.view_hport}) *i = r.S32();
        v.view_angle = r.F32();
        for (int32_t* i : {&v.view_hborder, &v.view_vborder, &v.view_hspeed, &v.view_vspeed, &v.view_object,
                           &v.view_surface_id})
            *i = r.S32();
    }
    // A room's speed is at least 1, as a script's room_speed must be.
    if (!r.Ok() || room_speed < 1) return false;
    int32_t tiles = r.Count(GAME_SAVE_TILE_BYTES);
    if (!r.Ok()) return false;
    // The tile array is grown up front to hold all saved tiles.
    if (tiles > m_TileCapacity) {
        m_pTiles = (STile*)MemoryManager_Realloc(m_pTiles, sizeof(STile) * (size_t)tiles);
        m_TileCapacity = tiles;
    }
    for (int32_t i = 0; i < tiles; i++) {
        STile tile{};
        if (!tile.LoadFromBuffer(buffer)) return false;
        int32_t at = AddTile(tile);
        // Adding hands out the next tile id; the saved id stands instead and
        // the counter is as the save left it.
        m_pTiles[at].id = tile.id;
        // Undoing the increment leaves g_LastTileId as the save left it, so loading tiles hands
        // out no ids.
        --g_LastTileId;
    }
    for (SInstanceList* list : {&m_Active, &m_Deactivated}) {
        const bool active = list == &m_Active;
        int32_t count = r.Count(GAME_SAVE_INSTANCE_BYTES);
        if (!r.Ok()) return false;
        // Instances are only linked into the lists here; they enter the id table and object lists
        // through GameSave_JoinRoom, which runs when addToTable is set.
        for (int32_t i = 0; i < count; i++) {
            auto* inst = new CInstance(0, 0, 0, 0, false);
            // The instance is not linked into any list yet, so a failed read deletes it right
            // away.
            if (!inst->LoadFromBuffer(buffer, false)) {
                delete inst;
                return false;
            }
            if (active) m_Active.InsertByDepth(inst);
            else m_Deactivated.Append(inst);
        }
    }
    if (addToTable) GameSave_JoinRoom(this, true);
    return true;
}

void GameSave_JoinRoom(CRoom* room, bool current)
{
    // Puts a room's loaded instances into the id table. For the current room, each active instance
    // that is not deactivated also joins its object's instance lists, unless it already belongs to
    // one, so nothing is added twice. When current is false, only the deactivated instances are
    // entered in the id table.
    if (!room) return;
    if (current) {
        for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNext) {
            if (!i->m_Deactivated && i->m_pObject && !i->m_pMemberships) i->m_pObject->AddInstance(i);
            Instance_IdInsert(i);
        }
    }
    for (CInstance* i = room->m_Deactivated.m_pFirst; i; i = i->m_pNext) Instance_IdInsert(i);
}

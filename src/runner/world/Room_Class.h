// Rooms: the stage instances live on. One class serves two roles: a room
// definition (from the ROOM chunk, room_add or room_duplicate) holds the
// settings and the instance and tile entries a room in play is built from;
// a room in play holds live instances in its active and deactivated lists,
// and its tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "script/Instance_Fwd.h"

class CCode;
class IBuffer;

struct SRoomBackground {
    uint8_t background_visible;
    uint8_t background_foreground;
    int32_t background_index;
    float background_x, background_y;
    uint8_t background_htiled, background_vtiled;
    float background_hspeed, background_vspeed;
    float background_xscale, background_yscale;
    uint32_t background_blend;
    float background_alpha;
};

struct SView {
    uint8_t view_visible;
    float view_xview, view_yview;
    float view_wview, view_hview;
    int32_t view_xport, view_yport;
    int32_t view_wport, view_hport;
    float view_angle;
    int32_t view_hborder, view_vborder;
    int32_t view_hspeed, view_vspeed;
    int32_t view_object;
    int32_t view_surface_id;
};

struct STile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    uint8_t visible;

    // The tile record of the game save; false when the buffer refused a
    // value or the record is cut short.
    bool SaveToBuffer(IBuffer* buffer) const;
    bool LoadFromBuffer(IBuffer* buffer);
};

// The definition's record of one instance (as in the ROOM chunk; the
// creation code field holds a code id once loaded).
struct SRoomInstanceEntry {
    int32_t x, y;
    int32_t object;
    int32_t id;
    int32_t code;
    float xscale, yscale;
    uint32_t colour;
    float angle;
};

struct SRoomTileEntry {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};

// The entry lists of a definition. Definitions that share them (room_assign)
// hold one reference each, so the lists are freed once, by the last holder.
struct SRoomEntryLists {
    SRoomInstanceEntry* instances;
    int32_t instanceCount, instanceCapacity;
    bool hasInstanceList;
    SRoomTileEntry* tiles;
    int32_t tileCount, tileCapacity;
    bool hasTileList;
    int32_t speed;
    int32_t references;
};

// A room's instance list, linked through the instances' next and previous
// links. The active list is kept in ascending sorted depth, a newcomer after
// the instances of equal depth; an index of depth runs (first and last
// instance of each depth) finds the place without walking the list.
struct SInstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;

    // Puts the instance before the first instance whose sorted depth is
    // greater than its depth; its sorted depth becomes its depth.
    void InsertByDepth(CInstance* instance);
    // Appends without regard to depth (the deactivated list).
    void Append(CInstance* instance);
    void Unlink(CInstance* instance);
    void Clear();

    // Counts every insertion and removal.
    uint64_t m_Version = 0;
    // The version at which the motion walk last found no instance of the
    // list with anything to move (none yet: UINT64_MAX); see Run_Motion.
    uint64_t m_StillVersion = UINT64_MAX;
    // The instances in list order as the list stands now (rebuilt here when
    // the list changed since the last call; valid until the next change).
    CInstance* const* InOrder();
    int32_t InOrderCount() const { return (int32_t)m_InOrder.size(); }

private:
    struct DepthLess {
        bool operator()(float a, float b) const;
    };
    struct Run {
        CInstance* first;
        CInstance* last;
        int32_t count;
    };
    // Only the active list is ordered; the deactivated list leaves it empty.
    std::map<float, Run, DepthLess> m_Runs;
    bool m_Ordered = false;
    std::vector<CInstance*> m_InOrder;
    uint64_t m_InOrderVersion = UINT64_MAX;
};

// Reads ahead of a walk over an instance list. A walk of a large room
// touches every record once, and following the links alone makes each visit
// wait for the record before it to arrive from memory; this asks for the
// record a few places ahead while the walk works on the current one. Only
// the cache is touched: while the list stays as it was when the walk began,
// the order array names the instances ahead; once an event changes the list
// the reading ahead stops and the walk goes on along the links as before.
class CInstanceReadAhead {
public:
    // `backwards`: the walk goes from the last instance to the first.
    CInstanceReadAhead(SInstanceList& list, bool backwards)
        : m_pList(&list), m_Version(list.m_Version), m_pOrder(list.InOrder()), m_Count(list.InOrderCount()),
          m_Backwards(backwards)
    {
    }
    // Called once per instance the walk passes, in the walk's order.
    void Pass()
    {
        if (m_pList->m_Version != m_Version) return;
        const int32_t k = m_Position++ + kDistance;
        if (k >= m_Count) return;
        const char* record = (const char*)m_pOrder[m_Backwards ? m_Count - 1 - k : k];
        __builtin_prefetch(record);
        __builtin_prefetch(record + 64);
    }

private:
    static constexpr int32_t kDistance = 6;
    SInstanceList* m_pList;
    uint64_t m_Version;
    CInstance* const* m_pOrder;
    int32_t m_Count;
    int32_t m_Position = 0;
    bool m_Backwards;
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Clear();
    CInstance* AddInstance(float x, float y, int32_t objectIndex);
    void RemoveInstance(CInstance* instance);
    void SweepDeleted();
    void DeleteActiveInstances();
    void DeleteDeactivatedInstances();
    void ApplyActivation();
    void CopyFrom(const CRoom* source, bool createInstances);
    void ScrollBackgrounds();
    void SetName(const char* name);
    void CreateEntryLists();
    int32_t AddInstanceEntry(float x, float y, int32_t objectIndex);
    int32_t AddTileDefinition(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                              int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileEntries();
    void ClearInstanceEntries();
    // Fills the definition from its ROOM entry; false when the entry or one
    // of its lists lies outside the data file.
    bool Load(size_t entry, const uint8_t* file, size_t fileSize);
    // The room record of the game save: settings, backgrounds, views, tiles
    // and the active and deactivated instances. The reader runs on a new
    // room; with addToTable its instances join the id table and their
    // objects' lists as the current room's do. False when the buffer refused
    // a value or the record is cut short or holds impossible counts.
    bool SaveToBuffer(IBuffer* buffer);
    bool LoadFromBuffer(IBuffer* buffer, bool addToTable);

    // Tiles.
    int32_t AddTile(const STile& tile);
    int32_t FindTile(int32_t id);
    void DeleteTile(int32_t index);
    void DeleteTileLayer(float depth);
    void DeleteTileLayerAt(float depth, float x, float y);
    int32_t FindTileAt(float depth, float x, float y);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void SortTiles();

    int32_t m_CachedTile = -1;
    char* m_pCaption = nullptr;
    int32_t room_speed = 30;
    int32_t room_width = 640, room_height = 480;
    uint8_t room_persistent = 0;
    uint32_t background_colour = 0xC0C0C0;
    uint8_t background_showcolour = 1;
    SRoomBackground m_Backgrounds[8];
    uint8_t view_enabled = 0;
    uint8_t m_ClearWindow = 0;
    uint8_t m_ClearDisplay = 0;
    SView m_Views[8];
    char* m_pCreationCodeText = nullptr;
    CCode* m_pCreationCode = nullptr;
    uint8_t m_Physics = 0;
    int32_t m_GravityX = 0, m_GravityY = 0;
    float m_PixelsToMetres = 0;
    SInstanceList m_Active;
    SInstanceList m_Deactivated;
    int32_t* m_pCreationOrder = nullptr;
    int32_t m_CreationOrderCount = 0;
    SRoomEntryLists* m_pEntries = nullptr;
    void* m_pPhysicsWorld = nullptr;
    STile* m_pTiles = nullptr;
    int32_t m_TileCount = 0, m_TileCapacity = 0;
    char* m_pName = nullptr;
    uint8_t m_OwnsEntries = 0;
};

extern int32_t g_LastTileId;

void RoomEntryLists_Release(SRoomEntryLists* lists);

// Puts the instances of a room read from a save where a room in play keeps
// them: the current room's active and deactivated instances into the id
// table and its active ones into their objects' lists; for a room that is
// not current, its deactivated instances into the id table (as when a
// persistent room is left).
void GameSave_JoinRoom(CRoom* room, bool current);

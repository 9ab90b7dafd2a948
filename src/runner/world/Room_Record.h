// The room record: the class of a room (CRoom) with its backgrounds,
// views, tiles and the entry lists of a definition, as everything that
// reads a room sees it. What a room does with its instances (adding,
// sweeping, copying, saving) is in Room_Class.cpp; the tiles are in
// Room_Tile.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/world/Instance_List.h"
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
    // While the room's drawing walks the tiles: the index of the next tile
    // it looks at, -1 when no walk is under way. Deleting tiles before it
    // moves it down with them, so that the walk goes on at the same tile.
    int32_t m_TileWalk = -1;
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

// The last tile id handed out.
extern int32_t g_LastTileId;

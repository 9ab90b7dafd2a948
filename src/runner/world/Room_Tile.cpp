// The tiles of a room in play: one contiguous array of STile records, the
// tile ids, and the layer operations behind the tile built-ins.
#include <cstring>

#include "base/MemoryManager.h"
#include "runner/data/Save_Stream.h"
#include "runner/world/Room_Record.h"

// Tile ids come from this counter: AddTile pre-increments it, so the first tile added gets
// 10000001 and each later one the next number, across all rooms.
int32_t g_LastTileId = 10000000;

// Appends a copy of the tile and gives it a fresh id, overriding whatever id the record held; the
// array grows ten slots beyond the count when full, and the cache points at the new tile so a
// FindTile on the returned id needs no scan.
int32_t CRoom::AddTile(const STile& tile)
{
    if (m_TileCount >= m_TileCapacity) {
        m_TileCapacity = m_TileCount + 10;
        m_pTiles = (STile*)MemoryManager_Realloc(m_pTiles, sizeof(STile) * (size_t)m_TileCapacity);
    }
    m_pTiles[m_TileCount] = tile;
    m_pTiles[m_TileCount].id = ++g_LastTileId;
    m_CachedTile = m_TileCount;
    return m_TileCount++;
}

// Returns the index of the tile with this id, or -1; the cached index is checked first and
// bounds-checked, since deletions and sorting can leave it stale or past the end.
int32_t CRoom::FindTile(int32_t id)
{
    if (m_CachedTile >= 0 && m_CachedTile < m_TileCount && m_pTiles[m_CachedTile].id == id) return m_CachedTile;
    for (int32_t i = 0; i < m_TileCount; i++) {
        if (m_pTiles[i].id == id) {
            m_CachedTile = i;
            return i;
        }
    }
    return -1;
}

// Releases the array once the last tile is gone, so a room with no tiles holds no storage; AddTile
// then reallocates from null.
static void FreeWhenEmpty(CRoom* room)
{
    if (room->m_TileCount == 0) {
        MemoryManager_Free(room->m_pTiles);
        room->m_pTiles = nullptr;
        room->m_TileCapacity = 0;
    }
}

// Out-of-range indexes are ignored; the later tiles shift down one place, keeping their order.
void CRoom::DeleteTile(int32_t index)
{
    if (index < 0 || index >= m_TileCount) return;
    std::memmove(&m_pTiles[index], &m_pTiles[index + 1], sizeof(STile) * (size_t)(m_TileCount - index - 1));
    m_TileCount--;
    if (index < m_TileWalk) m_TileWalk--;
    FreeWhenEmpty(this);
}

// The tile's area is half-open: the left and top edges count, the right and bottom do not, so of
// two tiles side by side only one covers the shared edge.
static bool Covers(const STile& t, float x, float y)
{
    return t.x <= x && x < t.x + (float)t.width * t.xscale && t.y <= y && y < t.y + (float)t.height * t.yscale;
}

// Keeps, in their order, the tiles that are not to be removed.
template <class Remove>
static void RemoveTiles(CRoom* room, Remove remove)
{
    // w is the write index of the compaction; walk starts at the walk index and drops by one for
    // each removed tile that lay before it, e.g. walk 5 with tiles 1 and 3 removed ends at 3.
    int32_t w = 0, walk = room->m_TileWalk;
    for (int32_t r = 0; r < room->m_TileCount; r++) {
        if (!remove(room->m_pTiles[r])) room->m_pTiles[w++] = room->m_pTiles[r];
        else if (r < room->m_TileWalk) walk--;
    }
    room->m_TileCount = w;
    room->m_TileWalk = walk;
    FreeWhenEmpty(room);
}

void CRoom::DeleteTileLayer(float depth)
{
    RemoveTiles(this, [depth](const STile& t) { return t.depth == depth; });
}

void CRoom::DeleteTileLayerAt(float depth, float x, float y)
{
    RemoveTiles(this, [depth, x, y](const STile& t) { return t.depth == depth && Covers(t, x, y); });
}

// Among tiles at this depth covering the point, picks the one whose centre is nearest by squared
// distance; the strict comparison keeps the earlier index on a tie, and -1 means none covers it.
int32_t CRoom::FindTileAt(float depth, float x, float y)
{
    int32_t best = -1;
    float bestDistance = 0;
    for (int32_t i = 0; i < m_TileCount; i++) {
        const STile& t = m_pTiles[i];
        if (t.depth != depth || !Covers(t, x, y)) continue;
        float cx = t.x + (float)t.width * t.xscale / 2, cy = t.y + (float)t.height * t.yscale / 2;
        float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void CRoom::HideTileLayer(float depth)
{
    for (int32_t i = 0; i < m_TileCount; i++)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = 0;
}

void CRoom::ShowTileLayer(float depth)
{
    for (int32_t i = 0; i < m_TileCount; i++)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = 1;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy)
{
    for (int32_t i = 0; i < m_TileCount; i++)
        if (m_pTiles[i].depth == depth) {
            m_pTiles[i].x += dx;
            m_pTiles[i].y += dy;
        }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth)
{
    for (int32_t i = 0; i < m_TileCount; i++)
        if (m_pTiles[i].depth == depth) m_pTiles[i].depth = newDepth;
}

void CRoom::SortTiles()
{
    // Under a walk the order stays: the walk's index would name another
    // tile. The drawing sorts before it walks.
    if (m_TileWalk >= 0) return;
    // A pass that finds the tiles already in order returns without moving any.
    bool ordered = true;
    for (int32_t i = 0; i + 1 < m_TileCount && ordered; i++) ordered = m_pTiles[i].depth >= m_pTiles[i + 1].depth;
    if (ordered) return;
    // Stable insertion sort, greatest depth first.
    for (int32_t i = 1; i < m_TileCount; i++) {
        STile t = m_pTiles[i];
        int32_t j = i;
        while (j > 0 && m_pTiles[j - 1].depth < t.depth) {
            m_pTiles[j] = m_pTiles[j - 1];
            j--;
        }
        m_pTiles[j] = t;
    }
}

// ---- the game-save record ----------------------------------------------------------------------

bool STile::SaveToBuffer(IBuffer* buffer) const
{
    if (!buffer) return false;
    // LoadFromBuffer reads these fields in this same order, so a change to one must be matched in
    // the other.
    CSaveWriter w(buffer);
    w.F32(x);
    w.F32(y);
    for (int32_t v : {background, left, top, width, height}) w.S32(v);
    w.F32(depth);
    w.S32(id);
    w.F32(xscale);
    w.F32(yscale);
    // The blend colour goes through the signed 32-bit field and is cast back on load, keeping its
    // bits.
    w.S32((int32_t)blend);
    w.F32(alpha);
    w.Flag(visible);
    return w.Ok();
}

bool STile::LoadFromBuffer(IBuffer* buffer)
{
    if (!buffer) return false;
    CSaveReader r(buffer);
    x = r.F32();
    y = r.F32();
    for (int32_t* v : {&background, &left, &top, &width, &height}) *v = r.S32();
    depth = r.F32();
    id = r.S32();
    xscale = r.F32();
    yscale = r.F32();
    blend = (uint32_t)r.S32();
    alpha = r.F32();
    visible = r.Flag() ? 1 : 0;
    return r.Ok();
}

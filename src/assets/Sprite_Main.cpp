// The sprite table (see Sprite_Main.h): reset, the SPRT chunk, texture
// start-up, look-ups, run-time adds, replaces, deletes, duplicates and
// assignments, the URL load's completion, and shutdown.
#include "assets/Sprite_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "assets/AssetHost.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/DataReader.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Async_Queue.h"

// The empty table: no arrays, count 0 and capacity 0, which is also what Sprite_Reset leaves
// behind.
SSpriteTable g_Sprites = {nullptr, nullptr, 0, 0};
SAssetHost g_AssetHost = {};

namespace {

// The reason for the last failed Sprite_Load. Each load clears it first, so it is empty after a
// success.
char s_LoadError[256] = "";

bool IsUrl(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// Grows both arrays by one slot holding a new, cleared sprite named
// "__newsprite" and its index; returns the index.
int32_t NewSlot()
{
    // The new index is the old count: with 3 slots the new sprite gets index 3 and the name
    // "__newsprite3". Both arrays are reallocated on every add with no spare room, so pointers
    // taken into them before a call may no longer be valid afterwards.
    int32_t index = g_Sprites.count;
    g_Sprites.count++;
    g_Sprites.objects = (CSprite**)MemoryManager_Realloc(g_Sprites.objects, (size_t)g_Sprites.count * sizeof(CSprite*));
    g_Sprites.capacity = g_Sprites.count;
    g_Sprites.names = (char**)MemoryManager_Realloc(g_Sprites.names, (size_t)g_Sprites.count * sizeof(char*));
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    g_Sprites.names[index] = MemStrDup(name);
    // The sprite's m_pName points at the table's copy of the name, which the table owns and frees.
    CSprite* sprite = new CSprite();
    sprite->m_Index = index;
    sprite->m_pName = g_Sprites.names[index];
    g_Sprites.objects[index] = sprite;
    return index;
}

// Takes back the slot a failed add appended (always the last one).
void DropLastSlot()
{
    // The arrays are not shrunk; the next NewSlot reallocates them to the new count.
    int32_t index = g_Sprites.count - 1;
    if (index < 0) return;
    delete g_Sprites.objects[index];
    MemoryManager_Free(g_Sprites.names[index]);
    g_Sprites.objects[index] = nullptr;
    g_Sprites.names[index] = nullptr;
    g_Sprites.count--;
}

// The path a run-time load reads: the save area first, then the game's
// files; false when the file is in neither.
bool LocateFile(const char* name, char* path, int capacity)
{
    // The path is cleared first, so a name found in neither place leaves it empty and the function
    // returns false. The save area is checked first, so a saved file hides a game file with the
    // same name.
    path[0] = '\0';
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, capacity, name);
    else if (LoadSave_GameFileExists(name)) LoadSave_MapLoadPath(path, capacity, name);
    return path[0] != '\0';
}

// Only a dot after the last slash starts an extension, so "dir.v2/file" has none. The comparison
// ignores case and uses the whole tail: "a.ZZS" matches ".zzs", but "a.zzs.bak" does not.
bool HasExtension(const char* path, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return false;
    return strcasecmp(dot, extension) == 0;
}

// The bit layout is the one SSpriteUrlRequest.options uses; precise plus smooth gives 1|4 = 5.
int32_t UrlOptions(bool precise, bool transparent, bool smooth, bool preload)
{
    return (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0);
}

// Once the get is queued, the record travels with the request and is freed in its cleanup. If
// queuing fails, it is freed here and the slot keeps an empty sprite.
void QueueUrl(int32_t index, const char* url, int32_t frames, int32_t xorigin, int32_t yorigin, int32_t options)
{
    auto* request = (SSpriteUrlRequest*)MemoryManager_Alloc(sizeof(SSpriteUrlRequest));
    *request = {index, frames, xorigin, yorigin, options};
    if (!Asset_HttpGet(url, Sprite_AddCallback, Sprite_AddCleanup, request)) MemoryManager_Free(request);
}

// Called after every load or copy, so the sprite's index and name match its slot again, whatever
// the load or copy wrote into them.
void SetSlotIdentity(int32_t index)
{
    CSprite* sprite = g_Sprites.objects[index];
    sprite->m_Index = index;
    sprite->m_pName = g_Sprites.names[index];
}

} // namespace

// ---- the table and the data file ---------------------------------------------------------------

void Sprite_Reset()
{
    // Deletes each sprite and frees each name before the arrays themselves go.
    if (g_Sprites.objects) {
        for (int32_t i = 0; i < g_Sprites.count; ++i) {
            delete g_Sprites.objects[i];
            g_Sprites.objects[i] = nullptr;
            if (g_Sprites.names) {
                MemoryManager_Free(g_Sprites.names[i]);
                g_Sprites.names[i] = nullptr;
            }
        }
    }
    MemoryManager_Free(g_Sprites.objects);
    MemoryManager_Free(g_Sprites.names);
    g_Sprites = {nullptr, nullptr, 0, 0};
}

const char* Sprite_LoadError()
{
    return s_LoadError;
}

bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    // Cleared so that a reason left over from an earlier failure is not reported after this load.
    s_LoadError[0] = '\0';
    // The reader covers the whole file, so record and name offsets are file offsets, not chunk
    // offsets.
    CDataReader r(file, fileSize);
    // Checks that the body lies inside the file and that its length fits in what is left. The
    // check uses subtraction so that it cannot overflow. With fileSize 100 and the body at 90, a
    // length of 12 fails because only 10 bytes remain.
    if (!file || !body || body < file || (size_t)(body - file) > fileSize || length > fileSize - (size_t)(body - file)) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the SPRT chunk lies outside the file");
        return false;
    }
    uint32_t count;
    if (length < 4) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the SPRT chunk is %u bytes, too short for its count", length);
        return false;
    }
    // memcpy reads the count without relying on alignment, in the host's byte order.
    std::memcpy(&count, body, 4);
    // Each entry is a 4-byte offset after the count. Dividing instead of multiplying avoids
    // overflow; a 20-byte chunk can hold at most 4 entries.
    if (count > (length - 4) / 4) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the SPRT chunk's count %u is larger than its %u bytes hold",
                      count, length);
        return false;
    }
    // Whatever the table held goes first; the arrays then hold count empty slots.
    Sprite_Reset();
    // With a count of 0 the arrays stay null and the loop below does not run.
    if (count > 0) {
        g_Sprites.objects = (CSprite**)MemoryManager_Alloc((size_t)count * sizeof(CSprite*));
        g_Sprites.names = (char**)MemoryManager_Alloc((size_t)count * sizeof(char*));
    }
    g_Sprites.count = (int32_t)count;
    g_Sprites.capacity = (int32_t)count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, body + 4 + 4 * (size_t)i, 4);
        // An offset of 0 marks an empty slot, which gets no sprite and no name. On a later failure
        // this function returns early without a reset, so the sprites read before it stay in the
        // table.
        if (offset == 0) continue;
        uint32_t nameOffset;
        const char* name = nullptr;
        // The record's first 4 bytes are the offset of the sprite's name; the reader checks both
        // lookups against the file.
        if (!r.U32(offset, &nameOffset) || !r.StringField(nameOffset, &name)) {
            std::snprintf(s_LoadError, sizeof s_LoadError,
                          "the record or name of sprite %u (offset %u) lies outside the file", i, offset);
            return false;
        }
        CSprite* sprite = new CSprite();
        char reason[160];
        // The loader's reason is capped at 160 bytes and then goes, with the index and name, into
        // the 256-byte error, where snprintf truncates anything longer.
        if (!sprite->LoadFromChunk(file, fileSize, offset, reason, sizeof reason)) {
            delete sprite;
            std::snprintf(s_LoadError, sizeof s_LoadError, "sprite %u (%s): %s", i, name ? name : "", reason);
            return false;
        }
        MemoryManager_Free(g_Sprites.names[i]);
        g_Sprites.names[i] = MemStrDup(name ? name : "");
        g_Sprites.objects[i] = sprite;
        SetSlotIdentity((int32_t)i);
    }
    return true;
}

void Sprite_InitTextures()
{
    // A separate pass after the load. Empty slots are skipped, and each sprite's texture is set up
    // before its local page entries.
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        CSprite* sprite = g_Sprites.objects[i];
        if (!sprite) continue;
        sprite->InitTexture();
        sprite->InitLocalPageEntries();
    }
}

// Unlike Sprite_Get, this is false for a slot inside the range that holds no sprite.
bool Sprite_Exists(int32_t index)
{
    return index >= 0 && index < g_Sprites.count && g_Sprites.objects[index] != nullptr;
}

CSprite* Sprite_Get(int32_t index)
{
    if (index < 0 || index >= g_Sprites.count) return nullptr;
    return g_Sprites.objects[index];
}

// Gives "<undefined>" for an index out of range or an empty slot, and "" for a sprite whose slot
// has no name.
const char* Sprite_GetName(int32_t index)
{
    if (!Sprite_Exists(index)) return "<undefined>";
    return g_Sprites.names[index] ? g_Sprites.names[index] : "";
}

// An exact, case-sensitive match that returns the lowest index. Empty slots are skipped, so a
// deleted sprite's name is never found.
int32_t Sprite_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_Sprites.count; ++i)
        if (g_Sprites.objects[i] && g_Sprites.names[i] && std::strcmp(g_Sprites.names[i], name) == 0) return i;
    return -1;
}

// ---- run-time sprites --------------------------------------------------------------------------

int32_t Sprite_AddEmpty()
{
    // Always appends; empty slots left by deletes are never reused.
    return NewSlot();
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin)
{
    // For a URL the slot is appended and returned at once, holding an empty sprite until
    // Sprite_AddCallback decodes the download.
    if (!name) return -1;
    int32_t index = NewSlot();
    if (IsUrl(name)) {
        QueueUrl(index, name, frames, xorigin, yorigin, UrlOptions(precise, transparent, smooth, preload));
        return index;
    }
    char path[1024];
    bool loaded = false;
    // A file found in neither place leaves loaded false, so the slot is taken back. Files ending
    // in ".zzs" go to the vector loader and everything else to the image loader.
    if (LocateFile(name, path, sizeof path)) {
        CSprite* sprite = g_Sprites.objects[index];
        if (HasExtension(path, ".zzs")) loaded = sprite->LoadVectorFile(path, xorigin, yorigin);
        else loaded = sprite->LoadFromFile(path, frames, precise, transparent, smooth, preload, xorigin, yorigin,
                                           !transparent);
        SetSlotIdentity(index);
    }
    if (!loaded) {
        // The slot taken back is the one NewSlot appended above, because no other slot is added in
        // between.
        DropLastSlot();
        return -1;
    }
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin)
{
    // For a URL this returns false even though the load was queued; the result only arrives in
    // Sprite_AddCallback. For a file that cannot be found, the slot is left untouched.
    if (index < 0 || index >= g_Sprites.count || !name) return false;
    if (IsUrl(name)) {
        if (!g_Sprites.objects[index]) g_Sprites.objects[index] = new CSprite();
        SetSlotIdentity(index);
        QueueUrl(index, name, frames, xorigin, yorigin, UrlOptions(precise, transparent, smooth, preload));
        return false;
    }
    char path[1024];
    if (!LocateFile(name, path, sizeof path)) return false;
    // A slot emptied by Sprite_Delete gets a new sprite, but its name stays null, so
    // Sprite_GetName then gives "" for it.
    if (!g_Sprites.objects[index]) g_Sprites.objects[index] = new CSprite();
    CSprite* sprite = g_Sprites.objects[index];
    // No vector branch here: a ".zzs" file goes to the image loader too.
    bool loaded =
        sprite->LoadFromFile(path, frames, precise, transparent, smooth, preload, xorigin, yorigin, !transparent);
    SetSlotIdentity(index);
    return loaded;
}

// The file is located before a slot is made, so a missing file appends nothing. Transparency is
// forced on and smoothing off.
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xorigin, int32_t yorigin)
{
    if (!name) return -1;
    char path[1024];
    if (!LocateFile(name, path, sizeof path)) return -1;
    int32_t index = NewSlot();
    bool loaded = g_Sprites.objects[index]->LoadFromFile(path, frames, precise, true, false, preload, xorigin, yorigin,
                                                         true);
    SetSlotIdentity(index);
    if (!loaded) {
        DropLastSlot();
        return -1;
    }
    return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xorigin,
                         int32_t yorigin)
{
    if (!name) return false;
    char path[1024];
    if (!LocateFile(name, path, sizeof path)) return false;
    if (index < 0 || index >= g_Sprites.count) return false;
    if (!g_Sprites.objects[index]) g_Sprites.objects[index] = new CSprite();
    bool loaded = g_Sprites.objects[index]->LoadFromFile(path, frames, precise, true, false, preload, xorigin, yorigin,
                                                         true);
    SetSlotIdentity(index);
    return loaded;
}

// Only the sprite and its name go. The slot stays and count does not change, so the indices of
// later sprites remain valid.
bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) return false;
    CSprite* sprite = g_Sprites.objects[index];
    sprite->Clear();
    delete sprite;
    g_Sprites.objects[index] = nullptr;
    MemoryManager_Free(g_Sprites.names[index]);
    g_Sprites.names[index] = nullptr;
    return true;
}

// The copy is appended as a new slot. Source and copy are read from the array after NewSlot,
// because its reallocation can move the array.
int32_t Sprite_Duplicate(int32_t index)
{
    if (!Sprite_Exists(index)) return -1;
    int32_t copy = NewSlot();
    CSprite* source = g_Sprites.objects[index];
    CSprite* sprite = g_Sprites.objects[copy];
    sprite->CopyFrom(source);
    // A copy of a data-file sprite reads its frames back from the pages so
    // that it can be changed without touching the source.
    if (sprite->m_BitmapCount == 0 && sprite->m_ppPageEntries && !sprite->m_OwnsPageEntries &&
        sprite->ReadFramesFromPages()) {
        // Only when the frames were read back is the shared array of page entries released and the
        // copy given its own texture. If the read fails, the copy keeps sharing the source's page
        // entries.
        MemoryManager_Free(sprite->m_ppPageEntries);
        sprite->m_ppPageEntries = nullptr;
        sprite->m_PageEntryCount = 0;
        sprite->InitTexture();
        sprite->InitLocalPageEntries();
    }
    SetSlotIdentity(copy);
    return copy;
}

// The source must hold a sprite, but the destination only has to be inside the range; an empty
// destination gets a new sprite. Assigning a slot to itself copies nothing and returns true.
bool Sprite_Assign(int32_t destination, int32_t source)
{
    if (!Sprite_Exists(source) || destination < 0 || destination >= g_Sprites.count) return false;
    if (destination == source) return true;
    if (!g_Sprites.objects[destination]) g_Sprites.objects[destination] = new CSprite();
    g_Sprites.objects[destination]->CopyFrom(g_Sprites.objects[source]);
    SetSlotIdentity(destination);
    return true;
}

// The map is built before any check, so every completion posts filename, id, http_status and
// status. Status is 0 when any bytes arrived and -1 otherwise, even for an HTTP error.
int32_t Sprite_AddCallback(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    auto* info = static_cast<SSpriteUrlRequest*>(user);
    int32_t received = request->m_Received.load();
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    SMapPair pairs[4] = {
        {"filename", 0, url},
        {"id", (double)(info ? info->index : -1), nullptr},
        {"http_status", (double)request->m_Status, nullptr},
        {"status", received > 0 ? 0.0 : -1.0, nullptr},
    };
    *map = DS_MapCreateFromPairs(4, pairs);
    // Nothing is decoded on a non-200 status, on empty data, or when the slot was deleted while
    // the request was under way.
    if (!info || request->m_Status != 200 || received <= 0 || !request->m_pData || !Sprite_Exists(info->index))
        return 60;
    CSprite* sprite = g_Sprites.objects[info->index];
    const uint8_t* data = request->m_pData;
    // The byte count is capped by a positive buffer size: 5000 bytes received into a 4096-byte
    // buffer gives 4096.
    int32_t n = std::min(received, request->m_BufferSize > 0 ? request->m_BufferSize : received);
    bool precise = info->options & 1, transparent = info->options & 2, smooth = info->options & 4;
    bool loaded = false;
    // The format is chosen by its leading bytes and tried as JPEG, then GIF, then PNG. Each test
    // first checks that there are enough bytes for its header.
    if (!loaded && n >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        loaded = sprite->LoadFromJPEG(data, n, info->frames, precise, transparent, smooth, info->xorigin,
                                      info->yorigin, !transparent);
    if (!loaded && n >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        loaded = sprite->LoadFromGIF(data, n, info->frames, precise, transparent, smooth, info->xorigin,
                                     info->yorigin, !transparent);
    if (!loaded && n >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
        loaded = sprite->LoadFromPNG(data, n, info->frames, precise, transparent, smooth, info->xorigin,
                                     info->yorigin, !transparent);
    if (!loaded) g_OutputConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    // Runs even when decoding fails, so the slot's index and name still hold.
    SetSlotIdentity(info->index);
    return 60;
}

void Sprite_AddCleanup(HTTP_REQ_CONTEXT* request)
{
    // Frees the SSpriteUrlRequest that QueueUrl handed to the request.
    if (!request) return;
    MemoryManager_Free(request->m_pUser);
    request->m_pUser = nullptr;
}

// ---- shutdown ----------------------------------------------------------------------------------

void Sprite_ClassShutdown() {}

void Sprite_Shutdown()
{
    // Names go first, and each sprite's pointer to its name is cleared. Textures are freed next
    // and the sprites deleted last. Because names is null by the time Sprite_DeleteAll runs, that
    // function skips its own pass over the names.
    if (g_Sprites.names) {
        for (int32_t i = 0; i < g_Sprites.count; ++i) {
            MemoryManager_Free(g_Sprites.names[i]);
            g_Sprites.names[i] = nullptr;
            // The sprite pointed at the freed text.
            if (g_Sprites.objects && g_Sprites.objects[i]) g_Sprites.objects[i]->m_pName = nullptr;
        }
        MemoryManager_Free(g_Sprites.names);
        g_Sprites.names = nullptr;
    }
    for (int32_t i = 0; i < g_Sprites.count; ++i)
        if (g_Sprites.objects && g_Sprites.objects[i]) g_Sprites.objects[i]->FreeTextures();
    Sprite_DeleteAll();
}

void Sprite_DeleteAll()
{
    // Deleting a null slot does nothing, so empty slots need no check.
    if (g_Sprites.objects)
        for (int32_t i = 0; i < g_Sprites.count; ++i) delete g_Sprites.objects[i];
    MemoryManager_Free(g_Sprites.objects);
    g_Sprites.objects = nullptr;
    // A names array left by a caller that did not free it first goes too.
    if (g_Sprites.names) {
        for (int32_t i = 0; i < g_Sprites.count; ++i) MemoryManager_Free(g_Sprites.names[i]);
        MemoryManager_Free(g_Sprites.names);
        g_Sprites.names = nullptr;
    }
    // Leaves the same empty table as Sprite_Reset.
    g_Sprites.count = 0;
    g_Sprites.capacity = 0;
}

// ---- the game runner's look-ups ----------------------------------------------------------------

int32_t Sprite_GetFrameCount(int32_t index)
{
    // Out-of-range and empty slots give 0, as do the width and height look-ups below.
    CSprite* sprite = Sprite_Get(index);
    return sprite ? sprite->m_FrameCount : 0;
}

int32_t Sprite_GetWidth(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    return sprite ? sprite->m_Width : 0;
}

int32_t Sprite_GetHeight(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    return sprite ? sprite->m_Height : 0;
}

bool Sprite_GetSize(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin)
{
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    *width = sprite->m_Width;
    *height = sprite->m_Height;
    *xorigin = sprite->m_XOrigin;
    *yorigin = sprite->m_YOrigin;
    return true;
}

bool Sprite_GetCollisionBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                            int32_t* originX, int32_t* originY, bool* precise)
{
    // A sprite without frames still gives its box; whether it can collide
    // is the caller's question (its frame count).
    CSprite* sprite = Sprite_Get(index);
    // Only a missing sprite gives false, and the outputs are then left unwritten.
    if (!sprite) return false;
    *left = sprite->m_BBoxLeft;
    *top = sprite->m_BBoxTop;
    *right = sprite->m_BBoxRight;
    *bottom = sprite->m_BBoxBottom;
    *originX = sprite->m_XOrigin;
    *originY = sprite->m_YOrigin;
    *precise = sprite->m_Precise != 0;
    return true;
}

namespace {

// The pose's box as the rectangle that the CSprite tests take.
SCollisionRect Box(const SSpritePose& pose)
{
    return {pose.left, pose.top, pose.right, pose.bottom};
}

} // namespace

bool Sprite_CollisionPoint(int32_t index, const SSpritePose& pose, int32_t px, int32_t py)
{
    CSprite* sprite = Sprite_Get(index);
    // False for an index out of range or an empty slot, as in each test below.
    if (!sprite) return false;
    return sprite->CollisionPoint(pose.frame, pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, px, py);
}

bool Sprite_CollisionRectangle(int32_t index, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                               int32_t bottom)
{
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    return sprite->CollisionRectangle(pose.frame, Box(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle,
                                      {left, top, right, bottom});
}

bool Sprite_CollisionEllipse(int32_t index, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                             int32_t bottom)
{
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    return sprite->CollisionEllipse(pose.frame, Box(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle,
                                    {left, top, right, bottom});
}

bool Sprite_CollisionLine(int32_t index, const SSpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    return sprite->CollisionLine(pose.frame, Box(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, x1, y1,
                                 x2, y2);
}

bool Sprite_CollisionSprite(int32_t index1, const SSpritePose& pose1, int32_t index2, const SSpritePose& pose2)
{
    CSprite* a = Sprite_Get(index1);
    CSprite* b = Sprite_Get(index2);
    // False when either slot holds no sprite; otherwise the first sprite tests itself against the
    // second.
    if (!a || !b) return false;
    return a->CollisionSprite(pose1.frame, Box(pose1), pose1.x, pose1.y, pose1.xscale, pose1.yscale, pose1.angle, b,
                              pose2.frame, Box(pose2), pose2.x, pose2.y, pose2.xscale, pose2.yscale, pose2.angle);
}

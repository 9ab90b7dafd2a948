// The background table: see Background_Main.h.
#include "assets/Background_Main.h"

#include <cstdio>
#include <cstring>

#include "assets/AssetHost.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/DataReader.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Async_Queue.h"

// The table starts empty, with no arrays allocated; Background_Reset puts it back into this state.
SBackgroundTable g_Backgrounds = {nullptr, nullptr, 0, 0};

namespace {

// This holds the reason for the last failed Background_Load. Each load empties it first, so after
// a successful load it reads as an empty string.
char s_LoadError[256] = "";

// Grows both arrays by one slot holding a new background named
// "__newbackground" and its index.
int32_t AppendSlot()
{
    // The capacity is always set equal to the count, so each append reallocates both arrays by
    // exactly one slot. The new slot is the last index, and earlier indexes keep their places.
    const int32_t index = g_Backgrounds.count;
    g_Backgrounds.objects = (CBackground**)MemoryManager_Realloc(g_Backgrounds.objects,
                                                                 (size_t)(index + 1) * sizeof(CBackground*));
    g_Backgrounds.names = (char**)MemoryManager_Realloc(g_Backgrounds.names, (size_t)(index + 1) * sizeof(char*));
    char name[40];
    // The index is part of the name, so slot 3 is named "__newbackground3".
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    g_Backgrounds.names[index] = MemStrDup(name);
    g_Backgrounds.objects[index] = new CBackground();
    g_Backgrounds.count = g_Backgrounds.capacity = index + 1;
    return index;
}

bool IsWebAddress(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// Starts loading the image at the address into the slot; its completion
// (Background_AddCallback) fills the slot and raises the image loaded event.
void QueueRequest(const char* url, int32_t index, bool transparent, bool smooth, bool preload)
{
    // The flags are packed into bits, so transparent plus preload gives 1|4 = 5. The record
    // travels with the request, and Background_FreeRequestRecord frees it later. When the request
    // cannot be started, it is freed here instead.
    auto* request = (SBackgroundRequest*)MemoryManager_Alloc(sizeof(SBackgroundRequest));
    *request = {index, (transparent ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
    if (!Asset_HttpGet(url, Background_AddCallback, Background_FreeRequestRecord, request))
        MemoryManager_Free(request);
}

} // namespace

const char* Background_LoadError() { return s_LoadError; }

void Background_Reset()
{
    // Empty slots hold null, and deleting null does nothing. Afterwards count and capacity are 0
    // again.
    for (int32_t i = 0; i < g_Backgrounds.count; ++i) {
        delete g_Backgrounds.objects[i];
        MemoryManager_Free(g_Backgrounds.names[i]);
    }
    MemoryManager_Free(g_Backgrounds.objects);
    MemoryManager_Free(g_Backgrounds.names);
    g_Backgrounds = SBackgroundTable{nullptr, nullptr, 0, 0};
}

bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    // The error is cleared first, so a stale reason never outlives a successful load.
    s_LoadError[0] = '\0';
    CDataReader r(file, fileSize);
    // The chunk must lie wholly inside the file and hold at least its count word. For example,
    // with fileSize 100 and body at offset 90, a length of 12 fails because only 10 bytes remain.
    if (!file || !body || body < file || (size_t)(body - file) > fileSize || length > fileSize - (size_t)(body - file) ||
        length < 4) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the BGND chunk lies outside the file");
        return false;
    }
    uint32_t count;
    std::memcpy(&count, body, 4);
    // The chunk needs room for one 4-byte offset per background after the count. A length of 12
    // allows at most (12 - 4) / 4 = 2 backgrounds.
    if (count > (length - 4) / 4) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the BGND chunk's count %u is larger than its %u bytes hold",
                      count, length);
        return false;
    }
    // The old table is emptied only after the chunk header is checked, so a header failure leaves
    // the previous table untouched. A failure in a later record returns with the slots before it
    // already filled.
    Background_Reset();
    if (count > 0) {
        g_Backgrounds.objects = (CBackground**)MemoryManager_Alloc((size_t)count * sizeof(CBackground*));
        g_Backgrounds.names = (char**)MemoryManager_Alloc((size_t)count * sizeof(char*));
    }
    // Slots keep their positions from the file, so a background's index is its position in the
    // chunk.
    g_Backgrounds.count = g_Backgrounds.capacity = (int32_t)count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, body + 4 + 4 * (size_t)i, 4);
        // An offset of 0 marks a slot with no background, and the loop moves on to the next one.
        if (offset == 0) continue;
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        // A name offset of 0 means the record has no name. Such a background is stored with the
        // name "".
        if (!r.U32(offset, &nameOffset) || (nameOffset != 0 && !r.StringField(nameOffset, &name))) {
            std::snprintf(s_LoadError, sizeof s_LoadError,
                          "the record or name of background %u (offset %u) lies outside the file", i, offset);
            return false;
        }
        auto* background = new CBackground();
        // LoadFromChunk checks the 20-byte record and its page entry against the file. If either
        // lies outside, the partly made background is discarded and the load fails.
        if (!background->LoadFromChunk(file, fileSize, offset)) {
            delete background;
            std::snprintf(s_LoadError, sizeof s_LoadError, "background %u (offset %u) lies outside the file", i,
                          offset);
            return false;
        }
        g_Backgrounds.objects[i] = background;
        g_Backgrounds.names[i] = MemStrDup(name ? name : "");
    }
    return true;
}

void Background_InitTextures()
{
    // This runs after Background_Load and skips empty slots.
    for (int32_t i = 0; i < g_Backgrounds.count; ++i)
        if (g_Backgrounds.objects[i]) g_Backgrounds.objects[i]->InitTexture();
}

bool Background_Exists(int32_t index)
{
    return index >= 0 && index < g_Backgrounds.count && g_Backgrounds.objects[index] != nullptr;
}

CBackground* Background_Get(int32_t index) { return Background_Exists(index) ? g_Backgrounds.objects[index] : nullptr; }

const char* Background_GetName(int32_t index)
{
    // A slot that exists but has no name also gives "<undefined>".
    return Background_Exists(index) && g_Backgrounds.names[index] ? g_Backgrounds.names[index] : "<undefined>";
}

int32_t Background_GetWidth(int32_t index)
{
    const CBackground* b = Background_Get(index);
    return b ? b->m_Width : 0;
}

int32_t Background_GetHeight(int32_t index)
{
    const CBackground* b = Background_Get(index);
    return b ? b->m_Height : 0;
}

int32_t Background_Find(const char* name)
{
    if (name == nullptr) return -1;
    // The scan is linear and returns the lowest index with an exact, case-sensitive match. Deleted
    // slots are skipped because their pointers are null.
    for (int32_t i = 0; i < g_Backgrounds.count; ++i)
        if (g_Backgrounds.objects[i] && g_Backgrounds.names[i] && std::strcmp(g_Backgrounds.names[i], name) == 0)
            return i;
    return -1;
}

int32_t Background_AddEmpty() { return AppendSlot(); }

int32_t Background_Duplicate(int32_t index)
{
    if (!Background_Exists(index)) return -1;
    // The copy always gets a new slot at the end of the table. It never reuses a deleted slot.
    const int32_t copy = AppendSlot();
    g_Backgrounds.objects[copy]->Assign(g_Backgrounds.objects[index]);
    // A copy of a page background gets pixels of its own, so that changing
    // them (its alpha from another background) leaves the page alone.
    g_Backgrounds.objects[copy]->MakeOwnBitmap();
    return copy;
}

bool Background_Assign(int32_t destination, int32_t source)
{
    // The destination only needs to be in range, so an empty slot can receive an image. The
    // source, however, must hold a background.
    if (destination < 0 || destination >= g_Backgrounds.count || !Background_Exists(source)) return false;
    if (destination == source) return true; // already the same image
    if (!g_Backgrounds.objects[destination]) g_Backgrounds.objects[destination] = new CBackground();
    g_Backgrounds.objects[destination]->Assign(g_Backgrounds.objects[source]);
    return true;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) return false;
    // The slot stays in the table with null pointers, so no other index moves. The index is never
    // handed out again.
    delete g_Backgrounds.objects[index];
    g_Backgrounds.objects[index] = nullptr;
    MemoryManager_Free(g_Backgrounds.names[index]);
    g_Backgrounds.names[index] = nullptr;
    return true;
}

void Background_Shutdown() { Background_Reset(); }

// ---- what the room drawing asks of backgrounds ---------------------------------------------------------

bool Background_DrawRoomLayer(int32_t index, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t blend,
                              float alpha)
{
    // A missing or deleted index draws nothing and gives false.
    CBackground* b = Background_Get(index);
    return b && b->DrawTiled(x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight, blend,
                             alpha);
}

bool Background_DrawTile(int32_t index, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t blend, float alpha)
{
    CBackground* b = Background_Get(index);
    return b && b->DrawPart(left, top, width, height, x, y, xscale, yscale, blend, alpha);
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (!name) return -1;
    // The slot is appended before any data arrives. Until the callback fills it, the slot holds a
    // default background of size 0 by 0.
    if (IsWebAddress(name)) {
        const int32_t index = AppendSlot();
        QueueRequest(name, index, transparent, smooth, preload);
        return index;
    }
    // The file is read before any slot is appended. A missing or undecodable file therefore adds
    // nothing to the table.
    CBitmap32* bitmap = Background_ReadImageFile(name, transparent, smooth);
    if (!bitmap) return -1;
    const int32_t index = AppendSlot();
    g_Backgrounds.objects[index]->SetBitmap(bitmap, transparent, smooth, preload);
    return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload)
{
    if (index < 0 || index >= g_Backgrounds.count || !name) return false;
    if (IsWebAddress(name)) {
        if (!g_Backgrounds.objects[index]) g_Backgrounds.objects[index] = new CBackground();
        QueueRequest(name, index, transparent, smooth, preload);
        // The image arrives later, with the image loaded event.
        return false;
    }
    // Existence is checked before an empty slot is given a background. A missing file therefore
    // leaves an empty slot empty.
    if (!LoadSave_SaveFileExists(name) && !LoadSave_GameFileExists(name)) return false;
    if (!g_Backgrounds.objects[index]) g_Backgrounds.objects[index] = new CBackground();
    return g_Backgrounds.objects[index]->LoadFromFile(name, transparent, smooth, preload);
}

int32_t Background_AddCallback(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    // This is the record made by QueueRequest. When it is absent, the event reports id -1 and
    // nothing is decoded.
    const auto* info = static_cast<const SBackgroundRequest*>(user);
    const int32_t received = request->m_Received.load();
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    // "status" is 0 when any bytes arrived and -1 otherwise. "http_status" passes on the server's
    // code as it is.
    SMapPair pairs[4] = {
        {"filename", 0, url},
        {"id", (double)(info ? info->index : -1), nullptr},
        {"http_status", (double)request->m_Status, nullptr},
        {"status", received > 0 ? 0.0 : -1.0, nullptr},
    };
    *map = DS_MapCreateFromPairs(4, pairs);
    // Any failure only raises the event. The slot is left as it was, and this includes a slot
    // deleted while the request was running.
    if (!info || request->m_Status != 200 || received <= 0 || !request->m_pData || !Background_Exists(info->index))
        return 60;
    // The length used is the smaller of the buffer size and the received count, when the buffer
    // size is positive. For example, 5000 received with a 4096 buffer decodes 4096 bytes.
    const int32_t n = request->m_BufferSize > 0 && request->m_BufferSize < received ? request->m_BufferSize : received;
    // The packed bits are unpacked again: 1 is transparent, 2 is smooth and 4 is preload. If
    // DecodeImage fails, the background stays as it was.
    g_Backgrounds.objects[info->index]->DecodeImage(url, request->m_pData, n, info->flags & 1, info->flags & 2,
                                                     info->flags & 4);
    return 60;
}

void Background_FreeRequestRecord(HTTP_REQ_CONTEXT* request)
{
    if (!request) return;
    // m_pUser is the SBackgroundRequest that QueueRequest passed in. It is nulled after freeing so
    // a second call frees nothing.
    MemoryManager_Free(request->m_pUser);
    request->m_pUser = nullptr;
}

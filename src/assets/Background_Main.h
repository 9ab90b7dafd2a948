// The background table: every background of the game by index, those of
// the data file's BGND chunk and those made at run time. Indexes are stable:
// a deleted background leaves an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/Background_Class.h"

struct HTTP_REQ_CONTEXT;

struct SBackgroundTable {
    CBackground** objects; // null for an empty slot
    char** names;          // owned; null for an empty slot
    int32_t count;
    int32_t capacity;
};
extern SBackgroundTable g_Backgrounds;

// Empties the table before the data file's chunks are read.
void Background_Reset();
// False for a malformed BGND chunk, with the reason in Background_LoadError().
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Background_LoadError();
// Index of the background with this name; -1 when none.
int32_t Background_Find(const char* name);
void Background_InitTextures();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
// The slot's name, "<undefined>" for an index out of range or an empty slot.
const char* Background_GetName(int32_t index);
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);
// Appends an empty background named "__newbackground" and its index.
int32_t Background_AddEmpty();
// A new background from an image file of the save area (first) or the
// game's files: its index, or -1 (no slot added) when the file is missing or
// does not decode. An "http://" or "https://" name appends an empty slot at
// once and loads the image asynchronously; its completion raises the image
// loaded event (Background_AddCallback).
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
// The slot's background becomes the image of a file (as Background_Add
// finds it): true when it did; false, and the background as it was, when
// the index is out of range or the file is missing or does not decode. An
// "http://" or "https://" name starts loading the image into the slot and
// gives false at once: the image arrives with the image loaded event. An
// empty slot gets a background first.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
// What travels with a URL load: the slot and flags (bit 0 transparent,
// bit 1 smooth, bit 2 preload).
struct SBackgroundRequest {
    int32_t index;
    int32_t flags;
};
// Completion of a URL load: fills the event's map ("filename", "id",
// "http_status", "status") and decodes the received image into the slot;
// always event subtype 60.
int32_t Background_AddCallback(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
void Background_FreeRequestRecord(HTTP_REQ_CONTEXT* request);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
bool Background_Delete(int32_t index);
void Background_Shutdown();

// What the room drawing uses: a room background layer, tiled over the area;
// a tile's part of its background.
bool Background_DrawRoomLayer(int32_t index, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t blend,
                              float alpha);
bool Background_DrawTile(int32_t index, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t blend, float alpha);

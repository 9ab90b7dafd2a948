// The sprite table: every sprite of the game by index, those of the data
// file's SPRT chunk and those scripts add at run time. A slot is never
// removed once made (a deleted sprite leaves an empty slot), except that a
// run-time add that fails takes back the slot it appended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/Sprite_Class.h"

struct HTTP_REQ_CONTEXT;

struct SSpriteTable {
    CSprite** objects;  // one per slot, null for an empty slot
    char** names;       // the slot's name (owned); the sprite points at it
    int32_t count;
    int32_t capacity;   // equal to count (no spare slots); 0 after Sprite_DeleteAll
};
extern SSpriteTable g_Sprites;

// What travels with a sprite loaded from a URL until its request finishes.
struct SSpriteUrlRequest {
    int32_t index;
    int32_t frames;
    int32_t xorigin;
    int32_t yorigin;
    int32_t options;  // bit 0 precise, 1 transparent, 2 smooth, 3 preload
};

// Empties the table before the data file's chunks are read.
void Sprite_Reset();
// False for a malformed SPRT chunk (an offset or count that does not fit the
// file), with the reason in Sprite_LoadError(); the load then ends. A reader
// gets the chunk body, its length and the whole data file (start and size)
// so that every offset it follows can be checked against the file.
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Sprite_LoadError();
// Index of the sprite with this name; -1 when none.
int32_t Sprite_Find(const char* name);
void Sprite_InitTextures();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
// The slot's name, or "<undefined>" when no sprite is there.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_AddEmpty();
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xorigin,
                        int32_t yorigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xorigin,
                         int32_t yorigin);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Completion of a URL load: fills the asynchronous event's map and decodes
// the received image; always event subtype 60.
int32_t Sprite_AddCallback(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
void Sprite_AddCleanup(HTTP_REQ_CONTEXT* request);
void Sprite_ClassShutdown();
void Sprite_Shutdown();
void Sprite_DeleteAll();

// What the room drawing uses of the sprites.
class CInstance;
// The instance whose own drawing is under way (draw_self, the default draw):
// a skeleton sprite drawn then shows that instance's own skeleton
// (g_AssetHost.drawInstanceSkeleton).
extern CInstance* g_DrawInstance;
// A sprite's frame at a position, unscaled (the cursor sprite).
bool Sprite_DrawCursor(int32_t sprite, int32_t frame, float x, float y);

// The look-ups the game runner makes.
int32_t Sprite_GetFrameCount(int32_t index);
int32_t Sprite_GetWidth(int32_t index);
int32_t Sprite_GetHeight(int32_t index);
bool Sprite_GetSize(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin);
bool Sprite_GetCollisionBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                            int32_t* originX, int32_t* originY, bool* precise);

// An instance as the per-pixel tests see it: the frame of its image index,
// its box in room pixels (inclusive), its position rounded to whole pixels,
// its scales and its angle in degrees.
struct SSpritePose {
    int32_t frame;
    int32_t left, top, right, bottom;
    int32_t x, y;
    float xscale, yscale, angle;
};
// The per-pixel tests against the masks of a sprite: a point, a rectangle
// (inclusive), the ellipse inscribed in a rectangle, a segment, and two
// instances' sprites against each other. Coordinates are whole room pixels.
bool Sprite_CollisionPoint(int32_t sprite, const SSpritePose& pose, int32_t px, int32_t py);
bool Sprite_CollisionRectangle(int32_t sprite, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                               int32_t bottom);
bool Sprite_CollisionEllipse(int32_t sprite, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
bool Sprite_CollisionLine(int32_t sprite, const SSpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool Sprite_CollisionSprite(int32_t sprite1, const SSpritePose& pose1, int32_t sprite2, const SSpritePose& pose2);

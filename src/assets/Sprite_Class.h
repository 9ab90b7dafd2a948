// CSprite: one sprite resource. A list of equally sized frames with an
// origin, a bounding box, a cull radius, flags and optional collision masks.
// A bitmap sprite (kind 0) draws either from texture-page entries of the
// data file or from frame bitmaps it owns with one texture per frame; kind 1
// is a vector sprite, kind 2 a skeleton sprite.
//
// Frame numbers given to any operation are reduced modulo the frame count
// (a negative frame n becomes n mod count + count).
#pragma once

#include <cstddef>
#include <cstdint>

class CBitmap32;
class CSkeletonAnimation;
class IBitmapLoader;
class TBitmap;
struct SVectorItem;
struct SVectorBounds;
struct SVectorInstance;
struct SVectorAffine;

// STexturePageEntry, the place of a frame on a texture page.
#include "graphics/textures/Graphics_Texture.h"

// One collision mask: width * height bytes, row after row from the top, one
// byte per pixel, 1 solid and 0 empty.
struct SSpriteMask {
    int32_t size;
    uint8_t* bits;
};

// Sprite kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;
// The frame count a skeleton sprite reports.
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// Mask shapes of CSprite::BuildFrameMask and sprite_collision_mask.
constexpr int32_t MASK_KIND_PRECISE = 0;
constexpr int32_t MASK_KIND_RECTANGLE = 1;
constexpr int32_t MASK_KIND_ELLIPSE = 2;
constexpr int32_t MASK_KIND_DIAMOND = 3;

// A frame's pixels as the mask and box builders read them: 32-bit ARGB
// words, rows top-down, width * height of them.
struct SFramePixels {
    int32_t width = 0, height = 0;
    const uint32_t* pixels = nullptr;
};

// An integer rectangle in room pixels, every edge inclusive.
struct SCollisionRect {
    int32_t left, top, right, bottom;
};

class CSprite {
public:
    CSprite();
    // Deleting destructor: CSprite::Clear, then the object goes.
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees everything the sprite holds and resets the defaults.
    void Clear();
    // Reads the SPRT record at `record` bytes into the data file. Every
    // offset and count is checked against the file; false with the reason in
    // *error (a static text or one written into errorBuffer) when the record
    // does not fit, and the sprite is left cleared.
    bool LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record, char* errorBuffer,
                       size_t errorBufferSize);
    // Becomes a copy of the source (a vector or skeleton source changes nothing).
    void CopyFrom(const CSprite* source);
    void InitTexture();
    void InitLocalPageEntries();
    void FreeTextures();
    // What a frame draws from: a data-file sprite's page entry (null for
    // none), else the frame's texture id (-1 for none). Vector sprites and
    // sprites without frames have neither.
    const STexturePageEntry* GetPageEntry(int32_t frame) const;
    int32_t GetTextureId(int32_t frame) const;
    // The frame's content rectangle (left, top, right, bottom).
    SCollisionRect GetFrameBounds(int32_t frame) const;
    void SetBBoxMode(int32_t mode);
    void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ComputeBoundingBox();
    void ComputeCullRadius();

    // Collision masks (Sprite_Collision.cpp).
    void FreeMasks();
    void BuildMasks();
    static void BuildFrameMask(const SSpriteMask* previous, SSpriteMask* mask, const SFramePixels& frame,
                               int32_t kind, int32_t tolerance, const SCollisionRect& box);
    void BuildCollisionMask(bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t kind, int32_t tolerance);
    void SetPrecise(bool precise);
    void SetMasksRLE(const uint8_t* const* blocks, const int32_t* lengths, int32_t count);
    bool CollisionPoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                        int32_t py) const;
    bool CollisionRectangle(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale,
                            float yscale, float angle, const SCollisionRect& rect) const;
    bool CollisionEllipse(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale,
                          float yscale, float angle, const SCollisionRect& rect) const;
    bool CollisionLine(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollisionSprite(int32_t frame1, const SCollisionRect& box1, int32_t x1, int32_t y1, float xscale1,
                         float yscale1, float angle1, const CSprite* other, int32_t frame2,
                         const SCollisionRect& box2, int32_t x2, int32_t y2, float xscale2, float yscale2,
                         float angle2) const;

    // Frames from image files and pixels (Sprite_Image.cpp). The file
    // loader takes a located path; a ".json" path makes a skeleton sprite.
    // Data beginning FF D8 FF is tried as JPEG, "GIF8" as GIF, anything
    // else (and what those refused) as PNG.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    bool LoadFromJPEG(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                      bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    bool LoadFromGIF(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                     bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    // Decodes with the given decoder (a managed block of 32-bit pixels) and
    // makes the frames from the pixels.
    bool LoadDecoded(uint32_t* (*decode)(const void* data, int32_t length, int32_t* width, int32_t* height),
                     const void* data, int32_t length, int32_t frames, bool precise, bool transparent, bool smooth,
                     int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    bool LoadFromPNG(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                     bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    // 32-bit pixels (0xAARRGGBB, rows top-down) split into `frames` frames
    // side by side; a remainder of columns at the right is dropped.
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool transparent, bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    void LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int32_t frames, bool keepFileAlpha);
    void LoadFrames(IBitmapLoader* loader, bool transparent, bool smooth);
    // One frame made from a grabbed bitmap (the caller keeps the bitmap).
    void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t xorigin, int32_t yorigin, bool keepFileAlpha);
    // Appends a frame resized to the sprite's size; a sprite drawing from the
    // data file's pages reads its frames back first (false when it cannot).
    bool AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepFileAlpha);
    // Appends copies of the source's frames; both must own frame bitmaps (a
    // destination without frames takes the source's size), else a run-time
    // error and nothing changes.
    void Merge(const CSprite* source);
    // Each frame's alpha := min(alpha, the brightness of the source's frame
    // i mod its count); the box and masks are kept.
    void SetAlphaFromSprite(const CSprite* source);
    // The frame's pixels as a new 32-bit TBitmap (bytes red, green, blue,
    // alpha), or null when the sprite holds no bitmap of it.
    TBitmap* GetFrameBitmap(int32_t frame) const;
    // True when the sprite draws from frame bitmaps of its own.
    bool OwnsFrameBitmaps() const;
    // Textures, local page entries, box and masks after the frames changed
    // (shared page entries of the data file are let go first).
    void RebuildFrames();
    // Reads each frame's pixels back from its texture page into a frame
    // bitmap of its own, rebuilding the untrimmed frame; false when a frame
    // cannot be read (the frames read so far are kept).
    bool ReadFramesFromPages();

    // Vector sprites (Sprite_Vector.cpp). The data is checked against the
    // `available` bytes; a malformed block is refused with the reason in the
    // console and leaves no vector data.
    bool LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin);
    bool LoadVectorData(const uint8_t* data, size_t available, int32_t xorigin, int32_t yorigin);
    void FreeVectorData();

    // Drawing one frame (Sprite_Draw.cpp). Angles in degrees, colours script
    // colours, alpha 0..1; the frame is reduced into the frame count.
    void Draw(int32_t frame, float x, float y);
    void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha);
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);
    // The vector drawer (angle in degrees): every instance of the frame in
    // order, clip layers masking through the stencil.
    void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    // One instance's shapes through the sprite matrix, with the two tints
    // (the second for the fringes) and with or without fringes.
    void DrawVectorShapes(const SVectorInstance& instance, const SVectorAffine& spriteMatrix, uint32_t tint1,
                          uint32_t tint2, bool fringe);

    // Reduces a frame number into 0..count-1 (0 when count is not positive).
    static int32_t ReduceFrame(int32_t frame, int32_t count);
    // The mask a frame uses, or null when no masks are built.
    const SSpriteMask* MaskForFrame(int32_t frame) const;

private:
    void ReleaseSharedPages();
    void AppendFrame(CBitmap32* image);

public:

    int32_t m_BBoxMode = 0;
    int32_t m_BBoxLeft = 0, m_BBoxTop = 0, m_BBoxRight = 0, m_BBoxBottom = 0;
    int32_t m_FrameCount = 0;
    int32_t m_Width = 1, m_Height = 1;
    int32_t m_XOrigin = 0, m_YOrigin = 0;
    int32_t m_CullRadius = 0;
    uint8_t m_Precise = 1;
    uint8_t m_MasksBuilt = 0;
    uint8_t m_Transparent = 1;
    uint8_t m_Smooth = 0;
    uint8_t m_Preload = 1;
    uint8_t m_SeparateMasks = 1;
    uint8_t m_OwnsPageEntries = 0;
    int32_t m_OwnedPageEntryCount = 0;
    int32_t m_MaskCount = 0;
    SSpriteMask* m_pMasks = nullptr;
    int32_t m_BitmapCount = 0;
    CBitmap32** m_ppBitmaps = nullptr;
    int32_t m_TextureCount = 0;
    int32_t* m_pTextureIds = nullptr;
    // One pointer per frame (m_FrameCount of them for a data-file sprite,
    // m_OwnedPageEntryCount for owned local entries); null when none.
    STexturePageEntry** m_ppPageEntries = nullptr;
    int32_t m_PageEntryCount = 0;
    CSkeletonAnimation* m_pSkeleton = nullptr;
    const char* m_pName = nullptr;
    int32_t m_Index = 0;
    int32_t m_Kind = SPRITE_KIND_BITMAP;
    uint8_t m_FromDataFile = 0;
    SVectorItem** m_ppVectorItems = nullptr;
    int32_t m_VectorItemCount = 0;
    SVectorBounds* m_pVectorBounds = nullptr;
};

// What sprites need of the 32-bit bitmaps and the texture table.
// The bitmap's pixels, or false when it has none.
bool Bitmap32_GetPixels(const CBitmap32* bitmap, SFramePixels* out);
CBitmap32* Bitmap32_Copy(const CBitmap32* bitmap);
void Bitmap32_Delete(CBitmap32* bitmap);
// The skeleton of a kind-2 record: built from the data behind the record's
// five values, and let go of with the sprite (freed once no instance's
// skeleton holds it any more).
CSkeletonAnimation* Skeleton_CreateFromData(const uint8_t* data, size_t available, const int32_t values[5]);
void Skeleton_Destroy(CSkeletonAnimation* skeleton);
// Draws the skeleton of a sprite (angle in degrees), posed for the instance
// whose own drawing is under way when there is one.
void Skeleton_DrawForInstance(CSkeletonAnimation* skeleton, int32_t frame, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha);
// a * b's positive remainder in single precision: a - floor(a / b) * b, or a
// itself for b <= 0.
float Sprite_PositiveMod(float a, float b);

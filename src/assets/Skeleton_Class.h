// Skeleton sprites in the runner: CSkeletonAnimation holds a sprite's atlas
// and skeleton data; CSkeletonInstance is an instance's posed skeleton with
// its animation state, posed from the instance's frame, position, scale and
// angle, drawn as textured triangles through the vertex batch and tested
// against its bounding-box polygons.
//
// A sprite record of kind 2 holds, behind five int32 values (JSON length,
// atlas length, image size, page width, page height), the skeleton JSON,
// the atlas text and the PNG image of the atlas's single page, as plain
// bytes. The file formats are described in Skeleton_Data.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/Skeleton_Data.h"

class CSprite;
struct SCollisionRect;

// The page image a sprite record hands to the page loader while its atlas
// is being built; no bytes when building from files.
struct SSkeletonPageImage {
    const uint8_t* bytes;
    int32_t size;
    int32_t width, height;
};
extern SSkeletonPageImage g_SkeletonPageImage;

// Integer rectangle of the collision tests (left, top, right, bottom).
struct SSkeletonRect {
    int32_t left, top, right, bottom;
};

class CSkeletonInstance;

class CSkeletonAnimation {
public:
    // The "JSON reader": remembers the atlas and the last error text.
    struct SJsonReader {
        skel::Atlas* atlas;
        std::string error;
    };
    SJsonReader* m_pJson = nullptr;
    skel::SkeletonData* m_pData = nullptr;
    skel::Atlas* m_pAtlas = nullptr;
    uint64_t m_Serial = 0; // tells instances made for an earlier skeleton apart
    // The instances' skeletons made over this data hold it: they pose and
    // draw its bones, slots and atlas regions. A sprite that lets go of it
    // (deleted, cleared, given other data) does so through Skeleton_Destroy,
    // which frees it at once when nothing holds it and otherwise leaves it
    // released, to be freed when its last holder goes.
    mutable int32_t m_Holders = 0;
    bool m_Released = false;

    CSkeletonAnimation();
    // From a sprite record: JSON text, then the atlas text, then the page
    // image; `available` bounds all of it.
    CSkeletonAnimation(const uint8_t* json, int32_t jsonLength, int32_t atlasLength, int32_t imageSize,
                       int32_t pageWidth, int32_t pageHeight);
    ~CSkeletonAnimation();
    CSkeletonAnimation(const CSkeletonAnimation&) = delete;
    CSkeletonAnimation& operator=(const CSkeletonAnimation&) = delete;

    bool LoadFromFile(const char* path);
    bool IsValid() const { return m_pJson && m_pData && m_pAtlas; }

    void DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha);
    void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha);
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                       float angle);
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    static void DrawSlots(const skel::Skeleton* skeleton, uint32_t colour, float alpha);
    static void DrawBoundsOutline(const skel::SkeletonBounds* bounds);
};

class CSkeletonInstance {
public:
    int32_t m_Frame = 0;
    uint8_t m_DrawCollision = 0;
    float m_RootScaleX = 1, m_RootScaleY = 1;
    skel::Skeleton* m_pSkeleton = nullptr;
    skel::SkeletonBounds* m_pBounds = nullptr;
    const skel::Animation* m_pAnimation = nullptr;
    skel::AnimationState* m_pState = nullptr;
    skel::AnimationStateData* m_pStateData = nullptr;
    const skel::SkeletonData* m_pData = nullptr;
    // Attachments made from sprites, each with its one-page atlas.
    std::vector<skel::Attachment*> m_Attachments;
    std::vector<skel::Atlas*> m_AttachmentAtlases;
    uint64_t m_Serial = 0; // of the CSkeletonAnimation it was made for
    // The sprite skeleton whose data this uses, held until this goes (none
    // for a skeleton made over bare data).
    const CSkeletonAnimation* m_pHeld = nullptr;

    explicit CSkeletonInstance(const CSkeletonAnimation* animation);
    CSkeletonInstance(const skel::SkeletonData* data) { Init(data); }
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Init(const skel::SkeletonData* data);
    void CopyFrom(const CSkeletonInstance* other);
    // Poses the skeleton at the frame (the animation advanced by the frames
    // since the last pose) and transform; nothing is done when none of them
    // changed since the last pose.
    void Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle);
    // Pose in two halves, for an instance's skeleton whose animation-update
    // event runs between them: the animation state and root (false when
    // nothing changed; the skeleton must exist), then the world transform and
    // the bounds.
    bool PoseState(int32_t frame, float x, float y, float xscale, float yscale, float angle);
    void UpdateBounds();
    bool GetBoundingBox(SSkeletonRect* out, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    bool CollisionPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollisionLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool CollisionRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    bool CollisionEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          const SSkeletonRect& ellipse);
    bool CollisionSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         const CSprite* sprite, const SSkeletonRect& rect, int32_t spriteFrame, float sx, float sy,
                         float sxscale, float syscale, float sangle);
    bool CollisionSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, int32_t oframe, float ox, float oy, float oxscale,
                           float oyscale, float oangle);

    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int32_t track);
    void SetSkin(const char* name);
    void SetAttachment(const char* slot, const char* attachment);
    void CreateAttachment(const char* name, CSprite* sprite, int32_t frame, float x, float y, float xscale,
                          float yscale, float angle);
    const char* GetAnimationName(int32_t track) const;
    float GetAnimationDuration(const char* name) const;
    const char* GetSkin() const;
    const char* GetAttachment(const char* slot) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

private:
    void Hold(const CSkeletonAnimation* animation);
    // `textureSerial`: the texture's serial when the attachment must let go
    // of a texture freed before it, else 0.
    void MakeAttachment(const std::string& name, const std::string& pageName, int texture, uint64_t textureSerial,
                        int textureWidth, int textureHeight, float u, float v, float u2, float v2, int width,
                        int height, float x, float y, float xscale, float yscale, float angle);
};

// The frames an animation of d seconds spans at the current room speed.
int32_t Skeleton_FramesFor(float duration);
// Set once any skeleton sprite has been made, so that games without them
// pay nothing for the skeleton tests.
extern bool g_SkeletonSpritesLoaded;

// Skeleton sprites in the runner (see Skeleton_Class.h): building a
// sprite's skeleton from its record or from files, instances' posed
// skeletons, drawing them into the vertex batch, and their collision tests.
#include "assets/Skeleton_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/AssetHost.h"
#include "assets/Sprite_Main.h"
#include "base/Console.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/DS_Tables.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"

// The page image of the sprite record being built. It is set only while the record constructor
// runs Atlas::Create, so that LoadPage takes its pixels from the record rather than from a file.
SSkeletonPageImage g_SkeletonPageImage = {nullptr, 0, 0, 0};

namespace {

// Each CSkeletonAnimation takes the next serial, starting at 1. An instance made without an
// animation uses 0.
uint64_t s_NextSerial = 1;

// Reads a whole file: the save area first, then the game's files. The
// caller frees the block.
uint8_t* ReadFile(const std::string& path, int* size)
{
    // The save area is tried first, so a file there with the same name is used in place of the
    // game's.
    uint8_t* bytes = LoadSave_ReadSaveFile(path.c_str(), size);
    if (bytes == nullptr) bytes = LoadSave_ReadGameFile(path.c_str(), size);
    return bytes;
}

// A page texture from PNG bytes; -1 when they do not decode.
int TextureFromPNG(const uint8_t* bytes, int32_t size, int* width, int* height)
{
    int32_t w = 0, h = 0;
    // PNG_Free runs on both paths; width and height are written only when a texture comes out.
    uint32_t* pixels = PNG_Load(bytes, size, &w, &h, 0);
    if (pixels == nullptr) {
        PNG_Free();
        return -1;
    }
    const int id = Texture_CreateFromData(w, h, pixels, w * h * 4);
    PNG_Free();
    if (width) *width = w;
    if (height) *height = h;
    return id;
}

// The page loader: the pending page image of a sprite record, else the
// file named by the page.
void LoadPage(skel::AtlasPage* page, const std::string& path, void*)
{
    if (g_SkeletonPageImage.bytes != nullptr) {
        page->texture = TextureFromPNG(g_SkeletonPageImage.bytes, g_SkeletonPageImage.size, nullptr, nullptr);
        // A record's page size is used only when both values are positive; otherwise the page
        // keeps the size the atlas gave it. When the image does not decode, the page texture
        // becomes -1.
        if (g_SkeletonPageImage.width > 0 && g_SkeletonPageImage.height > 0) {
            page->width = g_SkeletonPageImage.width;
            page->height = g_SkeletonPageImage.height;
        }
        return;
    }
    int size = 0;
    uint8_t* bytes = ReadFile(path, &size);
    // The page beside an atlas that was read at its own path (a game started
    // from another folder finds its files by their full paths).
    if (bytes == nullptr) bytes = LoadSave_ReadFileAt(path.c_str(), &size);
    if (bytes == nullptr) return;
    int w = 0, h = 0;
    const int id = TextureFromPNG(bytes, size, &w, &h);
    MemoryManager_Free(bytes);
    if (id < 0) return;
    page->texture = id;
    page->width = w;
    page->height = h;
}

// Animation events are received here and dropped.
void Listener(skel::AnimationState*, int, const skel::Event&, void*) {}

// Brings negative values into 0..n-1: -1 mod 5 gives 4. n must not be 0, and callers check that it
// is greater than 0.
int32_t PositiveMod(int32_t a, int32_t n)
{
    const int32_t m = a % n;
    return m < 0 ? m + n : m;
}

// Exact comparison. A NaN never compares equal, which is why a skeleton not yet posed always
// counts as changed.
bool SameFloat(float a, float b) { return a == b; }

// Writes a key of a ds_map, replacing what it held.
void MapWrite(CDS_Map* map, const char* key, double real, const char* text)
{
    SValue k{}, v{};
    SValue_SetString(&k, key);
    if (text) SValue_SetString(&v, text);
    else SValue_SetReal(&v, real);
    // A text, when given, is written as a string; otherwise the real value is written.
    map->Replace(&k, &v);
    SValue_Free(&k);
    SValue_Free(&v);
}

// Reads a real key of a ds_map; false when the key is missing.
bool MapRead(CDS_Map* map, const char* key, float* out)
{
    SValue k{};
    SValue_SetString(&k, key);
    SMapEntry* e = map->Find(&k);
    SValue_Free(&k);
    // A missing key leaves *out untouched, so only the keys a map holds change a value.
    if (e == nullptr) return false;
    *out = (float)SValue_ToReal(&e->m_Value);
    return true;
}

uint32_t VertexColour(const skel::Skeleton* s, const skel::Slot& slot, uint32_t colour, float alpha)
{
    const double a = (double)slot.colour.a * s->colour.a * alpha * 255.0;
    const double r = (double)slot.colour.r * s->colour.r * ((colour & 0xFF) / 255.0) * 255.0;
    const double g = (double)slot.colour.g * s->colour.g * (((colour >> 8) & 0xFF) / 255.0) * 255.0;
    const double b = (double)slot.colour.b * s->colour.b * (((colour >> 16) & 0xFF) / 255.0) * 255.0;
    auto channel = [](double v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v); };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// One vertex as written into the batch: position with depth, packed colour, then texture
// coordinates.
struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

} // namespace

int32_t Skeleton_FramesFor(float duration)
{
    // Frames in the duration at the room speed (30 when the host gives none), rounded to nearest:
    // 30 fps and 1.5 s give 45. The result is 0 for a zero or negative duration and for a count
    // beyond the 32-bit range.
    const double fps = g_AssetHost.roomSpeed ? (double)g_AssetHost.roomSpeed() : 30.0;
    const double n = fps * duration + 0.5;
    return n > 0 && n < 2147483647.0 ? (int32_t)n : 0;
}

// ---- CSkeletonAnimation -------------------------------------------------------------------------

CSkeletonAnimation::CSkeletonAnimation() : m_Serial(s_NextSerial++) {}

// The record holds the skeleton's JSON text, then the atlas text, then the page PNG, back to back.
// Callers must check that all three lie inside the data.
CSkeletonAnimation::CSkeletonAnimation(const uint8_t* json, int32_t jsonLength, int32_t atlasLength,
                                       int32_t imageSize, int32_t pageWidth, int32_t pageHeight)
    : CSkeletonAnimation()
{
    g_SkeletonSpritesLoaded = true;
    const uint8_t* atlasText = json + jsonLength;
    g_SkeletonPageImage = {atlasText + atlasLength, imageSize, pageWidth, pageHeight};
    std::string error;
    m_pAtlas = skel::Atlas::Create((const char*)atlasText, (size_t)atlasLength, "", LoadPage, nullptr, &error);
    // Cleared right after the atlas is built, so pages loaded later come from files.
    g_SkeletonPageImage = {nullptr, 0, 0, 0};
    if (m_pAtlas == nullptr) {
        g_OutputConsole->Output("Skeleton atlas refused: %s\n", error.c_str());
        return;
    }
    // The reader holds the atlas and collects the JSON error text, which is printed when the
    // skeleton is refused.
    m_pJson = new SJsonReader{m_pAtlas, ""};
    m_pData = skel::SkeletonData::ReadJson((const char*)json, (size_t)jsonLength, m_pAtlas, &m_pJson->error);
    if (m_pData == nullptr) g_OutputConsole->Output("Skeleton refused: %s\n", m_pJson->error.c_str());
}

// The skeleton data is deleted before the atlas its attachments were built from.
CSkeletonAnimation::~CSkeletonAnimation()
{
    delete m_pData;
    delete m_pJson;
    delete m_pAtlas;
}

// The sprite's path without its extension names two files in the same folder: "dir/hero.json"
// leads to "dir/hero.atlas" and "dir/hero.json". A path with no folder separator is refused.
bool CSkeletonAnimation::LoadFromFile(const char* path)
{
    std::string p = path ? path : "";
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos) p.resize(dot);
    const size_t sep = p.find_last_of("\\/");
    if (sep == std::string::npos) return false; // no folder: incomplete
    const std::string folder = p.substr(0, sep + 1), name = p.substr(sep + 1);
    g_SkeletonPageImage = {nullptr, 0, 0, 0};
    int size = 0;
    // The atlas and the skeleton are read at the path the sprite's file was
    // found at, beside it: not looked for in the save area again.
    uint8_t* text = LoadSave_ReadFileAt((folder + name + ".atlas").c_str(), &size);
    std::string error = "cannot read the atlas";
    if (text) {
        m_pAtlas = skel::Atlas::Create((const char*)text, (size_t)size, folder, LoadPage, nullptr, &error);
        MemoryManager_Free(text);
    }
    if (m_pAtlas == nullptr) {
        g_DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!m_pAtlas->regions.empty()) {
        const skel::AtlasRegion* r = m_pAtlas->regions[0].get();
        g_DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r->name.c_str(), r->x, r->y);
    }
    const skel::AtlasPage* page = m_pAtlas->pages[0].get();
    g_DebugConsole->Output("First page name: %s, size: %d, %d\n", page->name.c_str(), page->width, page->height);
    m_pJson = new SJsonReader{m_pAtlas, ""};
    text = LoadSave_ReadFileAt((folder + name + ".json").c_str(), &size);
    if (text == nullptr) {
        m_pJson->error = "cannot read the skeleton file";
    } else {
        m_pData = skel::SkeletonData::ReadJson((const char*)text, (size_t)size, m_pAtlas, &m_pJson->error);
        MemoryManager_Free(text);
    }
    if (m_pData == nullptr) {
        g_DebugConsole->Output("Error: %s\n", m_pJson->error.c_str());
        return false;
    }
    g_DebugConsole->Output("Default skin name: %s\n", m_pData->defaultSkin ? m_pData->defaultSkin->name.c_str() : "");
    // Instances showing it now pose their skeletons for the collision tests,
    // as for a skeleton from the data file.
    g_SkeletonSpritesLoaded = true;
    return true;
}

// Bounding boxes are never drawn. Each other attachment is drawn in its slot's colour, in slot
// order. A null vertex allocation stops drawing the slots still to come.
void CSkeletonAnimation::DrawSlots(const skel::Skeleton* skeleton, uint32_t colour, float alpha)
{
    std::vector<float> world;
    for (const skel::Slot& slot : skeleton->slots) {
        const skel::Attachment* a = slot.attachment;
        if (a == nullptr || a->kind == skel::ATTACHMENT_BOUNDING_BOX) continue;
        const uint32_t c = VertexColour(skeleton, slot, colour, alpha);
        SDeviceTexture* texture = Texture_GetDeviceTexture(a->texture);
        // An attachment made from a sprite whose texture has been freed since
        // (the sprite deleted or replaced; its id may name another texture
        // now) draws nothing.
        if (a->textureSerial != 0 && (texture == nullptr || texture->serial != a->textureSerial)) continue;
        skel::ComputeWorldVertices(*skeleton, slot, *a, &world);
        if (a->kind == skel::ATTACHMENT_REGION) {
            auto* v = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, VERTEX_XYZ_COLOUR_UV, 6));
            if (v == nullptr) return;
            // Corners: upper left, upper right, lower right, lower right,
            // lower left, upper left.
            static const int order[6] = {1, 2, 3, 3, 0, 1};
            for (int i = 0; i < 6; ++i) {
                const int k = order[i];
                v[i] = SVertex{world[2 * k], world[2 * k + 1], g_DrawDepth, c, a->uvs[2 * k], a->uvs[2 * k + 1]};
            }
            continue;
        }
        // For a mesh, triangles lists vertex indices, each index giving one batch vertex from the
        // world positions and mesh UVs.
        const size_t n = a->triangles.size();
        if (n == 0) continue;
        auto* v = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, VERTEX_XYZ_COLOUR_UV, (int)n));
        if (v == nullptr) return;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = a->triangles[i];
            v[i] = SVertex{world[2 * k], world[2 * k + 1], g_DrawDepth, c, a->meshUVs[2 * k], a->meshUVs[2 * k + 1]};
        }
    }
}

// Draws the bounds' box, then each polygon closed back to its first point by the wrapped index j.
void CSkeletonAnimation::DrawBoundsOutline(const skel::SkeletonBounds* b)
{
    if (b == nullptr) return;
    GR_DrawLine(b->minX, b->minY, b->minX, b->maxY);
    GR_DrawLine(b->minX, b->maxY, b->maxX, b->maxY);
    GR_DrawLine(b->maxX, b->maxY, b->maxX, b->minY);
    GR_DrawLine(b->maxX, b->minY, b->minX, b->minY);
    for (const auto& p : b->polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            GR_DrawLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

void CSkeletonAnimation::DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         uint32_t colour, float alpha)
{
    // The host may draw the instance's own posed skeleton; when it reports that it did, nothing
    // more is drawn here.
    if (g_DrawInstance != nullptr && g_AssetHost.drawInstanceSkeleton &&
        g_AssetHost.drawInstanceSkeleton(g_DrawInstance, frame, x, y, xscale, yscale, angle, colour, alpha))
        return;
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Draws through a throw-away instance, so the pose starts from frame 0 of the chosen animation on
// every call. A skin name not found in the data falls back to the default skin.
void CSkeletonAnimation::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha)
{
    if (!IsValid()) return;
    CSkeletonInstance temp(this);
    if (temp.m_pSkeleton == nullptr) return;
    if (animation) temp.SetAnimation(animation);
    if (skin && m_pData->FindSkin(skin)) temp.m_pSkeleton->SetSkinByName(skin);
    else if (m_pData->defaultSkin) temp.m_pSkeleton->SetSkin(m_pData->defaultSkin);
    temp.m_pSkeleton->SetSlotsToSetupPose();
    temp.Pose(frame, x, y, xscale, yscale, angle);
    DrawSlots(temp.m_pSkeleton, colour, alpha);
}

void CSkeletonAnimation::DrawTime(const char* animation, const char* skin, float time, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!IsValid()) return;
    // The frame count comes from the named animation, or from the first one when the name is null
    // or unknown. Draw falls back to that same first animation.
    const skel::Animation* a = animation ? m_pData->FindAnimation(animation) : nullptr;
    if (a == nullptr && !m_pData->animations.empty()) a = m_pData->animations[0].get();
    // Without an animation there is no duration: the setup pose is drawn.
    int32_t frame = 0;
    if (a && a->duration > 0) {
        const int32_t n = Skeleton_FramesFor(a->duration);
        // The time is turned into a frame at the room speed: 30 fps, a 2 s animation and time 0.5
        // give 60 × 0.5 / 2 + 0.5 = 15.5, so frame 15. Non-finite or huge values give frame 0.
        const double f = (double)n * time / a->duration + 0.5;
        frame = std::isfinite(f) && std::fabs(f) < 2e9 ? (int32_t)f : 0;
    }
    Draw(animation, skin, frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Uses the skin Init picked (the default one), poses the skeleton and outlines its bounds.
void CSkeletonAnimation::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                       float yscale, float angle)
{
    if (!IsValid()) return;
    CSkeletonInstance temp(this);
    if (temp.m_pSkeleton == nullptr) return;
    if (animation) temp.SetAnimation(animation);
    temp.Pose(frame, x, y, xscale, yscale, angle);
    DrawBoundsOutline(temp.m_pBounds);
}

// Null for an index outside the list table.
static CDS_List* ListOf(int32_t list)
{
    return list >= 0 && list < g_DSLists.count ? g_DSLists.slots[list] : nullptr;
}

void CSkeletonAnimation::ListAnimations(int32_t list) const
{
    CDS_List* l = ListOf(list);
    if (l == nullptr || m_pData == nullptr) return;
    for (auto& a : m_pData->animations) {
        SValue v{};
        SValue_SetString(&v, a->name.c_str());
        l->Add(&v);
        SValue_Free(&v);
    }
}

void CSkeletonAnimation::ListSkins(int32_t list) const
{
    CDS_List* l = ListOf(list);
    if (l == nullptr || m_pData == nullptr) return;
    for (auto& s : m_pData->skins) {
        SValue v{};
        SValue_SetString(&v, s->name.c_str());
        l->Add(&v);
        SValue_Free(&v);
    }
}

void CSkeletonAnimation::ListSlots(int32_t list) const
{
    if (ListOf(list) == nullptr || m_pData == nullptr) return;
    // Each slot becomes a new ds_map with keys name, bone and attachment; an empty attachment is
    // written as "(none)". The list receives the map's index as a real.
    for (const skel::SlotData& s : m_pData->slots) {
        const SMapPair pairs[3] = {{"name", 0, s.name.c_str()},
                                   {"bone", 0, m_pData->bones[(size_t)s.bone].name.c_str()},
                                   {"attachment", 0, s.attachment.empty() ? "(none)" : s.attachment.c_str()}};
        const int32_t map = DS_MapCreateFromPairs(3, pairs);
        // The list may have moved while the map table grew: look it up again.
        if (CDS_List* l = ListOf(list)) {
            SValue v{};
            SValue_SetReal(&v, (double)map);
            l->Add(&v);
        }
    }
}

// ---- CSkeletonInstance --------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const CSkeletonAnimation* animation)
{
    // The serial and the hold come from the animation even when it has no skeleton data; Init then
    // leaves the skeleton null.
    m_Serial = animation ? animation->m_Serial : 0;
    Hold(animation);
    if (animation && animation->m_pData) Init(animation->m_pData);
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The state goes before the state data it points to, and attachments before the atlases their
    // regions belong to.
    delete m_pState;
    delete m_pStateData;
    delete m_pBounds;
    delete m_pSkeleton;
    for (skel::Attachment* a : m_Attachments) delete a;
    for (skel::Atlas* a : m_AttachmentAtlases) delete a;
    // Last: the skeleton and its state above point into the held data.
    if (m_pHeld && --m_pHeld->m_Holders == 0 && m_pHeld->m_Released) delete m_pHeld;
}

void CSkeletonInstance::Hold(const CSkeletonAnimation* animation)
{
    // Only the first animation is held. A later Hold is ignored, so each instance adds at most one
    // to a holder count.
    if (animation == nullptr || m_pHeld != nullptr) return;
    m_pHeld = animation;
    ++animation->m_Holders;
}

void CSkeletonInstance::Init(const skel::SkeletonData* data)
{
    m_pData = data;
    if (data == nullptr || data->bones.empty()) return;
    m_pSkeleton = new skel::Skeleton(data);
    // Not posed yet: the first pose always counts as a change, so that the
    // animation is applied and the world transform computed.
    m_pSkeleton->x = std::nanf("");
    // The root bone's setup scale is kept, because PoseState overwrites the root's scale with the
    // instance scale times this.
    m_RootScaleX = m_pSkeleton->bones[0].scaleX;
    m_RootScaleY = m_pSkeleton->bones[0].scaleY;
    m_pStateData = new skel::AnimationStateData(data);
    m_pState = new skel::AnimationState(m_pStateData);
    m_pState->listener = Listener;
    m_pState->user = this;
    // The first animation plays looped on track 0 from frame 0.
    if (!data->animations.empty()) {
        m_pAnimation = data->animations[0].get();
        m_Frame = 0;
        m_pState->SetAnimation(0, m_pAnimation, true);
    }
    if (data->defaultSkin) m_pSkeleton->SetSkin(data->defaultSkin);
    m_pSkeleton->SetSlotsToSetupPose();
    m_pBounds = new skel::SkeletonBounds();
}

// Returns false and changes nothing when the frame, position, scale and angle all match the last
// pose. Otherwise it plays the animation forward from the last frame to this one, modulo the frame
// count. Then it sets the root bone from the instance transform, so the animation's root scale and
// rotation are replaced.
bool CSkeletonInstance::PoseState(int32_t f, float x, float y, float xscale, float yscale, float angle)
{
    skel::Bone& root = m_pSkeleton->bones[0];
    const float sx = std::fabs(xscale * m_RootScaleX), sy = std::fabs(m_RootScaleY * yscale);
    const bool changed = f != m_Frame || !SameFloat(m_pSkeleton->x, x) || !SameFloat(m_pSkeleton->y, y) ||
                         !SameFloat(root.scaleX, sx) || !SameFloat(root.scaleY, sy) || !SameFloat(root.rotation, angle);
    if (!changed) return false;
    const float d = m_pAnimation ? m_pAnimation->duration : 0.0f;
    const int32_t n = Skeleton_FramesFor(d);
    // With no animation, or one too short for a single frame, only the root transform changes.
    if (n > 0) {
        // Playback only moves forward. With 10 frames, going from frame 8 to frame 2 is 4 steps,
        // and going back from 8 to 7 is 9 steps. The state then advances by steps / n of the
        // duration.
        int32_t steps = PositiveMod(f, n) - PositiveMod(m_Frame, n);
        if (PositiveMod(f, n) < PositiveMod(m_Frame, n)) steps += n;
        m_pState->Update((float)steps / (float)n * d);
        m_pState->Apply(*m_pSkeleton);
    }
    m_Frame = f;
    m_pSkeleton->x = x;
    m_pSkeleton->y = y;
    // A negative product of instance scale and setup scale shows as a flip, and the root keeps the
    // absolute scale.
    m_pSkeleton->flipX = xscale * m_RootScaleX < 0;
    m_pSkeleton->flipY = m_RootScaleY * yscale < 0;
    root.scaleX = sx;
    root.scaleY = sy;
    root.rotation = angle;
    return true;
}

void CSkeletonInstance::UpdateBounds()
{
    m_pSkeleton->UpdateWorldTransform(true);
    m_pBounds->Update(*m_pSkeleton);
}

void CSkeletonInstance::Pose(int32_t f, float x, float y, float xscale, float yscale, float angle)
{
    // World transform and bounds are recomputed only when the pose changed.
    if (m_pSkeleton != nullptr && PoseState(f, x, y, xscale, yscale, angle)) UpdateBounds();
}

bool CSkeletonInstance::GetBoundingBox(SSkeletonRect* out, int32_t frame, float x, float y, float xscale,
                                       float yscale, float angle)
{
    if (m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xscale, yscale, angle);
    // No bounding-box attachment gives no box.
    if (m_pBounds->polygons.empty()) return false;
    // Bounds beyond the 32-bit range give the indefinite value, as an
    // ordinary instance's box does.
    out->left = Real_ToInt32(m_pBounds->minX + 0.5f);
    out->top = Real_ToInt32(m_pBounds->minY + 0.5f);
    out->right = Real_ToInt32(m_pBounds->maxX + 0.5f);
    out->bottom = Real_ToInt32(m_pBounds->maxY + 0.5f);
    return true;
}

bool CSkeletonInstance::CollisionPoint(int32_t frame, float x, float y, float xs, float ys, float angle, float px,
                                       float py)
{
    if (m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    return m_pBounds->ContainsPoint(px, py);
}

bool CSkeletonInstance::CollisionLine(int32_t frame, float x, float y, float xs, float ys, float angle, float x1,
                                      float y1, float x2, float y2)
{
    if (m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    return m_pBounds->IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionRectangle(int32_t frame, float x, float y, float xs, float ys, float angle,
                                           float x1, float y1, float x2, float y2)
{
    if (m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    // The diagonal, then the four edges. A polygon touching any of these segments collides.
    const float seg[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : seg)
        if (m_pBounds->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::CollisionEllipse(int32_t frame, float x, float y, float xs, float ys, float angle,
                                         const SSkeletonRect& e)
{
    if (m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    if (m_pBounds->polygons.empty()) return false;
    // Centre and radii come from the box in integers: left 0 and right 3 give centre 1 and radius
    // 1, while right 1 gives radius 0.
    const int32_t cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
    const int32_t rx = (e.right - e.left) / 2, ry = (e.bottom - e.top) / 2;
    // An ellipse less than two pixels across has no radius to divide by.
    if (rx <= 0 || ry <= 0) return false;
    // Only whole pixels inside both the bounds' box and the ellipse's box are scanned, each tested
    // against the ellipse first and then the polygons.
    const int32_t i0 = std::max(Real_ToInt32Saturated(std::ceil(m_pBounds->minX)), e.left);
    const int32_t i1 = std::min(Real_ToInt32Saturated(std::floor(m_pBounds->maxX)), e.right);
    const int32_t j0 = std::max(Real_ToInt32Saturated(std::ceil(m_pBounds->minY)), e.top);
    const int32_t j1 = std::min(Real_ToInt32Saturated(std::floor(m_pBounds->maxY)), e.bottom);
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            const double u = (double)(i - cx) / rx, v = (double)(j - cy) / ry;
            if (u * u + v * v <= 1 && m_pBounds->ContainsPoint((float)i, (float)j)) return true;
        }
    return false;
}

bool CSkeletonInstance::CollisionSprite(int32_t frame, float x, float y, float xs, float ys, float angle,
                                        const CSprite* sprite, const SSkeletonRect& rect, int32_t spriteFrame,
                                        float sx, float sy, float sxscale, float syscale, float sangle)
{
    if (m_pSkeleton == nullptr || sprite == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    if (sprite->m_FrameCount <= 0 || m_pBounds->polygons.empty() || sxscale == 0 || syscale == 0) return false;
    const SSpriteMask* mask = sprite->m_MasksBuilt ? sprite->MaskForFrame(spriteFrame) : nullptr;
    // Each scanned pixel is taken back into the sprite's own space: rotated by minus its angle
    // (degrees to radians), divided by its scale, then offset by its origin.
    const double a = -(double)sangle * 0.017453292, cs = std::cos(a), sn = std::sin(a);
    const int32_t i0 = std::max(Real_ToInt32Saturated(std::ceil(m_pBounds->minX)), rect.left);
    const int32_t i1 = std::min(Real_ToInt32Saturated(std::floor(m_pBounds->maxX)), rect.right);
    const int32_t j0 = std::max(Real_ToInt32Saturated(std::ceil(m_pBounds->minY)), rect.top);
    const int32_t j1 = std::min(Real_ToInt32Saturated(std::floor(m_pBounds->maxY)), rect.bottom);
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            const double fu = (cs * (i - sx) + sn * (j - sy)) / sxscale + sprite->m_XOrigin;
            const double fv = (cs * (j - sy) - sn * (i - sx)) / syscale + sprite->m_YOrigin;
            if (!(fu > -1 && fu < sprite->m_Width && fv > -1 && fv < sprite->m_Height)) continue;
            const int32_t u = (int32_t)fu, v = (int32_t)fv;
            // Values between -1 and 0 truncate to 0 and count as column or row 0.
            if (u < 0 || v < 0 || u >= sprite->m_Width || v >= sprite->m_Height) continue;
            // With masks built, only pixels whose mask bit is set count. Without masks, the
            // sprite's whole rectangle counts.
            if (mask) {
                const size_t at = (size_t)v * (size_t)sprite->m_Width + (size_t)u;
                if (at >= (size_t)mask->size || mask->bits[at] == 0) continue;
            }
            if (m_pBounds->ContainsPoint((float)i, (float)j)) return true;
        }
    return false;
}

bool CSkeletonInstance::CollisionSkeleton(int32_t frame, float x, float y, float xs, float ys, float angle,
                                          CSkeletonInstance* other, int32_t oframe, float ox, float oy, float oxs,
                                          float oys, float oangle)
{
    if (m_pSkeleton == nullptr || other == nullptr || other->m_pSkeleton == nullptr) return false;
    Pose(frame, x, y, xs, ys, angle);
    other->Pose(oframe, ox, oy, oxs, oys, oangle);
    // Only the other skeleton's polygon edges are tested against this skeleton's bounds.
    for (const auto& p : other->m_pBounds->polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (m_pBounds->IntersectsSegment(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1])) return true;
        }
    }
    return false;
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationOnTrack(name, 0); }

void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track)
{
    if (m_pState == nullptr) return;
    const skel::Animation* a;
    if (name == nullptr) {
        // A null name selects the first animation, and only on track 0.
        if (track != 0 || m_pData->animations.empty()) return;
        a = m_pData->animations[0].get();
    } else {
        a = m_pData->FindAnimation(name);
    }
    if (a == nullptr) return;
    if (m_pState->SetAnimation(track, a, true) == nullptr) return; // a track out of range
    // Only track 0 resets the frame and sets the animation whose duration PoseState uses to count
    // frames.
    if (track == 0) {
        m_Frame = 0;
        m_pAnimation = a;
    }
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    // Unknown names store nothing; no error is given.
    if (m_pStateData && from && to) m_pStateData->SetMixByName(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (m_pState && track >= 0 && (size_t)track < m_pState->tracks.size()) m_pState->ClearTrack(track);
}

void CSkeletonInstance::SetSkin(const char* name)
{
    if (m_pSkeleton == nullptr) return;
    // A null name selects the default skin. Slots return to their setup attachments for the new
    // skin.
    if (name == nullptr) {
        if (m_pData->defaultSkin) m_pSkeleton->SetSkin(m_pData->defaultSkin);
    } else {
        m_pSkeleton->SetSkinByName(name);
    }
    m_pSkeleton->SetSlotsToSetupPose();
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name)
{
    if (m_pSkeleton == nullptr || slotName == nullptr) return;
    const int slot = m_pSkeleton->FindSlot(slotName);
    if (slot < 0) return;
    if (name == nullptr) {
        m_pSkeleton->slots[(size_t)slot].attachment = nullptr;
        return;
    }
    const skel::Attachment* found = nullptr;
    // Skins are searched in data order for an attachment of that slot. Then attachments made on
    // this instance are tried by name alone, whatever slot they were made for. An unknown name
    // leaves the slot as it was.
    for (auto& skin : m_pData->skins)
        if ((found = skin->Get(slot, name)) != nullptr) break;
    if (found == nullptr)
        for (const skel::Attachment* a : m_Attachments)
            if (a->name == name) {
                found = a;
                break;
            }
    if (found) m_pSkeleton->slots[(size_t)slot].attachment = found;
}

void CSkeletonInstance::MakeAttachment(const std::string& name, const std::string& pageName, int texture,
                                       uint64_t textureSerial, int textureWidth, int textureHeight, float u, float v,
                                       float u2, float v2, int width, int height, float x, float y, float xscale,
                                       float yscale, float angle)
{
    // Each made attachment gets its own one-page, one-region atlas. The two vectors are pushed
    // together, so index i of one matches index i of the other, and CopyFrom relies on that.
    auto* atlas = new skel::Atlas();
    atlas->pages.push_back(std::make_unique<skel::AtlasPage>());
    skel::AtlasPage* page = atlas->pages.back().get();
    page->name = pageName;
    page->texture = texture;
    page->width = textureWidth;
    page->height = textureHeight;
    atlas->regions.push_back(std::make_unique<skel::AtlasRegion>());
    skel::AtlasRegion* r = atlas->regions.back().get();
    r->name = name;
    r->page = page;
    r->width = r->originalWidth = width;
    r->height = r->originalHeight = height;
    r->u = u;
    r->v = v;
    r->u2 = u2;
    r->v2 = v2;
    auto* a = new skel::Attachment();
    a->kind = skel::ATTACHMENT_REGION;
    a->name = a->path = name;
    a->SetRegion(r);
    a->textureSerial = textureSerial;
    a->width = (float)width;
    a->height = (float)height;
    a->x = x;
    a->y = y;
    a->scaleX = xscale;
    a->scaleY = yscale;
    a->rotation = angle;
    a->UpdateOffset();
    m_Attachments.push_back(a);
    m_AttachmentAtlases.push_back(atlas);
}

void CSkeletonInstance::CreateAttachment(const char* name, CSprite* sprite, int32_t frame, float x, float y,
                                         float xscale, float yscale, float angle)
{
    if (sprite == nullptr || name == nullptr) return;
    if (sprite->m_ppPageEntries == nullptr || sprite->m_FrameCount <= 0) {
        g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                               sprite->m_pName ? sprite->m_pName : "");
        return;
    }
    // The frame is brought into the sprite's range. The UVs are the page entry's texel rectangle
    // times texel size: with texel width 1/1024, x 256 and width 64, u is 0.25 and u2 is 0.3125.
    const STexturePageEntry* e = sprite->GetPageEntry(CSprite::ReduceFrame(frame, sprite->m_FrameCount));
    if (e == nullptr || !Texture_Exists(e->texture)) return;
    const STexture* t = g_Textures.items[e->texture];
    const float tw = t->texelWidth, th = t->texelHeight;
    // The attachment keeps the texture's id, not the texture: the serial
    // tells it when the sprite's texture has gone.
    const SDeviceTexture* device = Texture_GetDeviceTexture(e->texture);
    if (device == nullptr) return;
    MakeAttachment(name, sprite->m_pName ? sprite->m_pName : "", e->texture, device->serial, t->width, t->height,
                   e->x * tw, e->y * th, (e->x + e->width) * tw, (e->y + e->height) * th, sprite->m_Width,
                   sprite->m_Height, x, y, xscale, yscale, angle);
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const skel::TrackEntry* e = m_pState ? m_pState->GetCurrent(track) : nullptr;
    // An empty track, or one out of range, gives "".
    return e && e->animation ? e->animation->name.c_str() : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const skel::Animation* a = m_pData && name ? m_pData->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        // An unknown name prints a warning and gives a duration of 0.
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

const char* CSkeletonInstance::GetSkin() const
{
    return m_pSkeleton && m_pSkeleton->skin ? m_pSkeleton->skin->name.c_str() : "";
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const
{
    if (m_pSkeleton == nullptr || slotName == nullptr) return "";
    const int slot = m_pSkeleton->FindSlot(slotName);
    if (slot < 0 || m_pSkeleton->slots[(size_t)slot].attachment == nullptr) return "";
    return m_pSkeleton->slots[(size_t)slot].attachment->name.c_str();
}

// The root bone's "parent" is written as "".
bool CSkeletonInstance::GetBoneData(const char* bone, int32_t mapIndex) const
{
    CDS_Map* map = DS_MapFromIndex(mapIndex);
    const int b = m_pSkeleton && bone ? m_pSkeleton->FindBone(bone) : -1;
    if (b < 0 || map == nullptr) return false;
    // Setup values, not the current pose.
    const skel::BoneData& d = m_pData->bones[(size_t)b];
    MapWrite(map, "length", d.length, nullptr);
    MapWrite(map, "x", d.x, nullptr);
    MapWrite(map, "y", d.y, nullptr);
    MapWrite(map, "angle", d.rotation, nullptr);
    MapWrite(map, "xscale", d.scaleX, nullptr);
    MapWrite(map, "yscale", d.scaleY, nullptr);
    MapWrite(map, "parent", 0, d.parent >= 0 ? m_pData->bones[(size_t)d.parent].name.c_str() : "");
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t mapIndex)
{
    CDS_Map* map = DS_MapFromIndex(mapIndex);
    const int b = m_pSkeleton && bone ? m_pSkeleton->FindBone(bone) : -1;
    if (b < 0 || map == nullptr) return false;
    // The setup values are shared by every instance of the sprite.
    auto& d = const_cast<skel::BoneData&>(m_pData->bones[(size_t)b]);
    MapRead(map, "length", &d.length);
    MapRead(map, "x", &d.x);
    MapRead(map, "y", &d.y);
    MapRead(map, "angle", &d.rotation);
    MapRead(map, "xscale", &d.scaleX);
    MapRead(map, "yscale", &d.scaleY);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t mapIndex) const
{
    CDS_Map* map = DS_MapFromIndex(mapIndex);
    const int b = m_pSkeleton && bone ? m_pSkeleton->FindBone(bone) : -1;
    if (b < 0 || map == nullptr) return false;
    // Local pose values plus world position, rotation and scale, as of the last world transform.
    const skel::Bone& s = m_pSkeleton->bones[(size_t)b];
    MapWrite(map, "x", s.x, nullptr);
    MapWrite(map, "y", s.y, nullptr);
    MapWrite(map, "angle", s.rotation, nullptr);
    MapWrite(map, "xscale", s.scaleX, nullptr);
    MapWrite(map, "yscale", s.scaleY, nullptr);
    MapWrite(map, "worldX", s.worldX, nullptr);
    MapWrite(map, "worldY", s.worldY, nullptr);
    MapWrite(map, "worldAngle", s.WorldRotation(), nullptr);
    MapWrite(map, "worldScaleX", s.WorldScaleX(), nullptr);
    MapWrite(map, "worldScaleY", s.WorldScaleY(), nullptr);
    MapWrite(map, "parent", 0, s.parent >= 0 ? m_pData->bones[(size_t)s.parent].name.c_str() : "");
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone, int32_t mapIndex)
{
    CDS_Map* map = DS_MapFromIndex(mapIndex);
    const int b = m_pSkeleton && bone ? m_pSkeleton->FindBone(bone) : -1;
    if (b < 0 || map == nullptr) return false;
    // Only keys the map holds are changed. The next pose that applies the animation may overwrite
    // them.
    skel::Bone& s = m_pSkeleton->bones[(size_t)b];
    MapRead(map, "x", &s.x);
    MapRead(map, "y", &s.y);
    MapRead(map, "angle", &s.rotation);
    MapRead(map, "xscale", &s.scaleX);
    MapRead(map, "yscale", &s.scaleY);
    return true;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* other)
{
    if (other == nullptr || other == this) return;
    // The other instance's animation is held as well, so the data outlives both instances.
    Hold(other->m_pHeld);
    Init(other->m_pData);
    m_Serial = other->m_Serial;
    if (m_pSkeleton == nullptr || other->m_pSkeleton == nullptr) return;
    const char* anim = other->GetAnimationName(0);
    // Selects the other instance's track 0 animation by name, or the first animation when its
    // track 0 is empty. m_Frame restarts at 0, so the Pose below plays forward to the other
    // instance's frame.
    SetAnimation(anim[0] ? anim : nullptr);
    const skel::Skin* skin = other->m_pSkeleton->skin;
    // A skin with an empty name maps to the default skin; any other skin is looked up by name.
    m_pSkeleton->SetSkin(skin ? (skin->name.empty() ? m_pData->defaultSkin : m_pData->FindSkin(skin->name)) : nullptr);
    m_pSkeleton->SetSlotsToSetupPose();
    for (size_t i = 0; i < other->m_Attachments.size(); ++i) {
        const skel::Attachment* a = other->m_Attachments[i];
        const skel::AtlasPage* page = other->m_AttachmentAtlases[i]->pages[0].get();
        const skel::AtlasRegion* r = other->m_AttachmentAtlases[i]->regions[0].get();
        MakeAttachment(a->name, page->name, page->texture, a->textureSerial, page->width, page->height, r->u, r->v,
                       r->u2, r->v2, r->width, r->height, a->x, a->y, a->scaleX, a->scaleY, a->rotation);
    }
    for (size_t i = 0; i < m_pSkeleton->slots.size(); ++i) {
        const skel::Attachment* a = other->m_pSkeleton->slots[i].attachment;
        SetAttachment(m_pData->slots[i].name.c_str(), a ? a->name.c_str() : nullptr);
    }
    m_pStateData->mixes = other->m_pStateData->mixes;
    m_pStateData->defaultMix = other->m_pStateData->defaultMix;
    m_DrawCollision = other->m_DrawCollision;
    const skel::Bone& root = other->m_pSkeleton->bones[0];
    // This skeleton's x is set to a value that differs from the one passed below, so the pose
    // counts as changed.
    m_pSkeleton->x = -other->m_pSkeleton->x - 1; // so that the pose counts as changed
    // The root's scale holds the instance scale times the setup scale, its
    // sign in the flips.
    const float xs = m_RootScaleX != 0 ? root.scaleX / std::fabs(m_RootScaleX) : root.scaleX;
    const float ys = m_RootScaleY != 0 ? root.scaleY / std::fabs(m_RootScaleY) : root.scaleY;
    Pose(other->m_Frame, other->m_pSkeleton->x, other->m_pSkeleton->y,
         (other->m_pSkeleton->flipX != (m_RootScaleX < 0)) ? -xs : xs,
         (other->m_pSkeleton->flipY != (m_RootScaleY < 0)) ? -ys : ys, root.rotation);
}

// ---- the sprite record's hooks ------------------------------------------------------------------

CSkeletonAnimation* Skeleton_CreateFromData(const uint8_t* data, size_t available, const int32_t values[5])
{
    // Lengths come from the data file: all three parts must lie in the bytes
    // given, or no skeleton is made.
    const int64_t json = values[0], atlas = values[1], image = values[2];
    // The lengths are added in 64 bits, so three large 32-bit values cannot wrap past the check.
    if (json < 0 || atlas < 0 || image < 0 || (uint64_t)(json + atlas + image) > available) {
        g_OutputConsole->Output("Skeleton refused: its texts and image run past the end of the file\n");
        // A refused record still gets an animation object, one with no atlas or data.
        return new CSkeletonAnimation();
    }
    return new CSkeletonAnimation(data, (int32_t)json, (int32_t)atlas, (int32_t)image, values[3], values[4]);
}

void Skeleton_Destroy(CSkeletonAnimation* skeleton)
{
    // While instances hold it, it is only marked released; the destructor of its last holder
    // deletes it.
    if (skeleton == nullptr) return;
    // Instances' skeletons still made over it: the last of them frees it.
    if (skeleton->m_Holders > 0) skeleton->m_Released = true;
    else delete skeleton;
}

void Skeleton_DrawForInstance(CSkeletonAnimation* skeleton, int32_t frame, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha)
{
    if (skeleton) skeleton->DrawForInstance(frame, x, y, xscale, yscale, angle, colour, alpha);
}

// Set by the record constructor and by LoadFromFile.
bool g_SkeletonSpritesLoaded = false;

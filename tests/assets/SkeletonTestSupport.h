// Skeletons for the tests: a small figure (root, body, arm, hand; body,
// arm and hitbox slots; two skins; walk and jump animations with an event),
// a one-slot skeleton whose region is easy to find in pixels, and the
// sprite record bytes that carry a skeleton (five values, JSON, atlas, PNG).
#pragma once

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Skeleton_Class.h"
#include "assets/Skeleton_Data.h"
#include "assets/Sprite_Main.h"

namespace skel_test {

// A 16 x 16 page: four 8 x 8 quadrants red, green / blue, white.
inline const char* kAtlas = "page.png\n"
                            "size: 16, 16\n"
                            "format: RGBA8888\n"
                            "filter: Linear,Linear\n"
                            "repeat: none\n"
                            "body\n"
                            "  rotate: false\n"
                            "  xy: 0, 0\n"
                            "  size: 8, 8\n"
                            "  orig: 8, 8\n"
                            "  offset: 0, 0\n"
                            "  index: -1\n"
                            "arm\n"
                            "  xy: 8, 0\n"
                            "  size: 8, 8\n"
                            "body_blue\n"
                            "  xy: 0, 8\n"
                            "  size: 8, 8\n"
                            "box\n"
                            "  xy: 8, 8\n"
                            "  size: 8, 8\n";

inline const char* kFigure = R"({
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root"},
    {"name": "arm", "parent": "body", "x": 10, "rotation": 90, "length": 20},
    {"name": "hand", "parent": "arm", "x": 20}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff000080"},
    {"name": "hit", "bone": "root", "attachment": "box"},
    {"name": "hand", "bone": "hand"}
  ],
  "skins": {
    "default": {
      "body": {"body": {"width": 20, "height": 10}},
      "arm": {"arm": {"width": 8, "height": 4}},
      "hit": {"box": {"type": "boundingbox", "vertices": [-10, 0, 10, 0, 10, 20, -10, 20]}}
    },
    "blue": {
      "body": {"body": {"path": "body_blue", "width": 20, "height": 10}}
    }
  },
  "events": {"step": {"int": 3, "string": "left"}},
  "animations": {
    "walk": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
      "events": [{"time": 0.5, "name": "step"}]
    },
    "jump": {
      "bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 0, "y": 30}]}},
      "slots": {"body": {"attachment": [{"time": 0, "name": "body"}, {"time": 0.5, "name": null}]}}
    }
  }
})";

// One slot whose 20 x 10 region (red) sits 10 units right of the root.
inline const char* kPlate = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "plate", "bone": "root", "attachment": "body"}],
  "skins": {"default": {"plate": {"body": {"x": 10, "width": 20, "height": 10}}}},
  "animations": {"idle": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}}}
})";

constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;

// The page's pixels as 0xAARRGGBB words.
inline std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) px[y * 16 + x] = y < 8 ? (x < 8 ? RED : GREEN) : (x < 8 ? BLUE : WHITE);
    return px;
}

// The page as a PNG file image.
inline std::vector<uint8_t> PagePNG()
{
    std::vector<uint8_t> rgba;
    for (uint32_t p : PagePixels()) {
        rgba.push_back((uint8_t)(p >> 16));
        rgba.push_back((uint8_t)(p >> 8));
        rgba.push_back((uint8_t)p);
        rgba.push_back((uint8_t)(p >> 24));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 16;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// What a sprite record carries from its offset 92, with its five values.
struct Record {
    int32_t values[5];
    std::vector<uint8_t> bytes;
};
inline Record MakeRecord(const std::string& json, const std::string& atlas = kAtlas)
{
    Record r;
    const std::vector<uint8_t> png = PagePNG();
    r.values[0] = (int32_t)json.size();
    r.values[1] = (int32_t)atlas.size();
    r.values[2] = (int32_t)png.size();
    r.values[3] = 16;
    r.values[4] = 16;
    r.bytes.insert(r.bytes.end(), json.begin(), json.end());
    r.bytes.insert(r.bytes.end(), atlas.begin(), atlas.end());
    r.bytes.insert(r.bytes.end(), png.begin(), png.end());
    return r;
}

// A skeleton sprite in the sprite table built from the JSON; its index.
inline int32_t SkeletonSprite(const std::string& json, const char* name = "spr_skeleton")
{
    Record r = MakeRecord(json);
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    s->m_Kind = SPRITE_KIND_SKELETON;
    s->m_FrameCount = SPRITE_SKELETON_FRAMES;
    s->m_pSkeleton = Skeleton_CreateFromData(r.bytes.data(), r.bytes.size(), r.values);
    (void)name;
    return index;
}

// Library-level data without textures.
struct Loaded {
    std::unique_ptr<skel::Atlas> atlas;
    std::unique_ptr<skel::SkeletonData> data;
    std::string error;
};
inline Loaded Load(const std::string& json, const std::string& atlasText = kAtlas)
{
    Loaded l;
    l.atlas.reset(skel::Atlas::Create(atlasText.c_str(), atlasText.size(), "", nullptr, nullptr, &l.error));
    if (l.atlas) l.data.reset(skel::SkeletonData::ReadJson(json.c_str(), json.size(), l.atlas.get(), &l.error));
    return l;
}

} // namespace skel_test

// Sprites as the writer takes them: the records of the SPRT chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

// Where a sprite's collision masks come from.
enum class MaskKind {
    None,       // no masks (mask count 0)
    Precise,    // the masks given in `masks`
    Rectangle,  // masks with every pixel of the bounding box set
};

struct Sprite {
    bool present = true;  // false: offset 0 in the list (an empty slot)
    std::string name = "sprite";
    int32_t width = 1, height = 1;
    int32_t xorigin = 0, yorigin = 0;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    bool transparent = true, smooth = false, preload = true, precise = true;
    // One entry per frame: the index of its texture-page entry in
    // Game::texturePages, or -1 for none (offset 0).
    std::vector<int32_t> frames;
    MaskKind maskKind = MaskKind::None;
    // Rectangle masks: one per frame when set, else one for all frames.
    bool separateMasks = false;
    // Precise masks, each given as rows of text: '#' a solid pixel, any
    // other character an empty one; missing rows and columns are empty.
    std::vector<std::vector<std::string>> masks;
    // Written instead of the true counts (to make malformed files); the
    // data written is still that of `frames` and the masks.
    std::optional<int32_t> frameCountOverride;
    std::optional<uint32_t> maskCountOverride;
    // A special sprite: frame count -1, then the kind word (1 vector,
    // 2 skeleton) and these bytes from the record's offset 72. 0: a bitmap
    // sprite.
    int32_t specialKind = 0;
    std::vector<uint8_t> specialData;
};

// The packed bytes of one mask as SPRT stores it: height rows of
// (width + 7) / 8 bytes, pixel x in bit 7 - x % 8 of byte x / 8.
std::vector<uint8_t> PackMask(const std::vector<std::string>& rows, int32_t width, int32_t height);

} // namespace fwpack

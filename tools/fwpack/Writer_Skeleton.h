// Skeleton sprites as the writer takes them: the bytes a kind-2 sprite record
// carries from its offset 72.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwpack {

// Five int32 (JSON length, atlas length, page image size, page width, page
// height), then the skeleton JSON, the atlas text and the PNG page image,
// stored plainly. Use as `Sprite::specialData` with `specialKind` 2.
std::vector<uint8_t> SkeletonRecord(const std::string& json, const std::string& atlas,
                                    const std::vector<uint8_t>& pageImage, int32_t pageWidth, int32_t pageHeight);

} // namespace fwpack

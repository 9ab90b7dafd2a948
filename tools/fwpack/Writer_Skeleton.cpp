// The bytes of a skeleton sprite record (see Writer_Skeleton.h).
#include "Writer_Skeleton.h"

namespace fwpack {

namespace {
// Writes the four bytes of v low byte first, so the header reads the same whatever the byte order
// of the machine running the writer.
void PutWord(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back((uint8_t)(v >> (8 * i)));
}
} // namespace

// The three length words come from the arguments themselves, so they always match the bytes that
// follow. For example, a 10-byte JSON, a 5-byte atlas and no image give 20 header bytes and then
// 15 data bytes. Nothing is padded here: BuildSprites aligns after copying the record.
std::vector<uint8_t> SkeletonRecord(const std::string& json, const std::string& atlas,
                                    const std::vector<uint8_t>& pageImage, int32_t pageWidth, int32_t pageHeight)
{
    std::vector<uint8_t> out;
    PutWord(&out, (uint32_t)json.size());
    PutWord(&out, (uint32_t)atlas.size());
    PutWord(&out, (uint32_t)pageImage.size());
    PutWord(&out, (uint32_t)pageWidth);
    PutWord(&out, (uint32_t)pageHeight);
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), atlas.begin(), atlas.end());
    out.insert(out.end(), pageImage.begin(), pageImage.end());
    return out;
}

} // namespace fwpack

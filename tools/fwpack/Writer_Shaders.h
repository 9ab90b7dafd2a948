// Shaders as the writer takes them: the entries of the SHDR chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

struct Shader {
    bool present = true;   // false: offset 0 in the list (an empty slot)
    std::string name = "shader";
    int32_t kind = 1;      // kind 1: the runner transposes square matrices on upload
    // The eight source texts (absent: offset 0). The runner compiles text 5
    // (vertex) and text 6 (fragment), both HLSL; `vertex` and `fragment`
    // fill those two.
    std::optional<std::string> texts[8];
    std::vector<std::string> attributes;
    // The version block (written only when set): version 1 adds four blob
    // pairs, version 2 six. Blobs are written as given.
    std::optional<uint32_t> version;
    std::vector<uint8_t> blobs[6];
};

} // namespace fwpack

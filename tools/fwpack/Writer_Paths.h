// Paths as the writer takes them: the entries of the PATH chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwpack {

struct PathPoint {
    float x = 0, y = 0, speed = 100;
};

struct Path {
    bool present = true;   // false: offset 0 in the list (an empty slot)
    std::string name = "path";
    int32_t kind = 0;      // 1 smooth, anything else straight
    int32_t closed = 1;    // nonzero: closed
    int32_t precision = 4; // written as is
    std::vector<PathPoint> points;
};

} // namespace fwpack

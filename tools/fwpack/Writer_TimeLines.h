// Timelines as the writer takes them: the entries of the TMLN chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Writer_World.h"

namespace fwpack {

struct TimeLineMoment {
    int32_t time = 0;
    // The moment's event code; with neither an index nor a text the
    // moment's event offset is 0 (an event without code).
    CodeRef code;
};

struct TimeLine {
    bool present = true;   // false: offset 0 in the list (an empty slot)
    std::string name = "timeline";
    std::vector<TimeLineMoment> moments;  // written in the order given
};

} // namespace fwpack

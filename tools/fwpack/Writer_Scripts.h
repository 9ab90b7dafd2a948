// Scripts as the writer takes them: the entries of the SCPT chunk.
#pragma once

#include <string>

#include "Writer_World.h"

namespace fwpack {

struct Script {
    bool present = true;   // false: offset 0 in the list (an empty slot)
    std::string name = "script";
    // With byte code the CODE index, else the source text.
    CodeRef code;
};

} // namespace fwpack

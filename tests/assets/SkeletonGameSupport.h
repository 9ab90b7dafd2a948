// Skeleton sprites in the small games of the whole-program skeleton tests.
#pragma once

#include "SkeletonTestSupport.h"
#include "Writer_Skeleton.h"
#include "e2e/GameBuilder.h"

#include <cstdint>
#include <string>

namespace skel_test {

// A 16 x 16 skeleton sprite record named `name` in the game, made of the
// skeleton `json`, the test atlas and its page; its index.
inline int32_t AddSkeletonSprite(e2e::GameBuilder& b, const std::string& name, const std::string& json)
{
    fwpack::Sprite s;
    s.name = name;
    s.width = 16;
    s.height = 16;
    s.specialKind = 2;
    s.specialData = fwpack::SkeletonRecord(json, kAtlas, PagePNG(), 16, 16);
    b.game.sprites.push_back(s);
    return (int32_t)b.game.sprites.size() - 1;
}

} // namespace skel_test

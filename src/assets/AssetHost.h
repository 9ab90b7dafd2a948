// What the asset engine asks of the rest of the program: web loads of
// sprites and backgrounds, the speed of the room in play (skeleton animation
// lengths in frames), and the drawing of an instance's own skeleton. The game
// world fills the table at start-up. With a null member a web load does not
// start, animations count 30 frames a second, and a skeleton sprite is drawn
// unposed by any instance.
#pragma once

#include <cstdint>

#include "base/Async_Queue.h"

class CInstance;

struct SAssetHost {
    // Starts a GET of the URL as an asynchronous request that calls `process`
    // and then `cleanup`; false when no request was made (`user` stays the
    // caller's).
    bool (*httpGet)(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user);
    // Frames a second of the current room (30 when there is none).
    int32_t (*roomSpeed)();
    // Draws the instance's own skeleton (the instance whose drawing is under
    // way, g_DrawInstance) at the frame and transform given, after its
    // animation-update event; true when the instance has a live skeleton,
    // false to draw the sprite's skeleton on its own.
    bool (*drawInstanceSkeleton)(CInstance* instance, int32_t frame, float x, float y, float xscale, float yscale,
                                 float angle, uint32_t colour, float alpha);
};
extern SAssetHost g_AssetHost;

// The host's GET; false when there is no host or no request was made.
inline bool Asset_HttpGet(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user)
{
    return g_AssetHost.httpGet != nullptr && g_AssetHost.httpGet(url, process, cleanup, user);
}

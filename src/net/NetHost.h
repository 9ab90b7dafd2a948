// What the network engine asks of the game: performing the Networking event.
// The engine fills the event map and calls fireNetworkEvent once for each
// event, inside its own bracket of network work (so a socket the event's code
// destroys is deleted only after it); the game world performs the event at the
// instances with async_load naming the map. The game world fills the table at
// start-up; tests of the engine put a recorder here. With a null member the
// engine still builds and reuses its map but performs nothing.
#pragma once

#include <cstdint>

struct SNetHost {
    // Performs the Networking event with `map` as async_load. `dataEvent` is
    // true for received data, whose event runs even while a room change is
    // pending; connects, disconnects and connect results wait for it.
    void (*fireNetworkEvent)(int32_t map, bool dataEvent);
};
extern SNetHost g_NetHost;

// Instance and room commands: the work behind the instance, place, motion,
// room and game built-ins, done on the current room. Objects to search are
// given as -3 (every instance of the room), an instance id (100000 and up)
// or an object index (the object and its descendants).
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t COMMAND_ALL = -3;

int32_t Command_InstanceNumber(int32_t object);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
// Contact moves in unit steps along a direction (a maximum of 0 or less
// means 1000 steps); all chooses every instance or only solid ones as
// obstacles. MoveOutside gives whether self ended free.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
// Reverses (or, advanced, reflects) self's motion against what it would meet.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);

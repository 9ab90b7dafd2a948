// The bodies of the debugger link's replies: the game structure (which code
// units, objects, scripts, built-ins and timelines the game has and where
// their byte code lives), dumps of values, variable lists, instances and data
// structures, buffers, and the command that sets a value in a data structure.
// Every number is written with the link's encodings (net/Debug_Wire.h). The
// link reaches these through its host table (SDebugLinkHost), which start-up
// fills.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CInstance;
class CNetSocket;
class CVariableList;
class IBuffer;
class VMBuffer;
struct SVMContext;

// Section tags of the structure packet.
constexpr uint32_t DEBUG_TAG_VERSION = 0x5645525F;   // 'VER_'
constexpr uint32_t DEBUG_TAG_CODE = 0x434F4445;      // 'CODE'
constexpr uint32_t DEBUG_TAG_OBJECTS = 0x4F424A5F;   // 'OBJ_'
constexpr uint32_t DEBUG_TAG_SCRIPTS = 0x53435254;   // 'SCRT'
constexpr uint32_t DEBUG_TAG_FUNCTIONS = 0x46554E43; // 'FUNC'
constexpr uint32_t DEBUG_TAG_ROOM_CODE = 0x43434F44; // 'CCOD'
constexpr uint32_t DEBUG_TAG_TIMELINES = 0x544D4C4E; // 'TMLN'

constexpr uint32_t DEBUG_ABSENT = 0xFFFFFFFFu;
constexpr int32_t DEBUG_PAGE_ITEMS = 50;

void VM_DebugWriteValue(IBuffer* reply, const SValue* value);
void VM_DebugWriteVariableList(IBuffer* reply, CVariableList* list, bool include);
// Writes the page header for a structure of `size` items asked from `start`
// and gives the first item and the number of items that follow.
void VM_DebugWritePageHeader(IBuffer* reply, int32_t size, int32_t start, int32_t* first, int32_t* count);
void VM_DebugWriteInstance(IBuffer* reply, CInstance* instance);
void VM_DebugWriteDSCounts(IBuffer* reply);
void VM_DebugWriteInstanceList(IBuffer* reply, bool include);
void VM_DebugWriteGlobals(IBuffer* reply, int32_t flags);
void VM_DebugWriteState(IBuffer* reply, int32_t flags);
// The running script's arguments, then its callers' frames, innermost
// first; u32 0xFFFFFFFF without flag bit 6.
void VM_DebugWriteCallStack(IBuffer* reply, const SVMContext* context, int32_t flags);
// The render states, draw colour, draw alpha and 3D mode; u32 0 when not included.
void VM_DebugWriteDrawState(IBuffer* reply, bool include);
// The texture count, the application surface and every surface's id; u32 0
// when not included.
void Debug_WriteSurfaceIds(IBuffer* reply, bool include);

// Runs one watch's code (already patched for this game): self and other
// are the running code's, else an instance of the link's own. The result is
// the value the code leaves, or the text "Unable to evaluate" when the code
// is refused by the load-time check or stops with an error (false).
bool Debug_EvaluateWatch(const char* text, const VMBuffer* code, SValue* out);
// Deletes the link's own watch instance.
void Debug_FreeWatchInstance();

bool VM_DebugSetListValue(int32_t index, int32_t position, const SValue* value);
bool VM_DebugSetMapValue(int32_t index, int32_t position, const SValue* value);
bool VM_DebugSetStackValue(int32_t index, int32_t position, const SValue* value);
bool VM_DebugSetQueueValue(int32_t index, int32_t position, const SValue* value);
bool VM_DebugSetPriorityValue(int32_t index, int32_t position, const SValue* value);
bool VM_DebugSetGridValue(int32_t index, int32_t x, int32_t y, const SValue* value);

void Debug_SendGameStructure(CNetSocket* client, IBuffer* reply);
void Debug_CmdInstances(IBuffer* reply, IBuffer* request);
void Debug_CmdWatches(IBuffer* reply, IBuffer* request);
void Debug_CmdGlobals(IBuffer* reply, IBuffer* request);
void Debug_CmdArray(IBuffer* reply, IBuffer* request);
void Debug_CmdDataStructure(IBuffer* reply, IBuffer* request);
void Debug_CmdBuffer(IBuffer* reply, IBuffer* request);
void Debug_CmdSetValue(IBuffer* reply, IBuffer* request);
void Debug_CmdTexture(IBuffer* reply, IBuffer* request);

// The code address of an instruction of a loaded code unit that the
// debugger names by its handle; null for anything else.
uint8_t* Debug_InstructionAt(uint64_t handle);
// The handle the debugger is given for a code unit's byte code.
uint64_t Debug_CodeHandle(const uint8_t* code);
// Array handles: each array a dump shows is kept alive until the link forgets it.
uint64_t Debug_ArrayHandle(const SValue* arrayValue);
void Debug_ForgetArrays();


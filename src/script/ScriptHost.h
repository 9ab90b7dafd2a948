// What the script engine needs of the game world that runs it: instances by
// id, their variable lists, the instances a with-block visits, variables of
// another instance or object, object names and throw-away instances; and,
// for error reports, the names of events, timelines and shaders, the dialog
// preparation and the run control that ends a game or the process. The
// game world fills the table when it starts (Runner_InstallScriptHost); a
// test program fills one of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Value.h"
#include "script/Instance_Fwd.h"

struct SScriptHost {
    // The instance with this id in the current room (deleted and
    // deactivated ones included), or null; negative ids find nothing.
    CInstance* (*findById)(int32_t id);
    // The instance's id, -1 for null.
    int32_t (*instanceId)(CInstance* instance);
    // Neither marked deleted nor deactivated.
    bool (*isLive)(CInstance* instance);
    // The user-variable list of an instance, or null when it keeps its
    // variables elsewhere (or the instance is null).
    CVariableList* (*variableList)(CInstance* instance);
    // The interpreter's with-block over -3 (the room's active list) or an
    // object index: each live instance it visits is offered to
    // VM_WithListHas (which adds it when it is new), in the order the block
    // visits them from: the object's instances (descendants included), then
    // the instances changed into it or activated in this stage.
    void (*offerWithInstances)(int32_t target);
    // The tree executor's with-block: appends the same instances to the
    // list in list order, each once.
    void (*collectWith)(int32_t target, std::vector<CInstance*>* out);
    // Reads a variable of the first live instance of a target (-3 all, an
    // object index or an instance id); sets g_VariableNoInstance when there
    // is none. The write goes to an instance id, or to every live instance
    // of -3 or of an object; a write that finds no instance reports it and
    // gives false.
    bool (*getFromTarget)(int32_t target, int32_t slot, int32_t index, SValue* out);
    bool (*setOnTarget)(int32_t target, int32_t slot, int32_t index, const SValue* value);
    // Name of an object, "<undefined>" when there is none.
    const char* (*objectName)(int32_t objectIndex);
    // An instance at (0, 0) with id 0 and object 0 that joins no list: the
    // self and other of code that runs outside any room (library start-up
    // code, extension init and final functions); deleteScratch tears it down.
    CInstance* (*createScratch)();
    void (*deleteScratch)(CInstance* instance);

    // ---- errors and run control ----
    // The event's description for error reports, e.g. "Step Event".
    const char* (*eventDescription)(int32_t type, int32_t number);
    const char* (*timelineName)(int32_t index);
    // While a shader compiles (event_type -1): its name and whether it is
    // the fragment shader.
    const char* (*shaderErrorName)();
    bool (*shaderErrorIsFragment)();
    // Shows the main window (windowed) so that a dialog can be seen.
    void (*prepareForDialog)();
    // Forgets keys and buttons held while a dialog was open.
    void (*clearInput)();
    // After a fatal error: a game started by another game requests its own
    // end (it returns to that game) and gives true; otherwise the process
    // ends with exitCode through the normal shutdown, and it gives false.
    bool (*endAfterFatalError)(int exitCode);
    // After an error the player chose to abort: the frame ends the game and
    // the main loop stops.
    void (*endAfterError)();
};

// Zero until the game world (or a test) fills it.
extern SScriptHost g_ScriptHost;

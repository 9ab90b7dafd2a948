// The check that start-up filled every host table of the layers below: a
// table member left empty would be called as null the first time the lower
// layer needs it, so the run refuses to start instead.
#include "app/App_Startup.h"

#include "assets/AssetHost.h"
#include "audio/AudioHost.h"
#include "base/BaseHost.h"
#include "base/Buffer.h"
#include "base/Console.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "net/DebugLink.h"
#include "net/NetHost.h"
#include "physics/PhysicsHost.h"
#include "platform/WindowHost.h"
#include "runner/frame/Frame_Host.h"
#include "runner/files/Runner_Load.h"
#include "script/ScriptHost.h"

namespace {

// One row of the check, kept in an anonymous namespace so it stays private to this file; the two
// names serve only the console message, and the flag carries the whole verdict for that member.
struct SHostMember {
    // The label printed in the message, which need not match the global's name: "debugger link"
    // stands for g_DebugLinkHost and "buffer surface" for g_BufferSurfaceHost.
    const char* table;
    // The member's name as spelled in its host struct, so a message points straight at the field
    // to fill.
    const char* member;
    // True when the member's function pointer was non-null at the moment the row was built inside
    // App_CheckHosts.
    bool set;
};

} // namespace

// Returns true only when every listed member is set, and prints one console line per empty member
// before returning false. Only members named in the array are checked, so a member added to any
// host struct stays unchecked until a row for it is added here. Results depend on call order:
// called before start-up fills the tables, it reports every row as missing.
bool App_CheckHosts()
{
    // A local array built on each call, so every pointer is read when the check runs, not at
    // static initialisation. It holds 67 rows; if g_WindowHost.wheel is null, its row becomes
    // {"window", "wheel", false}.
    const SHostMember members[] = {
        {"script", "findById", g_ScriptHost.findById != nullptr},
        {"script", "instanceId", g_ScriptHost.instanceId != nullptr},
        {"script", "isLive", g_ScriptHost.isLive != nullptr},
        {"script", "variableList", g_ScriptHost.variableList != nullptr},
        {"script", "offerWithInstances", g_ScriptHost.offerWithInstances != nullptr},
        {"script", "collectWith", g_ScriptHost.collectWith != nullptr},
        {"script", "getFromTarget", g_ScriptHost.getFromTarget != nullptr},
        {"script", "setOnTarget", g_ScriptHost.setOnTarget != nullptr},
        {"script", "objectName", g_ScriptHost.objectName != nullptr},
        {"script", "createScratch", g_ScriptHost.createScratch != nullptr},
        {"script", "deleteScratch", g_ScriptHost.deleteScratch != nullptr},
        {"script", "eventDescription", g_ScriptHost.eventDescription != nullptr},
        {"script", "timelineName", g_ScriptHost.timelineName != nullptr},
        {"script", "shaderErrorName", g_ScriptHost.shaderErrorName != nullptr},
        {"script", "shaderErrorIsFragment", g_ScriptHost.shaderErrorIsFragment != nullptr},
        {"script", "prepareForDialog", g_ScriptHost.prepareForDialog != nullptr},
        {"script", "clearInput", g_ScriptHost.clearInput != nullptr},
        {"script", "endAfterFatalError", g_ScriptHost.endAfterFatalError != nullptr},
        {"script", "endAfterError", g_ScriptHost.endAfterError != nullptr},
        {"audio", "roomSpeed", g_AudioHost.roomSpeed != nullptr},
        {"physics", "currentWorld", g_PhysicsHost.currentWorld != nullptr},
        {"physics", "syncBodiesFromOwners", g_PhysicsHost.syncBodiesFromOwners != nullptr},
        {"physics", "syncOwnersFromBodies", g_PhysicsHost.syncOwnersFromBodies != nullptr},
        {"physics", "forgetOwners", g_PhysicsHost.forgetOwners != nullptr},
        {"physics", "contact", g_PhysicsHost.contact != nullptr},
        {"physics", "collisionPartners", g_PhysicsHost.collisionPartners != nullptr},
        {"physics", "objectParent", g_PhysicsHost.objectParent != nullptr},
        {"physics", "objectName", g_PhysicsHost.objectName != nullptr},
        {"physics", "ownerName", g_PhysicsHost.ownerName != nullptr},
        {"physics", "ownerPlace", g_PhysicsHost.ownerPlace != nullptr},
        {"physics", "ownerObject", g_PhysicsHost.ownerObject != nullptr},
        {"physics", "setOwnerObject", g_PhysicsHost.setOwnerObject != nullptr},
        {"asset", "httpGet", g_AssetHost.httpGet != nullptr},
        {"asset", "roomSpeed", g_AssetHost.roomSpeed != nullptr},
        {"asset", "drawInstanceSkeleton", g_AssetHost.drawInstanceSkeleton != nullptr},
        {"network", "fireNetworkEvent", g_NetHost.fireNetworkEvent != nullptr},
        {"frame", "tick", g_FrameHost.tick != nullptr},
        {"frame", "iapEvents", g_FrameHost.iapEvents != nullptr},
        {"frame", "asyncUpdate", g_FrameHost.asyncUpdate != nullptr},
        {"frame", "dispatchCallbacks", g_FrameHost.dispatchCallbacks != nullptr},
        {"debugger link", "mouseLeftDown", g_DebugLinkHost.mouseLeftDown != nullptr},
        {"debugger link", "instanceUnderMouse", g_DebugLinkHost.instanceUnderMouse != nullptr},
        {"debugger link", "sendGameStructure", g_DebugLinkHost.sendGameStructure != nullptr},
        {"debugger link", "instructionAt", g_DebugLinkHost.instructionAt != nullptr},
        {"debugger link", "forgetArrays", g_DebugLinkHost.forgetArrays != nullptr},
        {"debugger link", "freeWatchInstance", g_DebugLinkHost.freeWatchInstance != nullptr},
        {"debugger link", "restartGame", g_DebugLinkHost.restartGame != nullptr},
        {"window", "keyDown", g_WindowHost.keyDown != nullptr},
        {"window", "keyUp", g_WindowHost.keyUp != nullptr},
        {"window", "charTyped", g_WindowHost.charTyped != nullptr},
        {"window", "mouseDown", g_WindowHost.mouseDown != nullptr},
        {"window", "mouseUp", g_WindowHost.mouseUp != nullptr},
        {"window", "wheel", g_WindowHost.wheel != nullptr},
        {"window", "gamepadsChanged", g_WindowHost.gamepadsChanged != nullptr},
        {"window", "focusLost", g_WindowHost.focusLost != nullptr},
        {"window", "closeRequested", g_WindowHost.closeRequested != nullptr},
        {"overlay", "handleInput", g_OverlayHost.handleInput != nullptr},
        {"overlay", "drawPage", g_OverlayHost.drawPage != nullptr},
        {"base", "runtimeError", g_BaseHost.runtimeError != nullptr},
        {"base", "runtimeNotice", g_BaseHost.runtimeNotice != nullptr},
        {"base", "currentFunctionName", g_BaseHost.currentFunctionName != nullptr},
        {"base", "fatalMessage", g_BaseHost.fatalMessage != nullptr},
        {"buffer surface", "size", g_BufferSurfaceHost.size != nullptr},
        {"buffer surface", "read", g_BufferSurfaceHost.read != nullptr},
        {"buffer surface", "write", g_BufferSurfaceHost.write != nullptr},
        {"loader", "chunkReader", g_LoaderHost.chunkReader != nullptr},
        {"loader", "allowedOrientations", g_LoaderHost.allowedOrientations != nullptr},
    };
    // Starts true and can only flip to false, so a single empty member is enough to refuse the
    // run.
    bool full = true;
    // Walks every row rather than stopping at the first miss, so one start-up names all the gaps
    // at once.
    for (const SHostMember& m : members) {
        // Filled members print nothing; only gaps reach the console.
        if (m.set) continue;
        // For the wheel example above this prints "start-up: the window host has no wheel". The
        // console is used here, so it must already be set up when the check runs.
        g_DebugConsole->Output("start-up: the %s host has no %s\n", m.table, m.member);
        // Only the flag changes; the loop goes on to the next row.
        full = false;
    }
    // False when at least one row was empty; each such row has by now been printed.
    return full;
}

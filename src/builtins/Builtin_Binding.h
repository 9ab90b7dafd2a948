// The binding of a built-in function: its name, its handler, its argument
// count and the registrar's flag byte. Each subject file keeps its bindings
// in a table, in any order; start-up walks the ordered list of
// builtins/Builtin_Order.inc and takes each row's handler from its binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "script/Code_Function.h"

struct SBuiltinBinding {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;      // -1: any number; the same as the ordered list's
    uint8_t flags = 0; // the registrar's flag byte
};

struct SBuiltinBindings {
    const SBuiltinBinding* rows;
    size_t count;
};

// Defines the binding table `table` of a subject file over its rows.
#define FW_BINDINGS(table, rows) const SBuiltinBindings table = {rows, sizeof(rows) / sizeof((rows)[0])}

// Every binding table, one per subject file.
#define FW_BINDING_TABLES(X) \
    X(g_ActionBindings) \
    X(g_ArrayBindings) \
    X(g_BufferBindings) \
    X(g_CDAudioBindings) \
    X(g_ClipboardBindings) \
    X(g_CollisionBindings) \
    X(g_DSGridBindings) \
    X(g_DSListBindings) \
    X(g_DataStructureBindings) \
    X(g_DateBindings) \
    X(g_DisplayBindings) \
    X(g_DisplayMetricsBindings) \
    X(g_EventBindings) \
    X(g_ExternalBindings) \
    X(g_FileBindings) \
    X(g_FileSystemBindings) \
    X(g_GameBindings) \
    X(g_GamepadBindings) \
    X(g_GeometryBindings) \
    X(g_Graphics3DBindings) \
    X(g_GraphicsBindings) \
    X(g_HashBindings) \
    X(g_HighscoreBindings) \
    X(g_HttpBindings) \
    X(g_IAPBindings) \
    X(g_IniBindings) \
    X(g_InputBindings) \
    X(g_InstanceBindings) \
    X(g_InteractionBindings) \
    X(g_JsonBindings) \
    X(g_MathBindings) \
    X(g_MatrixBindings) \
    X(g_MiscBindings) \
    X(g_MotionBindings) \
    X(g_NetworkBindings) \
    X(g_OSBindings) \
    X(g_ParticleBindings) \
    X(g_PathResourceBindings) \
    X(g_PhysicsBindings) \
    X(g_PhysicsParticleBindings) \
    X(g_ProcessBindings) \
    X(g_PushBindings) \
    X(g_RegistryBindings) \
    X(g_ResourceBindings) \
    X(g_ResourceDefinitionBindings) \
    X(g_ResourceMediaBindings) \
    X(g_ResourceSpriteBindings) \
    X(g_RoomBindings) \
    X(g_ScreenBindings) \
    X(g_SecureMapBindings) \
    X(g_ShaderBindings) \
    X(g_SkeletonBindings) \
    X(g_SoundBindings) \
    X(g_SteamBindings) \
    X(g_StringBindings) \
    X(g_SurfaceBindings) \
    X(g_TextBindings) \
    X(g_TextureBindings) \
    X(g_TileBindings) \
    X(g_TransitionBindings) \
    X(g_TypeBindings) \
    X(g_UrlBindings) \
    X(g_VariableBindings) \
    X(g_VertexBufferBindings) \
    X(g_VertexFormatBindings) \
    X(g_VirtualKeyBindings) \
    X(g_Win8Bindings) \
    X(g_WindowBindings) \
    X(g_ZipBindings) \
    X(g_ZuzoBindings)

#define FW_DECLARE_BINDINGS(table) extern const SBuiltinBindings table;
FW_BINDING_TABLES(FW_DECLARE_BINDINGS)
#undef FW_DECLARE_BINDINGS

// The groups of the ordered list, in start-up's order: each is registered by
// one step of start-up (Register.h).
enum class EBuiltinGroup : uint8_t {
    Motion,
    Game,
    Math,
    String,
    MathGeometry,
    Display,
    DrawState,
    TextureText,
    SpriteDraw,
    BackgroundDraw,
    Surface,
    Tile,
    Skeleton,
    SwfAA,
    Action,
    File,
    FileSystem,
    Ini,
    Http,
    Json,
    Zip,
    Resource,
    PathResource,
    ResourceLate,
    Interaction,
    Graphics3D,
    Particle,
    Event,
    External,
    Misc,
    Date,
    DS,
    Sound,
    Physics,
    PhysicsParticle,
    Gamepad,
    Buffer,
    VertexBuffer,
    Network,
    Shader,
    VertexFormat,
    Steam,
    Push,
    IAP,
    Zuzo,
    Win8,
};

struct SBuiltinOrderRow {
    const char* name;
    int32_t argc;
    EBuiltinGroup group;
};

// The ordered list: row i is the built-in of id i once start-up has
// registered every group (Builtin_Binding.cpp).
const SBuiltinOrderRow* Builtins_Order(size_t* count);
// Registers the ordered list's rows of that group, in the list's order,
// each with its binding's handler and flags, taken from the given tables
// (those that bind the group's rows).
void Builtins_RegisterGroup(EBuiltinGroup group, std::initializer_list<const SBuiltinBindings*> tables);

// Every binding table (Builtin_Tables.cpp).
const SBuiltinBindings* const* Builtins_BindingTables(size_t* count);
// The binding of that name over every table, or null.
const SBuiltinBinding* Builtins_FindBinding(const char* name);

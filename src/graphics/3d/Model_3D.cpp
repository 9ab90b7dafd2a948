/*
 * Keeps 3D models as lists of commands in a global table of slots, saves and loads them as text,
 * and draws them. Script calls add commands through Append. Save and Load use a "100" line, a
 * count line, then one line per command with its type and ten values; integer slots sit as ints in
 * the value union. Draw looks for a recording made for the same texture argument whose texture is
 * still the same one. Failing that, it replays the commands through the 3D builder with
 * g_CurrentRecording set, so the builder's finished primitives land in a new recording, and then
 * plays it. Recordings hang off the model in a doubly linked list, and Clear frees them all.
 */
#include "graphics/3d/Model_3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/Stream.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_DrawColour.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"
#include "graphics/device/D3D9_Device.h"

// Slots can be null after Model3D_Destroy; g_3DModelCount is the number of slots in use and
// g_3DModelCapacity the number allocated.
C3DModel** g_3DModels = nullptr;
int32_t g_3DModelCount = 0;
int32_t g_3DModelCapacity = 0;

namespace {

// Whether the command slot `slot` (0-based) of a command type holds an integer.
bool IsIntegerSlot(int type, int slot)
{
    // These are the colour slots of the coloured vertices, the closed and steps slots of cylinder
    // and cone, and the steps slot of the ellipsoid, in the positions Append uses.
    switch (type) {
    case MODEL_CMD_VERTEX_COLOUR: return slot == 3;
    case MODEL_CMD_VERTEX_TEXTURE_COLOUR: return slot == 5;
    case MODEL_CMD_VERTEX_NORMAL_COLOUR: return slot == 6;
    case MODEL_CMD_VERTEX_NORMAL_TEXTURE_COLOUR: return slot == 8;
    case MODEL_CMD_CYLINDER:
    case MODEL_CMD_CONE: return slot == 8 || slot == 9;
    case MODEL_CMD_ELLIPSOID: return slot == 8;
    default: return false;
    }
}

// A float read from a file as an integer slot: truncated toward zero, and 0
// for values no int32 holds.
int32_t TruncateToInt(float f)
{
    // NaN fails both comparisons, so it maps to 0 as well; -3.7 gives -3.
    if (!(f > -2147483649.0f && f < 2147483648.0f)) return 0;
    return (int32_t)f;
}

} // namespace

// ---- models ---------------------------------------------------------------------------------------

C3DModel::~C3DModel() { Clear(); }

void C3DModel::AddCommandRaw(const S3DModelCommand& command)
{
    // Each command is copied into its own heap object; the pointer array starts at 32 and then
    // doubles (32 full grows to 64).
    if (m_CommandCount >= m_CommandCapacity) {
        const int32_t capacity = m_CommandCount == 0 ? 32 : m_CommandCount * 2;
        auto* grown = static_cast<S3DModelCommand**>(MemoryManager_Alloc(sizeof(S3DModelCommand*) * (size_t)capacity));
        if (m_CommandCount > 0) std::memcpy(grown, m_Commands, sizeof(S3DModelCommand*) * (size_t)m_CommandCount);
        MemoryManager_Free(m_Commands);
        m_Commands = grown;
        m_CommandCapacity = capacity;
    }
    m_Commands[m_CommandCount++] = new S3DModelCommand(command);
}

void C3DModel::AddCommand(int type, const float values[10])
{
    S3DModelCommand c{};
    c.type = type;
    // Every slot is stored as a float, including those IsIntegerSlot marks as integers.
    for (int i = 0; i < 10; ++i) c.value[i].f = values[i];
    AddCommandRaw(c);
}

void C3DModel::Clear()
{
    for (int i = 0; i < m_CommandCount; ++i) delete m_Commands[i];
    MemoryManager_Free(m_Commands);
    m_Commands = nullptr;
    m_CommandCount = m_CommandCapacity = 0;
    // The recordings are freed with the commands, so the model ends empty with no recordings.
    for (CGraphicsRecording* r = m_Head; r != nullptr;) {
        CGraphicsRecording* next = r->m_Next;
        delete r;
        r = next;
    }
    m_Head = m_Tail = nullptr;
    m_RecordingCount = 0;
}

bool C3DModel::Save(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    // The first line must be exactly "100" for Load to accept the file.
    std::fprintf(f, "%d\n", 100);
    std::fprintf(f, "%d\n", m_CommandCount);
    for (int i = 0; i < m_CommandCount; ++i) {
        const S3DModelCommand& c = *m_Commands[i];
        std::fprintf(f, "%d", c.type);
        for (int s = 0; s < 10; ++s)
            std::fprintf(f, " %10.4f", IsIntegerSlot(c.type, s) ? (double)c.value[s].i : (double)c.value[s].f);
        std::fprintf(f, "\n");
    }
    const bool ok = std::ferror(f) == 0;
    // The result is true only when no write failed and the file closed.
    return std::fclose(f) == 0 && ok;
}

// CR, LF and NUL all separate lines, so blank lines and CRLF endings are skipped. The result is a
// NUL-terminated copy that the caller frees with MemoryManager_Free, or null at the end of the
// data. From position 0, "\r\n12 3\r\n" gives "12 3" and leaves the position at 6.
char* Model3D_ReadLine(const uint8_t* data, int64_t size, int64_t* position)
{
    int64_t p = *position;
    while (p < size && (data[p] == '\r' || data[p] == '\n' || data[p] == 0)) ++p;
    const int64_t start = p;
    while (p < size && data[p] != '\r' && data[p] != '\n' && data[p] != 0) ++p;
    *position = p;
    if (p == start) return nullptr;
    char* line = static_cast<char*>(MemoryManager_AllocNoClear((size_t)(p - start) + 1));
    std::memcpy(line, data + start, (size_t)(p - start));
    line[p - start] = '\0';
    return line;
}

bool C3DModel::Load(const char* name)
{
    // Clearing first means a failed load leaves an empty model.
    Clear();
    if (name == nullptr) return false;
    CStream stream;
    if (!stream.LoadFile(name, 0) || stream.GetData() == nullptr || stream.GetSize() <= 0) return false;
    const uint8_t* data = stream.GetData();
    const int64_t size = stream.GetSize();
    int64_t pos = 0;
    char* line = Model3D_ReadLine(data, size, &pos);
    const bool versionOk = line != nullptr && std::strcmp(line, "100") == 0;
    MemoryManager_Free(line);
    if (!versionOk) return false;

    line = Model3D_ReadLine(data, size, &pos);
    int count = 0;
    // A line that atoi cannot read gives 0, so the model loads empty and the call returns true.
    if (line != nullptr) count = std::atoi(line);
    MemoryManager_Free(line);
    if (count <= 0) return true; // a negative count loads as an empty model

    // Every command line takes at least two bytes, so a count larger than
    // the rest of the file can hold is not reserved up front.
    const int64_t most = (size - pos) / 2 + 1;
    // With 10 bytes left, most is 6; a count of 1000 reserves 6, and AddCommandRaw grows the array
    // past that.
    const int32_t reserve = (int32_t)(count < most ? count : most);
    m_Commands = static_cast<S3DModelCommand**>(MemoryManager_Alloc(sizeof(S3DModelCommand*) * (size_t)reserve));
    m_CommandCapacity = reserve;

    // Values a short line leaves out keep those of the line before.
    int type = 0;
    float v[10] = {};
    for (int n = 0; n < count; ++n) {
        line = Model3D_ReadLine(data, size, &pos);
        if (line == nullptr) break; // fewer lines than the count: the commands read so far
        // sscanf stops at the first field it cannot read, so a line that does not start with a
        // number keeps the previous type as well.
        std::sscanf(line, "%d %f %f %f %f %f %f %f %f %f %f", &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &v[8], &v[9]);
        MemoryManager_Free(line);
        S3DModelCommand c{};
        c.type = type;
        for (int s = 0; s < 10; ++s) {
            // Integer slots are converted here once, so Replay reads them through .i.
            if (IsIntegerSlot(type, s))
                c.value[s].i = TruncateToInt(v[s]);
            else
                c.value[s].f = v[s];
        }
        AddCommandRaw(c);
    }
    return true;
}

// Issues the commands in order to the 3D builder with the given texture. It returns true when any
// command takes the draw colour, that is, vertices without their own colour and every shape; Draw
// uses this to decide whether the recording can be recoloured.
bool C3DModel::Replay(int64_t texture)
{
    bool usesDrawColour = false;
    for (int i = 0; i < m_CommandCount; ++i) {
        const S3DModelCommand& c = *m_Commands[i];
        auto f = [&](int s) { return c.value[s].f; };
        auto n = [&](int s) { return c.value[s].i; };
        switch (c.type) {
        // The primitive kind is stored as a float and rounded back here.
        case MODEL_CMD_BEGIN: GR_3D_PrimitiveBegin(Real_RoundToInt32(f(0)), texture); break;
        case MODEL_CMD_END: GR_3D_PrimitiveEnd(); break;
        case MODEL_CMD_VERTEX:
            GR_3D_Vertex(f(0), f(1), f(2));
            usesDrawColour = true;
            break;
        case MODEL_CMD_VERTEX_COLOUR: GR_3D_VertexColour(f(0), f(1), f(2), n(3), f(4)); break;
        case MODEL_CMD_VERTEX_TEXTURE:
            GR_3D_VertexTexture(f(0), f(1), f(2), f(3), f(4));
            usesDrawColour = true;
            break;
        case MODEL_CMD_VERTEX_TEXTURE_COLOUR: GR_3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), n(5), f(6)); break;
        case MODEL_CMD_VERTEX_NORMAL:
            GR_3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5));
            usesDrawColour = true;
            break;
        case MODEL_CMD_VERTEX_NORMAL_COLOUR:
            GR_3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), n(6), f(7));
            break;
        case MODEL_CMD_VERTEX_NORMAL_TEXTURE:
            GR_3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
            usesDrawColour = true;
            break;
        case MODEL_CMD_VERTEX_NORMAL_TEXTURE_COLOUR:
            GR_3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), n(8), f(9));
            break;
        case MODEL_CMD_BLOCK:
            GR_3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            usesDrawColour = true;
            break;
        case MODEL_CMD_CYLINDER:
            GR_3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
            usesDrawColour = true;
            break;
        case MODEL_CMD_CONE:
            GR_3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
            usesDrawColour = true;
            break;
        case MODEL_CMD_ELLIPSOID:
            GR_3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8));
            usesDrawColour = true;
            break;
        case MODEL_CMD_WALL:
            GR_3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            usesDrawColour = true;
            break;
        case MODEL_CMD_FLOOR:
            GR_3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            usesDrawColour = true;
            break;
        default: break; // unknown types are kept but draw nothing
        }
    }
    return usesDrawColour;
}

namespace {

// The device texture a draw's texture argument stands for now: none for -1,
// the texture of an id of 16384 or less, else that of the page entry.
SDeviceTexture* DeviceTextureOf(int64_t texture)
{
    if (texture == -1) return nullptr;
    // Negative ids other than -1, and ids with no texture, give null just like -1, so their serial
    // is 0.
    if (texture <= 16384)
        return texture >= 0 && Texture_Exists((int)texture) ? Texture_GetDeviceTexture((int)texture) : nullptr;
    const STexturePageEntry* entry = Texture_EntryFromHandle(texture);
    return entry != nullptr && Texture_Exists(entry->texture) ? Texture_GetDeviceTexture(entry->texture) : nullptr;
}

} // namespace

void C3DModel::Draw(float x, float y, float z, int64_t texture)
{
    // A recording is made for the texture its handle gave then. When that
    // texture has been freed since (a surface freed, another made in its
    // place under the same id), the recording goes and the model is
    // recorded again: its texture coordinates were fitted to the old one.
    SDeviceTexture* const device = DeviceTextureOf(texture);
    const uint64_t serial = device != nullptr ? device->serial : 0;
    // Only the first recording with the same texture argument is used. A stale one is unlinked and
    // deleted, and the break falls through to making a new recording.
    for (CGraphicsRecording* r = m_Head; r != nullptr; r = r->m_Next) {
        if (r->m_Texture != texture) continue;
        if (r->m_TextureSerial != serial) {
            if (r->m_Prev) r->m_Prev->m_Next = r->m_Next;
            else m_Head = r->m_Next;
            if (r->m_Next) r->m_Next->m_Prev = r->m_Prev;
            else m_Tail = r->m_Prev;
            --m_RecordingCount;
            delete r;
            break;
        }
        // Stamp 1 marks a recording with no draw-colour vertices. Otherwise the vertices are
        // recoloured only when the draw colour differs with bit 0 cleared: stamp 0xFF808080 and
        // draw colour 0xFF808081 match, so nothing changes.
        if (r->m_ColourStamp != 1 && (uint32_t)r->m_ColourStamp != (g_DrawColour & ~1u)) r->Recolour(g_DrawColour);
        r->m_DeviceTexture = device;
        r->Play(x, y, z);
        return;
    }
    auto* r = new CGraphicsRecording();
    // The stamp starts as the draw colour with bit 0 cleared, as the builder stores draw-colour
    // vertices.
    r->m_ColourStamp = (int32_t)(g_DrawColour & ~1u);
    r->m_Texture = texture;
    r->m_TextureSerial = serial;
    r->m_DeviceTexture = device;
    r->m_Prev = m_Tail;
    if (m_Tail) m_Tail->m_Next = r;
    else m_Head = r;
    m_Tail = r;
    ++m_RecordingCount;

    // Set only around Replay so the builder records into r; it is cleared before Play.
    g_CurrentRecording = r;
    const bool usesDrawColour = Replay(texture);
    g_CurrentRecording = nullptr;
    // Stamp 1 is odd, so both Recolour and the check in the loop above skip this recording from
    // now on.
    if (!usesDrawColour) r->m_ColourStamp = 1;
    r->Play(x, y, z);
}

// ---- the model table ------------------------------------------------------------------------------

C3DModel* Model3D_Get(int id)
{
    // Null for ids out of range and for destroyed slots.
    if (id < 0 || id >= g_3DModelCount) return nullptr;
    return g_3DModels[id];
}

int Model3D_Create()
{
    int slot = 0;
    while (slot < g_3DModelCount && g_3DModels[slot] != nullptr) ++slot;
    if (slot == g_3DModelCount) {
        if (g_3DModelCount >= g_3DModelCapacity) {
            const int32_t capacity = g_3DModelCapacity == 0 ? 16 : g_3DModelCapacity * 2;
            g_3DModels = static_cast<C3DModel**>(MemoryManager_Realloc(g_3DModels, sizeof(C3DModel*) * (size_t)capacity));
            g_3DModelCapacity = capacity;
        }
        ++g_3DModelCount;
    }
    g_3DModels[slot] = new C3DModel();
    return slot;
}

void Model3D_Destroy(int id)
{
    C3DModel* m = Model3D_Get(id);
    if (m == nullptr) return;
    delete m;
    // The slot is nulled rather than removed, so other ids stay valid and the next Model3D_Create
    // can reuse it.
    g_3DModels[id] = nullptr;
}

void Model3D_FreeAll()
{
    // Deleting a null slot does nothing.
    for (int i = 0; i < g_3DModelCount; ++i) delete g_3DModels[i];
    MemoryManager_Free(g_3DModels);
    g_3DModels = nullptr;
    g_3DModelCount = g_3DModelCapacity = 0;
}

void Model3D_ReleaseDeviceBuffers()
{
    // Only the vertex buffers go; the vertices stay, so each recording's next Play builds its
    // buffers again.
    for (int i = 0; i < g_3DModelCount; ++i)
        if (C3DModel* m = g_3DModels[i])
            for (CGraphicsRecording* r = m->m_Head; r != nullptr; r = r->m_Next) r->ReleaseBuffers();
}

void Model3D_Clear(int id)
{
    if (C3DModel* m = Model3D_Get(id)) m->Clear();
}

bool Model3D_Load(int id, const char* path)
{
    C3DModel* m = Model3D_Get(id);
    return m != nullptr && m->Load(path);
}

bool Model3D_Save(int id, const char* path)
{
    C3DModel* m = Model3D_Get(id);
    return m != nullptr && m->Save(path);
}

void Model3D_Draw(int id, float x, float y, float z, int64_t texture)
{
    if (C3DModel* m = Model3D_Get(id)) m->Draw(x, y, z, texture);
}

namespace {

void Append(int id, int type, std::initializer_list<float> values, std::initializer_list<int32_t> integers = {},
            int firstInteger = 0)
{
    // An unknown id is ignored.
    C3DModel* m = Model3D_Get(id);
    if (m == nullptr) return;
    S3DModelCommand c{};
    c.type = type;
    int s = 0;
    // Floats fill the slots from 0 in order, then the integers overwrite slots from firstInteger
    // on; the 0 in each float list holds the colour slot's place. For VertexColour, slots 0 to 2
    // are x, y, z, slot 3 is the colour and slot 4 is alpha.
    for (float v : values) c.value[s++].f = v;
    s = firstInteger;
    for (int32_t v : integers) c.value[s++].i = v;
    m->AddCommandRaw(c);
}

} // namespace

void Model3D_PrimitiveBegin(int id, int kind) { Append(id, MODEL_CMD_BEGIN, {(float)kind}); }
void Model3D_PrimitiveEnd(int id) { Append(id, MODEL_CMD_END, {}); }
void Model3D_Vertex(int id, float x, float y, float z) { Append(id, MODEL_CMD_VERTEX, {x, y, z}); }
void Model3D_VertexColour(int id, float x, float y, float z, int32_t colour, float alpha)
{
    Append(id, MODEL_CMD_VERTEX_COLOUR, {x, y, z, 0, alpha}, {colour}, 3);
}
void Model3D_VertexTexture(int id, float x, float y, float z, float u, float v)
{
    Append(id, MODEL_CMD_VERTEX_TEXTURE, {x, y, z, u, v});
}
void Model3D_VertexTextureColour(int id, float x, float y, float z, float u, float v, int32_t colour, float alpha)
{
    Append(id, MODEL_CMD_VERTEX_TEXTURE_COLOUR, {x, y, z, u, v, 0, alpha}, {colour}, 5);
}
void Model3D_VertexNormal(int id, float x, float y, float z, float nx, float ny, float nz)
{
    Append(id, MODEL_CMD_VERTEX_NORMAL, {x, y, z, nx, ny, nz});
}
void Model3D_VertexNormalColour(int id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                                float alpha)
{
    Append(id, MODEL_CMD_VERTEX_NORMAL_COLOUR, {x, y, z, nx, ny, nz, 0, alpha}, {colour}, 6);
}
void Model3D_VertexNormalTexture(int id, float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Append(id, MODEL_CMD_VERTEX_NORMAL_TEXTURE, {x, y, z, nx, ny, nz, u, v});
}
void Model3D_VertexNormalTextureColour(int id, float x, float y, float z, float nx, float ny, float nz, float u,
                                       float v, int32_t colour, float alpha)
{
    Append(id, MODEL_CMD_VERTEX_NORMAL_TEXTURE_COLOUR, {x, y, z, nx, ny, nz, u, v, 0, alpha}, {colour}, 8);
}
void Model3D_Block(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    Append(id, MODEL_CMD_BLOCK, {x1, y1, z1, x2, y2, z2, h, v});
}
void Model3D_Cylinder(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v,
                      bool closed, int steps)
{
    // Closed goes in slot 8 as 1 or 0 and steps in slot 9, as IsIntegerSlot expects.
    Append(id, MODEL_CMD_CYLINDER, {x1, y1, z1, x2, y2, z2, h, v}, {closed ? 1 : 0, steps}, 8);
}
void Model3D_Cone(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v, bool closed,
                  int steps)
{
    Append(id, MODEL_CMD_CONE, {x1, y1, z1, x2, y2, z2, h, v}, {closed ? 1 : 0, steps}, 8);
}
void Model3D_Ellipsoid(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v, int steps)
{
    Append(id, MODEL_CMD_ELLIPSOID, {x1, y1, z1, x2, y2, z2, h, v}, {steps}, 8);
}
void Model3D_Wall(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    Append(id, MODEL_CMD_WALL, {x1, y1, z1, x2, y2, z2, h, v});
}
void Model3D_Floor(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v)
{
    Append(id, MODEL_CMD_FLOOR, {x1, y1, z1, x2, y2, z2, h, v});
}

// 3D models: lists of drawing commands (primitive begin and end, the eight
// kinds of 3D vertex and the six shapes) that scripts build, save, load and
// draw. The first draw of a model with a texture replays its commands
// through the 3D primitive builder with the graphics recorder on, which
// turns every primitive into plain triangle, line and point lists; later
// draws with that texture send the lists from static vertex buffers in at
// most three draw calls, recolouring first when the draw colour changed.
#pragma once

#include <cstdint>

#include "graphics/3d/Graphics_3D.h"
#include "graphics/3d/Graphics_Recording.h"

struct S3DModelCommand {
    int32_t type;
    // Ten 32-bit slots: floats, except the colours, closed flags and step
    // counts, which hold integers.
    union {
        float f;
        int32_t i;
    } value[10];
};

enum {
    MODEL_CMD_BEGIN = 0,
    MODEL_CMD_END = 1,
    MODEL_CMD_VERTEX = 2,
    MODEL_CMD_VERTEX_COLOUR = 3,
    MODEL_CMD_VERTEX_TEXTURE = 4,
    MODEL_CMD_VERTEX_TEXTURE_COLOUR = 5,
    MODEL_CMD_VERTEX_NORMAL = 6,
    MODEL_CMD_VERTEX_NORMAL_COLOUR = 7,
    MODEL_CMD_VERTEX_NORMAL_TEXTURE = 8,
    MODEL_CMD_VERTEX_NORMAL_TEXTURE_COLOUR = 9,
    MODEL_CMD_BLOCK = 10,
    MODEL_CMD_CYLINDER = 11,
    MODEL_CMD_CONE = 12,
    MODEL_CMD_ELLIPSOID = 13,
    MODEL_CMD_WALL = 14,
    MODEL_CMD_FLOOR = 15,
};


class C3DModel {
public:
    ~C3DModel();
    void AddCommand(int type, const float values[10]);
    void AddCommandRaw(const S3DModelCommand& command);
    void Clear();
    bool Save(const char* path);
    bool Load(const char* name);
    void Draw(float x, float y, float z, int64_t texture);

    int32_t m_CommandCount = 0;
    int32_t m_CommandCapacity = 0;
    S3DModelCommand** m_Commands = nullptr;
    CGraphicsRecording* m_Head = nullptr;
    CGraphicsRecording* m_Tail = nullptr;
    int32_t m_RecordingCount = 0;

private:
    // Replays the commands with the draw's texture; true when any of them
    // took the draw colour.
    bool Replay(int64_t texture);
};

extern C3DModel** g_3DModels;
extern int32_t g_3DModelCount;
extern int32_t g_3DModelCapacity;

// Engine operations behind the model built-ins; an id that names no model
// does nothing (false).
C3DModel* Model3D_Get(int id);
int Model3D_Create();
void Model3D_Destroy(int id);
void Model3D_Clear(int id);
bool Model3D_Load(int id, const char* path);
bool Model3D_Save(int id, const char* path);
void Model3D_Draw(int id, float x, float y, float z, int64_t texture);
void Model3D_PrimitiveBegin(int id, int kind);
void Model3D_PrimitiveEnd(int id);
void Model3D_Vertex(int id, float x, float y, float z);
void Model3D_VertexColour(int id, float x, float y, float z, int32_t colour, float alpha);
void Model3D_VertexTexture(int id, float x, float y, float z, float u, float v);
void Model3D_VertexTextureColour(int id, float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Model3D_VertexNormal(int id, float x, float y, float z, float nx, float ny, float nz);
void Model3D_VertexNormalColour(int id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                                float alpha);
void Model3D_VertexNormalTexture(int id, float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Model3D_VertexNormalTextureColour(int id, float x, float y, float z, float nx, float ny, float nz, float u,
                                       float v, int32_t colour, float alpha);
void Model3D_Block(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);
void Model3D_Cylinder(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                      float vrepeat, bool closed, int steps);
void Model3D_Cone(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat,
                  bool closed, int steps);
void Model3D_Ellipsoid(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                       float vrepeat, int steps);
void Model3D_Wall(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);
void Model3D_Floor(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);
// Destroys every model and frees the table.
void Model3D_FreeAll();
// Releases the vertex buffers of every recording (the device goes away).
void Model3D_ReleaseDeviceBuffers();

// The next line of model text: CR, LF and NUL separate lines; a new
// memory-manager text, or null at the end of the data.
char* Model3D_ReadLine(const uint8_t* data, int64_t size, int64_t* position);

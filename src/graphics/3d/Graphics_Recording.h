// The graphics recorder of 3D models: while a model's commands are replayed
// through the 3D primitive builder, every finished primitive is kept as
// plain triangle, line and point lists (g_CurrentRecording); a recording
// later draws them from static vertex buffers in at most three draw calls,
// recolouring first when the draw colour changed.
#pragma once

#include <cstdint>

#include "graphics/3d/Vertex3D.h"

class IDirect3DVertexBuffer9;
struct SDeviceTexture;

// One recorded list: its vertices, the vertex buffer made from them at the
// first play, its count and capacity.
struct SRecordedList {
    S3DVertex* vertices = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

enum { RECORDED_TRIANGLES = 0, RECORDED_LINES = 1, RECORDED_POINTS = 2 };

class CGraphicsRecording {
public:
    ~CGraphicsRecording();
    // A finished primitive of the 3D builder, expanded into list vertices.
    void Record(int kind, int count, const S3DVertex* vertices);
    // Grows the list by n vertices and returns where they go; n = -1 trims
    // the block to the count.
    S3DVertex* Reserve(SRecordedList& list, int n);
    void Recolour(uint32_t colour);
    void ReleaseBuffers();
    void Play(float x, float y, float z);

    CGraphicsRecording* m_Next = nullptr;
    CGraphicsRecording* m_Prev = nullptr;
    int32_t m_ColourStamp = 1;
    int64_t m_Texture = -1;
    // The texture the handle gave when the recording was made (its serial,
    // 0 for none): a recording is for that texture only. The pointer is set
    // again from the handle before every play, so it never outlives the
    // texture.
    uint64_t m_TextureSerial = 0;
    SDeviceTexture* m_DeviceTexture = nullptr;
    SRecordedList m_Lists[3];
};

// The recording being made (only during a model's replay), else null.
extern CGraphicsRecording* g_CurrentRecording;

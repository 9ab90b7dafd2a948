// Debug views of the physics: the whole world through Box2D's own debug
// drawing, and one instance's body. Box2D's calls in metres and Box2D
// colours become lines, triangles and ellipses in room pixels, drawn with
// the runner's primitives through a small sink that tests can replace.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

struct SPhysicsDrawSink {
    void (*setColour)(uint32_t colour);
    void (*line)(float x1, float y1, float x2, float y2);
    void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
    void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
};
// The primitives the debug views draw with (the graphics engine's by default).
extern SPhysicsDrawSink g_PhysicsDrawSink;

// Three bytes to a script colour 0xBBGGRR, each reduced to its low 8 bits.
inline uint32_t Physics_MakeColour(int32_t r, int32_t g, int32_t b)
{
    return (uint32_t)(r & 0xFF) | ((uint32_t)(g & 0xFF) << 8) | ((uint32_t)(b & 0xFF) << 16);
}
// A Box2D colour (components 0..1) as a script colour: each component times
// 256, truncated, low 8 bits kept.
uint32_t Physics_ColourFromB2(const b2Color& colour);
// The Box2D draw flags for the script's debug flags.
uint32_t Physics_DebugFlagsToB2(int32_t scriptFlags);

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& transform) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

    CPhysicsWorld* m_pWorld;

private:
    float Inv() const;
};

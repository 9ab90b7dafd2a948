// The physics debug views (see PhysicsDebugRender.h).
#include "physics/PhysicsDebugRender.h"

#include "graphics/primitives/Graphics_Primitive.h"
#include "physics/PhysicsJoint_Class.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"

// All debug drawing goes through these four functions, so replacing a member redirects that kind
// of output.
SPhysicsDrawSink g_PhysicsDrawSink = {GR_SetColour, GR_DrawLine, GR_DrawTriangle, GR_DrawEllipse};

uint32_t Physics_ColourFromB2(const b2Color& c)
{
    // Each Box2D channel, a value from 0 to 1, is multiplied by 256 and truncated, so 0.5 becomes
    // 128.
    return Physics_MakeColour((int32_t)(c.r * 256.0f), (int32_t)(c.g * 256.0f), (int32_t)(c.b * 256.0f));
}

uint32_t Physics_DebugFlagsToB2(int32_t scriptFlags)
{
    // Script bits 1, 2, 4, 8 and 64 map to shapes, joints, centres of mass, bounding boxes and
    // pairs, and other bits are ignored; for example 5 draws shapes and centres of mass.
    uint32_t flags = 0;
    if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
    if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
    if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
    if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
    return flags;
}

void CPhysicsWorld::DrawDebug(int32_t scriptFlags)
{
    m_pDebugRender->SetFlags(Physics_DebugFlagsToB2(scriptFlags));
    m_pWorld->DebugDraw();
    // The flags are reset to 0 after the draw, so a world debug draw made elsewhere shows nothing.
    m_pDebugRender->SetFlags(0);
}

// Box2D coordinates are divided by the world scale; with m_Scale 0.1, a point at 2 metres lands at
// 20.
float CPhysicsDebugRender::Inv() const { return (float)(1.0 / (double)m_pWorld->m_Scale); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    const float inv = Inv();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The index wraps to vertex 0 so the outline closes: with count 4, the edges are 0-1, 1-2,
        // 2-3 and 3-0.
        const b2Vec2& b = v[(i + 1) % count];
        g_PhysicsDrawSink.line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    // The colour is still set when there are fewer than three vertices, but nothing is drawn.
    if (count < 3) return;
    const float inv = Inv();
    // The polygon is drawn as a fan from vertex 0: with count 5, the triangles are (0,1,2),
    // (0,2,3) and (0,3,4).
    for (int32 i = 1; i + 1 < count; ++i)
        g_PhysicsDrawSink.triangle(v[0].x * inv, v[0].y * inv, v[i].x * inv, v[i].y * inv, v[i + 1].x * inv,
                                   v[i + 1].y * inv, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    const float inv = Inv();
    // The ellipse is given the circle's bounding box, the centre plus and minus the radius.
    g_PhysicsDrawSink.ellipse((c.x - radius) * inv, (c.y - radius) * inv, (c.x + radius) * inv, (c.y + radius) * inv,
                              true);
}

// The axis argument is not used.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    const float inv = Inv();
    g_PhysicsDrawSink.ellipse((c.x - radius) * inv, (c.y - radius) * inv, (c.x + radius) * inv, (c.y + radius) * inv,
                              false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    const float inv = Inv();
    g_PhysicsDrawSink.line(p1.x * inv, p1.y * inv, p2.x * inv, p2.y * inv);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float inv = Inv();
    const b2Vec2 p = xf.p;
    // Both axes are 0.4 metres long before scaling.
    const b2Vec2 xAxis = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 yAxis = p + 0.4f * xf.q.GetYAxis();
    g_PhysicsDrawSink.setColour(0x0000FF);
    g_PhysicsDrawSink.line(p.x * inv, p.y * inv, xAxis.x * inv, xAxis.y * inv);
    g_PhysicsDrawSink.setColour(0xFF0000);
    g_PhysicsDrawSink.line(p.x * inv, p.y * inv, yAxis.x * inv, yAxis.y * inv);
}

// Box2D draws the broad-phase pairs' ends as points: a small filled square.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour)
{
    g_PhysicsDrawSink.setColour(Physics_ColourFromB2(colour));
    const float inv = Inv();
    // The size argument is not used: a horizontal line is drawn 1 unit either side of the scaled
    // point, so its length does not change with the world scale.
    g_PhysicsDrawSink.line(p.x * inv - 1.0f, p.y * inv, p.x * inv + 1.0f, p.y * inv);
}

// ---- one body -----------------------------------------------------------------------------------

void CPhysicsObject::DrawDebug(float factor)
{
    // An object without a body draws neither shapes nor joints.
    if (!m_pBody) return;
    DrawDebugShapes(factor);
    DrawDebugJoints(factor);
}

// No colour is set here, so these shapes take whichever colour was set last; only circle and
// polygon fixtures are drawn, and factor turns metres into drawing units.
void CPhysicsObject::DrawDebugShapes(float factor)
{
    const b2Transform& xf = m_pBody->GetTransform();
    for (b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            // The circle is centred on the body's position xf.p.
            g_PhysicsDrawSink.ellipse((xf.p.x - r) * factor, (xf.p.y - r) * factor, (xf.p.x + r) * factor,
                                      (xf.p.y + r) * factor, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            auto* poly = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < poly->m_count; ++i) {
                // Each vertex is moved into world space by the body transform before it is scaled.
                b2Vec2 a = b2Mul(xf, poly->m_vertices[i]);
                b2Vec2 b = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
                g_PhysicsDrawSink.line(a.x * factor, a.y * factor, b.x * factor, b.y * factor);
            }
        }
    }
}

void CPhysicsObject::DrawDebugJoints(float factor)
{
    // Each joint on this body's joint list is drawn, so a joint whose two bodies both draw is
    // drawn twice.
    for (b2JointEdge* edge = m_pBody->GetJointList(); edge; edge = edge->next) {
        b2Joint* j = edge->joint;
        const b2Vec2 a = factor * j->GetAnchorA();
        const b2Vec2 b = factor * j->GetAnchorB();
        CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(j);
        // The runner's joint record decides the kind; a joint with no record falls back to its
        // Box2D type number.
        const int32_t kind = record ? record->m_Kind : (int32_t)j->GetType();
        switch (kind) {
        case PHYSICS_JOINT_REVOLUTE:
            // The revolute mark is an X reaching 2 units either side of anchor A, measured after
            // scaling.
            g_PhysicsDrawSink.line(a.x - 2.0f, a.y - 2.0f, a.x + 2.0f, a.y + 2.0f);
            g_PhysicsDrawSink.line(a.x - 2.0f, a.y + 2.0f, a.x + 2.0f, a.y - 2.0f);
            break;
        case PHYSICS_JOINT_PRISMATIC: {
            const b2Vec2 o = factor * m_pBody->GetPosition();
            g_PhysicsDrawSink.line(a.x, a.y, o.x, o.y);
            break;
        }
        case PHYSICS_JOINT_DISTANCE: g_PhysicsDrawSink.line(a.x, a.y, b.x, b.y); break;
        case PHYSICS_JOINT_PULLEY: {
            auto* pulley = static_cast<b2PulleyJoint*>(j);
            const b2Vec2 ga = factor * pulley->GetGroundAnchorA();
            const b2Vec2 gb = factor * pulley->GetGroundAnchorB();
            // Each body draws the rope from its own anchor to its ground anchor, and both bodies
            // draw the bar between the two ground anchors.
            if (j->GetBodyA() == m_pBody) g_PhysicsDrawSink.line(a.x, a.y, ga.x, ga.y);
            else g_PhysicsDrawSink.line(b.x, b.y, gb.x, gb.y);
            g_PhysicsDrawSink.line(ga.x, ga.y, gb.x, gb.y);
            break;
        }
        default: break;
        }
    }
}

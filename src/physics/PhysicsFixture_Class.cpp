// Fixture definitions and the fixture table (see PhysicsFixture_Class.h).
#include "physics/PhysicsFixture_Class.h"

#include <cstdarg>
#include <cstdio>

#include "base/MemoryManager.h"
#include "physics/PhysicsWorld_Class.h"
#include "script/VM_Error.h"

// The fixture records by id; null until the first PhysicsFixture_Create and null again after
// PhysicsFixture_DeleteAll, so every reader checks it first.
Hash<CPhysicsFixture>* g_PhysicsFixtures = nullptr;
// The last id handed out. Ids start at 1 and rise by one per fixture, so a deleted id is not given
// out again until PhysicsFixture_DeleteAll resets this.
static int32_t s_LastFixtureId = 0;

namespace {

// Formats the text into a fixed 512-byte buffer, where longer texts are cut short, and passes it
// on with its fatal flag. The attribute lets the compiler check the arguments against the format.
void RuntimeError(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RuntimeError(bool fatal, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Code_Error_Runtime(text, fatal);
}

} // namespace

// ---- shape checks -------------------------------------------------------------------------------

bool Physics_PolygonPointsUsable(const b2Vec2* points, int32_t count)
{
    // A Box2D polygon holds at most b2_maxPolygonVertices points, and fewer than 3 enclose
    // nothing.
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    // The same welding and hull as Box2D's polygon set-up, so that whatever
    // passes here is what Box2D builds without tripping its checks.
    b2Vec2 ps[b2_maxPolygonVertices];
    // Welding drops any point closer than half of b2_linearSlop to a point already kept, so n
    // counts the distinct points in input order.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        b2Vec2 v = points[i];
        if (!v.IsValid()) return false;
        bool unique = true;
        for (int32_t j = 0; j < n; ++j)
            if (b2DistanceSquared(v, ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))) {
                unique = false;
                break;
            }
        if (unique) ps[n++] = v;
    }
    // Welding may leave fewer than 3 points; for example, three inputs all within the weld
    // distance of each other leave one.
    if (n < 3) return false;
    // The hull starts at the rightmost point, taking the lowest of them when x ties.
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    // This is gift wrapping. From the current hull point it picks the point that has every other
    // point on one side, with c < 0 replacing the candidate. Of collinear candidates the farther
    // one wins, so middle points of a straight side are left out. The walk ends on returning to
    // the start, and a hull with more points than Box2D holds refuses the set.
    for (;;) {
        if (m >= b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            // The candidate may not be the current hull point itself.
            if (ie == ih) {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    // A hull of fewer than 3 points has no area to give Box2D.
    if (m < 3) return false;
    // Box2D computes the centroid and mass from triangles around the first
    // vertex and requires a positive area.
    b2Vec2 s = ps[hull[0]];
    // Sums the signed areas of the fan triangles. For a unit square the sum is 1, while points
    // that collapse to a near-zero area fail the b2_epsilon test.
    float area = 0.0f;
    for (int32_t i = 0; i < m; ++i) {
        b2Vec2 e1 = ps[hull[i]] - s;
        b2Vec2 e2 = ps[hull[(i + 1) % m]] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area > b2_epsilon;
}

bool Physics_ChainPointsUsable(const b2Vec2* points, int32_t count, bool loop)
{
    // A chain needs 2 points and a loop needs 3; for example, a loop of 2 points is refused.
    if (count < (loop ? 3 : 2)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!points[i].IsValid()) return false;
        // Neighbours at or within b2_linearSlop of each other are refused, the same distance Box2D
        // asserts in its chain set-up.
        if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
    }
    // A loop also joins its last point back to its first, so that pair must be far enough apart
    // too.
    if (loop && b2DistanceSquared(points[count - 1], points[0]) <= b2_linearSlop * b2_linearSlop) return false;
    return true;
}

// ---- the fixture --------------------------------------------------------------------------------

CPhysicsFixture::CPhysicsFixture(int32_t id) : m_ID(id)
{
    // The definition starts with no shape, and UsableShape returns null until a Set*Shape call
    // gives it one.
    m_Def.shape = nullptr;
    m_Def.friction = 0.2f;
    m_Def.restitution = 0.0f;
    m_Def.density = 0.0f;
    m_Def.isSensor = false;
    // Box2D's own 16-bit filter starts with one category bit and all mask bits set. The 32-bit
    // m_CategoryBits and m_MaskBits keep their own defaults.
    m_Def.filter.categoryBits = 1;
    m_Def.filter.maskBits = 0xFFFF;
    m_Def.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture() { FreeShape(); }

void CPhysicsFixture::DropShape()
{
    // Every Set*Shape starts here, so a fixture holds one shape at a time and the old shape and
    // point buffer are freed first. m_Def.shape is cleared with them so the definition never names
    // freed memory.
    delete m_pShape;
    m_pShape = nullptr;
    m_Def.shape = nullptr;
    MemoryManager_Free(m_pPoints);
    m_pPoints = nullptr;
    m_PointCount = m_PointCapacity = 0;
}

void CPhysicsFixture::FreeShape() { DropShape(); }

void CPhysicsFixture::SetCircleShape(float radius)
{
    DropShape();
    auto* circle = new b2CircleShape();
    // The circle sits at the body's origin. The radius is taken as given and judged later by
    // UsableShape.
    circle->m_p.Set(0.0f, 0.0f);
    circle->m_radius = radius;
    m_pShape = circle;
    m_Def.shape = m_pShape;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    DropShape();
    auto* box = new b2PolygonShape();
    // Box2D needs an area to build the box's mass: a box without one stays
    // an empty polygon, which a bind refuses.
    if (halfWidth > 0.0f && halfHeight > 0.0f && 4.0f * halfWidth * halfHeight > b2_epsilon)
        box->SetAsBox(halfWidth, halfHeight);
    box->m_radius = PHYSICS_POLYGON_RADIUS;
    m_pShape = box;
    m_Def.shape = m_pShape;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    DropShape();
    auto* edge = new b2EdgeShape();
    edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    edge->m_radius = PHYSICS_POLYGON_RADIUS;
    m_pShape = edge;
    m_Def.shape = m_pShape;
    // The two end points are also kept as the fixture's points, though PrepareShape builds nothing
    // from them for an edge.
    m_pPoints = (SPhysicsPointF*)MemoryManager_Alloc(sizeof(SPhysicsPointF) * 2);
    m_pPoints[0] = {x1, y1};
    m_pPoints[1] = {x2, y2};
    m_PointCount = m_PointCapacity = 2;
}

void CPhysicsFixture::SetPolygonShape()
{
    DropShape();
    auto* polygon = new b2PolygonShape();
    polygon->m_radius = PHYSICS_POLYGON_RADIUS;
    m_pShape = polygon;
    m_Def.shape = m_pShape;
    // The buffer is allocated once at the polygon's limit and never grows. The Box2D polygon stays
    // empty until PrepareShape builds it.
    m_PointCapacity = PHYSICS_MAX_POLYGON_POINTS;
    m_pPoints = (SPhysicsPointF*)MemoryManager_Alloc(sizeof(SPhysicsPointF) * (size_t)m_PointCapacity);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    DropShape();
    auto* chain = new b2ChainShape();
    chain->m_radius = PHYSICS_POLYGON_RADIUS;
    m_pShape = chain;
    m_Def.shape = m_pShape;
    m_ChainLoop = loop;
    // A chain starts with room for 8 points and grows in AddPoint.
    m_PointCapacity = 8;
    m_pPoints = (SPhysicsPointF*)MemoryManager_Alloc(sizeof(SPhysicsPointF) * (size_t)m_PointCapacity);
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    // Points go only to a polygon or chain. A circle or box has no point buffer, and an edge's
    // shape type matches neither branch below.
    if (!m_pShape || !m_pPoints) return false;
    if (m_pShape->GetType() == b2Shape::e_polygon) {
        // A point beyond PHYSICS_MAX_POLYGON_POINTS is refused and not stored.
        if (m_PointCount >= PHYSICS_MAX_POLYGON_POINTS) return false;
        // The point is stored before the convexity check, so it stays in the buffer even when
        // ValidatePolygon returns false.
        m_pPoints[m_PointCount++] = {x, y};
        return ValidatePolygon();
    }
    if (m_pShape->GetType() == b2Shape::e_chain) {
        // For example, a capacity of 8 grows to 12, then to 18.
        if (m_PointCount >= m_PointCapacity) {
            // Small capacities would not grow by half: at least one more.
            int32_t capacity = m_PointCapacity * 3 / 2;
            if (capacity <= m_PointCount) capacity = m_PointCount + 1;
            m_pPoints = (SPhysicsPointF*)MemoryManager_Realloc(m_pPoints, sizeof(SPhysicsPointF) * (size_t)capacity);
            m_PointCapacity = capacity;
        }
        // Chain points are not checked here; Physics_ChainPointsUsable runs on them in
        // PrepareShape.
        m_pPoints[m_PointCount++] = {x, y};
        return true;
    }
    return false;
}

bool CPhysicsFixture::ValidatePolygon()
{
    const int32_t count = m_PointCount;
    // Two or fewer points cannot be judged yet, so they pass.
    if (count <= 2) return true;
    // For each edge i→n, every other point j must lie strictly on the positive side: the cross
    // product of the edge with j − i must be above 0. With (0,0),(1,0),(1,1), the edge (0,0)→(1,0)
    // and j=(1,1) give 1·1 − 1·0 = 1, which is accepted. A collinear point gives 0 and is refused.
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = (i + 1) % count;
        for (int32_t j = 0; j < count; ++j) {
            if (j == i || j == n) continue;
            float dyj = m_pPoints[j].y - m_pPoints[i].y;
            float dxn = m_pPoints[n].x - m_pPoints[i].x;
            float dxj = m_pPoints[j].x - m_pPoints[i].x;
            float dyn = m_pPoints[n].y - m_pPoints[i].y;
            // The products are taken in double, so their difference is not rounded in float before
            // its sign is read.
            float value = (float)((double)dyj * dxn - (double)dxj * dyn);
            if (value <= 0.0f) {
                RuntimeError(false, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_ID);
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::ReportBadShape(CInstance* instance, const char* what)
{
    // The error is non-fatal, and the method returns false so callers can assign it straight to
    // their result.
    RuntimeError(false, "The %s shape of fixture %d for %s cannot be used", what, m_ID, Physics_OwnerName(instance));
    return false;
}

bool CPhysicsFixture::PrepareShape(CInstance* instance)
{
    // Circle and box fixtures have no point buffer and nothing to build, so they pass.
    if (!m_pShape || !m_pPoints) return true;
    b2Vec2 points[64];
    // Up to 64 points use the stack buffer; longer chains use a heap array that is freed at the
    // end.
    b2Vec2* ps = m_PointCount <= 64 ? points : new b2Vec2[(size_t)m_PointCount];
    for (int32_t i = 0; i < m_PointCount; ++i) ps[i].Set(m_pPoints[i].x, m_pPoints[i].y);
    bool ok = true;
    if (m_pShape->GetType() == b2Shape::e_polygon) {
        if (m_PointCount < 3) {
            // This one is raised as fatal, unlike the other shape errors here.
            RuntimeError(true, "Too few vertices in polygon shape fixture for %s", Physics_OwnerName(instance));
            ok = false;
        } else if (!Physics_PolygonPointsUsable(ps, m_PointCount)) {
            ok = ReportBadShape(instance, "polygon");
        } else {
            static_cast<b2PolygonShape*>(m_pShape)->Set(ps, m_PointCount);
            m_pShape->m_radius = PHYSICS_POLYGON_RADIUS;
        }
    } else if (m_pShape->GetType() == b2Shape::e_chain) {
        auto* chain = static_cast<b2ChainShape*>(m_pShape);
        // The chain is emptied first because Box2D's chain creators expect an empty chain, and the
        // same fixture may be prepared for several binds.
        chain->Clear();
        if (!Physics_ChainPointsUsable(ps, m_PointCount, m_ChainLoop)) {
            ok = ReportBadShape(instance, "chain");
        } else if (m_ChainLoop) {
            chain->CreateLoop(ps, m_PointCount);
        } else {
            // An open chain uses its own end points as the neighbouring vertices before and after
            // it.
            chain->CreateChain(ps, m_PointCount, ps[0], ps[m_PointCount - 1]);
        }
        m_pShape->m_radius = PHYSICS_POLYGON_RADIUS;
    }
    if (ps != points) delete[] ps;
    return ok;
}

const b2Shape* CPhysicsFixture::UsableShape() const
{
    // Null means the bind has no shape to hand to Box2D.
    if (!m_pShape) return nullptr;
    switch (m_pShape->GetType()) {
    case b2Shape::e_circle: {
        float r = m_pShape->m_radius;
        // A radius of 0, a negative radius or a non-finite radius is refused.
        return (r > 0.0f && b2IsValid(r)) ? m_pShape : nullptr;
    }
    case b2Shape::e_edge: {
        auto* e = static_cast<const b2EdgeShape*>(m_pShape);
        return (e->m_vertex1.IsValid() && e->m_vertex2.IsValid() &&
                b2DistanceSquared(e->m_vertex1, e->m_vertex2) > b2_linearSlop * b2_linearSlop)
                   ? m_pShape
                   : nullptr;
    }
    // A box with no area, or a polygon PrepareShape has not built, keeps m_count at 0 and is
    // refused.
    case b2Shape::e_polygon: return static_cast<const b2PolygonShape*>(m_pShape)->m_count >= 3 ? m_pShape : nullptr;
    case b2Shape::e_chain: return static_cast<const b2ChainShape*>(m_pShape)->m_count >= 2 ? m_pShape : nullptr;
    default: return nullptr;
    }
}

// ---- the table ----------------------------------------------------------------------------------

static Hash<CPhysicsFixture>* FixtureTable()
{
    // Made on first use; later calls reuse the same table.
    if (!g_PhysicsFixtures) g_PhysicsFixtures = new Hash<CPhysicsFixture>(1024);
    return g_PhysicsFixtures;
}

CPhysicsFixture* PhysicsFixture_Create()
{
    // The id is pre-incremented, so the first fixture of a run gets id 1.
    auto* fixture = new CPhysicsFixture(++s_LastFixtureId);
    FixtureTable()->Insert(fixture->m_ID, fixture);
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    // Null when no fixture was ever created or the table has been torn down.
    return g_PhysicsFixtures ? g_PhysicsFixtures->Find(id) : nullptr;
}

bool PhysicsFixture_Delete(int32_t id)
{
    if (!g_PhysicsFixtures) return false;
    // HASH_DELETE_VALUE deletes the record with its entry, and the record's destructor frees its
    // shape and points.
    return g_PhysicsFixtures->Delete(id, HASH_DELETE_VALUE);
}

void PhysicsFixture_DeleteAll()
{
    // With every fixture gone, a game started after this one numbers its
    // fixtures from the first id again, as this one did.
    s_LastFixtureId = 0;
    if (!g_PhysicsFixtures) return;
    // Records go first, then the table itself. It is left null so the next create starts a fresh
    // one.
    g_PhysicsFixtures->DeleteAll(HASH_DELETE_VALUE);
    delete g_PhysicsFixtures;
    g_PhysicsFixtures = nullptr;
}

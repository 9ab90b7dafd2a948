#include "runner/commands/Motion_Planner.h"

#include <cmath>

#include "base/MemoryManager.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/commands/Motion_Grid.h"
#include "runner/path/Path_Class.h"

namespace {

constexpr double kDegToRad = 3.1415927f / 180.0;

double Distance(float x1, float y1, float x2, float y2)
{
    double dx = (double)x2 - x1, dy = (double)y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Moves the instance to (x, y) facing that way, when the spot is free.
void MoveIfFree(CInstance* inst, float x, float y, int32_t object, bool all)
{
    if (!Motion_IsFree(inst, x, y, object, all)) return;
    Instance_SetDirection(inst, Motion_PointDirection(inst->x, inst->y, x, y));
    Instance_SetPosition(inst, x, y);
}

// The recorded points of a planner, built up in one block and handed to the
// path in one rebuild: adding them one by one would rebuild the path's
// samples each time. The length is kept the way the path computes it.
class CPointRecord {
public:
    ~CPointRecord() { MemoryManager_Free(m_pPoints); }
    void Add(float x, float y)
    {
        if (m_Count == m_Capacity) {
            m_Capacity = m_Capacity == 0 ? 64 : m_Capacity * 2;
            m_pPoints = static_cast<SPathPoint*>(
                MemoryManager_Realloc(m_pPoints, static_cast<size_t>(m_Capacity) * sizeof(SPathPoint)));
        }
        if (m_Count > 0) {
            float dx = x - m_pPoints[m_Count - 1].x, dy = y - m_pPoints[m_Count - 1].y;
            m_Length += std::sqrt(dx * dx + dy * dy);
        }
        m_pPoints[m_Count++] = {x, y, 100.0f};
    }
    float Length() const { return m_Length; }
    void Store(CPath* path) const
    {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        path->SetPoints(m_pPoints, m_Count);
    }

private:
    SPathPoint* m_pPoints = nullptr;
    int32_t m_Count = 0, m_Capacity = 0;
    float m_Length = 0.0f;
};

// The instance's place and heading, put back after a simulated run.
struct SSavedPlace {
    explicit SSavedPlace(CInstance* i) : inst(i), x(i->x), y(i->y), direction(i->direction) {}
    void Restore() const
    {
        Instance_SetPosition(inst, x, y);
        Instance_SetDirection(inst, direction);
    }
    CInstance* inst;
    float x, y, direction;
};

// Whether the instance and the goal both stand somewhere: a path toward an
// infinity, or from a position that is not a number, has no step that gets
// nearer, and would be walked for ever.
bool FinitePlaces(const CInstance* inst, float gx, float gy)
{
    return std::isfinite(inst->x) && std::isfinite(inst->y) && std::isfinite(gx) && std::isfinite(gy);
}

}  // namespace

bool Motion_IsFree(CInstance* inst, float x, float y, int32_t object, bool all)
{
    if (object != COMMAND_ALL) return !Command_PlaceMeeting(inst, object, x, y);
    return all ? Command_PlaceEmpty(inst, x, y) : Command_PlaceFree(inst, x, y);
}

bool Motion_LinearStep(CInstance* inst, float gx, float gy, float step, int32_t object, bool all)
{
    if (inst->x == gx && inst->y == gy) return true;
    double d = Distance(inst->x, inst->y, gx, gy);
    bool reached = step >= d;
    float tx = gx, ty = gy;
    if (!reached) {
        tx = (float)(inst->x + ((double)gx - inst->x) * step / d);
        ty = (float)(inst->y + ((double)gy - inst->y) * step / d);
    }
    MoveIfFree(inst, tx, ty, object, all);
    return reached;
}

bool Motion_LinearPath(CInstance* inst, CPath* path, float gx, float gy, float step, int32_t object, bool all)
{
    if (path == nullptr || !(step > 0) || !FinitePlaces(inst, gx, gy)) return false;
    SSavedPlace saved(inst);
    CPointRecord points;
    bool reached = false;
    for (;;) {
        points.Add(inst->x, inst->y);
        float x = inst->x, y = inst->y;
        if (Motion_LinearStep(inst, gx, gy, step, object, all)) {
            points.Add(gx, gy);
            reached = true;
            break;
        }
        if (inst->x == x && inst->y == y) break;
    }
    points.Store(path);
    saved.Restore();
    return reached;
}

bool Motion_TryHeading(CInstance* inst, float h, float step, int32_t object, bool all)
{
    if (Motion_AngleDifference(h, inst->direction) > g_PotentialSettings.maxRotation) return false;
    double r = h * kDegToRad;
    double c = std::cos(r), s = std::sin(r);
    double ahead = (double)step * g_PotentialSettings.lookAhead;
    if (!Motion_IsFree(inst, (float)(inst->x + c * ahead), (float)(inst->y - s * ahead), object, all)) return false;
    float sx = (float)(inst->x + c * step), sy = (float)(inst->y - s * step);
    if (!Motion_IsFree(inst, sx, sy, object, all)) return false;
    Instance_SetDirection(inst, h);
    Instance_SetPosition(inst, sx, sy);
    return true;
}

bool Motion_PotentialStep(CInstance* inst, float gx, float gy, float step, int32_t object, bool all)
{
    if (inst->x == gx && inst->y == gy) return true;
    if (step >= Distance(inst->x, inst->y, gx, gy)) {
        MoveIfFree(inst, gx, gy, object, all);
        return true;
    }
    float g = Motion_PointDirection(inst->x, inst->y, gx, gy);
    // The rotation step is at least 1 (the settings clamp it), so this ends.
    for (float a = 0; a < 180.0f; a += g_PotentialSettings.rotationStep) {
        if (Motion_TryHeading(inst, g - a, step, object, all)) return false;
        if (Motion_TryHeading(inst, g + a, step, object, all)) return false;
    }
    if (g_PotentialSettings.onSpot) Instance_SetDirection(inst, inst->direction + g_PotentialSettings.maxRotation);
    return false;
}

bool Motion_PotentialPath(CInstance* inst, CPath* path, float gx, float gy, float step, float factor,
                          int32_t object, bool all)
{
    if (path == nullptr || !(factor >= 1) || !(step > 0) || !FinitePlaces(inst, gx, gy)) return false;
    SSavedPlace saved(inst);
    CPointRecord points;
    points.Add(inst->x, inst->y);
    double limit = Distance(inst->x, inst->y, gx, gy) * factor;
    bool reached = true;
    int32_t still = 0;
    while (!Motion_PotentialStep(inst, gx, gy, step, object, all)) {
        float before = points.Length();
        points.Add(inst->x, inst->y);
        still = points.Length() == before ? still + 1 : 0;
        if (points.Length() > limit || still > 100) {
            reached = false;
            break;
        }
    }
    if (reached) points.Add(gx, gy);
    points.Store(path);
    saved.Restore();
    return reached;
}

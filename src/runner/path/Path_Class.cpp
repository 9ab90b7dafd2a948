/*
 * Holds a path's control points in a growable array and derives from them a polyline of samples.
 * Straight paths copy the points; smooth paths replace each corner with recursively subdivided
 * quadratic curves; cumulative distances along the samples give the length. Each mutator edits the
 * points or settings and then calls Rebuild, which refills the sample array in place (Clear zeroes
 * both arrays directly). Queries map a fraction of the length onto the samples by binary search
 * and linear interpolation. The transforms move the points about their bounding-box centre.
 */
#include "runner/path/Path_Class.h"

#include <cmath>
#include <cstring>

#include "base/MemoryManager.h"

namespace {

// GetPoint returns this for an index out of range, so callers still get a readable point at (0, 0)
// with speed 0.
const SPathPoint kZeroPoint = {0.0f, 0.0f, 0.0f};

// Reads 4 bytes in host byte order through memcpy, so a value can be read at any alignment in the
// entry.
int32_t ReadS32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

CPath::CPath() = default;

CPath::~CPath()
{
    MemoryManager_Free(m_pPoints);
    MemoryManager_Free(m_pSamples);
}

// Entry layout: a 4-byte field at offset 0 that this method skips; kind, closed flag, precision
// and point count as 32-bit integers at 4, 8, 12 and 16; then count points of three floats (x, y,
// speed), 12 bytes each, from offset 20.
bool CPath::Load(const uint8_t* entry, size_t size)
{
    Clear();
    // Too short for the header: the points stay empty but Rebuild still runs, and kind, closed and
    // precision keep their previous values.
    if (entry == nullptr || size < 20) {
        Rebuild();
        return false;
    }
    int32_t kind = ReadS32(entry + 4);
    // Any kind other than 1 reads as straight (0); precision is kept unclamped here, and
    // BuildSmooth clamps it where it is used.
    m_Kind = kind == 1 ? 1 : 0;
    m_Closed = ReadS32(entry + 8) != 0 ? 1 : 0;
    m_Precision = ReadS32(entry + 12);
    int32_t n = ReadS32(entry + 16);
    // The product is formed in 64 bits so a huge count cannot wrap; size is at least 20 here, so
    // size - 20 cannot underflow. For example, size 44 leaves 24 bytes, enough for n = 2 but not
    // 3.
    if (n < 0 || static_cast<uint64_t>(n) * 12u > size - 20) {
        Rebuild();
        return false;
    }
    if (n > 0) {
        m_pPoints = static_cast<SPathPoint*>(MemoryManager_Alloc(static_cast<size_t>(n) * sizeof(SPathPoint)));
        m_PointCapacity = n;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = entry + 20 + static_cast<size_t>(i) * 12;
            m_pPoints[i] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
        }
        m_PointCount = n;
    }
    Rebuild();
    return true;
}

void CPath::Assign(const CPath* other)
{
    // Self-assignment and null are ignored; otherwise the array grows only when too small, to
    // exactly the source count, and never shrinks.
    if (other == this || other == nullptr) return;
    m_Kind = other->m_Kind;
    m_Closed = other->m_Closed;
    m_Precision = other->m_Precision;
    if (m_PointCapacity < other->m_PointCount) {
        m_pPoints = static_cast<SPathPoint*>(
            MemoryManager_Realloc(m_pPoints, static_cast<size_t>(other->m_PointCount) * sizeof(SPathPoint)));
        m_PointCapacity = other->m_PointCount;
    }
    if (other->m_PointCount > 0)
        std::memcpy(m_pPoints, other->m_pPoints, static_cast<size_t>(other->m_PointCount) * sizeof(SPathPoint));
    m_PointCount = other->m_PointCount;
    Rebuild();
}

void CPath::Clear()
{
    MemoryManager_Free(m_pPoints);
    MemoryManager_Free(m_pSamples);
    m_pPoints = nullptr;
    m_pSamples = nullptr;
    m_PointCapacity = 0;
    m_SampleCapacity = 0;
    m_PointCount = 0;
    m_SampleCount = 0;
    m_Length = 0;
}

void CPath::SetPoints(const SPathPoint* points, int32_t n)
{
    // A negative count empties the path; the copy uses memmove, which tolerates an overlapping
    // source.
    if (n < 0) n = 0;
    if (n > m_PointCapacity) {
        m_pPoints = static_cast<SPathPoint*>(
            MemoryManager_Realloc(m_pPoints, static_cast<size_t>(n) * sizeof(SPathPoint)));
        m_PointCapacity = n;
    }
    if (n > 0) std::memmove(m_pPoints, points, static_cast<size_t>(n) * sizeof(SPathPoint));
    m_PointCount = n;
    Rebuild();
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    // The new point's index is the old count, so on an empty path AddPoint returns 0.
    int32_t index = m_PointCount;
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    // index may equal the count, which appends; any index beyond that, or negative, does nothing.
    if (index < 0 || index > m_PointCount) return;
    if (m_PointCount >= m_PointCapacity) {
        // Grows six slots past the count, so appending one by one reallocates every sixth call,
        // while every call still rebuilds all samples.
        int32_t capacity = m_PointCount + 6;
        m_pPoints = static_cast<SPathPoint*>(
            MemoryManager_Realloc(m_pPoints, static_cast<size_t>(capacity) * sizeof(SPathPoint)));
        m_PointCapacity = capacity;
    }
    std::memmove(m_pPoints + index + 1, m_pPoints + index,
                 static_cast<size_t>(m_PointCount - index) * sizeof(SPathPoint));
    m_pPoints[index] = {x, y, speed};
    ++m_PointCount;
    Rebuild();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= m_PointCount) return;
    m_pPoints[index] = {x, y, speed};
    Rebuild();
}

void CPath::DeletePoint(int32_t index)
{
    // The tail moves down one slot; the capacity is kept for later inserts.
    if (index < 0 || index >= m_PointCount) return;
    std::memmove(m_pPoints + index, m_pPoints + index + 1,
                 static_cast<size_t>(m_PointCount - index - 1) * sizeof(SPathPoint));
    --m_PointCount;
    Rebuild();
}

const SPathPoint* CPath::GetPoint(int32_t n) const
{
    if (n < 0 || n >= m_PointCount) return &kZeroPoint;
    return &m_pPoints[n];
}

void CPath::SetKind(int32_t kind)
{
    // Values other than 0 and 1 become 0, straight.
    m_Kind = (kind == 0 || kind == 1) ? kind : 0;
    Rebuild();
}

void CPath::SetClosed(bool closed)
{
    m_Closed = closed ? 1 : 0;
    Rebuild();
}

void CPath::SetPrecision(int32_t precision)
{
    // Clamped to 0..8, so 12 becomes 8 and -3 becomes 0; each level bounds one more halving of
    // every corner's curve.
    m_Precision = precision < 0 ? 0 : (precision > 8 ? 8 : precision);
    Rebuild();
}

void CPath::AddSample(float x, float y, float speed)
{
    // Grows by ten slots; distance starts at 0 and ComputeDistances fills it after the whole
    // build.
    if (m_SampleCount >= m_SampleCapacity) {
        int32_t capacity = m_SampleCount + 10;
        m_pSamples = static_cast<SPathSample*>(
            MemoryManager_Realloc(m_pSamples, static_cast<size_t>(capacity) * sizeof(SPathSample)));
        m_SampleCapacity = capacity;
    }
    m_pSamples[m_SampleCount++] = {x, y, speed, 0.0f};
}

void CPath::BuildStraight()
{
    for (int32_t i = 0; i < m_PointCount; ++i) AddSample(m_pPoints[i].x, m_pPoints[i].y, m_pPoints[i].speed);
    // A closed path repeats its first point as the last sample, so 3 closed points give 4 samples
    // and the closing leg counts in the length.
    if (m_Closed && m_PointCount > 0) AddSample(m_pPoints[0].x, m_pPoints[0].y, m_pPoints[0].speed);
}

// Cuts the corner at b with the quadratic curve from a over b to c: the
// curve's midpoint becomes a sample, the first half is cut again while its
// control leg is longer than 4 units, and the second half is followed in the
// loop; the budget bounds the depth (at most 2^budget - 1 samples).
void CPath::Subdivide(const float* a0, const float* b0, const float* c, int32_t budget)
{
    float a[3] = {a0[0], a0[1], a0[2]};
    float b[3] = {b0[0], b0[1], b0[2]};
    for (int32_t step = 0; step < budget; ++step) {
        float m[3];
        // m is the curve's middle point, a/4 + b/2 + c/4 of start, control and end; for example a
        // = (0,0), b = (8,0), c = (8,8) gives m = (6,2).
        for (int k = 0; k < 3; ++k) m[k] = (a[k] + 2.0f * b[k] + c[k]) / 4.0f;
        float abx = b[0] - a[0], aby = b[1] - a[1];
        if (abx * abx + aby * aby > 16.0f) {
            float ab[3];
            for (int k = 0; k < 3; ++k) ab[k] = (a[k] + b[k]) / 2.0f;
            // The first half runs from a with control (a+b)/2 to m. Its samples are added before m
            // so they stay in path order, with the budget left below this level.
            Subdivide(a, ab, m, budget - step - 1);
        }
        AddSample(m[0], m[1], m[2]);
        float bcx = b[0] - c[0], bcy = b[1] - c[1];
        // Once the second half's control leg is 4 units or shorter the corner ends here. c itself
        // is not added: it is the next corner's start or leads to the final sample.
        if (bcx * bcx + bcy * bcy <= 16.0f) break;
        for (int k = 0; k < 3; ++k) {
            a[k] = m[k];
            // The second half starts at m, with its control halfway from b to c and the same end
            // c.
            b[k] = (b[k] + c[k]) / 2.0f;
        }
    }
}

void CPath::BuildSmooth()
{
    int32_t n = m_PointCount;
    if (n == 0) return;
    // An open path starts exactly at its first point; a closed one starts at its first corner's
    // curve and is closed below by repeating its first sample.
    if (!m_Closed) AddSample(m_pPoints[0].x, m_pPoints[0].y, m_pPoints[0].speed);
    // Open paths cut only the corners at points 1 to n-2. Closed paths cut all n corners, with the
    // index wrapping through % n, so corner n is point 0 between points n-1 and 1. Two open points
    // cut no corner and give their straight segment.
    int32_t last = m_Closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        const SPathPoint& p0 = m_pPoints[(i - 1) % n];
        const SPathPoint& p1 = m_pPoints[i % n];
        const SPathPoint& p2 = m_pPoints[(i + 1) % n];
        // Each curve runs from the middle of the leg into the corner, with the corner as control,
        // to the middle of the leg out; speed is blended the same way.
        float a[3] = {(p0.x + p1.x) / 2.0f, (p0.y + p1.y) / 2.0f, (p0.speed + p1.speed) / 2.0f};
        float b[3] = {p1.x, p1.y, p1.speed};
        float c[3] = {(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f, (p1.speed + p2.speed) / 2.0f};
        // A precision read from a data file is kept as stored, but each
        // level doubles the work: beyond the 8 that path_set_precision
        // allows, a damaged value would take for ever to rebuild.
        Subdivide(a, b, c, m_Precision < 0 ? 0 : (m_Precision > 8 ? 8 : m_Precision));
    }
    if (m_Closed) {
        // With precision 0 Subdivide adds nothing, so a closed path has no sample to repeat and
        // stays empty.
        if (m_SampleCount > 0) {
            SPathSample first = m_pSamples[0];
            AddSample(first.x, first.y, first.speed);
        }
    } else {
        const SPathPoint& end = m_pPoints[n - 1];
        AddSample(end.x, end.y, end.speed);
    }
}

void CPath::ComputeDistances()
{
    m_Length = 0.0f;
    if (m_SampleCount == 0) return;
    m_pSamples[0].distance = 0.0f;
    // Distances accumulate straight-line lengths: samples (0,0), (3,4) and (3,10) get 0, 5 and 11,
    // and the length is 11.
    for (int32_t i = 1; i < m_SampleCount; ++i) {
        float dx = m_pSamples[i].x - m_pSamples[i - 1].x;
        float dy = m_pSamples[i].y - m_pSamples[i - 1].y;
        m_pSamples[i].distance = m_pSamples[i - 1].distance + std::sqrt(dx * dx + dy * dy);
    }
    m_Length = m_pSamples[m_SampleCount - 1].distance;
}

void CPath::Rebuild()
{
    // The sample buffer and its capacity are kept; only the count restarts.
    m_SampleCount = 0;
    if (m_Kind == 1) BuildSmooth();
    else BuildStraight();
    ComputeDistances();
}

void CPath::PositionAt(float f, float* x, float* y, float* speed) const
{
    // With no samples the result is (0, 0) with speed 100.
    float rx = 0.0f, ry = 0.0f, rs = 100.0f;
    if (m_SampleCount > 0) {
        const SPathSample* s = m_pSamples;
        // A single sample, zero length, f at or below 0, or NaN f (which !(f > 0) catches) all
        // give the first sample.
        if (m_SampleCount == 1 || m_Length == 0.0f || !(f > 0.0f)) {
            rx = s[0].x; ry = s[0].y; rs = s[0].speed;
        } else if (f >= 1.0f) {
            const SPathSample& e = s[m_SampleCount - 1];
            rx = e.x; ry = e.y; rs = e.speed;
        } else {
            float d = m_Length * f;
            // The last sample after the first whose distance is still <= d;
            // distances never decrease, so a binary search finds it.
            int32_t lo = 0, hi = m_SampleCount - 2;
            // hi stops at count - 2 so s[i + 1] exists, and mid rounds up so lo advances. With
            // distances 0, 5, 11 and f = 0.5, d is 5.5 and the search ends at i = 1.
            while (lo < hi) {
                int32_t mid = (lo + hi + 1) / 2;
                if (s[mid].distance <= d) lo = mid;
                else hi = mid - 1;
            }
            int32_t i = lo;
            float span = s[i + 1].distance - s[i].distance;
            // Two samples at the same spot would divide by zero, so the earlier one is taken.
            // Otherwise, in the example above, t = 0.5 / 6 and y = 4.5.
            if (span == 0.0f) {
                rx = s[i].x; ry = s[i].y; rs = s[i].speed;
            } else {
                float t = (d - s[i].distance) / span;
                rx = s[i].x + (s[i + 1].x - s[i].x) * t;
                ry = s[i].y + (s[i + 1].y - s[i].y) * t;
                rs = s[i].speed + (s[i + 1].speed - s[i].speed) * t;
            }
        }
    }
    if (x) *x = rx;
    if (y) *y = ry;
    if (speed) *speed = rs;
}

float CPath::XAt(float f) const
{
    float x;
    // Each single-value query asks PositionAt for one output and passes null for the others.
    PositionAt(f, &x, nullptr, nullptr);
    return x;
}

float CPath::YAt(float f) const
{
    float y;
    PositionAt(f, nullptr, &y, nullptr);
    return y;
}

float CPath::SpeedAt(float f) const
{
    float s;
    PositionAt(f, nullptr, nullptr, &s);
    return s;
}

void CPath::Reverse()
{
    for (int32_t i = 0, j = m_PointCount - 1; i < j; ++i, --j) {
        SPathPoint t = m_pPoints[i];
        m_pPoints[i] = m_pPoints[j];
        m_pPoints[j] = t;
    }
    Rebuild();
}

void CPath::Shift(float dx, float dy)
{
    for (int32_t i = 0; i < m_PointCount; ++i) {
        m_pPoints[i].x += dx;
        m_pPoints[i].y += dy;
    }
    Rebuild();
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr) return;
    // Appending a path to itself reads the count before the points grow.
    int32_t add = other->m_PointCount;
    if (add == 0) return;
    int32_t total = m_PointCount + add;
    if (total > m_PointCapacity) {
        m_pPoints = static_cast<SPathPoint*>(
            MemoryManager_Realloc(m_pPoints, static_cast<size_t>(total) * sizeof(SPathPoint)));
        m_PointCapacity = total;
    }
    std::memmove(m_pPoints + m_PointCount, other->m_pPoints, static_cast<size_t>(add) * sizeof(SPathPoint));
    m_PointCount = total;
    Rebuild();
}

void CPath::GetCentre(float* cx, float* cy) const
{
    if (m_PointCount == 0) {
        *cx = 0.0f;
        *cy = 0.0f;
        return;
    }
    // The centre is that of the points' bounding box, not their mean: x values 0, 2 and 10 give 5.
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (int32_t i = 0; i < m_PointCount; ++i) {
        minX = std::fmin(minX, m_pPoints[i].x);
        maxX = std::fmax(maxX, m_pPoints[i].x);
        minY = std::fmin(minY, m_pPoints[i].y);
        maxY = std::fmax(maxY, m_pPoints[i].y);
    }
    *cx = (minX + maxX) / 2.0f;
    *cy = (minY + maxY) / 2.0f;
}

void CPath::Mirror()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    // Each x becomes 2cx - x, so the bounding box stays where it is.
    for (int32_t i = 0; i < m_PointCount; ++i) m_pPoints[i].x = -(m_pPoints[i].x - cx) + cx;
    Rebuild();
}

void CPath::Flip()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (int32_t i = 0; i < m_PointCount; ++i) m_pPoints[i].y = -(m_pPoints[i].y - cy) + cy;
    Rebuild();
}

void CPath::Rotate(float degrees)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    double r = degrees * M_PI / 180.0;
    float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
    for (int32_t i = 0; i < m_PointCount; ++i) {
        float x = m_pPoints[i].x - cx, y = m_pPoints[i].y - cy;
        // At 90 degrees c = 0 and s = 1, so an offset (1, 0) from the centre becomes (0, -1),
        // which is upward when y grows downward.
        m_pPoints[i].x = c * x + s * y + cx;
        m_pPoints[i].y = c * y - s * x + cy;
    }
    Rebuild();
}

void CPath::Scale(float sx, float sy)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (int32_t i = 0; i < m_PointCount; ++i) {
        // Offsets from the box centre are scaled; a negative factor mirrors as well.
        m_pPoints[i].x = sx * (m_pPoints[i].x - cx) + cx;
        m_pPoints[i].y = sy * (m_pPoints[i].y - cy) + cy;
    }
    Rebuild();
}

int32_t CPath::DrawPoints(float x, float y, bool absolute, float* out, int32_t maxPoints) const
{
    if (!absolute) {
        float fx, fy;
        PositionAt(0.0f, &fx, &fy, nullptr);
        // In relative mode the offset moves the first sample onto (x, y).
        x -= fx;
        y -= fy;
    }
    double count = std::nearbyint(static_cast<double>(m_Length) / 4.0);  // ties to even
    // Zero or NaN length draws nothing. Otherwise, a length of 10 gives 2.5, rounded to 2
    // segments: 3 vertices at fractions 0, 0.5 and 1.
    if (!(count > 0.0)) return 0;
    // The cap keeps n + 1 within int32.
    if (count > 2147483646.0) count = 2147483646.0;
    int32_t n = static_cast<int32_t>(count);
    // The line-strip primitive keeps at most 1001 vertices: the first ones.
    int32_t vertices = n + 1 > 1001 ? 1001 : n + 1;
    if (out != nullptr) {
        // Vertex k sits at fraction k / n, so above n = 1000 the strip stops short of the end.
        // maxPoints may cut the writes further, while the return value stays the vertex count.
        for (int32_t k = 0; k < vertices && k < maxPoints; ++k) {
            float px, py;
            PositionAt(static_cast<float>(k) / static_cast<float>(n), &px, &py, nullptr);
            out[2 * k] = px + x;
            out[2 * k + 1] = py + y;
        }
    }
    return vertices;
}

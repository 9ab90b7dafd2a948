// A path: an editable list of control points (x, y, speed) turned into a
// dense polyline of samples with cumulative distances. Instances follow a
// path by fraction of its length, the motion planners record into one, and
// scripts query and reshape it. Every change of the points, the kind, the
// closed flag or the precision rebuilds the samples.
#pragma once

#include <cstddef>
#include <cstdint>

struct SPathPoint {
    float x, y, speed;
};

struct SPathSample {
    float x, y, speed;
    float distance;  // polyline length from the first sample to this one
};

class CPath {
public:
    CPath();
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Reads a PATH entry (kind, closed, precision, points) of `size` bytes
    // at most; false when the entry does not fit (the path is left empty).
    bool Load(const uint8_t* entry, size_t size);
    void Assign(const CPath* other);
    void Clear();
    // Replaces the points with n given ones and rebuilds once (the planners
    // record long paths; adding point by point rebuilds every time).
    void SetPoints(const SPathPoint* points, int32_t n);
    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    const SPathPoint* GetPoint(int32_t n) const;
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    float GetLength() const { return m_Length; }
    int32_t GetCount() const { return m_PointCount; }
    int32_t GetKind() const { return m_Kind; }
    bool GetClosed() const { return m_Closed != 0; }
    int32_t GetPrecision() const { return m_Precision; }
    int32_t GetSampleCount() const { return m_SampleCount; }
    const SPathSample* GetSamples() const { return m_pSamples; }

    void PositionAt(float f, float* x, float* y, float* speed) const;
    float XAt(float f) const;
    float YAt(float f) const;
    float SpeedAt(float f) const;

    void Reverse();
    void Shift(float dx, float dy);
    void Append(const CPath* other);
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Scale(float sx, float sy);
    void GetCentre(float* cx, float* cy) const;

    // The vertices of the path's line strip: with the first sample at (x, y)
    // unless absolute, one point every 4 units of length (the length / 4
    // rounded half to even, plus one). Writes at most maxPoints x, y pairs
    // into out when out is not null and returns the number of vertices, 0
    // when nothing is drawn. The drawing call that hands them to the
    // line-strip primitive comes with the graphics primitives.
    int32_t DrawPoints(float x, float y, bool absolute, float* out, int32_t maxPoints) const;

private:
    void Rebuild();
    void AddSample(float x, float y, float speed);
    void BuildStraight();
    void BuildSmooth();
    void Subdivide(const float* a, const float* b, const float* c, int32_t budget);
    void ComputeDistances();

    int32_t m_PointCapacity = 0;
    SPathPoint* m_pPoints = nullptr;
    int32_t m_SampleCapacity = 0;
    SPathSample* m_pSamples = nullptr;
    int32_t m_PointCount = 0;
    int32_t m_Kind = 0;
    uint8_t m_Closed = 1;
    int32_t m_Precision = 4;
    int32_t m_SampleCount = 0;
    float m_Length = 0;
};

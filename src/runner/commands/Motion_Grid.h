// Motion planning on grids: grids of free and blocked cells over the room,
// and the breadth-first search that records the shortest way from a start
// to a goal into a path. Grids are referred to by id (their slot).
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    void ClearAll();
    void ClearCell(int32_t x, int32_t y);
    void ClearRectangle(float x1, float y1, float x2, float y2);
    void AddCell(int32_t x, int32_t y);
    void AddRectangle(float x1, float y1, float x2, float y2);
    int32_t GetCell(int32_t x, int32_t y) const;
    bool FindPath(CPath* path, float sx, float sy, float gx, float gy, bool diagonal);
    // Blocks the cells the instance's bounding box covers; with precise only
    // those whose rectangle the instance meets.
    void AddInstance(CInstance* inst, bool precise);
    // Every cell as a filled rectangle: red when blocked, green when free.
    void Draw() const;

    int32_t m_Left, m_Top;
    int32_t m_CellWidth, m_CellHeight;
    int32_t m_H, m_V;
    int32_t* m_pCells = nullptr;
    int32_t m_CellCount = 0;

private:
    void SetRectangle(float x1, float y1, float x2, float y2, int32_t value);
    bool Inside(float x, float y) const;
    int32_t CellOf(float x, float y) const;
    // The range of cells a rectangle in room coordinates covers, clamped to
    // the grid; false when it covers none.
    bool CoveredCells(double left, double top, double right, double bottom, int32_t* c0, int32_t* r0, int32_t* c1,
                      int32_t* r1) const;
};

struct SMotionGrids {
    CGrid** grids;
    int32_t count;
};
extern SMotionGrids g_MotionGrids;

// A grid id, or -1 when the sizes are not positive or the cell count (or
// the grid's extent in room coordinates) does not fit 32 bits.
int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
void Motion_GridDestroy(int32_t id);
CGrid* Motion_GridGet(int32_t id);
void Motion_GridClearAll(int32_t id);
void Motion_GridClearCell(int32_t id, int32_t x, int32_t y);
void Motion_GridClearRectangle(int32_t id, float x1, float y1, float x2, float y2);
void Motion_GridAddCell(int32_t id, int32_t x, int32_t y);
void Motion_GridAddRectangle(int32_t id, float x1, float y1, float x2, float y2);
int32_t Motion_GridGetCell(int32_t id, int32_t x, int32_t y);
bool Motion_GridPath(int32_t id, int32_t pathIndex, float sx, float sy, float gx, float gy, bool diagonal);
void Motion_GridAddInstances(int32_t id, CInstance* inst, bool precise);
void Motion_GridDraw(int32_t id);
// Copies the cells into the ds_grid of that id as reals; reports a bad id or
// a ds_grid of another size and copies nothing then.
void Motion_GridToDsGrid(int32_t id, int32_t dsGrid);
void Motion_GridFreeAll();

// Direction in degrees from the first point to the second (0 right, 90 up,
// counter-clockwise on a screen whose y grows downwards).
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// The difference of two directions, folded to 0..180.
float Motion_AngleDifference(float a, float b);

struct SPotentialSettings {
    float maxRotation;
    float rotationStep;
    float lookAhead;
    bool onSpot;
};
extern SPotentialSettings g_PotentialSettings;
void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot);

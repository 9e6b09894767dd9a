/*
 * Keeps a square grid of 16-bit terrain heights and derives from it interpolated heights and
 * normals, patch meshes, level-of-detail errors and the physics height field. Samples lie x-major,
 * at x * m_Height + y, while the blocks callers pass in and out run row by row in y. Each patch of
 * each level has one error and one height range, in arrays addressed through GetPatchIndex. Edits
 * update the data, then the physics field, then the colliders, and end by notifying the terrain's
 * users. After loading, CheckConsistency makes the array sizes agree with m_Levels, which
 * AwakeFromLoad relies on.
 */
#include "Terrain/Heightmap.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// Null until one is set; SetHeights then rebuilds the whole height field instead of changing a
// block of it in place.
std::atomic<TerrainHeightFieldSampleModifier> gSampleModifier{nullptr};

inline int ClampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// A normalized coordinate scaled to a sample coordinate, kept inside [0, last] before any float to
// int conversion (NaN goes to 0).
inline float ClampSampleCoordinate(float value, int last)
{
    // The test is negated because NaN fails every comparison: value < 0 would let it through to
    // the int conversion.
    if (!(value >= 0.0f))
        return 0.0f;
    const float high = static_cast<float>(last);
    return value > high ? high : value;
}

// A vector whose length is zero or NaN comes back unchanged, so there is no division by zero.
inline Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

// The stride is in bytes, so the vectors may sit inside larger interleaved vertices.
inline Vector3f& StridedVector3(void* base, size_t stride, int index)
{
    return *reinterpret_cast<Vector3f*>(static_cast<uint8_t*>(base) + stride * static_cast<size_t>(index));
}
}  // namespace

void SetTerrainHeightFieldSampleModifier(TerrainHeightFieldSampleModifier modifier) { gSampleModifier.store(modifier); }
TerrainHeightFieldSampleModifier GetTerrainHeightFieldSampleModifier() { return gSampleModifier.load(); }

Heightmap::Heightmap() : Heightmap(nullptr) {}

// The grid starts with no samples and zero width, so the queries that can run before SetResolution
// or a load test m_Heights.empty() first. terrainData may be null; NotifyUsers then does nothing.
Heightmap::Heightmap(TerrainDataUsers* terrainData)
    : m_TerrainData(terrainData), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain),
      m_MinMaxPatchHeights(kMemTerrain), m_Width(0), m_Height(0), m_Levels(0), m_Thickness(1.0f),
      m_Scale(1.0f, 1.0f, 1.0f), m_PhysicsHeightField(nullptr)
{
    m_TerrainColliders.MakeListHead();
}

Heightmap::~Heightmap()
{
    // The collider links are not owned here. Each is unlinked so that none keeps pointing at a
    // list head that is about to vanish.
    while (m_TerrainColliders.GetNext() != &m_TerrainColliders)
        m_TerrainColliders.GetNext()->RemoveFromList();
    ReleasePhysicsShape();
}

// Levels are stored one after another, finest first, and level k holds 4^(m_Levels - k) patches.
// With m_Levels = 2 the levels hold 16, 4 and 1 patches, so patch (1, 1) of level 1 is at 16 + 1 *
// 2 + 1 = 19 and the single patch of level 2 at 20.
int Heightmap::GetPatchIndex(int x, int y, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + y * (1 << (m_Levels - level)) + x;
}

// Width counts samples, and the extent is the intervals between them: 33 samples with a spacing of
// 2 span 64 units.
Vector3f Heightmap::GetSize() const
{
    return Vector3f((m_Width - 1) * m_Scale.x, m_Scale.y, (m_Height - 1) * m_Scale.z);
}

void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale = Vector3f(size.x / (m_Width - 1), size.y, size.z / (m_Height - 1));
    // The errors are measured in scaled heights, so a new vertical scale makes the stored ones
    // stale across the whole grid.
    PrecomputeError(0, 0, m_Width, m_Height, false);
    RecreatePhysicsShape();
    NotifyColliders();
    NotifyUsers(kTerrainHeightmap);
}

void Heightmap::SetThickness(float thickness)
{
    // An unchanged value returns early, which spares a full rebuild of the height field and the
    // colliders.
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreatePhysicsShape();
    NotifyColliders();
    NotifyUsers(kTerrainHeightmap);
}

// Needs a grid with samples: at zero width the upper limit would be -1 and the index would fall
// outside the array. GetHeight is the variant that tests for this.
float Heightmap::GetClampedHeight(int x, int y) const
{
    return GetStoredHeight(ClampInt(x, 0, m_Width - 1), ClampInt(y, 0, m_Height - 1));
}

float Heightmap::GetHeight(int x, int y) const
{
    if (m_Heights.empty())
        return 0.0f;
    return GetClampedHeight(x, y);
}

void Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* heights) const
{
    // Positions outside the field read its nearest edge sample, each axis on its own.
    const bool empty = m_Heights.empty() || m_Width <= 0 || m_Height <= 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            if (empty)
            {
                heights[j * width + i] = 0.0f;
                continue;
            }
            // The sum is taken in 64 bits because xBase + i can overflow an int when the caller
            // passes an extreme base.
            const int64_t x = std::clamp(static_cast<int64_t>(xBase) + i, int64_t(0), static_cast<int64_t>(m_Width) - 1);
            const int64_t y = std::clamp(static_cast<int64_t>(yBase) + j, int64_t(0), static_cast<int64_t>(m_Height) - 1);
            // The result is the stored fraction of kMaxHeight without m_Scale, the same unit
            // SetHeights takes.
            heights[j * width + i] = m_Heights[static_cast<size_t>(x * m_Height + y)] * (1.0f / kMaxHeight);
        }
}

void Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* heights, bool delayLOD)
{
    if (width <= 0 || height <= 0 || m_Heights.empty())
        return;
    // The block is clipped to the field: only the samples it covers inside change (a brush that
    // reaches past an edge writes its inner part), and the physics copy gets that same part.
    const int64_t x0 = std::max<int64_t>(xBase, 0), y0 = std::max<int64_t>(yBase, 0);
    // On a grid 33 samples wide, xBase = 31 with width = 3 gives x0 = 31 and x1 = min(34, 33) =
    // 33, so two columns are written. The 64-bit sums keep a large base plus width from wrapping
    // round.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(xBase) + width, m_Width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(yBase) + height, m_Height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int clippedX = static_cast<int>(x0), clippedY = static_cast<int>(y0);
    const int clippedWidth = static_cast<int>(x1 - x0), clippedHeight = static_cast<int>(y1 - y0);

    // The physics copy of the written block is needed only while a height field exists.
    uint32_t* samples = nullptr;
    const size_t sampleCount = static_cast<size_t>(clippedWidth) * static_cast<size_t>(clippedHeight);
    if (m_PhysicsHeightField != nullptr)
        samples = static_cast<uint32_t*>(
            malloc_internal(sampleCount * sizeof(uint32_t), 16, kMemTempAlloc, kAllocateOptionsCanFail, __FILE__, __LINE__));

    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
        {
            // The source index uses the caller's width and base, not the clipped ones, so the
            // values stay aligned: with xBase = -1 the first sample written, x = 0, takes column 1
            // of the block.
            const float value = heights[static_cast<size_t>((y - yBase) * width + (x - xBase))];
            // Rounds to the nearest step. The comparisons on the next line come before the int
            // conversion, so infinities clamp to the ends and NaN, failing both tests, becomes 0.
            const float scaled = std::floor(value * kMaxHeight + 0.5f);
            const int h = scaled >= kMaxHeight ? kMaxHeight : (scaled >= 0.0f ? static_cast<int>(scaled) : 0);
            m_Heights[static_cast<size_t>(x * m_Height + y)] = static_cast<int16_t>(h);
            // Same x-major layout and same extra bit as in BuildPhysicsDescription, so a block
            // changed in place matches a full rebuild.
            if (samples != nullptr)
                samples[static_cast<size_t>((x - x0) * clippedHeight + (y - y0))] = static_cast<uint32_t>(h) | 0x800000u;
        }

    if (m_PhysicsHeightField != nullptr)
    {
        TerrainHeightFieldSampleModifier modifier = GetTerrainHeightFieldSampleModifier();
        TerrainHeightFieldDescription description;
        description.rows = clippedWidth;
        description.columns = clippedHeight;
        description.samples = samples;
        description.thickness = -m_Thickness;
        // The modifier takes the column (y) before the row (x), since rows of the height field run
        // along x. If the copy could not be allocated, no modifier is set or it reports failure,
        // the field is rebuilt from m_Heights, which already holds the new values.
        if (samples == nullptr || modifier == nullptr || !modifier(m_PhysicsHeightField, clippedY, clippedX, description))
            RecreatePhysicsShape();
        NotifyColliders();
    }
    if (samples != nullptr)
        free_alloc_internal(samples, kMemTempAlloc);

    // With delayLOD the costly errors are only marked as pending, and RecomputeInvalidPatches has
    // to be called later to fill them in.
    PrecomputeError(clippedX, clippedY, clippedWidth, clippedHeight, delayLOD);
    NotifyUsers(delayLOD ? kTerrainDelayedHeightmapUpdate : kTerrainHeightmap);
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (m_Heights.empty())
        return 0.0f;
    const float fx = ClampSampleCoordinate((m_Width - 1) * u, m_Width - 1);
    const float fy = ClampSampleCoordinate((m_Height - 1) * v, m_Height - 1);
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const float a = fx - x0;
    const float b = fy - y0;
    // At u = 1 the cell starts on the last sample with a = 0; the limit keeps the neighbour index
    // inside the grid, where it carries no weight.
    const int x1 = std::min(x0 + 1, m_Width - 1);
    const int y1 = std::min(y0 + 1, m_Height - 1);
    const float h00 = GetStoredHeight(x0, y0);
    const float h10 = GetStoredHeight(x1, y0);
    const float h01 = GetStoredHeight(x0, y1);
    const float h11 = GetStoredHeight(x1, y1);
    if (a > b)
        return h00 + (h10 - h00) * a + (h11 - h10) * b;
    return h00 + (h01 - h00) * b + (h11 - h01) * a;
}

// The Sobel weights add up to 4 on each side and the two sides are 2 samples apart, so gx is 8
// times the slope; that is why y is 8. A rise of 1 per unit along x gives gx = 8 and the normal
// (-8, 8, 0), tilted 45 degrees. At a border the outside samples repeat the edge.
Vector3f Heightmap::CalculateNormalSobel(int x, int y) const
{
    const float gx = (GetClampedHeight(x + 1, y - 1) + 2.0f * GetClampedHeight(x + 1, y) + GetClampedHeight(x + 1, y + 1) -
                      GetClampedHeight(x - 1, y - 1) - 2.0f * GetClampedHeight(x - 1, y) - GetClampedHeight(x - 1, y + 1)) /
                     m_Scale.x;
    const float gz = (GetClampedHeight(x - 1, y + 1) + 2.0f * GetClampedHeight(x, y + 1) + GetClampedHeight(x + 1, y + 1) -
                      GetClampedHeight(x - 1, y - 1) - 2.0f * GetClampedHeight(x, y - 1) - GetClampedHeight(x + 1, y - 1)) /
                     m_Scale.z;
    return NormalizeOrZero(Vector3f(-gx, 8.0f, -gz));
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (m_Heights.empty())
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float fx = ClampSampleCoordinate((m_Width - 1) * u, m_Width - 1);
    const float fy = ClampSampleCoordinate((m_Height - 1) * v, m_Height - 1);
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const float r = fx - x0;
    const float t = fy - y0;
    // The four Sobel normals at (x0..x0+1, y0..y0+1) read one 4x4 block of samples, each coordinate
    // clamped into the grid once (the same samples the per-normal clamping reads).
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k)
    {
        xs[k] = ClampInt(x0 - 1 + k, 0, m_Width - 1);
        ys[k] = ClampInt(y0 - 1 + k, 0, m_Height - 1);
    }
    float h[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            h[i][j] = GetStoredHeight(xs[i], ys[j]);
    const float inverseX = 1.0f / m_Scale.x;
    const float inverseZ = 1.0f / m_Scale.z;
    // Takes indices into the 4x4 block, where 1 stands for x0 or y0. Only 1 and 2 are valid, since
    // it reads one entry to either side.
    auto sobel = [&](int i, int j) {
        const float gx = (h[i + 1][j - 1] + 2.0f * h[i + 1][j] + h[i + 1][j + 1] - h[i - 1][j - 1] - 2.0f * h[i - 1][j] -
                          h[i - 1][j + 1]) *
                         inverseX;
        const float gz = (h[i - 1][j + 1] + 2.0f * h[i][j + 1] + h[i + 1][j + 1] - h[i - 1][j - 1] - 2.0f * h[i][j - 1] -
                          h[i + 1][j - 1]) *
                         inverseZ;
        return NormalizeOrZero(Vector3f(-gx, 8.0f, -gz));
    };
    const Vector3f n00 = sobel(1, 1);
    const Vector3f n10 = sobel(2, 1);
    const Vector3f n01 = sobel(1, 2);
    const Vector3f n11 = sobel(2, 2);
    const Vector3f blended = (n11 * r + n01 * (1.0f - r)) * t + (n10 * r + n00 * (1.0f - r)) * (1.0f - t);
    // A blend of unit vectors is shorter than one wherever they differ, so it is normalized again.
    return NormalizeOrZero(blended);
}

float Heightmap::GetSteepness(float u, float v) const
{
    // Rounding can push a unit normal's y slightly above 1, for which acos returns NaN.
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    // Converts radians to degrees: y = 0.7071 gives about 0.785 radians, which is 45 degrees.
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

// Divides by 17, rounds up to a power of two and takes its logarithm, with 1 as the lowest result.
// For 513, 513 / 17 = 30 rounds up to 32, hence 5 levels and again 513 samples. The integer
// division makes the steps uneven: 84 gives 4, 2 levels and 65 samples, while 85 gives 5, rounded
// to 8, 3 levels and 129 samples.
int Heightmap::ChooseLevels(int resolution)
{
    uint32_t q = resolution > 0 ? static_cast<uint32_t>(resolution) / 17u : 0u;
    // For q = 0 this wraps to all ones and the final increment wraps back to 0, so the loop below
    // is skipped and levels stays -1 until the minimum raises it.
    uint32_t p = q - 1u;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1u;
    int levels = -1;
    while (p != 0)
    {
        p >>= 1;
        ++levels;
    }
    if (levels < 2)
        levels = 1;
    // A grid deeper than this cannot be stored (its sample count overflows the index arithmetic).
    return std::min(levels, kMaxLevels);
}

int Heightmap::GetAdjustedSize(int size) { return (1 << ChooseLevels(size)) * 16 + 1; }

// Zeros are the right values only for a flat grid at height 0; for other contents PrecomputeError
// has to follow. m_Levels must be set first, because the patch count depends on it.
void Heightmap::ResizePatchData()
{
    const size_t patches = static_cast<size_t>(GetTotalPatchCount());
    m_PrecomputedError.clear();
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.clear();
    m_MinMaxPatchHeights.resize_initialized(patches * 2, 0.0f);
}

// Discards all heights and leaves a flat grid. m_Scale is kept, so the world size changes with the
// sample count: at a spacing of 1, going from 33 to 65 samples grows the side from 32 to 64.
// Callers that want the old size must call SetSize afterwards.
void Heightmap::SetResolution(int resolution)
{
    m_Levels = ChooseLevels(resolution);
    m_Width = m_Height = (1 << m_Levels) * 16 + 1;
    m_Heights.clear();
    // Releases the old block before the new one is allocated, so the two need not fit in memory
    // together.
    m_Heights.shrink_to_fit();
    m_Heights.resize_initialized(static_cast<size_t>(m_Width) * m_Height, 0);
    ResizePatchData();
    RecreatePhysicsShape();
    NotifyColliders();
    NotifyUsers(kTerrainHeightmap);
}

float Heightmap::GetPrecomputedError(int x, int y, int level) const { return m_PrecomputedError[GetPatchIndex(x, y, level)]; }

// The box is relative to the terrain's own origin. With a spacing of 2, patch x = 1 of level 1
// runs from 16 * 2 * 1 * 2 = 64 to 128 along x.
AABB Heightmap::GetPatchBounds(int x, int y, int level) const
{
    const int s = 1 << level;
    const float x0 = 16 * s * x * m_Scale.x;
    const float x1 = 16 * s * (x + 1) * m_Scale.x;
    const float z0 = 16 * s * y * m_Scale.z;
    const float z1 = 16 * s * (y + 1) * m_Scale.z;
    const int index = GetPatchIndex(x, y, level);
    const float y0 = m_Scale.y * m_MinMaxPatchHeights[index * 2];
    const float y1 = m_Scale.y * m_MinMaxPatchHeights[index * 2 + 1];
    Vector3f extent((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, (z1 - z0) * 0.5f);
    // A flat patch would otherwise give a box without thickness.
    if (extent.y < 0.0001f)
        extent.y = 0.0001f;
    return AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f), extent);
}

// Level n takes every 2^n-th sample, so a patch always has the same number of grid points. Its
// last row and column are the first ones of the next patch, which keeps neighbouring patches
// joined.
void Heightmap::FillPatchGrid(int x, int y, int level, float* grid) const
{
    const int s = 1 << level;
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
            grid[i * kPatchSamples + j] = GetClampedHeight(s * (16 * x + i), s * (16 * y + j));
}

void Heightmap::FillPatchVertices(void* positions, size_t positionStride, int x, int y, int level) const
{
    const int s = 1 << level;
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            const int sx = s * (16 * x + i);
            const int sy = s * (16 * y + j);
            StridedVector3(positions, positionStride, i * kPatchSamples + j) =
                Vector3f(sx * m_Scale.x, GetClampedHeight(sx, sy), sy * m_Scale.z);
        }
}

// Resolves a position at most one terrain beyond each edge, x first and then y. A side without a
// neighbour, or a null neighbors, leaves the coordinate outside, and the final clamp repeats the
// edge sample.
float Heightmap::GetHeightRespectingNeighbors(int x, int y, const TerrainNeighborLinks* neighbors) const
{
    const Heightmap* map = this;
    const TerrainNeighborLinks* links = neighbors;
    auto step = [&](int side) -> const Heightmap* {
        if (links == nullptr)
            return nullptr;
        const TerrainNeighborLinks* next = links->neighbors[side];
        if (next == nullptr || next->heightmap == nullptr)
            return nullptr;
        // Moving the links along with the map lets a corner be reached: (-1, -1) goes to the -X
        // neighbour and then to that neighbour's own -Z neighbour.
        links = next;
        return next->heightmap;
    };
    if (x < 0)
    {
        if (const Heightmap* next = step(TerrainNeighborLinks::kMinusX))
        {
            // Adjoining terrains share their edge samples, so the offset is one less than the
            // width: x = -1 becomes 31 on a neighbour 33 wide, one sample in from the shared
            // column 32.
            x += next->m_Width - 1;
            map = next;
        }
    }
    else if (x >= map->m_Width)
    {
        const int width = map->m_Width;
        if (const Heightmap* next = step(TerrainNeighborLinks::kPlusX))
        {
            // The offset here comes from the terrain being left: x = 33 on a width of 33 becomes
            // 1, since the neighbour's column 0 is this terrain's column 32.
            x += 1 - width;
            map = next;
        }
    }
    if (y < 0)
    {
        if (const Heightmap* next = step(TerrainNeighborLinks::kMinusZ))
        {
            y += next->m_Height - 1;
            map = next;
        }
    }
    else if (y >= map->m_Height)
    {
        const int height = map->m_Height;
        if (const Heightmap* next = step(TerrainNeighborLinks::kPlusZ))
        {
            y += 1 - height;
            map = next;
        }
    }
    if (map->m_Heights.empty())
        return 0.0f;
    return map->GetClampedHeight(x, y);
}

// Same filter as CalculateNormalSobel, but samples past an edge come from the neighbouring
// terrain, so the shading can continue across the seam. The spacing is this map's own on both
// sides.
Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainNeighborLinks* n) const
{
    auto h = [&](int sx, int sy) { return GetHeightRespectingNeighbors(sx, sy, n); };
    const float gx = (h(x + 1, y - 1) + 2.0f * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x - 1, y) -
                      h(x - 1, y + 1)) /
                     m_Scale.x;
    const float gz = (h(x - 1, y + 1) + 2.0f * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x, y - 1) -
                      h(x + 1, y - 1)) /
                     m_Scale.z;
    return NormalizeOrZero(Vector3f(-gx, 8.0f, -gz));
}

// Each output needs room for kPatchSamples squared entries at its stride, ordered with x as the
// outer index. Normals are taken from directly adjacent samples even at coarse levels, so they
// keep detail the coarser mesh drops. UVs run from 0 to 1 over the whole terrain, not over the
// patch.
void Heightmap::FillPatchVerticesNormalsAndUVs(void* positions, size_t positionStride, void* normals, size_t normalStride,
                                                void* uvs, size_t uvStride, int x, int y, int level,
                                                const TerrainNeighborLinks* neighbors) const
{
    FillPatchVertices(positions, positionStride, x, y, level);
    const int s = 1 << level;
    const float du = 1.0f / (m_Width - 1);
    const float dv = 1.0f / (m_Height - 1);
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            const int sx = s * (16 * x + i);
            const int sy = s * (16 * y + j);
            const int entry = i * kPatchSamples + j;
            StridedVector3(normals, normalStride, entry) = CalculateNormalSobelRespectingNeighbors(sx, sy, neighbors);
            *reinterpret_cast<Vector2f*>(static_cast<uint8_t*>(uvs) + uvStride * static_cast<size_t>(entry)) =
                Vector2f(sx * du, sy * dv);
        }
}

void Heightmap::RecalculateMinMaxHeight(int x, int y, int level)
{
    float grid[kPatchSamples * kPatchSamples];
    FillPatchGrid(x, y, level, grid);
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (float h : grid)
    {
        low = std::min(low, h);
        high = std::max(high, h);
    }
    const int index = GetPatchIndex(x, y, level);
    // Ranges are kept without the vertical scale; GetPatchBounds multiplies it back in.
    m_MinMaxPatchHeights[index * 2] = low / m_Scale.y;
    m_MinMaxPatchHeights[index * 2 + 1] = high / m_Scale.y;
}

// Finds the largest vertical gap between the full grid and the patch as drawn at this level, by
// blending its grid points bilinearly at each full-resolution sample. Level 0 uses every sample,
// so its error is 0. The work grows with the covered area: a level 5 patch compares 513 * 513
// samples.
float Heightmap::ComputeMaximumHeightError(int x, int y, int level) const
{
    if (level == 0)
        return 0.0f;
    float grid[kPatchSamples * kPatchSamples];
    FillPatchGrid(x, y, level, grid);
    const int s = 1 << level;
    const float step = 1.0f / (17.0f * s);
    const int span = 16 * s;
    float worst = 0.0f;
    for (int a = 0; a <= span; ++a)
    {
        // The factors of 17 cancel, leaving a / s. At level 1, a = 3 gives 1.5, halfway between
        // grid columns 1 and 2.
        const float fx = a * step * 17.0f;
        const int t = std::min(static_cast<int>(fx), 16);
        const float f = fx - t;
        // At a = span the position is exactly 16, the last grid column, which has no successor to
        // blend with.
        const int t1 = std::min(t + 1, 16);
        const int sx = ClampInt(span * x + a, 0, m_Width - 1);
        for (int b = 0; b <= span; ++b)
        {
            const float fy = b * step * 17.0f;
            const int r = std::min(static_cast<int>(fy), 16);
            const float g = fy - r;
            const int r1 = std::min(r + 1, 16);
            const float estimate = ((1.0f - f) * grid[t * 17 + r] + f * grid[t1 * 17 + r]) * (1.0f - g) +
                                   ((1.0f - f) * grid[t * 17 + r1] + f * grid[t1 * 17 + r1]) * g;
            const float actual = GetStoredHeight(sx, ClampInt(span * y + b, 0, m_Height - 1));
            worst = std::max(worst, std::fabs(estimate - actual));
        }
    }
    return worst;
}

void Heightmap::PrecomputeError(int xBase, int yBase, int width, int height, bool delayLOD)
{
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int s = 1 << level;
        const int count = 1 << (m_Levels - level);
        for (int py = 0; py < count; ++py)
            for (int px = 0; px < count; ++px)
            {
                const int64_t x0 = static_cast<int64_t>(16) * s * px;
                const int64_t y0 = static_cast<int64_t>(16) * s * py;
                // The test reaches slightly past the patch on purpose of including shared edges:
                // changing only x = 16 at level 0 touches patch 0, which ends there, and patch 1,
                // which begins there.
                const bool touched = x0 + 17 * s >= xBase && static_cast<int64_t>(xBase) + width >= x0 &&
                                     y0 + 17 * s >= yBase && static_cast<int64_t>(yBase) + height >= y0;
                if (!touched)
                    continue;
                const int index = GetPatchIndex(px, py, level);
                // Infinity is the mark for a pending error that RecomputeInvalidPatches searches
                // for. The height range below is refreshed in either case, so the bounds stay
                // current while errors wait.
                m_PrecomputedError[index] =
                    delayLOD ? std::numeric_limits<float>::infinity() : ComputeMaximumHeightError(px, py, level);
                RecalculateMinMaxHeight(px, py, level);
            }
    }
}

// Returns the array indices of the patches it finished, as GetPatchIndex numbers them, finest
// level first. The list is emptied first, so an empty result means nothing was pending.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int32_t>& recomputed)
{
    recomputed.clear();
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        for (int py = 0; py < count; ++py)
            for (int px = 0; px < count; ++px)
            {
                const int index = GetPatchIndex(px, py, level);
                if (m_PrecomputedError[index] != std::numeric_limits<float>::infinity())
                    continue;
                m_PrecomputedError[index] = ComputeMaximumHeightError(px, py, level);
                RecalculateMinMaxHeight(px, py, level);
                recomputed.push_back(index);
            }
    }
}

void Heightmap::CheckConsistency()
{
    // Checked before anything else because m_Levels is used as a shift count just below. Emptying
    // the arrays makes the size checks that follow refill them.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
    {
        ErrorStringObject(Format("Terrain heightmap has an invalid number of levels (%d); it is reset to 33x33",
                                 static_cast<int>(m_Levels)),
                          m_TerrainData);
        m_Levels = 1;
        m_Heights.clear();
        m_PrecomputedError.clear();
        m_MinMaxPatchHeights.clear();
    }
    m_Width = m_Height = (1 << m_Levels) * 16 + 1;
    const size_t samples = static_cast<size_t>(m_Width) * m_Height;
    if (m_Heights.size() != samples)
    {
        m_Heights.clear();
        m_Heights.resize_initialized(samples, 0);
    }
    // Stored values outside the representable range would break the height ranges.
    for (int16_t& h : m_Heights)
        h = static_cast<int16_t>(ClampInt(h, 0, kMaxHeight));
    const size_t patches = static_cast<size_t>(GetTotalPatchCount());
    if (m_PrecomputedError.size() != patches || m_MinMaxPatchHeights.size() != patches * 2)
    {
        m_PrecomputedError.resize_initialized(patches, 0.0f);
        m_MinMaxPatchHeights.resize_initialized(patches * 2, 0.0f);
        // Covers the whole grid, so every entry is overwritten, including old ones the resize
        // kept.
        PrecomputeError(0, 0, m_Width, m_Height, false);
    }
}

void Heightmap::AwakeFromLoad()
{
    CreatePhysicsShape();
    NotifyColliders();
}

// Builds the field on first use. The result is null when there is no physics module or memory ran
// out, and the next call tries again.
void* Heightmap::GetPhysicsShape()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsShape();
    return m_PhysicsHeightField;
}

// On success the caller owns samples and must free them with kMemTempAlloc; on failure samples is
// null. A grid without samples counts as a failure too.
bool Heightmap::BuildPhysicsDescription(TerrainHeightFieldDescription& description, uint32_t*& samples) const
{
    const size_t count = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    const size_t bytes = count * sizeof(uint32_t);
    samples = count == 0 ? nullptr
                         : static_cast<uint32_t*>(malloc_internal(bytes, 16, kMemTempAlloc, kAllocateOptionsCanFail, __FILE__, __LINE__));
    if (samples == nullptr)
    {
        ErrorStringObject(Format("Insufficient memory for allocating terrain physics data of %lld bytes",
                                 static_cast<long long>(bytes)),
                          m_TerrainData);
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint32_t>(static_cast<uint16_t>(m_Heights[i])) + 0x800000u;
    description.rows = m_Width;
    description.columns = m_Height;
    description.format = 1;
    description.samples = samples;
    description.sampleStride = 4;
    description.thickness = -m_Thickness;
    description.convexEdgeThreshold = 4.0f;
    description.flags = 0;
    return true;
}

void Heightmap::CreatePhysicsShape()
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    // The old field goes first, so any failure after this point leaves the map with none.
    ReleasePhysicsShape();
    TerrainHeightFieldDescription description;
    uint32_t* samples = nullptr;
    if (!BuildPhysicsDescription(description, samples))
        return;
    // The kit copies the samples into storage of its own (a 16-bit height and a 16-bit material
    // each) through an allocator that cannot fail: that much must be free now, else no field.
    const size_t kitBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 2 * sizeof(uint16_t);
    void* room = malloc_internal(kitBytes, 16, kMemPhysics, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (room == nullptr)
    {
        free_alloc_internal(samples, kMemTempAlloc);
        ErrorStringObject(Format("Insufficient memory for allocating terrain physics data of %lld bytes", static_cast<long long>(kitBytes)),
                          m_TerrainData);
        return;
    }
    // The block was only a test that enough memory is free. It is given back just before the kit
    // makes its own allocation; for 513 * 513 samples that is 1052676 bytes.
    free_alloc_internal(room, kMemPhysics);
    m_PhysicsHeightField = physics->CreateHeightField(&description);
    free_alloc_internal(samples, kMemTempAlloc);
}

// Does nothing when no field exists, so a terrain whose shape was never requested does not pay for
// one on each edit.
void Heightmap::RecreatePhysicsShape()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    ReleasePhysicsShape();
    CreatePhysicsShape();
}

void Heightmap::ReleasePhysicsShape()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    if (IPhysics* physics = GetIPhysics())
        physics->ReleaseKitObject(m_PhysicsHeightField);
    // Cleared even when the physics module is gone, so the pointer cannot be released twice.
    m_PhysicsHeightField = nullptr;
}

// Callers invoke this after the height field has been changed or replaced, so that the colliders
// are rebuilt against the new state.
void Heightmap::NotifyColliders()
{
    // Each rebuild unlinks its collider and links it again at the end: walk a copy of the list.
    dynamic_array<TerrainColliderLink*> colliders(kMemTempAlloc);
    for (ListElement* node = m_TerrainColliders.GetNext(); node != &m_TerrainColliders; node = node->GetNext())
        colliders.push_back(static_cast<TerrainColliderLink*>(node));
    for (TerrainColliderLink* collider : colliders)
        collider->RecreateShape(nullptr);
}

void Heightmap::NotifyUsers(TerrainChangedFlags flags)
{
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(flags);
}

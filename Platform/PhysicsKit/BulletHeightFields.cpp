#include "Platform/PhysicsKit/BulletHeightFields.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Every live height field, so that the physics object takes those left along when it goes.
btAlignedObjectArray<BulletHeightField*> gHeightFields;

void FieldDelete(BulletHeightField* field)
{
    field->~BulletHeightField();
    BulletKitFree(field);
}

// The largest height a 16-bit sample gives: every shape's bounds reach it.
const float kMaxSample = 32767.0f;
const float kMinSample = -32768.0f;

const int kEdgeIndexBits = 21;

// Bullet's (part, index) of the triangle of cell (x, z), half k: (2 x + k, z).
void EdgeKey(int cellsAlongX, int part, int index, int& keyPart, int& keyIndex)
{
    const int64_t number = (int64_t(index) * cellsAlongX + (part >> 1)) * 2 + (part & 1);
    keyPart = int(number >> kEdgeIndexBits);
    keyIndex = int(number & ((1 << kEdgeIndexBits) - 1));
}

// Hands Bullet's triangles on under their edge keys (while the edge angles are worked out).
class EdgeKeyedTriangles : public btTriangleCallback
{
public:
    EdgeKeyedTriangles(btTriangleCallback& inner, int cellsAlongX) : m_Inner(inner), m_Cells(cellsAlongX) {}
    void processTriangle(btVector3* triangle, int part, int index) override
    {
        int keyPart, keyIndex;
        EdgeKey(m_Cells, part, index, keyPart, keyIndex);
        m_Inner.processTriangle(triangle, keyPart, keyIndex);
    }

private:
    btTriangleCallback& m_Inner;
    int m_Cells;
};
}  // namespace

// Bullet's shape with its box grown a little beyond the grid in x and z: a ray straight down the
// field's outer edge or through its corner lies on the box's face, which Bullet's ray-box test
// leaves out, so the field's own test would never see it. The shape keeps no margin (contacts as
// before); only the broad phase sees the grown box. It owns the angles at its triangles' shared
// edges (Bullet's internal-edge info), which Bullet's contact correction reads so that a body
// rolling or sliding over the flat or gently sloped parts meets no bump at the triangles' inner
// edges. They are worked out a tile of cells at a time, when a contact first meets the tile: a
// field costs in time and memory (about 28 bytes a triangle) what its bodies touch, not its size.
class KitHeightfieldShape : public btHeightfieldTerrainShape
{
public:
    KitHeightfieldShape(const BulletHeightField* field, int rows, int columns, const int16_t* heights, float heightScale, float low,
                        float high)
        : btHeightfieldTerrainShape(rows, columns, heights, heightScale, low, high, 1, true), m_Field(field), m_Cells(rows - 1),
          m_TilesX((rows - 2) / kTileCells + 1), m_TilesZ((columns - 2) / kTileCells + 1)
    {
        if (m_Field != nullptr)
            m_Field->AddShape(this);
    }
    ~KitHeightfieldShape() override
    {
        if (m_Field != nullptr)
            m_Field->RemoveShape(this);
    }
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btHeightfieldTerrainShape::getAabb(t, aabbMin, aabbMax);
        const btVector3 pad = (aabbMax - aabbMin) * btScalar(1e-5) + btVector3(1e-6f, 1e-6f, 1e-6f);
        aabbMin -= pad;
        aabbMax += pad;
    }
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        if (!m_KeyedTriangles)
            return btHeightfieldTerrainShape::processAllTriangles(callback, aabbMin, aabbMax);
        EdgeKeyedTriangles keyed(*callback, m_Cells);
        btHeightfieldTerrainShape::processAllTriangles(&keyed, aabbMin, aabbMax);
    }
    // Bullet's correction reads the angles through the shape; none is worked out yet.
    void StartEdges()
    {
        m_Edges.clear();
        m_TileReady.resize(0);
        m_TileReady.resize(m_TilesX * m_TilesZ, 0);
        setTriangleInfoMap(&m_Edges);
    }
    // Every triangle's angles at once, by Bullet's utility over the whole shape (a scratch block's).
    void GenerateAllEdges()
    {
        m_Edges.clear();
        setTriangleInfoMap(nullptr);
        m_KeyedTriangles = true;
        btGenerateInternalEdgeInfo(this, &m_Edges);
        m_KeyedTriangles = false;
    }
    // The tile holding cell (x, z) has its angles (a contact met one of its triangles).
    void EnsureTile(int x, int z)
    {
        const int tx = std::clamp(x, 0, m_Cells - 1) / kTileCells, tz = std::clamp(z, 0, m_heightStickLength - 2) / kTileCells;
        const int tile = tz * m_TilesX + tx;
        if (tile < 0 || tile >= m_TileReady.size() || m_TileReady[tile])
            return;
        m_TileReady[tile] = 1;
        WorkOutCells(tx * kTileCells, std::min(tx * kTileCells + kTileCells, m_Cells) - 1, tz * kTileCells,
                     std::min(tz * kTileCells + kTileCells, m_heightStickLength - 1) - 1);
    }
    void EnsureAllTiles()
    {
        for (int tz = 0; tz < m_TilesZ; ++tz)
            for (int tx = 0; tx < m_TilesX; ++tx)
                EnsureTile(tx * kTileCells, tz * kTileCells);
    }
    // The heights of samples rows [row0, row1] x columns [column0, column1] changed: the angles of
    // the triangles that touch them and of their neighbours are worked out anew where their tiles
    // have angles (a tile without them works its out from the heights when first met).
    void RebuildEdges(int row0, int row1, int column0, int column1);
    const btTriangleInfoMap& Edges() const { return m_Edges; }
    int CellsAlongX() const { return m_Cells; }

private:
    static const int kTileCells = 16;
    // The angles of the triangles of cells [x0, x1] x [z0, z1], worked out by Bullet's utility on a
    // copy of the samples around them (every neighbour of theirs with them), in place of the old.
    void WorkOutCells(int x0, int x1, int z0, int z1);
    const BulletHeightField* m_Field;
    int m_Cells;
    int m_TilesX, m_TilesZ;
    bool m_KeyedTriangles = false;
    btAlignedObjectArray<uint8_t> m_TileReady;
    btTriangleInfoMap m_Edges;
};

void KitHeightfieldShape::RebuildEdges(int row0, int row1, int column0, int column1)
{
    // Cells whose triangles' angles change: those with an edited corner and one cell around them.
    const int x0 = std::max(row0 - 2, 0), x1 = std::min(row1 + 1, m_Cells - 1);
    const int z0 = std::max(column0 - 2, 0), z1 = std::min(column1 + 1, m_heightStickLength - 2);
    if (x0 > x1 || z0 > z1)
        return;
    // Only the tiles that have angles take the new ones.
    for (int tz = z0 / kTileCells; tz <= z1 / kTileCells; ++tz)
        for (int tx = x0 / kTileCells; tx <= x1 / kTileCells; ++tx)
            if (m_TileReady[tz * m_TilesX + tx])
                WorkOutCells(std::max(x0, tx * kTileCells), std::min(x1, tx * kTileCells + kTileCells - 1), std::max(z0, tz * kTileCells),
                             std::min(z1, tz * kTileCells + kTileCells - 1));
}

void KitHeightfieldShape::WorkOutCells(int x0, int x1, int z0, int z1)
{
    const int rows = m_heightStickWidth, columns = m_heightStickLength;
    const int16_t* heights = m_heightfieldDataShort;
    // The block of samples that holds those cells and every neighbour of theirs.
    const int blockRow0 = std::max(x0 - 1, 0), blockRow1 = std::min(x1 + 2, rows - 1);
    const int blockColumn0 = std::max(z0 - 1, 0), blockColumn1 = std::min(z1 + 2, columns - 1);
    const int blockRows = blockRow1 - blockRow0 + 1, blockColumns = blockColumn1 - blockColumn0 + 1;
    btAlignedObjectArray<int16_t> block;
    block.resize(blockRows * blockColumns);
    for (int c = 0; c < blockColumns; ++c)
        for (int r = 0; r < blockRows; ++r)
            block[c * blockRows + r] = heights[size_t(blockColumn0 + c) * rows + (blockRow0 + r)];
    KitHeightfieldShape scratch(nullptr, blockRows, blockColumns, &block[0], m_heightScale, m_minHeight, m_maxHeight);
    scratch.setLocalScaling(getLocalScaling());
    scratch.setMargin(0.0f);
    scratch.GenerateAllEdges();
    // Each triangle takes the block's angles (or none, as a triangle without a neighbour has).
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            for (int half = 0; half < 2; ++half)
            {
                int part, index, blockPart, blockIndex;
                EdgeKey(m_Cells, 2 * x + half, z, part, index);
                EdgeKey(scratch.m_Cells, 2 * (x - blockRow0) + half, z - blockColumn0, blockPart, blockIndex);
                const btHashInt key(BulletEdgeHash(part, index));
                const btTriangleInfo* info = scratch.m_Edges.find(btHashInt(BulletEdgeHash(blockPart, blockIndex)));
                if (info != nullptr)
                    m_Edges.insert(key, *info);
                else
                    m_Edges.remove(key);
            }
}

namespace
{
PxHeightFieldSample ReadSample(const PxHeightFieldDesc& desc, PxU32 index)
{
    PxHeightFieldSample sample;
    std::memcpy(&sample, static_cast<const unsigned char*>(desc.samples.data) + size_t(index) * desc.samples.stride, sizeof(sample));
    return sample;
}

}  // namespace

BulletHeightField::BulletHeightField(unsigned id, PxU32 rows, PxU32 columns) : m_Id(id), m_Rows(rows), m_Columns(columns)
{
    m_Heights.resize(int(rows * columns), 0);
    m_Materials.resize(int(rows * columns), 0);
    gHeightFields.push_back(this);
}

BulletHeightField::~BulletHeightField() { gHeightFields.remove(this); }

void BulletHeightField::release()
{
    BulletKitRecord("heightField%u.release()", m_Id);
    if (Drop())
        FieldDelete(this);
}

void BulletHeightField::Store(const PxHeightFieldDesc& desc)
{
    m_Thickness = desc.thickness;
    m_ConvexEdgeThreshold = desc.convexEdgeThreshold;
    m_Flags = desc.flags;
    for (PxU32 row = 0; row < m_Rows; ++row)
        for (PxU32 column = 0; column < m_Columns; ++column)
        {
            const PxHeightFieldSample sample = ReadSample(desc, row * m_Columns + column);
            m_Heights[int(Index(row, column))] = sample.height;
            m_Materials[int(Index(row, column))] = uint16_t(sample.materialIndex0 | (sample.materialIndex1 << 8));
        }
}

PxHeightFieldSample BulletHeightField::getSample(PxU32 row, PxU32 column) const
{
    PxHeightFieldSample sample;
    if (row >= m_Rows || column >= m_Columns)
        return sample;
    sample.height = m_Heights[int(Index(row, column))];
    const uint16_t materials = m_Materials[int(Index(row, column))];
    sample.materialIndex0 = uint8_t(materials & 0xFF);
    sample.materialIndex1 = uint8_t(materials >> 8);
    return sample;
}

bool BulletHeightField::modifySamples(int32_t startCol, int32_t startRow, const PxHeightFieldDesc& subfield, bool)
{
    BulletKitRecord("heightField%u.modifySamples(%d, %d, %u x %u)", m_Id, startCol, startRow, subfield.nbRows, subfield.nbColumns);
    if (subfield.format != PxHeightFieldFormat::eS16_TM || subfield.samples.data == nullptr ||
        subfield.samples.stride < sizeof(PxHeightFieldSample))
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "invalid height field block", __LINE__);
        return false;
    }
    for (PxU32 i = 0; i < subfield.nbRows; ++i)
        for (PxU32 j = 0; j < subfield.nbColumns; ++j)
        {
            const int64_t row = int64_t(startRow) + i, column = int64_t(startCol) + j;
            if (row < 0 || column < 0 || row >= int64_t(m_Rows) || column >= int64_t(m_Columns))
                continue;
            const PxHeightFieldSample sample = ReadSample(subfield, i * subfield.nbColumns + j);
            m_Heights[int(Index(PxU32(row), PxU32(column)))] = sample.height;
            m_Materials[int(Index(PxU32(row), PxU32(column)))] = uint16_t(sample.materialIndex0 | (sample.materialIndex1 << 8));
        }
    // The edited block within the field: its shapes' edge angles there follow the new heights.
    const int64_t row0 = std::max<int64_t>(startRow, 0), row1 = std::min<int64_t>(int64_t(startRow) + subfield.nbRows, m_Rows) - 1;
    const int64_t column0 = std::max<int64_t>(startCol, 0), column1 = std::min<int64_t>(int64_t(startCol) + subfield.nbColumns, m_Columns) - 1;
    if (row0 <= row1 && column0 <= column1)
        for (int i = 0; i < m_Shapes.size(); ++i)
            m_Shapes[i]->RebuildEdges(int(row0), int(row1), int(column0), int(column1));
    return true;
}

void BulletHeightField::AddShape(KitHeightfieldShape* shape) const { m_Shapes.push_back(shape); }

void BulletHeightField::RemoveShape(KitHeightfieldShape* shape) const { m_Shapes.remove(shape); }

float BulletHeightField::getHeight(float row, float column) const
{
    const float fx = std::clamp(std::isnan(row) ? 0.0f : row, 0.0f, float(m_Rows - 1));
    const float fz = std::clamp(std::isnan(column) ? 0.0f : column, 0.0f, float(m_Columns - 1));
    const PxU32 x0 = std::min(PxU32(fx), m_Rows - 2), z0 = std::min(PxU32(fz), m_Columns - 2);
    const float a = fx - float(x0), b = fz - float(z0);
    const float h00 = m_Heights[int(Index(x0, z0))], h10 = m_Heights[int(Index(x0 + 1, z0))];
    const float h01 = m_Heights[int(Index(x0, z0 + 1))], h11 = m_Heights[int(Index(x0 + 1, z0 + 1))];
    // The cell's diagonal runs from (x0, z0) to (x0 + 1, z0 + 1).
    return a > b ? h00 + (h10 - h00) * a + (h11 - h10) * b : h00 + (h01 - h00) * b + (h11 - h01) * a;
}

btHeightfieldTerrainShape* BulletHeightField::MakeShape(const PxHeightFieldGeometry& geometry, PxVec3& offset) const
{
    const float low = kMinSample * geometry.heightScale, high = kMaxSample * geometry.heightScale;
    KitHeightfieldShape* shape = new KitHeightfieldShape(this, int(m_Rows), int(m_Columns), &m_Heights[0], geometry.heightScale, low, high);
    shape->setLocalScaling(btVector3(geometry.rowScale, 1.0f, geometry.columnScale));
    shape->setMargin(0.0f);
    shape->StartEdges();
    // Bullet puts the middle of the grid and of the height range at its origin.
    offset = PxVec3(0.5f * float(m_Rows - 1) * geometry.rowScale, 0.5f * (low + high), 0.5f * float(m_Columns - 1) * geometry.columnScale);
    return shape;
}

BulletHeightField* BulletCreateHeightField(const PxHeightFieldDesc& desc)
{
    const unsigned id = BulletKitNextId();
    BulletKitRecord("physics.createHeightField(heightField%u, %u x %u)", id, desc.nbRows, desc.nbColumns);
    // The samples are counted in 32 bits by the kit's callers; refuse what would overflow them.
    if (!desc.isValid() || uint64_t(desc.nbRows) * desc.nbColumns > (1u << 30))
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "invalid height field description", __LINE__);
        return nullptr;
    }
    void* memory = BulletKitAllocate(sizeof(BulletHeightField));
    if (memory == nullptr)
        return nullptr;
    BulletHeightField* field = new (memory) BulletHeightField(id, desc.nbRows, desc.nbColumns);
    field->Store(desc);
    return field;
}

void BulletReleaseAllHeightFields()
{
    while (gHeightFields.size() > 0)
        FieldDelete(gHeightFields[gHeightFields.size() - 1]);
    gHeightFields.clear();
}

void BulletReleaseHeightFieldUse(PxHeightField* field)
{
    if (field != nullptr && static_cast<BulletHeightField*>(field)->Drop())
        FieldDelete(static_cast<BulletHeightField*>(field));
}

bool BulletIsKitHeightField(const btCollisionShape* shape)
{
    // Every height-field shape of the kit is its own, and names its kit shape (Bullet's own do not).
    return shape != nullptr && shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE && shape->getUserPointer() != nullptr;
}

const btTriangleInfoMap* BulletHeightFieldAllEdges(btCollisionShape* shape)
{
    if (!BulletIsKitHeightField(shape))
        return nullptr;
    KitHeightfieldShape& field = *static_cast<KitHeightfieldShape*>(shape);
    field.EnsureAllTiles();
    return &field.Edges();
}

int BulletHeightFieldEdgesKept(const btCollisionShape* shape)
{
    return BulletIsKitHeightField(shape) ? static_cast<const KitHeightfieldShape*>(shape)->Edges().size() : 0;
}

void BulletHeightFieldEdgeKey(const btCollisionShape* shape, int& part, int& index)
{
    KitHeightfieldShape& field = *const_cast<KitHeightfieldShape*>(static_cast<const KitHeightfieldShape*>(shape));
    field.EnsureTile(part >> 1, index);
    EdgeKey(field.CellsAlongX(), part, index, part, index);
}

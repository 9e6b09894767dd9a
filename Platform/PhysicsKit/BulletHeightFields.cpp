#include "Platform/PhysicsKit/BulletHeightFields.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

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

// Bullet's shape with its box grown a little beyond the grid in x and z: a ray straight down the
// field's outer edge or through its corner lies on the box's face, which Bullet's ray-box test
// leaves out, so the field's own test would never see it. The shape keeps no margin (contacts as
// before); only the broad phase sees the grown box.
class KitHeightfieldShape : public btHeightfieldTerrainShape
{
public:
    using btHeightfieldTerrainShape::btHeightfieldTerrainShape;
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btHeightfieldTerrainShape::getAabb(t, aabbMin, aabbMax);
        const btVector3 pad = (aabbMax - aabbMin) * btScalar(1e-5) + btVector3(1e-6f, 1e-6f, 1e-6f);
        aabbMin -= pad;
        aabbMax += pad;
    }
};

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
    return true;
}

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
    btHeightfieldTerrainShape* shape = new KitHeightfieldShape(int(m_Rows), int(m_Columns), &m_Heights[0], geometry.heightScale, low, high, 1, true);
    shape->setLocalScaling(btVector3(geometry.rowScale, 1.0f, geometry.columnScale));
    shape->setMargin(0.0f);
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

#pragma once
// The kit's height fields over Bullet (internal to the kit): the samples in Bullet's order, the
// btHeightfieldTerrainShape every shape of the field reads them through, and the height rule.

#include "Platform/PhysicsKit/BulletMeshes.h"

#include <LinearMath/btAlignedObjectArray.h>

class btCollisionShape;
class btHeightfieldTerrainShape;
struct btTriangleInfoMap;
class KitHeightfieldShape;

class BulletHeightField : public PxHeightField, public BulletMeshReferences
{
public:
    BulletHeightField(unsigned id, PxU32 rows, PxU32 columns);
    ~BulletHeightField() override;
    void release() override;
    PxU32 getNbRows() const override { return m_Rows; }
    PxU32 getNbColumns() const override { return m_Columns; }
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const override;
    float getThickness() const override { return m_Thickness; }
    float getConvexEdgeThreshold() const override { return m_ConvexEdgeThreshold; }
    bool modifySamples(int32_t startCol, int32_t startRow, const PxHeightFieldDesc& subfield, bool shrinkBounds) override;
    float getHeight(float row, float column) const override;

    // Takes the description's samples (every one of them; the description was checked).
    void Store(const PxHeightFieldDesc& desc);
    // A Bullet shape over the heights, with rows along its X axis and columns along Z (Bullet
    // centres it on its bounds: `offset` is where the field's own origin, sample (0, 0) at height
    // 0, lies in the shape's frame, negated). Its bounds hold the whole 16-bit range, so that an
    // edit of the samples never leaves them. The caller owns the shape.
    // The shape carries the angles at its triangles' shared edges (Bullet's internal-edge info),
    // worked out where contacts meet it and kept equal to the heights through every edit.
    btHeightfieldTerrainShape* MakeShape(const PxHeightFieldGeometry& geometry, PxVec3& offset) const;
    unsigned Id() const { return m_Id; }
    // The shapes made over the field (each leaves the list as it goes).
    void AddShape(KitHeightfieldShape* shape) const;
    void RemoveShape(KitHeightfieldShape* shape) const;

private:
    size_t Index(PxU32 row, PxU32 column) const { return size_t(column) * m_Rows + row; }

    unsigned m_Id;
    PxU32 m_Rows, m_Columns;
    float m_Thickness = -1.0f;
    float m_ConvexEdgeThreshold = 0.0f;
    PxHeightFieldFlags m_Flags = 0;
    // Index column x rows + row: Bullet's order (its X, the rows, varies fastest).
    btAlignedObjectArray<int16_t> m_Heights;
    btAlignedObjectArray<uint16_t> m_Materials;
    mutable btAlignedObjectArray<KitHeightfieldShape*> m_Shapes;
};

// A height field from the description; null after a report when the description is not valid.
BulletHeightField* BulletCreateHeightField(const PxHeightFieldDesc& desc);
// The physics object's end: every height field still alive goes.
void BulletReleaseAllHeightFields();
// A field's use by a shape ends (it goes when nothing else holds it).
void BulletReleaseHeightFieldUse(PxHeightField* field);
// A height-field shape of the kit's (its triangles take the inner-edge correction).
bool BulletIsKitHeightField(const btCollisionShape* shape);
// A kit height-field shape's edge angles, every tile's worked out (null for any other shape).
const btTriangleInfoMap* BulletHeightFieldAllEdges(btCollisionShape* shape);
// How many triangles of a kit height-field shape have their angles so far (0 for any other shape).
int BulletHeightFieldEdgesKept(const btCollisionShape* shape);
// Bullet's (part, index) of a kit height-field triangle (2 x row + half, column) as the key its
// edge angles are kept under, once the angles of the tile around it are worked out: the
// triangle's number among all of the field's, split so that Bullet's key of 10 part bits and 21
// index bits holds every triangle of a field of up to 2^30 samples (Bullet's own pair would lose
// the part's bits past 1,024 cells a row).
void BulletHeightFieldEdgeKey(const btCollisionShape* shape, int& part, int& index);
// Bullet's hash of a (part, index) key in a triangle info map, as its contact correction forms it.
inline int BulletEdgeHash(int part, int index) { return (part << 21) | index; }
// The ray's nearest crossing of the field's surface in the geometry's frame (origin and unit
// direction there), within maxDist: distance, the surface normal facing the ray, the cell's
// triangle index (2 per cell, column-major like the samples) and the barycentric (u, v)
// (GeometryQueries.cpp, beside the triangle test it shares).
bool BulletRaycastHeightField(const PxHeightFieldGeometry& geometry, const PxVec3& origin, const PxVec3& dir, float maxDist,
                              float& distance, PxVec3& normal, PxU32& triangle, float& u, float& v);

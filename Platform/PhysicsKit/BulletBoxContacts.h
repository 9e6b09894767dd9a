#pragma once
// Box against box and ball against ball contacts that begin at a distance (internal to the kit):
// Bullet's box detector finds overlaps only, so each box is grown by its shape's contact offset for
// the search and the points found are brought back onto the real surfaces, their distances measured
// between them; Bullet's ball pair, too, makes a point only once the balls overlap.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

class btCollisionShape;

// The distance by which a box shape is grown for the search (its contact offset; 0 for none).
typedef float (*BulletBoxReach)(const btCollisionShape& box);

// Creates the box-box algorithm; registered with a dispatcher for (box, box) pairs. The function
// must outlive every algorithm it made.
struct BulletBoxBoxCreateFunc : public btCollisionAlgorithmCreateFunc
{
    explicit BulletBoxBoxCreateFunc(BulletBoxReach reach) : m_Reach(reach) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
    BulletBoxReach m_Reach;
};

// Creates the ball-ball algorithm: one point while the balls are within the manifold's reach (the
// two contact offsets), at their gap, as the general convex pair makes it but in closed form.
struct BulletSphereSphereCreateFunc : public btCollisionAlgorithmCreateFunc
{
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

// Creates the pair algorithm of a sphere or a capsule against a box, a sphere against a capsule or
// two capsules (either order), exact in closed form or in the box's frame (BulletPrimitivePairs.h);
// registered with a dispatcher for those pairs. Points are kept out to the manifold's reach, as
// every other pair does.
struct BulletPrimitivePairCreateFunc : public btCollisionAlgorithmCreateFunc
{
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

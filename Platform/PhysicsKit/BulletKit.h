#pragma once
// The physics kit over Bullet: one btDiscreteDynamicsWorld per scene, actors as btRigidBody over a
// btCompoundShape whose children sit in the inertia frame. Besides the kit interface it offers a
// recorder of the kit operations (for tests) and the Bullet world of a scene (for measurements).

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>

class btDiscreteDynamicsWorld;
struct btTriangleInfoMap;

// Receives one line per kit operation ("scene1.simulate(0.02)"), in call order.
class PxKitRecorder
{
public:
    virtual ~PxKitRecorder() {}
    virtual void record(const char* line) = 0;
};

// Null stops recording. The recorder is called on the thread that calls the kit.
void PxSetKitRecorder(PxKitRecorder* recorder);

// How each scene's collision configuration is made: persistent-manifold and collision-algorithm
// pools of 64 elements (Bullet's own default of 4,096 each costs ~4.6 MiB, all touched at once).
// Past a pool the dispatcher takes ordinary allocations, so results do not depend on the size.
btDefaultCollisionConstructionInfo BulletKitCollisionConstruction();

// The Bullet world that steps the scene.
btDiscreteDynamicsWorld* BulletKitGetWorld(PxScene& scene);

// The angles at the shared edges of a height-field shape's triangles, as its contacts read them,
// every one worked out (null for any other shape), each triangle's under the key
// BulletKitHeightFieldEdgeKey gives.
const btTriangleInfoMap* BulletKitHeightFieldEdges(PxShape& shape);
// The key of the height field's triangle of cell (row, column), its half 0 (towards the row's next
// sample) or 1, among the shape's edge angles.
int BulletKitHeightFieldEdgeKey(PxShape& shape, int row, int column, int half);
// How many of the shape's triangles have their edge angles worked out so far (those of the tiles
// its contacts met and of none other), without working out any.
int BulletKitHeightFieldEdgesKept(PxShape& shape);

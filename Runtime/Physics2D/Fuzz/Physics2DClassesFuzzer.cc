// libFuzzer target over the stored forms of the 2D physics classes: the first byte chooses the
// class (bits 0-2 and, above them, bits 4-7: 0 Physics2DSettings, 1 Rigidbody2D, 2 PhysicsMaterial2D,
// 3 CircleCollider2D, 4 BoxCollider2D, 5 EdgeCollider2D, 6 PolygonCollider2D, 7 DistanceJoint2D,
// 8 SpringJoint2D, 9 HingeJoint2D, 10 SliderJoint2D, 11 WheelJoint2D, 12 FixedJoint2D,
// 13 FrictionJoint2D, 14 TargetJoint2D, 15 RelativeJoint2D, 16 AreaEffector2D, 17 BuoyancyEffector2D,
// 18 PointEffector2D, 19 SurfaceEffector2D, 20 PlatformEffector2D, 21 ConstantForce2D) and the byte
// order (bit 3: byte-swapped);
// the rest is one streamed object, read into a fresh object, checked, awoken, written back and
// destroyed. A polygon collider's paths are also cut into convex pieces and an edge collider's
// points built into chains, as a collider on an active game object would. scripts/fuzz.sh
// physics2d_classes.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/ConstantForce2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"

#include <cmath>

namespace
{
bool StartUp()
{
    // The module's record comes with its classes' file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterPhysics2DClasses;
    (void)linkModule;
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterInputClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true,
                        .beforeClassInitialize = {+[] { GetModuleCallbacks(kModulePhysics2D).setup(); }}});
    return true;
}

// What a collider on an active game object builds from the loaded geometry.
void BuildShapes(Object& object)
{
    if (PolygonCollider2D* polygon = dynamic_cast<PolygonCollider2D*>(&object))
    {
        dynamic_array<b2PolygonShape> pieces(kMemTempAlloc);
        bool removed = false;
        PolygonCollider2D::DecomposePolygon(polygon->GetPolygon(), Matrix4x4f(Matrix4x4f::kIdentity), polygon->GetOffset(), pieces, removed);
    }
    else if (EdgeCollider2D* edge = dynamic_cast<EdgeCollider2D*>(&object))
    {
        dynamic_array<b2Vec2> points(kMemTempAlloc);
        for (const Vector2f& p : edge->GetPoints())
            if (points.empty() || b2DistanceSquared(b2Vec2(p.x, p.y), points.back()) > 5.0249997e-5f)
                points.push_back(b2Vec2(p.x, p.y));
        if (points.size() >= 2 && points.size() <= 4096)
        {
            b2ChainShape forward, backward;
            BuildTwoSidedChain(points.data(), (int)points.size(), forward, backward);
        }
    }
}

// A fresh object of class T: reset, read in the byte order asked, checked, awoken, its shapes
// built, written back and destroyed.
template<class T>
void ReadOne(const dynamic_array<uint8_t>& bytes, FuzzReader reader)
{
    T* object = NewObject<T>();
    object->Reset();
    FuzzReadWith(*object, bytes, reader, kTransferSwapBytes);
    object->CheckConsistency();
    object->AwakeFromLoad(kDidLoadFromDisk);
    BuildShapes(*object);
    FuzzWriteObject(*object);
    DestroySingleObject(object);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    const int which = (data[0] & 7) | ((data[0] >> 4) << 3);
    const FuzzReader reader = data[0] & 8 ? FuzzReader::kSwapped : FuzzReader::kNative;
    FuzzPickClass<Physics2DSettings, Rigidbody2D, PhysicsMaterial2D, CircleCollider2D, BoxCollider2D, EdgeCollider2D,
                  PolygonCollider2D, DistanceJoint2D, SpringJoint2D, HingeJoint2D, SliderJoint2D, WheelJoint2D,
                  FixedJoint2D, FrictionJoint2D, TargetJoint2D, RelativeJoint2D, AreaEffector2D, BuoyancyEffector2D,
                  PointEffector2D, SurfaceEffector2D, PlatformEffector2D,
                  ConstantForce2D>(which, [&]<class T>() { ReadOne<T>(bytes, reader); });
    return 0;
}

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
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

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

template<class T, bool kSwap>
void ReadOne(const dynamic_array<uint8_t>& bytes)
{
    T* object = NewObject<T>();
    object->Reset();
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.Init(kSwap ? 0x200 : 0).BeginRead(&provider, 0, bytes.size());
        object->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    object->CheckConsistency();
    object->AwakeFromLoad(kDidLoadFromDisk);
    BuildShapes(*object);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    object->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    DestroySingleObject(object);
}

template<bool kSwap>
void ReadClass(int which, const dynamic_array<uint8_t>& bytes)
{
    switch (which)
    {
        case 0: ReadOne<Physics2DSettings, kSwap>(bytes); break;
        case 1: ReadOne<Rigidbody2D, kSwap>(bytes); break;
        case 2: ReadOne<PhysicsMaterial2D, kSwap>(bytes); break;
        case 3: ReadOne<CircleCollider2D, kSwap>(bytes); break;
        case 4: ReadOne<BoxCollider2D, kSwap>(bytes); break;
        case 5: ReadOne<EdgeCollider2D, kSwap>(bytes); break;
        case 6: ReadOne<PolygonCollider2D, kSwap>(bytes); break;
        case 7: ReadOne<DistanceJoint2D, kSwap>(bytes); break;
        case 8: ReadOne<SpringJoint2D, kSwap>(bytes); break;
        case 9: ReadOne<HingeJoint2D, kSwap>(bytes); break;
        case 10: ReadOne<SliderJoint2D, kSwap>(bytes); break;
        case 11: ReadOne<WheelJoint2D, kSwap>(bytes); break;
        case 12: ReadOne<FixedJoint2D, kSwap>(bytes); break;
        case 13: ReadOne<FrictionJoint2D, kSwap>(bytes); break;
        case 14: ReadOne<TargetJoint2D, kSwap>(bytes); break;
        case 15: ReadOne<RelativeJoint2D, kSwap>(bytes); break;
        case 16: ReadOne<AreaEffector2D, kSwap>(bytes); break;
        case 17: ReadOne<BuoyancyEffector2D, kSwap>(bytes); break;
        case 18: ReadOne<PointEffector2D, kSwap>(bytes); break;
        case 19: ReadOne<SurfaceEffector2D, kSwap>(bytes); break;
        case 20: ReadOne<PlatformEffector2D, kSwap>(bytes); break;
        case 21: ReadOne<ConstantForce2D, kSwap>(bytes); break;
        default: break;
    }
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
    if (data[0] & 8)
        ReadClass<true>(which, bytes);
    else
        ReadClass<false>(which, bytes);
    return 0;
}

// libFuzzer target over the stored forms of the physics classes: the first byte chooses the class
// (bits 0-2 and, above them, bit 4: 0 BoxCollider, 1 SphereCollider, 2 CapsuleCollider, 3 Rigidbody,
// 4 PhysicsManager, 5 PhysicMaterial, 6 ConstantForce, 7 FixedJoint, 8 HingeJoint, 9 MeshCollider, 10 SpringJoint, 11 CharacterJoint, 12 ConfigurableJoint, 13 CharacterController, 14 WheelCollider, 15 Cloth) and
// the byte order (bit 3: byte-swapped); the rest is one streamed object, read into a fresh object,
// awoken (a component without a game object makes no kit object), written back and destroyed.
// scripts/fuzz.sh physics_classes.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/CharacterJoint.h"
#include "Physics/ConfigurableJoint.h"
#include "Physics/CharacterController.h"
#include "Physics/Cloth.h"
#include "Physics/ConstantForce.h"
#include "Physics/HingeJoint.h"
#include "Physics/Joint.h"
#include "Physics/MeshCollider.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Physics/WheelCollider.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

namespace
{
bool StartUp()
{
    // The module's record comes with its classes' file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterPhysicsClasses;
    (void)linkModule;
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterInputClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    return true;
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
        case 0: ReadOne<BoxCollider, kSwap>(bytes); break;
        case 1: ReadOne<SphereCollider, kSwap>(bytes); break;
        case 2: ReadOne<CapsuleCollider, kSwap>(bytes); break;
        case 3: ReadOne<Rigidbody, kSwap>(bytes); break;
        case 4: ReadOne<PhysicsManager, kSwap>(bytes); break;
        case 5: ReadOne<PhysicMaterial, kSwap>(bytes); break;
        case 6: ReadOne<ConstantForce, kSwap>(bytes); break;
        case 7: ReadOne<FixedJoint, kSwap>(bytes); break;
        case 8: ReadOne<HingeJoint, kSwap>(bytes); break;
        case 9: ReadOne<MeshCollider, kSwap>(bytes); break;
        case 10: ReadOne<SpringJoint, kSwap>(bytes); break;
        case 11: ReadOne<CharacterJoint, kSwap>(bytes); break;
        case 12: ReadOne<ConfigurableJoint, kSwap>(bytes); break;
        case 13: ReadOne<CharacterController, kSwap>(bytes); break;
        case 14: ReadOne<WheelCollider, kSwap>(bytes); break;
        case 15: ReadOne<Cloth, kSwap>(bytes); break;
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
    const int which = (data[0] & 7) | ((data[0] >> 1) & 8);
    if (data[0] & 8)
        ReadClass<true>(which, bytes);
    else
        ReadClass<false>(which, bytes);
    return 0;
}

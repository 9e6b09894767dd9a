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
#include "Serialization/Fuzz/FuzzObjectTransfer.h"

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

// A fresh object of class T: reset, read in the byte order asked, checked, awoken, written back
// and destroyed.
template<class T>
void ReadOne(const dynamic_array<uint8_t>& bytes, FuzzReader reader)
{
    T* object = NewObject<T>();
    object->Reset();
    FuzzReadWith(*object, bytes, reader, kTransferSwapBytes);
    object->CheckConsistency();
    object->AwakeFromLoad(kDidLoadFromDisk);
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
    const int which = (data[0] & 7) | ((data[0] >> 1) & 8);
    const FuzzReader reader = data[0] & 8 ? FuzzReader::kSwapped : FuzzReader::kNative;
    FuzzPickClass<BoxCollider, SphereCollider, CapsuleCollider, Rigidbody, PhysicsManager, PhysicMaterial, ConstantForce,
                  FixedJoint, HingeJoint, MeshCollider, SpringJoint, CharacterJoint, ConfigurableJoint,
                  CharacterController, WheelCollider, Cloth>(which, [&]<class T>() { ReadOne<T>(bytes, reader); });
    return 0;
}

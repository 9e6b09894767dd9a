// The internal calls of QorvaEngine.Avatar, HumanTrait, AvatarBuilder and HumanPoseHandler. The animation module
// registers their table after the core list, with the motion table (MotionBindings.cpp).
#include "Animation/AvatarBuilder.h"
#include "Animation/HumanPoseHandler.h"
#include "Animation/HumanTrait.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Transform/Transform.h"

// The managed HumanDescription, read through its layout (HumanDescription::FromManaged).
struct ManagedHumanDescription;

#include "AvatarBindingsModuleBindings.gen.h"

namespace
{
// Turns the managed wrapper into the native avatar. A null wrapper, one without a native object
// and one of another type all end as a null pointer and raise a managed null exception. The raise
// has to leave the function, because the next line dereferences the pointer.
Avatar& AvatarOf(MonoObject* self)
{
    Avatar* avatar = self != nullptr ? dynamic_cast<Avatar*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (avatar == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *avatar;
}

// Same lookup for a GameObject, with a message that names the managed parameter go for both
// builder calls.
GameObject& GameObjectOf(MonoObject* go)
{
    GameObject* native = go != nullptr ? dynamic_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(go)) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullException("go is null");
    return *native;
}

// Allocates a new managed string array on each call and asks name for the indices 0 to count - 1,
// so count must not exceed what that function can answer.
MonoArray* NameArray(const char* (*name)(int), int count)
{
    // The lists are built with the animation services; a host that did not start them gets them here.
    HumanTrait::InitializeNameLists();
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const char* text = name(i);
        // A reference stored into a managed array from native code needs the write barrier,
        // otherwise the collector can miss the new string. A null name becomes an empty string.
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, size_t(i), sizeof(void*)),
                                       reinterpret_cast<MonoObject*>(scripting_string_new(text ? text : "")));
    }
    return array;
}

Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
float4 ToFloat4(const Quaternionf& q) { return float4{q.x, q.y, q.z, q.w}; }
}  // namespace

extern "C" {
uint8_t Avatar_get_isValid(MonoObject* self) { return AvatarOf(self).IsValid() ? 1 : 0; }
uint8_t Avatar_get_isHuman(MonoObject* self) { return AvatarOf(self).IsHuman() ? 1 : 0; }
// min and max are in degrees here, while the axes hold their limits in radians.
void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float min, float max) { AvatarOf(self).SetMuscleLimits(muscle, min, max); }
void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value) { AvatarOf(self).SetHumanParameter(parameter, value); }
float Avatar_GetAxisLength(MonoObject* self, int32_t bone) { return AvatarOf(self).GetBoneAxisLength(bone); }
// Structs cross this boundary by pointer: the result is written to the address in value. If the
// avatar lookup raises, value stays unwritten.
void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int32_t bone, Quaternionf* value)
{
    *value = ToQuaternion(AvatarOf(self).GetBonePreRotation(bone));
}
void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int32_t bone, Quaternionf* value)
{
    *value = ToQuaternion(AvatarOf(self).GetBonePostRotation(bone));
}
void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int32_t bone, Quaternionf* parentQ, Quaternionf* q, Quaternionf* value)
{
    *value = ToQuaternion(AvatarOf(self).GetBoneZYPostQ(bone, ToFloat4(*parentQ), ToFloat4(*q)));
}
void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int32_t bone, Vector3f* uvw, Quaternionf* value)
{
    *value = ToQuaternion(AvatarOf(self).GetBoneZYRoll(bone, float3{uvw->x, uvw->y, uvw->z}));
}
void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int32_t bone, Vector3f* value)
{
    const float3 sign = AvatarOf(self).GetBoneLimitSign(bone);
    *value = Vector3f(sign.x, sign.y, sign.z);
}

int32_t HumanTrait_get_MuscleCount() { return HumanTrait::MuscleCount(); }
MonoArray* HumanTrait_get_MuscleName() { return NameArray(HumanTrait::GetMuscleName, HumanTrait::kMuscleCount); }
int32_t HumanTrait_get_BoneCount() { return HumanTrait::BoneCount(); }
MonoArray* HumanTrait_get_BoneName() { return NameArray(HumanTrait::GetBoneName, HumanTrait::kBoneCount); }
int32_t HumanTrait_MuscleFromBone(int32_t bone, int32_t dof) { return HumanTrait::MuscleFromBone(bone, dof); }
int32_t HumanTrait_BoneFromMuscle(int32_t muscle) { return HumanTrait::BoneFromMuscle(muscle); }
uint8_t HumanTrait_RequiredBone(int32_t bone) { return HumanTrait::RequiredBone(bone) ? 1 : 0; }
int32_t HumanTrait_get_RequiredBoneCount() { return HumanTrait::RequiredBoneCount(); }
// Grouped with HumanTrait but asked of one avatar, since the answer depends on the rig. A null
// avatar raises instead of giving 0.
uint8_t HumanTrait_HasCollider(MonoObject* avatar, int32_t bone) { return AvatarOf(avatar).HasCollider(bone) ? 1 : 0; }
float HumanTrait_GetMuscleDefaultMin(int32_t muscle) { return HumanTrait::GetMuscleDefaultMin(muscle); }
float HumanTrait_GetMuscleDefaultMax(int32_t muscle) { return HumanTrait::GetMuscleDefaultMax(muscle); }
int32_t HumanTrait_GetParentBone(int32_t bone) { return HumanTrait::GetParentBone(bone); }

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionTransformName)
{
    GameObject& gameObject = GameObjectOf(go);
    // The local string keeps the pointer from c_str() valid for the whole build.
    const QorvaStr name = scripting_cpp_string_for(rootMotionTransformName);
    // A failed build is logged by the builder and still gives an avatar object, so the script gets
    // a wrapper rather than an exception.
    return Scripting::ScriptingWrapperFor(AvatarBuilder::BuildGenericAvatar(gameObject, name.c_str()));
}

MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* go, ManagedHumanDescription* description)
{
    GameObject& gameObject = GameObjectOf(go);
    HumanDescription native;
    native.FromManaged(description);
    return Scripting::ScriptingWrapperFor(AvatarBuilder::BuildHumanAvatar(gameObject, native));
}
}  // extern "C"


namespace
{
// A pose array of the bindings: the 52 body muscles, then the first four finger muscles of the left
// and of the right hand.
const int kPoseMuscleCount = 60;
// Maps a slot of the script's pose array to a native muscle id. Slots 52 to 55 give k 0 to 3 and
// land on the first four left-hand muscles. Slots 56 to 59 give k 4 to 7, and the - 4 turns them
// into the right hand's first muscle plus 0 to 3. Reading and writing a pose share this mapping,
// so the two stay in step.
int PoseMuscleID(int index)
{
    if (index < HumanTrait::kBodyMuscleCount)
        return index;
    const int k = index - HumanTrait::kBodyMuscleCount;
    return (k < 4 ? HumanTrait::kLeftHandFirstMuscle : HumanTrait::kRightHandFirstMuscle - 4) + k;
}

// Returns a pointer straight into the managed array, so writes through it reach the script. A null
// array counts as length 0 and raises like a short one; in a longer array the elements from index
// 60 on are not used.
float* PoseArray(MonoArray* muscles)
{
    if (scripting_array_length_or_zero(muscles) < kPoseMuscleCount)
        Scripting::RaiseArgumentException("HumanPose.muscles must hold at least %d values", kPoseMuscleCount);
    return static_cast<float*>(scripting_array_element_address(muscles, 0, sizeof(float)));
}
}  // namespace

extern "C" {
// Both arguments are checked before Create, so no handler is made when either is missing. The
// returned pointer is the handle the script passes back to the calls below and releases through
// Dispose.
void* HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* avatar, MonoObject* root)
{
    Avatar& native = AvatarOf(avatar);
    Transform* transform = root != nullptr ? dynamic_cast<Transform*>(Scripting::GetCachedPtrFromScriptingWrapper(root)) : nullptr;
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(root);
    return HumanPoseHandler::Create(native, *transform);
}

void HumanPoseHandler_Internal_Dispose(void* handler) { HumanPoseHandler::Destroy(static_cast<HumanPoseHandler*>(handler)); }

uint8_t HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(void* handler, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                                           MonoArray* muscles)
{
    float* values = PoseArray(muscles);
    float all[HumanTrait::kMuscleCount];
    for (int i = 0; i < kPoseMuscleCount; ++i)
        all[PoseMuscleID(i)] = values[i];
    // The muscles are copied back after success, so a failing call leaves the script's array as it
    // was.
    if (!GetHumanPose(static_cast<HumanPoseHandler*>(handler), *bodyPosition, *bodyRotation, all))
        return 0;
    for (int i = 0; i < kPoseMuscleCount; ++i)
        values[i] = all[PoseMuscleID(i)];
    return 1;
}

uint8_t HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(void* handler, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                                           MonoArray* muscles)
{
    const float* values = PoseArray(muscles);
    // Finger muscles without a slot in the script's array stay at the zero set here.
    float all[HumanTrait::kMuscleCount] = {};
    for (int i = 0; i < kPoseMuscleCount; ++i)
        all[PoseMuscleID(i)] = values[i];
    return SetHumanPose(static_cast<HumanPoseHandler*>(handler), *bodyPosition, *bodyRotation, all) ? 1 : 0;
}
}  // extern "C"

void RegisterAvatarBindings() { RegisterBindingGroup(kAvatarBindingsBindingNames, kAvatarBindingsBindingFunctions); }

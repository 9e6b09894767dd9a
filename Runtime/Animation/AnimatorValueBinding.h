#pragma once
// An animator's binding of the shared clip set bindings to its own hierarchy and avatar: one
// target per transform, float and object-reference slot, the value layout and values that
// evaluation fills (with the scene's defaults), and the map from avatar skeleton nodes to slots.
// Transform bindings that are constant in every clip and equal to the scene are left out from the
// end of the layout when the animator allows it.

#include "Animation/AvatarConstant.h"
#include "Animation/ClipSetBindings.h"
#include "Animation/TransformBinding.h"
#include "Math/Rotations.h"
#include "Objects/Modules/AnimationBinding.h"

class Transform;

struct AnimatorNodeSlots
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

struct AnimatorValueSet
{
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    dynamic_array<AnimatorNodeSlots> nodeSlots = dynamic_array<AnimatorNodeSlots>(kMemAnimation);
    dynamic_array<uint8_t> layerRootMotion = dynamic_array<uint8_t>(kMemAnimation);
    const AvatarConstant* avatar = nullptr;
    const ControllerConstant* controller = nullptr;
    const AnimationSet* animationSet = nullptr;
};

struct AnimatorValueBinding
{
    // Kind: the transform attribute code; target object: the Transform (null when unbound).
    dynamic_array<CurveTarget> transformTargets = dynamic_array<CurveTarget>(kMemAnimation);
    dynamic_array<CurveTarget> floatTargets = dynamic_array<CurveTarget>(kMemAnimation);
    dynamic_array<CurveTarget> objectReferenceTargets = dynamic_array<CurveTarget>(kMemAnimation);
    dynamic_array<uint8_t> exposedScaleFlags = dynamic_array<uint8_t>(kMemAnimation);
    uint32_t changeMask = 0;
    AnimatorValueSet valueSet;
    bool allConstantsSkipped = false;
    int32_t rootPositionSlot = -1;
    int32_t rootRotationSlot = -1;
    int32_t rootScaleSlot = -1;
};

// The transforms an optimised (flattened) hierarchy keeps below the avatar root: its children that
// are skeleton nodes by name, or that skin from a node (their mesh's root bone). Each shows the pose
// of its node (-1: none, written by nobody). Watched: a destroyed transform leaves a null entry.
struct AnimatorExposedTransform
{
    Transform* transform = nullptr;
    int32_t skeletonIndex = -1;
    int32_t skinRootIndex = -1;
};

struct AnimatorExposedTransforms
{
    dynamic_array<AnimatorExposedTransform> entries = dynamic_array<AnimatorExposedTransform>(kMemAnimation);
};

AnimatorExposedTransforms* CreateExposedTransformBinding(Transform& avatarRoot, const AvatarConstant* avatar);
void DestroyExposedTransformBinding(AnimatorExposedTransforms* binding);

// The pose that skeleton channels no clip binds take in an optimised hierarchy: the avatar's default
// pose (the scene's local values when it was built), else its skeleton pose.
const SkeletonPose* OptimizedDefaultPose(const AvatarConstant* avatar);

// Transform slots bound to transforms (the animator keeps its hierarchy).
AnimatorValueBinding* CreateAnimatorValueBinding(const ClipSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar,
                                                 const ControllerConstant* controller, bool allowConstantSkipping);
// Transform slots bound to avatar skeleton nodes only (a flattened hierarchy whose transforms
// carry their node names); `exposed` is the binding of the exposed transforms, or null.
AnimatorValueBinding* CreateOptimizedAnimatorValueBinding(const ClipSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar,
                                                          const ControllerConstant* controller, const AnimatorExposedTransforms* exposed,
                                                          bool allowConstantSkipping);
void ReadDefaultValues(AnimatorValueBinding& binding, const AvatarConstant* avatar, bool fromTransforms);
// Writes the floats (object references) of `values` into their targets; each component whose
// value changed hears once.
void ApplyFloatValues(const AnimatorValueBinding& binding, const ValueArray& values);
void ApplyObjectReferenceValues(const AnimatorValueBinding& binding, const ValueArray& values);
// Local positions, rotations and scales of the bound transforms, without notification (the
// excluded transform is skipped; the slot numbering is one counter per kind).
void WriteTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, const Transform* excluded);
void ReadTransformValues(const CurveTarget* targets, uint32_t count, ValueArray& values);
bool IsHumanAvatar(const AvatarConstant* avatar);
void DestroyAnimatorValueBinding(AnimatorValueBinding* binding);

// Euler angles in radians for the order, with fast atan2 and asin approximations.
Vector3f QuaternionToEulerFast(const Quaternionf& q, math::RotationOrder order);

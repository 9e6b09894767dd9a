#pragma once
// The bindings of every clip a controller (or an animator without one) plays, merged into one
// value layout: each distinct binding gets one slot of its kind, each clip index arrays that place
// its curves into those slots, and transform bindings that are the same constant in every clip
// are listed after the animated ones with their values, so that an animator may skip them.

#include "Animation/AnimationSet.h"
#include "Objects/Modules/AnimationBinding.h"

struct ClipSetTransformBinding
{
    uint32_t path;
    uint32_t attribute;
};

struct ClipSetBindings
{
    dynamic_array<GenericBinding> floatBindings = dynamic_array<GenericBinding>(kMemAnimation);
    dynamic_array<GenericBinding> objectReferenceBindings = dynamic_array<GenericBinding>(kMemAnimation);
    int32_t animatedTransformCount = 0;
    // The animated ones first, then the constant ones.
    dynamic_array<ClipSetTransformBinding> transformBindings = dynamic_array<ClipSetTransformBinding>(kMemAnimation);
    // 3 or 4 floats per constant transform binding, in their order.
    dynamic_array<float> constantValues = dynamic_array<float>(kMemAnimation);
    AnimationSet* animationSet = nullptr;
};

// The largest curve offset (in floats) a clip of a set may have: index arrays are 16-bit.
const uint32_t kMaxClipSetCurveOffset = 32767;

ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       const ValueArrayConstant* parameters);
ClipSetBindings* CreateClipSetBindingsForController(const ControllerConstant& controller, AnimationClip* const* clips,
                                                    uint32_t clipCount);
// Clip references dereferenced first (a missing clip stays null).
ClipSetBindings* CreateClipSetBindingsFromReferences(const PPtr<AnimationClip>* clips, uint32_t clipCount,
                                                     const ControllerConstant& controller);
ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount);
void DestroyClipSetBindings(ClipSetBindings* bindings);

// Values of a binding: 3 for position, scale and Euler transform codes, 4 for rotation, else 1.
uint32_t GenericBindingValueSize(const GenericBinding& binding);

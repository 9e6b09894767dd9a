// Internal calls of QorvaEngine.AnimationCurve and QorvaEngine.Gradient: handle classes whose first
// field holds the native curve or gradient that their Init allocates and Cleanup frees.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/AnimationCurve.h"
#include "Math/CurveEditing.h"
#include "Math/Gradient.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Index checks of the curve members: a negative index before the receiver check, then one past
// the keys; the member's name is the message.
AnimationCurve& CurveForKey(MonoObject* self, int index, const char* member)
{
    // With 3 keys, -1 raises here, 3 raises below, and 0 to 2 pass. After Cleanup, -1 still raises
    // the index error while 0 raises "GetRef".
    if (index < 0)
        Scripting::RaiseIndexOutOfRangeException("%s", member);
    AnimationCurve& curve = BindingHandles::Ref<AnimationCurve>(self);
    if (index >= curve.GetKeyCount())
        Scripting::RaiseIndexOutOfRangeException("%s", member);
    return curve;
}

// Assign with the array's keys (none for null), then sort by time.
void AssignKeys(AnimationCurve& curve, MonoArray* keys)
{
    // A null array counts as 0 keys, so it empties the curve just as an empty array does.
    const int64_t count = scripting_array_length_or_zero(keys);
    // The address of element 0 is asked for only when there is one. Without keys the range passed
    // to Assign is null to null, which is a valid empty range.
    const auto* first = count > 0 ? static_cast<const AnimationCurve::Keyframe*>(scripting_array_element_address(keys, 0, sizeof(AnimationCurve::Keyframe)))
                                  : nullptr;
    curve.Assign(first, first + count);
    // Scripts may pass keys in any order. Keys at times 2, 0, 1 end up at indices 2, 0, 1, so an
    // index into the script's array need not be the index in the curve.
    curve.Sort();
}

// The managed key arrays, as they are (0 to 8 keys); null or more than 8 is logged and refused
// (before the receiver check).
bool ReadGradientColorKeys(MonoArray* keys, const GradientColorKey*& out, int& count)
{
    // Only null is refused here. An empty array succeeds with a count of 0 and a null key pointer.
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input ColorKey array");
        return false;
    }
    count = static_cast<int>(scripting_array_length(keys));
    // The count is already written when this check fails, because the message quotes it. Callers
    // must therefore go by the returned bool and not by the count.
    if (count > Gradient::kMaxKeys)
    {
        ErrorString(Format("Max number of color keys is %d (given %d)", static_cast<int>(Gradient::kMaxKeys), count));
        return false;
    }
    // The pointer leads into the managed array itself and nothing is copied, so the keys are to be
    // consumed within the same internal call.
    out = count > 0 ? static_cast<const GradientColorKey*>(scripting_array_element_address(keys, 0, sizeof(GradientColorKey))) : nullptr;
    return true;
}

// Alpha counterpart of ReadGradientColorKeys, with the same limit and the same results on null,
// empty and oversized arrays. Only the key type and the messages differ.
bool ReadGradientAlphaKeys(MonoArray* keys, const GradientAlphaKey*& out, int& count)
{
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input AlphaKey array");
        return false;
    }
    count = static_cast<int>(scripting_array_length(keys));
    if (count > Gradient::kMaxKeys)
    {
        ErrorString(Format("Max number of alpha keys is %d (given %d)", static_cast<int>(Gradient::kMaxKeys), count));
        return false;
    }
    out = count > 0 ? static_cast<const GradientAlphaKey*>(scripting_array_element_address(keys, 0, sizeof(GradientAlphaKey))) : nullptr;
    return true;
}
}  // namespace

// Managed key arrays are read and written in place as native structs, so the native size is also
// the element stride. A different size would shift each key after the first.
static_assert(sizeof(AnimationCurve::Keyframe) == 16, "a managed Keyframe is 16 bytes");
// A color key is four color floats and a time, 16 + 4 = 20 bytes; an alpha key is an alpha and a
// time, 4 + 4 = 8 bytes.
static_assert(sizeof(GradientColorKey) == 20 && sizeof(GradientAlphaKey) == 8, "the managed gradient keys' sizes");

extern "C" {
// ---- AnimationCurve ----
void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    // A failed allocation yields null instead of a C++ exception. The null is still stored, so
    // later calls on the object raise "GetRef".
    auto* curve = new (std::nothrow) AnimationCurve();
    BindingHandles::Set(self, curve);
    if (curve != nullptr && keys != nullptr)
        AssignKeys(*curve, keys);
}

// The handle is cleared before the curve is freed, so a later call raises "GetRef" instead of
// reading freed memory.
void AnimationCurve_Cleanup(MonoObject* self)
{
    // Get, unlike Ref, does not raise on an empty handle, so a second Cleanup or one after a
    // failed Init simply returns.
    AnimationCurve* curve = BindingHandles::Get<AnimationCurve>(self);
    if (curve == nullptr)
        return;
    BindingHandles::Set<AnimationCurve>(self, nullptr);
    delete curve;
}

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys) { AssignKeys(BindingHandles::Ref<AnimationCurve>(self), keys); }
float AnimationCurve_Evaluate(MonoObject* self, float time) { return BindingHandles::Ref<AnimationCurve>(self).Evaluate(time); }
int32_t AnimationCurve_AddKey(MonoObject* self, float time, float value) { return AddSmoothedKey(BindingHandles::Ref<AnimationCurve>(self), time, value); }

// Inserts the key as the script filled it in, whereas AnimationCurve_AddKey builds one from time
// and value through AddSmoothedKey.
int32_t AnimationCurve_INTERNAL_CALL_AddKey_Internal(MonoObject* self, KeyframeTpl<float>* key)
{
    const AnimationCurve::Keyframe copy = *key;
    return BindingHandles::Ref<AnimationCurve>(self).AddKey(copy);
}

int32_t AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, int32_t index, KeyframeTpl<float>* key)
{
    return MoveKey(CurveForKey(self, index, "MoveKey"), index, *key);
}

void AnimationCurve_RemoveKey(MonoObject* self, int32_t index)
{
    AnimationCurve& curve = CurveForKey(self, index, "RemoveKey");
    // The range is half open: index 2 removes [2, 3), which is one key. CurveForKey has ensured
    // that the index is below the key count, so the end of the range never passes the end of the
    // curve.
    curve.RemoveKeys(curve.begin() + index, curve.begin() + index + 1);
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(MonoObject* self, int32_t index, KeyframeTpl<float>* out)
{
    *out = CurveForKey(self, index, "GetKey").GetKey(index);
}

void AnimationCurve_SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    SmoothTangents(CurveForKey(self, index, "SmoothTangents"), index, weight);
}

int32_t AnimationCurve_get_length(MonoObject* self) { return BindingHandles::Ref<AnimationCurve>(self).GetKeyCount(); }

// Returns a new array on each call. Changes a script makes to it do not reach the curve until they
// are handed back through SetKeys.
MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = BindingHandles::Ref<AnimationCurve>(self);
    const size_t count = static_cast<size_t>(curve.GetKeyCount());
    MonoArray* keys = scripting_array_new(GetCommonScriptingClasses().keyframe, sizeof(AnimationCurve::Keyframe), count);
    // An empty curve has no key 0 to take the address of, so the copy is skipped and the script
    // gets an empty array, not null. The single copy relies on the keys lying contiguously: 3 keys
    // are 48 bytes.
    if (count > 0)
        std::memcpy(scripting_array_element_address(keys, 0, sizeof(AnimationCurve::Keyframe)), &curve.GetKey(0),
                    count * sizeof(AnimationCurve::Keyframe));
    return keys;
}

// The managed wrap modes are what the curve calls pre and post infinity. These four accessors pass
// the number through without converting or checking it.
int32_t AnimationCurve_get_preWrapMode(MonoObject* self) { return BindingHandles::Ref<AnimationCurve>(self).GetPreInfinity(); }
void AnimationCurve_set_preWrapMode(MonoObject* self, int32_t mode) { BindingHandles::Ref<AnimationCurve>(self).SetPreInfinity(mode); }
int32_t AnimationCurve_get_postWrapMode(MonoObject* self) { return BindingHandles::Ref<AnimationCurve>(self).GetPostInfinity(); }
void AnimationCurve_set_postWrapMode(MonoObject* self, int32_t mode) { BindingHandles::Ref<AnimationCurve>(self).SetPostInfinity(mode); }

// ---- Gradient ----
void Gradient_Init(MonoObject* self) { BindingHandles::Set(self, new (std::nothrow) Gradient()); }

// Cleared before it is freed, as the curve's.
void Gradient_Cleanup(MonoObject* self)
{
    Gradient* gradient = BindingHandles::Get<Gradient>(self);
    if (gradient == nullptr)
        return;
    BindingHandles::Set<Gradient>(self, nullptr);
    delete gradient;
}

void Gradient_INTERNAL_CALL_Evaluate(MonoObject* self, float time, ColorRGBAf* out)
{
    // Times outside the gradient take the color at the nearer end: 1.5 is evaluated as 1 and -0.2
    // as 0.
    time = std::clamp(time, 0.0f, 1.0f);
    // The result has 8 bits per channel, so what scripts see moves in steps of 1/255; a channel of
    // 51 becomes 0.2.
    const ColorRGBA32 c = BindingHandles::Ref<Gradient>(self).Evaluate(time);
    *out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& g = BindingHandles::Ref<Gradient>(self);
    // The count is held to the slots there are, as Evaluate holds it.
    const int count = std::min<int>(g.m_NumColorKeys, Gradient::kMaxKeys);
    MonoArray* keys = scripting_array_new(GetCommonScriptingClasses().gradientColorKey, sizeof(GradientColorKey), count);
    for (int i = 0; i < count; ++i)
    {
        auto* key = static_cast<GradientColorKey*>(scripting_array_element_address(keys, static_cast<size_t>(i), sizeof(GradientColorKey)));
        // Slot i holds the color of color key i and, in its alpha channel, the alpha of alpha key
        // i. The two lists have their own counts and times, so that alpha does not belong to this
        // key and 1 is reported instead.
        key->color = ColorRGBAf(g.m_Keys[i].r / 255.0f, g.m_Keys[i].g / 255.0f, g.m_Keys[i].b / 255.0f, 1.0f);
        // Times are stored as fractions of 65535, so a key may not read back exactly as set: a
        // stored 32768 gives about 0.500008.
        key->time = g.m_ColorTimes[i] / 65535.0f;
    }
    return keys;
}

MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& g = BindingHandles::Ref<Gradient>(self);
    // The count is held to the slots there are, as Evaluate holds it.
    const int count = std::min<int>(g.m_NumAlphaKeys, Gradient::kMaxKeys);
    MonoArray* keys = scripting_array_new(GetCommonScriptingClasses().gradientAlphaKey, sizeof(GradientAlphaKey), count);
    for (int i = 0; i < count; ++i)
    {
        auto* key = static_cast<GradientAlphaKey*>(scripting_array_element_address(keys, static_cast<size_t>(i), sizeof(GradientAlphaKey)));
        // Only the alpha channel of the slot is read, since its color belongs to the color key
        // with the same index.
        key->alpha = g.m_Keys[i].a / 255.0f;
        key->time = g.m_AlphaTimes[i] / 65535.0f;
    }
    return keys;
}

void Gradient_set_colorKeys(MonoObject* self, MonoArray* value)
{
    const GradientColorKey* keys = nullptr;
    int count = 0;
    // A refused array ends the call after the log entry without raising, and the gradient keeps
    // the keys it had.
    if (ReadGradientColorKeys(value, keys, count))
        BindingHandles::Ref<Gradient>(self).SetColorKeys(keys, count);
}

void Gradient_set_alphaKeys(MonoObject* self, MonoArray* value)
{
    const GradientAlphaKey* keys = nullptr;
    int count = 0;
    if (ReadGradientAlphaKeys(value, keys, count))
        BindingHandles::Ref<Gradient>(self).SetAlphaKeys(keys, count);
}

void Gradient_SetKeys(MonoObject* self, MonoArray* colorKeys, MonoArray* alphaKeys)
{
    const GradientColorKey* colors = nullptr;
    const GradientAlphaKey* alphas = nullptr;
    int colorCount = 0, alphaCount = 0;
    // Both arrays are checked before either is applied, so a bad alpha array cannot leave the
    // gradient with new colors and old alphas. The test stops at the first refusal: 9 color keys
    // with a null alpha array log only the color message.
    if (!ReadGradientColorKeys(colorKeys, colors, colorCount) || !ReadGradientAlphaKeys(alphaKeys, alphas, alphaCount))
        return;
    BindingHandles::Ref<Gradient>(self).SetKeys(colors, colorCount, alphas, alphaCount);
}
}

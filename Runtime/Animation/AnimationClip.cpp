/*
 * Holds an animation clip in two forms: editable curve lists by path and property, and a runtime
 * constant (the muscle clip) with its bindings, built in the clip's own memory block. Editing a
 * legacy clip changes the lists, then drops the runtime form, tells the users of the clip and
 * recomputes the cached time range. Events are kept sorted by time, which both the range and the
 * firing of events rely on. The file-level function pointers let other code supply the curve name
 * lookup, the event sender and the load and change callbacks.
 */
#include "Animation/AnimationClip.h"

#include "Animation/Evaluation/ConstantNameTable.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/CurveEditing.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(AnimationClip, "AnimationClip", false, false)

AnimationClipChangedCallback gAnimationClipChangedCallback = nullptr;
AnimationEventSender gAnimationEventSender = nullptr;

namespace
{
// A range of (+infinity, -infinity) marks the cached range as not computed, and is also the
// neutral start for widening it with min and max.
const float kInfinity = std::numeric_limits<float>::infinity();

struct KnownValueName
{
    const char* name;
    int index;
};
const KnownValueName kKnownValueNames[] = {
    {"GravityWeight", 43}, {"PositionX", 92},   {"PositionY", 93},   {"PositionZ", 94},
    {"QuaternionX", 95},   {"QuaternionY", 96}, {"QuaternionZ", 97}, {"QuaternionW", 98},
    {"ScaleX", 99},        {"ScaleY", 100},     {"ScaleZ", 101},     {"DynamicCurve", 102},
};

}  // namespace

// Hashes the table's names on every call and compares them with the given hash, so "PositionX" is
// found by its CRC32 and gives 92. A hash that matches no name gives -1.
int FindBuiltinCurveIndexWithoutMuscles(uint32_t nameHash)
{
    for (const KnownValueName& known : kKnownValueNames)
        if (ComputeStringCRC32(known.name) == nameHash)
            return known.index;
    return -1;
}

namespace
{
// Never null: it starts at the small table above, and SetBuiltinCurveLookup puts that table back
// when given null. FindBuiltinCurveIndex can therefore call it untested.
BuiltinCurveLookup gBuiltinCurveLookup = FindBuiltinCurveIndexWithoutMuscles;

// A text shorter than the prefix is no match, since strncmp stops at its terminating null.
bool StartsWith(const QorvaStr& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}
}  // namespace

void SetBuiltinCurveLookup(BuiltinCurveLookup lookup) { gBuiltinCurveLookup = lookup ? lookup : FindBuiltinCurveIndexWithoutMuscles; }
int FindBuiltinCurveIndex(uint32_t nameHash) { return gBuiltinCurveLookup(nameHash); }

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Motion(label, mode),
      m_Legacy(false),
      m_Compressed(false),
      m_UseHighQualityCurve(true),
      m_RotationCurves(kMemAnimation),
      m_EulerCurves(kMemAnimation),
      m_PositionCurves(kMemAnimation),
      m_ScaleCurves(kMemAnimation),
      m_FloatCurves(kMemAnimation),
      m_PPtrCurves(kMemAnimation),
      m_SampleRate(60.0f),
      m_WrapMode(0),
      m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_MuscleClipSize(0),
      m_MuscleClip(nullptr),
      m_Events(kMemAnimation),
      m_ClipMemory(4096),
      m_CachedRange(0.0f, 0.0f)
{
}

// The muscle clip needs this explicit step because it was constructed inside m_ClipMemory: freeing
// the block alone would not run its destructor.
AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
    m_LegacyStates.Clear();
}

// The change callback gets a null clip together with the legacy states, which tells a deletion
// from an edit, where NotifyModified passes the clip. It must run before the states are cleared,
// or it would receive an empty list.
void AnimationClip::MainThreadCleanup()
{
    if (gAnimationClipChangedCallback)
        gAnimationClipChangedCallback(nullptr, m_LegacyStates);
    m_LegacyStates.Clear();
    m_UserList.SendMessageA(kDidDeleteMotion);
    Super::MainThreadCleanup();
}

namespace
{
AnimationClip::LoadListener gLoadListener = nullptr;
}

void AnimationClip::SetLoadListener(LoadListener listener) { gLoadListener = listener; }

// The listener runs after NotifyModified, so it sees a clip whose cached range is already reset.
// Other awake modes still notify the users but skip the listener.
void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyModified();
    if (gLoadListener != nullptr && (mode == kDidLoadFromDisk || mode == kDidLoadThreaded))
        gLoadListener(*this);
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the new name, since afterwards GetName could no longer
    // show a difference. A null name is compared as an empty one.
    const bool changed = std::strcmp(GetName(), name ? name : "") != 0;
    Super::SetName(name);
    if (changed)
        m_UserList.SendMessageA(kDidModifyMotion);
}

// Rejects rates below 0.00001 and keeps the old one, because GetRange divides by the rate to get
// the length of one frame.
void AnimationClip::SetSampleRate(float rate)
{
    if (rate < 0.00001f)
    {
        DebugStringToFile("Framerate of 0 or less is not allowed", 0, "", __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
}

dynamic_array<int32_t> AnimationClip::GetClipInstanceIDs()
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    ids.push_back(GetInstanceID());
    return ids;
}

// Creates an empty constant at the first call and returns the same one until ClearMuscleClip. The
// reference points into m_ClipMemory, so it must not be kept across any call that clears the clip,
// such as ClipWasModified or ClearCurves.
ClipMuscleConstant& AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip == nullptr)
    {
        m_ClipMemory.Reserve(sizeof(ClipMuscleConstant) + 16);
        m_MuscleClip = m_ClipMemory.Construct<ClipMuscleConstant>();
        m_MuscleClipSize = uint32_t(sizeof(ClipMuscleConstant));
    }
    return *m_MuscleClip;
}

void AnimationClip::ClearMuscleClip()
{
    // The destructor has to run before FreeAll, while the memory under the object still exists.
    // The bindings go too, since they describe the values of the constant being dropped.
    if (m_MuscleClip != nullptr)
        m_MuscleClip->~ClipMuscleConstant();
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipMemory.FreeAll();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

// Keeps a constant only if it passes validation; otherwise it reports the reason and drops the
// constant with its bindings. The curve lists and events stay as they were.
void AnimationClip::CheckMuscleClip()
{
    if (m_MuscleClip == nullptr)
        return;
    const char* reason = nullptr;
    if (ValidateClipMuscleConstant(*m_MuscleClip, &reason))
        return;
    ErrorStringObject(Format("Animation clip '%s' has damaged runtime data (%s); it is played without it", GetName(), reason),
                      this);
    ClearMuscleClip();
}

// Resets the range to its not-computed marker, so the next GetRange walks the curves and events
// again. Code that changes key or event times must come through here, or GetRange goes on
// returning the old values.
void AnimationClip::NotifyModified()
{
    m_UserList.SendMessageA(kDidModifyMotion);
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
    if (gAnimationClipChangedCallback)
        gAnimationClipChangedCallback(this, m_LegacyStates);
}

// --- motion operations -------------------------------------------------------------------------

float AnimationClip::GetAverageDuration()
{
    // A clip without a runtime constant has duration 0, which FireAnimationEvents takes as a
    // reason to make a single walk.
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant ? constant->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant ? Vector3f(constant->m_AverageSpeed.x, constant->m_AverageSpeed.y, constant->m_AverageSpeed.z)
                    : Vector3f(0, 0, 0);
}

// Scales the linear speed by 1 + (angular / 2) squared, so turning makes a moving clip count as
// faster. An average speed of (3, 0, 4) and an angular speed of 2 give 5 * (1 + 1) = 10; a clip
// that only turns on the spot gives 0.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float angular = GetAverageAngularSpeed() * 0.5f;
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + angular * angular);
}

bool AnimationClip::IsLooping()
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant ? constant->m_LoopTime : false;
}

// Looks at both forms, because either may be the only one filled: first the animator's float
// curves, by looking up their hashed names, then the animator bindings of the runtime form. An
// unknown name gives -1 and so never counts.
bool AnimationClip::IsHumanMotion()
{
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == kClassIDAnimator && FindBuiltinCurveIndex(ComputeStringCRC32(curve.attribute.c_str())) > 13)
            return true;
    if (GetMuscleClip() != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kClassIDAnimator && binding.attribute > 13)
                return true;
    return false;
}

// --- stored forms ------------------------------------------------------------------------------

void AnimationClip::CompressRotationCurves(CompressedCurves& compressed)
{
    compressed.resize(m_RotationCurves.size());
    // The warning is given once per clip, however many curves start before time 0. Only the first
    // key is looked at, and the curve is compressed all the same.
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        if (!warned && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            DebugStringToFile(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, "
                                     "as negative time keys are not supported in compressed animation clips!",
                                     GetName())
                                  .c_str(),
                              0, "", __LINE__, kLogModeLog, GetInstanceID());
        }
        compressed[i].CompressQuatCurve(curve);
    }
}

// The reverse of CompressRotationCurves: packed curve i fills record i, and the list takes the
// packed count. A curve that fails to unpack still keeps its record, so the indices go on
// matching.
void AnimationClip::DecompressRotationCurves(const CompressedCurves& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
    {
        QuaternionCurve& curve = m_RotationCurves[i];
        curve.hash = 0;
        if (!compressed[i].DecompressQuatCurve(curve))
        {
            // Packed bytes too short for their items: the curve keeps its path and no keys.
            curve.path = compressed[i].m_Path;
            curve.curve.SetPreInfinityInternal(compressed[i].m_PreInfinity);
            curve.curve.SetPostInfinityInternal(compressed[i].m_PostInfinity);
        }
    }
}

// Renames the animator's MotionT and MotionQ curves to RootT and RootQ. Old and new names are
// paired by position, so both tables must keep the same order. Only whole names match, and a curve
// of another class with such a name is left alone.
void AnimationClip::UpgradeRootCurveNames()
{
    static const char* const kOld[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    static const char* const kNew[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kClassIDAnimator)
            continue;
        for (size_t i = 0; i < sizeof(kOld) / sizeof(kOld[0]); ++i)
            if (curve.attribute == kOld[i])
            {
                curve.attribute = kNew[i];
                break;
            }
    }
}

// Rebuilds the generic bindings from the value array of the runtime constant. A position or scale
// takes three consecutive values and a quaternion four, but each becomes one binding, taken from
// its X entry. A quaternion followed by one animator value, five values in all, thus gives two
// bindings. The results are appended, so existing bindings would stay in front of them.
void AnimationClip::ConvertClipBindings()
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    if (constant == nullptr || constant->m_Clip.IsNull() || constant->m_Clip->m_Binding.IsNull())
        return;
    const BlobArray<ValueConstant>& values = constant->m_Clip->m_Binding->m_ValueArray;
    const uint32_t positionX = GetConstantNameID(kConstantNamePositionX);
    const uint32_t quaternionX = GetConstantNameID(kConstantNameQuaternionX);
    const uint32_t scaleX = GetConstantNameID(kConstantNameScaleX);
    for (uint32_t i = 0; i < values.size();)
    {
        const ValueConstant& value = values[i];
        GenericBinding binding;
        if (value.m_TypeID == positionX || value.m_TypeID == quaternionX || value.m_TypeID == scaleX)
        {
            binding.path = value.m_ID;
            binding.classID = kClassIDTransform;
            binding.attribute = value.m_TypeID == positionX ? 1 : (value.m_TypeID == quaternionX ? 2 : 3);
            // Steps over the Y, Z and W entries as well; stepping by 1 would take them for
            // animator values.
            i += value.m_TypeID == quaternionX ? 4 : 3;
        }
        else
        {
            binding.attribute = value.m_ID;
            binding.classID = kClassIDAnimator;
            i += 1;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

void AnimationClip::GetStatistics(AnimationClipStats& stats)
{
    // Clearing first means that a clip without a runtime constant reports zero for every curve
    // count.
    std::memset(&stats, 0, sizeof(stats));
    stats.size = int32_t(m_MuscleClipSize);
    const ClipMuscleConstant* constant = GetMuscleClip();
    if (constant == nullptr)
        return;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == kClassIDTransform)
        {
            // Transform bindings count once in their own kind but by component in the total: one
            // position and one rotation give totalCurves 3 + 4 = 7. Attributes 1 to 3 are the
            // numbers ConvertClipBindings writes.
            switch (binding.attribute)
            {
                case 1: stats.positionCurves++; stats.totalCurves += 3; break;
                case 2: stats.rotationCurves++; stats.totalCurves += 4; break;
                case 3: stats.scaleCurves++; stats.totalCurves += 3; break;
                case 4: stats.eulerCurves++; stats.totalCurves += 3; break;
                default: break;
            }
            continue;
        }
        if (binding.isPPtrCurve)
            stats.pptrCurves++;
        else if (binding.classID == kClassIDAnimator && binding.customType == 8)
            stats.muscleCurves++;
        else
            stats.genericCurves++;
        stats.totalCurves++;
    }
    if (const Clip* clip = constant->m_Clip.Get())
    {
        stats.constantCurves = int32_t(clip->m_ConstantClip.data.size());
        stats.denseCurves = int32_t(clip->m_DenseClip.m_CurveCount);
        stats.streamCurves = int32_t(clip->m_StreamedClip.curveCount);
    }
}

// --- editing -----------------------------------------------------------------------------------

namespace
{
// The first four values index the kWhole and kRefusal tables in SetCurve, so their order must
// match those tables.
enum TransformList
{
    kRotationList,
    kEulerList,
    kPositionList,
    kScaleList,
    kFloatList
};

// Picks the curve list by class and name prefix; whatever fits no transform list goes to the float
// curves. For a Transform, "m_LocalPosition.x" selects the position list.
TransformList ChooseList(int classID, const QorvaStr& name)
{
    const bool transform = classID == kClassIDTransform || classID == kClassIDRectTransform;
    if (transform && (StartsWith(name, "m_LocalRotation") || StartsWith(name, "localRotation")))
        return kRotationList;
    if (transform && (StartsWith(name, "m_LocalEuler") || StartsWith(name, "localEuler")))
        return kEulerList;
    // Unlike the other three cases this one leaves out RectTransform, whose position curves are
    // therefore stored as float curves.
    if (classID == kClassIDTransform && (StartsWith(name, "m_LocalPosition") || StartsWith(name, "localPosition")))
        return kPositionList;
    if (transform && (StartsWith(name, "m_LocalScale") || StartsWith(name, "localScale")))
        return kScaleList;
    return kFloatList;
}

// Only the last letter counts: "m_LocalPosition.y" gives 1, while the bare "m_LocalPosition" ends
// in n and gives -1. With allowW false a final w is refused too, as the vector curves have no
// fourth component.
int ComponentIndex(const QorvaStr& name, bool allowW)
{
    // An empty name has no last character, and calling back() on it would be undefined.
    const char last = name.empty() ? '\0' : name.back();
    switch (last)
    {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return allowW ? 3 : -1;
        default: return -1;
    }
}

// The returned pointer aims into the array, so adding or erasing records may leave it dangling.
template<class Record>
Record* FindByPath(dynamic_array<Record>& records, const QorvaStr& path)
{
    for (Record& record : records)
        if (record.path == path)
            return &record;
    return nullptr;
}

// Removes the first record with this path and returns at once, so the loop never goes on with
// shifted indices. False means that nothing was changed.
template<class Record>
bool EraseByPath(dynamic_array<Record>& records, const QorvaStr& path)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].path == path)
        {
            records.erase(records.begin() + i);
            return true;
        }
    return false;
}

// Merges one scalar curve into a component of the vector or quaternion curve at this path, adding
// the record if the path is new. The x, y and z curves of one object thus end up in a single
// record, whatever order they are set in.
template<class Record, class Value>
void AssignComponent(dynamic_array<Record>& records, const QorvaStr& path, const QorvaStr& name, const AnimationCurve& curve,
                     const Value& defaultValue, bool allowW)
{
    Record* record = FindByPath(records, path);
    if (record == nullptr)
    {
        record = &records.emplace_back();
        record->path = path;
    }
    const int component = ComponentIndex(name, allowW);
    if (component < 0)
    {
        ErrorString(Format("Can't assign curve because %s is not a valid Transform property.", name.c_str()));
        return;
    }
    CombineIntoComponentCurve(curve, component, record->curve, defaultValue);
    record->hash = 0;
}
}  // namespace

// Sets, replaces or (with a null curve) removes one curve of a legacy clip. Transform properties
// are keyed by path and merged by component; all others are keyed by path, class, property and
// script together. With notify false the runtime form and the cached range stay as they are, so a
// caller making several edits has to call ClipWasModified itself after the last one.
void AnimationClip::SetCurve(const QorvaStr& path, int classID, int scriptInstanceID, const QorvaStr& propertyName,
                             const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    const TransformList list = ChooseList(classID, propertyName);
    if (list != kFloatList && curve != nullptr)
    {
        switch (list)
        {
            case kRotationList:
                AssignComponent(m_RotationCurves, path, propertyName, *curve, Quaternionf(0, 0, 0, 0), true);
                break;
            case kEulerList: AssignComponent(m_EulerCurves, path, propertyName, *curve, Vector3f(0, 0, 0), false); break;
            case kPositionList: AssignComponent(m_PositionCurves, path, propertyName, *curve, Vector3f(0, 0, 0), false); break;
            // Scale passes 1 as its default where the others pass 0, since a scale of 0 would
            // flatten the object.
            default: AssignComponent(m_ScaleCurves, path, propertyName, *curve, Vector3f(1, 1, 1), false); break;
        }
    }
    else if (list != kFloatList)
    {
        static const char* const kWhole[][2] = {{"m_LocalRotation", "localRotation"},
                                                {"m_LocalEuler", "localEuler"},
                                                {"m_LocalPosition", "localPosition"},
                                                {"m_LocalScale", "localScale"}};
        static const char* const kRefusal[] = {
            "Can't remove individual animation rotation curve %s you must remove the entire animation curve with m_LocalRotation.",
            "Can't remove individual rotation animation curve %s you must remove the entire animation curve with m_LocalEuler.",
            "Can't remove individual position animation curve %s you must remove the entire animation curve with m_LocalPosition.",
            "Can't remove individual scale animation curve %s you must remove the entire animation curve with m_LocalScale."};
        // One record holds all components, so a single one cannot be taken out: "m_LocalScale.x"
        // is refused, while "m_LocalScale" or "localScale" removes the whole curve.
        if (propertyName != kWhole[list][0] && propertyName != kWhole[list][1])
        {
            ErrorString(Format(kRefusal[list], propertyName.c_str()));
            return;
        }
        bool erased = false;
        switch (list)
        {
            case kRotationList: erased = EraseByPath(m_RotationCurves, path); break;
            case kEulerList: erased = EraseByPath(m_EulerCurves, path); break;
            case kPositionList: erased = EraseByPath(m_PositionCurves, path); break;
            default: erased = EraseByPath(m_ScaleCurves, path); break;
        }
        // Nothing was removed, so the runtime form is kept and nobody is notified.
        if (!erased)
            return;
    }
    else
    {
        // All four keys must match, so two scripts on the same object can each have a curve for a
        // property of the same name.
        FloatCurve* found = nullptr;
        size_t foundIndex = 0;
        for (size_t i = 0; i < m_FloatCurves.size(); ++i)
        {
            FloatCurve& record = m_FloatCurves[i];
            if (record.classID == classID && record.path == path && record.attribute == propertyName &&
                record.script.GetInstanceID() == scriptInstanceID)
            {
                found = &record;
                foundIndex = i;
                break;
            }
        }
        if (curve == nullptr)
        {
            if (found == nullptr)
                return;
            m_FloatCurves.erase(m_FloatCurves.begin() + foundIndex);
        }
        else
        {
            if (found == nullptr)
            {
                found = &m_FloatCurves.emplace_back();
                found->path = path;
                found->attribute = propertyName;
                found->classID = classID;
                found->script.SetInstanceID(scriptInstanceID);
            }
            found->curve = *curve;
            found->hash = 0;
        }
    }
    if (notify)
        ClipWasModified();
}

// Empties every curve list and the runtime form before notifying, so whoever is told finds the
// clip already empty. The events stay, and from then on they alone decide the range.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClearMuscleClip();
    NotifyModified();
}

// Works on the rotation curves in place. It runs the change callback directly, without messaging
// the clip's users or resetting the cached range.
void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& curve : m_RotationCurves)
        MakeQuaternionsContinuous(curve.curve);
    if (gAnimationClipChangedCallback)
        gAnimationClipChangedCallback(this, m_LegacyStates);
}

// Returns the earliest and latest time over all curves and events, computed once and kept until
// NotifyModified resets it.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity)
        return m_CachedRange;
    float start = kInfinity, stop = -kInfinity;
    auto widen = [&](float first, float last) {
        start = std::min(start, first);
        stop = std::max(stop, last);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widen(c.curve.GetRange().first, c.curve.GetRange().second);
    for (const Vector3Curves* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
        for (const Vector3Curve& c : *list)
            widen(c.curve.GetRange().first, c.curve.GetRange().second);
    for (const FloatCurve& c : m_FloatCurves)
        widen(c.curve.GetRange().first, c.curve.GetRange().second);
    // An object reference holds until the next key, so the last one is given one frame to be seen:
    // a last key at 1 second and 60 frames per second end at 1 + 1/60.
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
            widen(c.curve.front().time, c.curve.back().time + 1.0f / m_SampleRate);
    // The events are sorted, so the first and last are enough. Times that are not finite are
    // passed over, as they would spoil the range.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
    }
    // With no curve or event to widen it, the range becomes 0 to 1. This also keeps the cache from
    // holding its own not-computed marker.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = std::make_pair(start, stop);
    return m_CachedRange;
}

// A non-legacy clip with a runtime constant has the length stop minus start. Any other returns the
// end of its range, not the difference: keys from 1 to 3 seconds give 3.
float AnimationClip::GetLength()
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    if (!IsLegacy() && constant != nullptr)
        return constant->m_StopTime - constant->m_StartTime;
    return GetRange().second;
}

// Inserts at the sorted place, so no full sort is needed. An event with the same time as existing
// ones goes in front of them.
void AnimationClip::AddEvent(const AnimationEvent& event)
{
    Events::iterator at = std::lower_bound(m_Events.begin(), m_Events.end(), event,
                                           [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_Events.insert(at, event);
    NotifyModified();
}

// Replaces all events. The input may come in any order, and the stable sort keeps events of equal
// time in the order given.
void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    m_Events.assign(events, events + count);
    std::stable_sort(m_Events.begin(), m_Events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    NotifyModified();
}

// Without a registered sender the event is dropped silently.
void AnimationClip::SendEvent(const AnimationEvent& event, Object* target, void* first, void* second)
{
    if (gAnimationEventSender)
        gAnimationEventSender(event, target, first, second);
}

// Sends the events passed between two times, forward or backward. Going forward, an event at
// toTime fires and one at fromTime does not, so the next call, starting at this toTime, does not
// send it twice.
void AnimationClip::FireAnimationEvents(float fromTime, float toTime, Object* target, void* first, void* second, uint8_t flag)
{
    if (fromTime == toTime || m_Events.empty())
        return;
    const float duration = GetAverageDuration();
    // A looping clip without a usable duration makes one walk: the loop count would not be finite.
    int loops = 1;
    if (toTime > duration && IsLooping() && duration > 0.0f && std::isfinite(duration))
    {
        // With duration 1 and toTime 2.5 this gives floor(2.5) + 1 = 3 passes, at offsets 0, 1 and
        // 2. An event at 0.25 is then tried at 0.25, 1.25 and 2.25, and with fromTime 1.5 only the
        // last fires. The cap comes before the cast, because converting a double too large for int
        // is undefined.
        const double count = std::floor(double(toTime) / double(duration)) + 1.0;
        loops = count < 1.0 ? 1 : (count > 1e6 ? 1000000 : int(count));
    }
    if (toTime > fromTime && flag != 0)
        return;
    // Each event calls a script, which may edit this clip's events or destroy the clip or the target:
    // the walk goes over a copy and ends once either is gone.
    const Events events = m_Events;
    // The ids are read while both objects surely exist. After a script has run, only the lookup by
    // id can tell whether a pointer is still good. A null target has id 0 and is not checked.
    const int32_t clipID = GetInstanceID();
    const int32_t targetID = target != nullptr ? target->GetInstanceID() : 0;
    auto send = [&](const AnimationEvent& event) {
        SendEvent(event, target, first, second);
        return Object::IDToPointer(clipID) == this && (targetID == 0 || Object::IDToPointer(targetID) == target);
    };
    if (toTime > fromTime)
    {
        for (int i = 0; i < loops; ++i)
        {
            // A single pass uses 0 instead of the duration, since 0 times an infinite duration
            // would be NaN and every time comparison after it would fail.
            const float offset = float(i) * (loops > 1 ? duration : 0.0f);
            for (const AnimationEvent& event : events)
            {
                const float time = offset + event.time;
                // Later events in this pass are later still, so the sorted order allows stopping
                // here.
                if (time > toTime)
                    break;
                if (fromTime < time && !send(event))
                    return;
            }
        }
        return;
    }
    // Backward: one walk, events in descending order in (to, from].
    for (size_t i = events.size(); i-- > 0;)
    {
        const AnimationEvent& event = events[i];
        if (event.time <= toTime)
            break;
        if (fromTime > event.time && !send(event))
            return;
    }
}

// The runtime form goes first, as it no longer matches the edited curves. GetRange comes last,
// because NotifyModified has just reset the cache that it fills again.
void AnimationClip::ClipWasModified()
{
    ClearMuscleClip();
    NotifyModified();
    GetRange();
}

// --- registration -----------------------------------------------------------------------------

namespace
{
// The base class Motion is registered before the clip class that derives from it.
void RegisterAnimationClipAndRedirects()
{
    RegisterMotionClass();
    AnimationClip::RegisterClassA();
    RegisterTransferRedirects<AnimationClip>();
}

// Lets data stored under the older field names be read into the present ones, for example
// "m_UseCompression" into m_Compressed.
void InitializeAnimationClipClass()
{
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}
}  // namespace

// Only hands over the two callbacks above; the class itself is registered when the first of them
// is run.
void RegisterAnimationClipClass()
{
    RegisterInitializeClassCallback(kClassIDAnimationClip, RegisterAnimationClipAndRedirects, InitializeAnimationClipClass, nullptr,
                                    nullptr);
}

/*
 * Fills one clip from another, either whole or as a span of time. CopyClipData replaces the
 * destination's settings, curves and events, while CopyCurveRange only appends the cut curves and
 * leaves settings and events alone. Each cut goes through CopyOneRange, and a curve with nothing
 * left in the span is left out.
 */
#include "Animation/Legacy/ClipRangeCopy.h"

#include "Animation/AnimationClip.h"
#include "Math/CurveEditing.h"

#include <utility>

namespace
{
// The range of one curve into a fresh curve with clamped wrapping; false when nothing is left.
template<class T>
bool CopyOneRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& copy, float start, float stop, bool addLoopFrame,
                  float sampleRate)
{
    if (!ExtractRange(source, copy, start, stop))
        return false;
    copy.SetPreInfinityInternal(kCurveWrapRepeat);
    copy.SetPostInfinityInternal(kCurveWrapRepeat);
    // The closing key lies one frame after the end: for 1 to 3 at 30 frames per second it is at 2
    // + 1/30, about 2.033, since the copy begins at 0.
    if (addLoopFrame)
        AddLoopKey(copy, (stop - start) + 1.0f / sampleRate);
    return true;
}

// Serves the record types whose only other fields are path and hash. The two lists must be
// different, because push_back may move the elements being iterated.
template<class Record>
void CopyVectorRecords(dynamic_array<Record>& from, dynamic_array<Record>& to, float start, float stop, bool addLoopFrame, float rate)
{
    for (const Record& record : from)
    {
        Record copy;
        if (!CopyOneRange(record.curve, copy.curve, start, stop, addLoopFrame, rate))
            continue;
        copy.path = record.path;
        copy.hash = record.hash;
        to.push_back(copy);
    }
}
}  // namespace

void CopyClipData(AnimationClip& source, AnimationClip& destination)
{
    destination.SetLegacy(source.IsLegacy());
    destination.SetCompressed(source.GetCompressed());
    destination.SetSampleRate(source.GetSampleRate());
    destination.SetWrapMode(source.GetWrapMode());
    destination.SetBounds(source.GetBounds());
    destination.GetRotationCurves() = source.GetRotationCurves();
    destination.GetEulerCurves() = source.GetEulerCurves();
    destination.GetPositionCurves() = source.GetPositionCurves();
    destination.GetScaleCurves() = source.GetScaleCurves();
    destination.GetFloatCurves() = source.GetFloatCurves();
    destination.GetPPtrCurves() = source.GetPPtrCurves();
    destination.SetEvents(source.GetEvents().data(), source.GetEvents().size());
}

void CopyCurveRange(AnimationClip& source, AnimationClip& destination, float start, float stop, bool addLoopFrame)
{
    if (start > stop)
        std::swap(start, stop);
    // The source's rate sets the length of the extra loop frame; the destination's own rate plays
    // no part.
    const float rate = source.GetSampleRate();
    for (const QuaternionCurve& record : source.GetRotationCurves())
    {
        QuaternionCurve copy;
        if (!CopyOneRange(record.curve, copy.curve, start, stop, addLoopFrame, rate))
            continue;
        // A quaternion and its negative are the same rotation but interpolate differently, so the
        // loop key needs this extra step. It has to follow CopyOneRange, which adds that key.
        if (addLoopFrame)
            AlignLoopKeyQuaternion(copy.curve);
        copy.curve.SetRotationOrder(record.curve.GetRotationOrder());
        copy.path = record.path;
        copy.hash = record.hash;
        destination.GetRotationCurves().push_back(copy);
    }
    CopyVectorRecords(source.GetEulerCurves(), destination.GetEulerCurves(), start, stop, addLoopFrame, rate);
    CopyVectorRecords(source.GetPositionCurves(), destination.GetPositionCurves(), start, stop, addLoopFrame, rate);
    CopyVectorRecords(source.GetScaleCurves(), destination.GetScaleCurves(), start, stop, addLoopFrame, rate);
    // Float curves need a loop of their own, because attribute, class ID and script also say which
    // property the curve drives.
    for (const FloatCurve& record : source.GetFloatCurves())
    {
        FloatCurve copy;
        if (!CopyOneRange(record.curve, copy.curve, start, stop, addLoopFrame, rate))
            continue;
        copy.path = record.path;
        copy.attribute = record.attribute;
        copy.classID = record.classID;
        copy.script = record.script;
        copy.hash = record.hash;
        destination.GetFloatCurves().push_back(copy);
    }
}

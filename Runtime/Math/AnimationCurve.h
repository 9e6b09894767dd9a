#pragma once
#include "Math/Vector3.h"
#include "Math/Quaternion.h"
#include "Math/Rotations.h"
#include <cstdint>
#include <limits>
#include <utility>
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"

// Per-component access to the value types a curve can hold.
namespace CurveValue
{
template<class T> struct Traits;
template<> struct Traits<float>
{
    enum { kComponents = 1 };
    static float* Get(float& v) { return &v; }
    static const float* Get(const float& v) { return &v; }
    static float Zero() { return 0.0f; }
};
template<> struct Traits<Vector3f>
{
    enum { kComponents = 3 };
    static float* Get(Vector3f& v) { return &v.x; }
    static const float* Get(const Vector3f& v) { return &v.x; }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};
template<> struct Traits<Quaternionf>
{
    enum { kComponents = 4 };
    static float* Get(Quaternionf& v) { return &v.x; }
    static const float* Get(const Quaternionf& v) { return &v.x; }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};
}

// One key: time, value, and the slopes (value per unit of time) arriving at and leaving it.
// A slope component of +infinity marks a stepped segment.
template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0.0f), value(CurveValue::Traits<T>::Zero()), inSlope(CurveValue::Traits<T>::Zero()), outSlope(CurveValue::Traits<T>::Zero()) {}
    KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(CurveValue::Traits<T>::Zero()), outSlope(CurveValue::Traits<T>::Zero()) {}
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}

    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

// Wrap values as stored in a curve (the scripting interface uses its own codes).
enum CurveWrapStored
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
    kCurveWrapRepeatUncached = 3
};

// A keyframed curve of cubic Hermite segments. Evaluation remembers the last segment as a
// ready-made polynomial, so one curve is evaluated by one thread at a time.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    struct Cache
    {
        int32_t segmentIndex;
        float startTime;
        float endTime;
        T coefficients[4];

        Cache();
        void Invalidate() { segmentIndex = 0; startTime = std::numeric_limits<float>::infinity(); }
        T Evaluate(float time) const;
    };

    AnimationCurveTpl();
    AnimationCurveTpl(const AnimationCurveTpl& other) = default;
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other);

    T Evaluate(float time) const;
    T EvaluateClamp(float time) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    int FindIndex(float time) const;
    int FindIndex(const Cache& cache, float time) const;

    int AddKey(const Keyframe& key);
    void RemoveKeys(const Keyframe* first, const Keyframe* last);
    void Assign(const Keyframe* first, const Keyframe* last);
    void StripInvalidKeys();
    void Sort();
    std::pair<float, float> GetRange() const;
    bool IsValid() const;
    void InvalidateCache();
    void ScaleTime(float factor);

    // Script wrap codes in and out.
    void SetPreInfinity(int scriptCode);
    void SetPostInfinity(int scriptCode);
    int GetPreInfinity() const { return StoredToScriptWrap(m_PreInfinity); }
    int GetPostInfinity() const { return StoredToScriptWrap(m_PostInfinity); }
    void SetPreInfinityInternal(int stored) { m_PreInfinity = stored; InvalidateCache(); }
    void SetPostInfinityInternal(int stored) { m_PostInfinity = stored; InvalidateCache(); }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetRotationOrder(math::RotationOrder order) { m_RotationOrder = order; }
    // A stored order outside the six known ones (a damaged or foreign file) reads as the default.
    math::RotationOrder GetRotationOrder() const
    {
        return m_RotationOrder >= 0 && m_RotationOrder < math::kRotationOrderCount ? math::RotationOrder(m_RotationOrder)
                                                                                  : math::kOrderDefault;
    }

    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    int GetKeyCount() const { return int(m_Curve.size()); }
    Keyframe* begin() { return m_Curve.data(); }
    Keyframe* end() { return m_Curve.data() + m_Curve.size(); }
    const Keyframe* begin() const { return m_Curve.data(); }
    const Keyframe* end() const { return m_Curve.data() + m_Curve.size(); }
    // Sets the key count; new keys are default keys. Caches are left alone.
    void ResizeUninitialized(int count) { m_Curve.resize_initialized(size_t(count)); }

    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

    static int ScriptToStoredWrap(int scriptCode);
    static int StoredToScriptWrap(int stored);

    static const char* GetTypeString() { return "AnimationCurve"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        if (transfer.IsReading())
            InvalidateCache();
    }

    const Cache& GetSegmentCache() const { return m_SegmentCache; }
    KeyframeContainer& GetKeyframeArray() { return m_Curve; }
    const KeyframeContainer& GetKeyframeArray() const { return m_Curve; }

private:
    void EvaluateWithoutCache(float time, T& out) const;
    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    float WrapTime(float time) const;
    void SetConstantCache(Cache& cache, float start, float end, const T& value) const;

    mutable Cache m_SegmentCache;
    mutable Cache m_ClampSegmentCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

// The float curve's own transfers for the streamed writer, both streamed readers and the tolerant
// reader (defined with the script serialization); the other back ends use the template above.
class SafeBinaryRead;
template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;
template<> template<> void AnimationCurveTpl<float>::Transfer(StreamedBinaryWrite<false>& transfer);
template<> template<> void AnimationCurveTpl<float>::Transfer(StreamedBinaryRead<false>& transfer);
template<> template<> void AnimationCurveTpl<float>::Transfer(StreamedBinaryRead<true>& transfer);
template<> template<> void AnimationCurveTpl<float>::Transfer(SafeBinaryRead& transfer);

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<float> AnimationCurveBase;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;
typedef KeyframeTpl<float> Keyframe;

// Cubic Hermite basis per component, u in 0..1 across the segment.
template<class T>
inline T HermiteInterpolate(float u, const T& p0, const T& m0, const T& m1, const T& p1)
{
    float u2 = u * u, u3 = u2 * u;
    return p0 * (2.0f * u3 - 3.0f * u2 + 1.0f) + m0 * (u3 - 2.0f * u2 + u) + m1 * (u3 - u2) + p1 * (3.0f * u2 - 2.0f * u3);
}

template<class T>
inline T HermiteDerivative(float u, const T& p0, const T& m0, const T& m1, const T& p1)
{
    float u2 = u * u;
    return p0 * (6.0f * u2 - 6.0f * u) + m0 * (3.0f * u2 - 4.0f * u + 1.0f) + m1 * (3.0f * u2 - 2.0f * u) + p1 * (6.0f * u - 6.0f * u2);
}

// Maps a time into [first, last] going back and forth.
float PingPongTime(float time, float first, float last);

#include "Math/AnimationCurve.h"
#include <algorithm>
#include <cmath>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

template<class T>
bool IsStepped(const T& outSlope, const T& inSlope, int component)
{
    typedef CurveValue::Traits<T> Tr;
    return Tr::Get(outSlope)[component] == kInfinity || Tr::Get(inSlope)[component] == kInfinity;
}

// Float and vector curves step per component; quaternion curves step all four together.
template<class T>
void ApplySteppedRule(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& value)
{
    typedef CurveValue::Traits<T> Tr;
    for (int c = 0; c < Tr::kComponents; ++c)
        if (IsStepped(lhs.outSlope, rhs.inSlope, c))
            Tr::Get(value)[c] = Tr::Get(lhs.value)[c];
}

template<>
void ApplySteppedRule<Quaternionf>(const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs, Quaternionf& value)
{
    for (int c = 0; c < 4; ++c)
        if (IsStepped(lhs.outSlope, rhs.inSlope, c))
        {
            value = lhs.value;
            return;
        }
}

// Maps the time of a repeating curve into [first, first + length); length 0 gives first.
float RepeatTime(float time, float first, float length)
{
    if (!(length > 0.0f))
        return first;
    float u = time - first;
    return u - std::floor(u / length) * length + first;
}
}

float PingPongTime(float time, float first, float last)
{
    float length = last - first;
    if (!(length > 0.0f))
        return first;
    float u = time - first;
    float r = u - std::floor(u / (2.0f * length)) * 2.0f * length;
    return length - std::fabs(r - length) + first;
}

template<class T>
AnimationCurveTpl<T>::Cache::Cache()
    : segmentIndex(0), startTime(std::numeric_limits<float>::infinity()), endTime(0.0f)
{
    for (T& c : coefficients)
        c = CurveValue::Traits<T>::Zero();
}

template<class T>
T AnimationCurveTpl<T>::Cache::Evaluate(float time) const
{
    float u = time - startTime;
    return ((coefficients[0] * u + coefficients[1]) * u + coefficients[2]) * u + coefficients[3];
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp), m_RotationOrder(math::kOrderDefault)
{
}

template<class T>
AnimationCurveTpl<T>& AnimationCurveTpl<T>::operator=(const AnimationCurveTpl& other)
{
    if (this == &other)
        return *this;
    m_SegmentCache = other.m_SegmentCache;
    m_ClampSegmentCache = other.m_ClampSegmentCache;
    m_Curve.assign(other.m_Curve.begin(), other.m_Curve.end());
    m_PreInfinity = other.m_PreInfinity;
    m_PostInfinity = other.m_PostInfinity;
    m_RotationOrder = other.m_RotationOrder;
    return *this;
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    typedef CurveValue::Traits<T> Tr;
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.segmentIndex = lhs;
    cache.startTime = timeOffset + l.time;
    cache.endTime = timeOffset + r.time;

    float dx = r.time - l.time;
    if (dx < 0.0001f)
        dx = 0.0001f;
    for (int c = 0; c < Tr::kComponents; ++c)
    {
        float dy = Tr::Get(r.value)[c] - Tr::Get(l.value)[c];
        float m0 = Tr::Get(l.outSlope)[c] * dx;
        float m1 = Tr::Get(r.inSlope)[c] * dx;
        float k = 1.0f / (dx * dx);
        Tr::Get(cache.coefficients[0])[c] = (m1 + m0 - dy - dy) * k / dx;
        Tr::Get(cache.coefficients[1])[c] = (dy + dy + dy - m0 - m0 - m1) * k;
        Tr::Get(cache.coefficients[2])[c] = Tr::Get(l.outSlope)[c];
        Tr::Get(cache.coefficients[3])[c] = Tr::Get(l.value)[c];
    }

    bool anyStepped = false;
    for (int c = 0; c < Tr::kComponents; ++c)
        anyStepped = anyStepped || IsStepped(l.outSlope, r.inSlope, c);
    if (!anyStepped)
        return;
    for (int c = 0; c < Tr::kComponents; ++c)
    {
        bool stepped = Tr::kComponents == 4 ? true : IsStepped(l.outSlope, r.inSlope, c);
        if (stepped)
        {
            Tr::Get(cache.coefficients[0])[c] = 0.0f;
            Tr::Get(cache.coefficients[1])[c] = 0.0f;
            Tr::Get(cache.coefficients[2])[c] = 0.0f;
            Tr::Get(cache.coefficients[3])[c] = Tr::Get(l.value)[c];
        }
    }
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const int i = cache.segmentIndex;
    // The hint is only trusted while it names a key (keys may have been removed since).
    if (i >= 0 && i < n)
    {
        if (time > m_Curve[i].time)
        {
            for (int j = i + 1; j <= i + 3; ++j)
                if (j < n && m_Curve[j].time > time)
                {
                    lhs = j - 1;
                    rhs = std::min(j, n - 1);
                    return;
                }
        }
        else
        {
            for (int j = i; j >= i - 2; --j)
                if (j >= 0 && time >= m_Curve[j].time)
                {
                    lhs = j;
                    rhs = std::min(j + 1, n - 1);
                    return;
                }
        }
    }
    const Keyframe* it = std::upper_bound(m_Curve.data(), m_Curve.data() + n, time,
                                          [](float t, const Keyframe& k) { return t < k.time; });
    int count = int(it - m_Curve.data());
    lhs = std::max(count - 1, 0);
    rhs = std::min(count, n - 1);
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(float time) const
{
    const int n = int(m_Curve.size());
    if (n == 0 || !(time > m_Curve[0].time) || !(time < m_Curve[n - 1].time))
        return -1;
    const Keyframe* it = std::lower_bound(m_Curve.data(), m_Curve.data() + n, time,
                                          [](const Keyframe& k, float t) { return k.time < t; });
    int index = int(it - m_Curve.data()) - 1;
    return std::clamp(index, 0, n - 2);
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(const Cache& cache, float time) const
{
    const int n = int(m_Curve.size());
    const int i = cache.segmentIndex;
    if (i >= 0 && i < n)
    {
        if (time > m_Curve[i].time && i + 3 < n)
        {
            for (int k = 0; k < 3; ++k)
                if (time < m_Curve[i + 1 + k].time)
                    return i + k;
        }
        else if (time <= m_Curve[i].time && i - 3 >= 0)
        {
            for (int k = 0; k < 3; ++k)
                if (time > m_Curve[i - 1 - k].time)
                    return i - 1 - k;
        }
    }
    const Keyframe* it = std::lower_bound(m_Curve.data(), m_Curve.data() + n, time,
                                          [](const Keyframe& k, float t) { return k.time < t; });
    int index = int(it - m_Curve.data()) - 1;
    return std::max(0, std::min(index, n - 2));
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    float first = m_Curve.front().time;
    float last = m_Curve.back().time;
    float length = last - first;
    int mode = -1;
    if (time < first)
        mode = m_PreInfinity;
    else if (time > last)
        mode = m_PostInfinity;
    else
        return time;

    float wrapped;
    if (mode == kCurveWrapClamp)
        wrapped = first;
    else if (mode == kCurveWrapPingPong)
        wrapped = PingPongTime(time, first, last);
    else
        wrapped = RepeatTime(time, first, length);
    return std::clamp(wrapped, first, last);
}

template<class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, float start, float end, const T& value) const
{
    cache.startTime = start;
    cache.endTime = end;
    cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = CurveValue::Traits<T>::Zero();
    cache.coefficients[3] = value;
}

template<class T>
void AnimationCurveTpl<T>::EvaluateWithoutCache(float time, T& out) const
{
    if (m_Curve.size() == 1)
    {
        out = m_Curve[0].value;
        return;
    }
    float w = WrapTime(time);
    int lhs, rhs;
    FindIndexForSampling(m_SegmentCache, w, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    float dx = r.time - l.time;
    float u = 0.0f;
    T m0 = CurveValue::Traits<T>::Zero(), m1 = CurveValue::Traits<T>::Zero();
    if (dx != 0.0f)
    {
        u = (w - l.time) / dx;
        m0 = l.outSlope * dx;
        m1 = r.inSlope * dx;
    }
    out = HermiteInterpolate(u, l.value, m0, m1, r.value);
    ApplySteppedRule(l, r, out);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float time) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    Cache& cache = m_SegmentCache;
    if (cache.startTime <= time && time < cache.endTime)
        return cache.Evaluate(time);
    if (!IsValid())
        return CurveValue::Traits<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float length = last - first;
    int lhs, rhs;
    if (time >= last || time < first)
    {
        bool after = time >= last;
        int mode = after ? m_PostInfinity : m_PreInfinity;
        if (mode == kCurveWrapClamp)
        {
            if (after)
                SetConstantCache(cache, last, kInfinity, m_Curve.back().value);
            else
                SetConstantCache(cache, time - 1000.0f, first, m_Curve.front().value);
        }
        else if (mode == kCurveWrapRepeat)
        {
            float w = std::clamp(RepeatTime(time, first, length), first, last);
            FindIndexForSampling(cache, w, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, time - w);
        }
        else
        {
            T out;
            EvaluateWithoutCache(time, out);
            return out;
        }
    }
    else
    {
        FindIndexForSampling(cache, time, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0f);
    }
    return cache.Evaluate(time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    Cache& cache = m_ClampSegmentCache;
    if (cache.startTime <= time && time < cache.endTime)
        return cache.Evaluate(time);
    if (m_Curve.empty())
        return CurveValue::Traits<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (time > last)
        SetConstantCache(cache, last, kInfinity, m_Curve.back().value);
    else if (time < first)
        SetConstantCache(cache, time - 1000.0f, first, m_Curve.front().value);
    else
    {
        int lhs, rhs;
        FindIndexForSampling(cache, time, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0f);
    }
    return cache.Evaluate(time);
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != m_Curve.end() && !(it->time > key.time))
        return -1;
    it = m_Curve.insert(it, key);
    return int(it - m_Curve.begin());
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(const Keyframe* first, const Keyframe* last)
{
    InvalidateCache();
    size_t from = size_t(first - m_Curve.data());
    size_t to = size_t(last - m_Curve.data());
    m_Curve.erase(m_Curve.begin() + from, m_Curve.begin() + to);
}

template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    KeyframeContainer keys(m_Curve.get_memory_label());   // the range may point into this curve
    keys.assign(first, last);
    m_Curve.swap(keys);
    StripInvalidKeys();
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    typedef CurveValue::Traits<T> Tr;
    auto invalid = [](const Keyframe& k) {
        if (!std::isfinite(k.time))
            return true;
        for (int c = 0; c < Tr::kComponents; ++c)
            if (!std::isfinite(Tr::Get(k.value)[c]))
                return true;
        return false;
    };
    m_Curve.erase(std::remove_if(m_Curve.begin(), m_Curve.end(), invalid), m_Curve.end());
}

template<class T>
void AnimationCurveTpl<T>::Sort()
{
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

template<class T>
bool AnimationCurveTpl<T>::IsValid() const
{
    return !m_Curve.empty() && std::isfinite(m_Curve.front().time) && std::isfinite(m_Curve.back().time);
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_SegmentCache.Invalidate();
    m_ClampSegmentCache.Invalidate();
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (Keyframe& k : m_Curve)
    {
        k.time *= factor;
        k.inSlope = k.inSlope / factor;
        k.outSlope = k.outSlope / factor;
    }
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::ScriptToStoredWrap(int scriptCode)
{
    switch (scriptCode)
    {
        case 4: return kCurveWrapPingPong;
        case 2: return kCurveWrapRepeat;
        case 0: return kCurveWrapRepeatUncached;
        default: return kCurveWrapClamp;
    }
}

template<class T>
int AnimationCurveTpl<T>::StoredToScriptWrap(int stored)
{
    switch (stored)
    {
        case kCurveWrapPingPong: return 4;
        case kCurveWrapRepeat: return 2;
        case kCurveWrapRepeatUncached: return 0;
        default: return 8;
    }
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptCode)
{
    m_PreInfinity = ScriptToStoredWrap(scriptCode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptCode)
{
    m_PostInfinity = ScriptToStoredWrap(scriptCode);
    InvalidateCache();
}

template<class T>
bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    typedef CurveValue::Traits<T> Tr;
    if (m_Curve.size() != other.m_Curve.size() || m_PreInfinity != other.m_PreInfinity ||
        m_PostInfinity != other.m_PostInfinity || m_RotationOrder != other.m_RotationOrder)
        return false;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& a = m_Curve[i];
        const Keyframe& b = other.m_Curve[i];
        if (!(a.time == b.time))
            return false;
        for (int c = 0; c < Tr::kComponents; ++c)
            if (!(Tr::Get(a.value)[c] == Tr::Get(b.value)[c]) || !(Tr::Get(a.inSlope)[c] == Tr::Get(b.inSlope)[c]) ||
                !(Tr::Get(a.outSlope)[c] == Tr::Get(b.outSlope)[c]))
                return false;
    }
    return true;
}

template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;

/*
 * Exercises curve evaluation against a separately written Hermite formula, then wrap modes, the
 * segment cache, stepped keys, key editing, equality and the transferred fields. The tests build
 * their own curves and share no state. Within a test the order matters: Evaluate fills the cache
 * that later lines inspect through GetSegmentCache, and a startTime of infinity marks that cache
 * as reset.
 */
#include "Math/AnimationCurve.h"
#include "MathTestHelpers.h"
#include <string>
#include <vector>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// Keys go through AddKey one at a time, so the list may be out of order, but a second key at an
// existing time is refused and would be missing without notice.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    return c;
}

// Direct Hermite evaluation of a float curve in double precision, inside the key range.
double ReferenceValue(const AnimationCurve& c, double t)
{
    int i = 0;
    // The search stops at the last segment, and a time on an interior key takes the segment that
    // starts there. The curve needs at least two keys with distinct times, because dx is a divisor
    // below.
    while (i + 2 < c.GetKeyCount() && t >= c.GetKey(i + 1).time)
        ++i;
    const Keyframe& l = c.GetKey(i);
    const Keyframe& r = c.GetKey(i + 1);
    double dx = double(r.time) - l.time;
    double u = (t - l.time) / dx;
    // Slopes are per unit of time while the basis runs over u from 0 to 1, so they are scaled by
    // the segment's width.
    double m0 = l.outSlope * dx, m1 = r.inSlope * dx;
    return (2 * u * u * u - 3 * u * u + 1) * l.value + (u * u * u - 2 * u * u + u) * m0 + (u * u * u - u * u) * m1 +
           (3 * u * u - 2 * u * u * u) * r.value;
}
}

TEST(AnimationCurve, EmptyAndSingleKey)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    // The range of a curve without keys is inverted, its start above its end, so it cannot pass
    // for a real interval.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInf, -kInf));
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.FindIndex(0.0f), -1);
    AnimationCurveQuat emptyQuat;
    EXPECT_EQ(emptyQuat.Evaluate(0.5f), Quaternionf(0, 0, 0, 0));
    AnimationCurveVec3 emptyVec;
    EXPECT_EQ(emptyVec.Evaluate(0.5f), Vector3f::zero);

    for (int pre : { 0, 1, 2, 4, 8 })
    {
        AnimationCurve one = MakeCurve({ Keyframe(2.0f, 7.0f) });
        one.SetPreInfinity(pre);
        one.SetPostInfinity(pre);
        for (float t : { -100.0f, 0.0f, 2.0f, 3.5f, 1000.0f })
        {
            EXPECT_EQ(one.Evaluate(t), 7.0f);
            EXPECT_EQ(one.EvaluateClamp(t), 7.0f);
        }
    }
}

TEST(AnimationCurve, EvaluateMatchesHermiteReference)
{
    AnimationCurve c = MakeCurve({ Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(0.7f, -0.5f, -1.0f, 3.0f),
                                   Keyframe(1.5f, 2.0f, 0.5f, 0.5f), Keyframe(4.0f, 0.0f, -2.0f, 0.0f) });
    // Forward, backward and random access all go through the cache and its hints.
    std::vector<float> times;
    // The times stop at 3.99, short of the last key at 4, so no wrapping takes place and the
    // reference stays inside its key range.
    for (int i = 0; i < 400; ++i)
        times.push_back(i * 0.01f);
    for (int i = 399; i >= 0; --i)
        times.push_back(i * 0.01f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0.0f, 3.999f);
    for (int i = 0; i < 200; ++i)
        times.push_back(d(rng));
    AnimationCurve clampCopy = c;
    for (float t : times)
    {
        EXPECT_NEAR(c.Evaluate(t), ReferenceValue(c, t), 2e-4) << t;
        EXPECT_NEAR(clampCopy.EvaluateClamp(t), ReferenceValue(c, t), 2e-4) << t;
    }
}

TEST(AnimationCurve, WrapModes)
{
    struct Case { int pre, post; float time, expected; const char* what; };
    // The codes are pre, then post: 1 and 8 clamp, 2 repeats, 4 ping-pongs and 0 repeats without
    // the cache. Repeat treats the last key as the start of the next loop, so time 1 gives 0 where
    // clamp gives 1. Ping-pong folds 1.25 back to 0.75, hence 0.84375.
    const Case cases[] = {
        { 1, 8, 0.5f, 0.5f, "inside" },
        { 1, 8, 1.0f, 1.0f, "clamp at the last key" },
        { 1, 2, 1.0f, 0.0f, "repeat at the last key wraps to the first" },
        { 1, 2, 1.25f, 0.15625f, "repeat" },
        { 1, 0, 2.25f, 0.15625f, "repeat without the cache" },
        { 1, 4, 1.25f, 0.84375f, "ping-pong after" },
        { 4, 1, -0.25f, 0.15625f, "ping-pong before" },
        { 8, 1, -5.0f, 0.0f, "clamp before" },
        { 2, 1, -0.75f, 0.15625f, "repeat before" },
        { 9, 8, -0.75f, 0.0f, "an unknown code clamps" },
    };
    for (const Case& c : cases)
    {
        // Smoothstep keys: value(0.25) = 0.15625, value(0.75) = 0.84375.
        AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f) });
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << c.what;
        // An inside time right after an outside one must not be answered from the segment cached
        // for the wrapped time.
        EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-6f);
    }
}

TEST(AnimationCurve, RepeatStaysCachedAcrossLoops)
{
    AnimationCurve c = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f), Keyframe(2.0f, 0.0f) });
    c.SetPostInfinity(2);
    float v = c.Evaluate(10.25f);   // 10.25 wraps to 0.25
    EXPECT_NEAR(v, 0.15625f, 1e-5f);
    // The cached segment is kept in unwrapped time, 10 to 11 and not 0 to 1, so 10.75 falls inside
    // it as well.
    EXPECT_NEAR(c.GetSegmentCache().startTime, 10.0f, 1e-5f);
    EXPECT_NEAR(c.GetSegmentCache().endTime, 11.0f, 1e-5f);
    EXPECT_NEAR(c.Evaluate(10.75f), 0.84375f, 1e-5f);
}

TEST(AnimationCurve, PreClampCachesAThousandSecondsBack)
{
    AnimationCurve c = MakeCurve({ Keyframe(0.0f, 3.0f), Keyframe(1.0f, 1.0f) });
    EXPECT_EQ(c.Evaluate(-5.0f), 3.0f);
    // A clamped entry starts 1000 before the requested time, -5 - 1000 = -1005, and ends at the
    // first key.
    EXPECT_EQ(c.GetSegmentCache().startTime, -1005.0f);
    EXPECT_EQ(c.GetSegmentCache().endTime, 0.0f);
}

TEST(AnimationCurve, TimeOnAnInteriorKey)
{
    AnimationCurve c = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 5.0f), Keyframe(2.0f, -1.0f) });
    EXPECT_EQ(c.Evaluate(1.0f), 5.0f);
    // Evaluation picks the segment that starts at the key, while FindIndex picks the one that ends
    // there, so the two indices differ on an interior key.
    EXPECT_EQ(c.GetSegmentCache().segmentIndex, 1);
    EXPECT_EQ(c.FindIndex(1.0f), 0);   // the segment that ends there
    EXPECT_EQ(c.FindIndex(1.5f), 1);
    EXPECT_EQ(c.FindIndex(0.0f), -1);
    EXPECT_EQ(c.FindIndex(2.0f), -1);
}

TEST(AnimationCurve, SteppedSegments)
{
    // An infinite outgoing slope holds the left value up to the next key's time but not at it:
    // 0.999 gives 2 and 1.0 gives 4.
    AnimationCurve f = MakeCurve({ Keyframe(0.0f, 2.0f, 0.0f, kInf), Keyframe(1.0f, 4.0f) });
    EXPECT_EQ(f.Evaluate(0.999f), 2.0f);
    EXPECT_EQ(f.Evaluate(1.0f), 4.0f);
    f.SetPostInfinity(0);   // uncached path applies the same rule
    EXPECT_EQ(f.Evaluate(1.5f), 2.0f);

    // A vector curve steps only the marked component; a quaternion curve steps all four.
    AnimationCurveVec3 v;
    v.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    // An infinite slope on the arriving side steps the segment too: y stays at 0 while x and z
    // reach the smoothstep midpoint, 0.5.
    v.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 1, 1), Vector3f(0, kInf, 0), Vector3f::zero));
    Vector3f r = v.Evaluate(0.5f);
    EXPECT_NEAR(r.x, 0.5f, 1e-6f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_NEAR(r.z, 0.5f, 1e-6f);

    AnimationCurveQuat q;
    KeyframeTpl<Quaternionf> k0(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0));
    KeyframeTpl<Quaternionf> k1(1.0f, Quaternionf(1, 0, 0, 0), Quaternionf(0, kInf, 0, 0), Quaternionf(0, 0, 0, 0));
    q.AddKey(k0);
    q.AddKey(k1);
    EXPECT_EQ(q.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    q.SetPreInfinity(0);
    EXPECT_EQ(q.Evaluate(-0.5f), Quaternionf(0, 0, 0, 1));   // wraps to 0.5 without the cache
}

TEST(AnimationCurve, TinySegmentsUseMinimumWidth)
{
    AnimationCurve c = MakeCurve({ Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(0.00005f, 1.0f) });
    AnimationCurve::Cache cache;
    c.CalculateCacheData(cache, 0, 1, 0.0f);
    // The keys are 0.00005 apart, but the coefficients are computed for a width of 0.0001. The
    // quadratic one is then (3 - 0.0002) / 1e-8, about 3e8, and the cubic one about -2e12, so the
    // tolerances look large yet are small beside the values. endTime still keeps the real key
    // time.
    const double dx = 0.0001f, dy = 1.0, m0 = 1.0 * dx;
    EXPECT_NEAR(cache.coefficients[1], (3 * dy - 2 * m0) / (dx * dx), 1e3);
    EXPECT_NEAR(cache.coefficients[0], (m0 - 2 * dy) / (dx * dx * dx), 1e8);
    EXPECT_EQ(cache.coefficients[2], 1.0f);
    EXPECT_EQ(cache.endTime, 0.00005f);
}

TEST(AnimationCurve, AddRemoveAssignSort)
{
    AnimationCurve c = MakeCurve({ Keyframe(1.0f, 1.0f), Keyframe(0.0f, 0.0f), Keyframe(2.0f, 2.0f) });
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(0).time, 0.0f);
    c.Evaluate(0.5f);
    EXPECT_EQ(c.AddKey(Keyframe(1.0f, 9.0f)), -1);
    EXPECT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(1).value, 1.0f);
    EXPECT_EQ(c.GetSegmentCache().startTime, kInf);   // caches reset even when refused
    EXPECT_EQ(c.AddKey(Keyframe(1.5f, 9.0f)), 2);

    // The range is half-open: of the keys at 0, 1, 1.5 and 2 it removes those at 1 and 1.5.
    c.RemoveKeys(c.begin() + 1, c.begin() + 3);
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(1).time, 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Assign drops the keys whose time or value is not finite. It keeps the given order, so time 3
    // stays first until Sort is called.
    Keyframe keys[] = { Keyframe(3.0f, 1.0f), Keyframe(nan, 1.0f), Keyframe(1.0f, kInf), Keyframe(0.5f, 2.0f, kInf, kInf) };
    c.Assign(keys, keys + 4);
    ASSERT_EQ(c.GetKeyCount(), 2);   // slopes are not examined
    EXPECT_EQ(c.GetKey(0).time, 3.0f);
    c.Sort();
    EXPECT_EQ(c.GetKey(0).time, 0.5f);
    EXPECT_EQ(c.GetRange(), std::make_pair(0.5f, 3.0f));
}

TEST(AnimationCurve, WrapCodes)
{
    // Codes need not survive a round trip: 1 is stored as 2 and reads back as 8, and so does the
    // unknown code 5.
    struct Case { int script, stored, readBack; };
    for (Case c : { Case{ 4, 0, 4 }, Case{ 2, 1, 2 }, Case{ 1, 2, 8 }, Case{ 8, 2, 8 }, Case{ 0, 3, 0 }, Case{ 5, 2, 8 } })
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.script);
        curve.SetPostInfinity(c.script);
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.stored) << c.script;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.script;
    }
    AnimationCurve curve;
    curve.SetPostInfinityInternal(7);
    EXPECT_EQ(curve.GetPostInfinity(), 8);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 2);
    EXPECT_EQ(curve.GetRotationOrder(), math::kOrderZXY);
}

TEST(AnimationCurve, ScaleTimeAndEquality)
{
    AnimationCurve c = MakeCurve({ Keyframe(1.0f, 3.0f, 4.0f, 6.0f) });
    AnimationCurve copy = c;
    EXPECT_TRUE(copy == c);
    // Stretching time by 2 halves the slopes, 4 to 2 and 6 to 3, which keeps the curve's shape;
    // values do not change.
    c.ScaleTime(2.0f);
    EXPECT_EQ(c.GetKey(0).time, 2.0f);
    EXPECT_EQ(c.GetKey(0).value, 3.0f);
    EXPECT_EQ(c.GetKey(0).inSlope, 2.0f);
    EXPECT_EQ(c.GetKey(0).outSlope, 3.0f);
    EXPECT_TRUE(copy != c);
    copy = c;
    EXPECT_TRUE(copy == c);
    copy.SetRotationOrder(math::kOrderXYZ);
    EXPECT_FALSE(copy == c);
    // Slopes take part in equality as plain floats, so a single NaN makes a curve unequal to
    // itself.
    AnimationCurve nanCurve = MakeCurve({ Keyframe(0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f) });
    EXPECT_FALSE(nanCurve == nanCurve);
}

TEST(AnimationCurve, PingPongTime)
{
    struct Case { float t, expected; };
    // Over a range of length 1 the pattern has a period of 2: 2.5 becomes 0.5, and 3.0 lands on
    // the far end, 1.
    for (Case c : { Case{ 1.25f, 0.75f }, Case{ -0.25f, 0.25f }, Case{ 2.5f, 0.5f }, Case{ 0.4f, 0.4f }, Case{ 3.0f, 1.0f } })
        EXPECT_NEAR(PingPongTime(c.t, 0.0f, 1.0f), c.expected, 1e-6f) << c.t;
    EXPECT_EQ(PingPongTime(5.0f, 2.0f, 2.0f), 2.0f);
}

// Removing keys behind the curve's back (size change without InvalidateCache) must not read past the keys.
TEST(AnimationCurve, StaleHintAfterShrinking)
{
    AnimationCurve c = MakeCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3), Keyframe(4, 4) });
    // This leaves the lookup state on the segment from 3 to 4, which no longer exists once two
    // keys remain.
    c.Evaluate(3.5f);
    c.ResizeUninitialized(2);
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-5f);
    c.SetPostInfinity(4);
    EXPECT_NEAR(c.Evaluate(1.5f), 0.5f, 1e-5f);   // ping-pong back to 0.5
    // Repeat over a zero-length range stays on the first key.
    AnimationCurve flat;
    // AddKey refuses a duplicate time, so the two equal keys are written in place, and the cache
    // has to be reset by hand afterwards.
    flat.ResizeUninitialized(2);
    flat.GetKey(0) = Keyframe(1.0f, 4.0f);
    flat.GetKey(1) = Keyframe(1.0f, 4.0f);
    flat.InvalidateCache();
    flat.SetPostInfinity(2);
    EXPECT_EQ(flat.Evaluate(5.0f), 4.0f);
    flat.SetPostInfinity(4);
    EXPECT_EQ(flat.Evaluate(5.0f), 4.0f);
}

namespace
{
// Records the field names a Transfer function visits.
struct RecordingTransfer
{
    std::vector<std::string> names;
    int version = 0;
    bool reading = false;
    bool IsReading() const { return reading; }
    void SetVersion(int v) { version = v; }
    void Align() { names.push_back("<align>"); }
    template<class T> void Transfer(T&, const char* name) { names.push_back(name); }
};
}

TEST(AnimationCurve, TransferFieldsAndReadResetsCache)
{
    AnimationCurve c = MakeCurve({ Keyframe(0, 0), Keyframe(1, 1) });
    c.Evaluate(0.5f);
    RecordingTransfer t;
    // Reading mode is what the cache reset depends on; the Evaluate call above has filled the
    // cache, so the reset can be seen.
    t.reading = true;
    c.Transfer(t);
    EXPECT_EQ(t.version, 2);
    EXPECT_EQ(t.names, (std::vector<std::string>{ "m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder" }));
    EXPECT_EQ(c.GetSegmentCache().startTime, kInf);
    RecordingTransfer k;
    c.GetKey(0).Transfer(k);
    EXPECT_EQ(k.names, (std::vector<std::string>{ "time", "value", "inSlope", "outSlope" }));
    EXPECT_STREQ(AnimationCurve::GetTypeString(), "AnimationCurve");
}

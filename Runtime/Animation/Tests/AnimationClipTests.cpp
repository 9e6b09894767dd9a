// AnimationClip: defaults, the sample rate check, the motion answers without runtime data, name
// changes and their messages.
#include <gtest/gtest.h>

#include "Animation/AnimationClip.h"
#include "AnimationTestSupport.h"

// Checks a clip straight after construction, with no setter called or data read, so the motion
// getters must cope with a null runtime record.
TEST(AnimationClip, NewClipHasTheDefaultsAndNoRuntimeData)
{
    ScopedObject<AnimationClip> clip;
    EXPECT_EQ(60.0f, clip->GetSampleRate());
    EXPECT_TRUE(clip->GetUseHighQualityCurve());
    EXPECT_EQ(0, clip->GetWrapMode());
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_FALSE(clip->GetCompressed());
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    // A stored default record has stop time 1, yet a clip without a record answers 0.
    EXPECT_EQ(0.0f, clip->GetAverageDuration());
    EXPECT_EQ(0.0f, clip->GetAverageAngularSpeed());
    EXPECT_EQ(Vector3f(0, 0, 0), clip->GetAverageSpeed());
    EXPECT_EQ(0.0f, clip->GetApparentSpeed());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetRange());
    const dynamic_array<int32_t> ids = clip->GetClipInstanceIDs();
    // Fatal on mismatch, so ids[0] is never read from an empty array.
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(clip->GetInstanceID(), ids[0]);
}

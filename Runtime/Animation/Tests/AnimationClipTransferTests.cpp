// AnimationClip's stored form against Data/Clips/make_clips.py, an independent writer and packer:
// the compressed rotation curves byte for byte (times, packed quaternions, 4N and 8N slopes,
// width 0), the clip with every curve form and runtime data in all four readers and back, the
// compressed list left out under instruction flag 0x2000000, the old versions' fields, and the
// runtime data checks.
#include <gtest/gtest.h>

#include "Animation/AnimationClip.h"
#include "AnimationTestSupport.h"
#include "Foundation/Hashes/CRC32.h"

#include <cmath>

namespace
{
typedef KeyframeTpl<Quaternionf> QuatKey;

// The rotation curves make_clips.py packs (ROTATIONS there).
void AddGoldenRotations(AnimationClip& clip)
{
    const Quaternionf identity(0, 0, 0, 1), zero(0, 0, 0, 0);
    AnimationClip::QuaternionCurves& curves = clip.GetRotationCurves();
    QuaternionCurve& root = curves.emplace_back();
    root.path = "Root";
    root.curve.AddKey(QuatKey(0.0f, identity, Quaternionf(0.5f, 0, -0.25f, 0), Quaternionf(0.5f, 0, -0.25f, 0)));
    root.curve.AddKey(QuatKey(0.5f, Quaternionf(-0.8f, 0.6f, 0, 0), Quaternionf(0, 1, 0, 0), Quaternionf(0, 1, 0, 0)));
    root.curve.AddKey(QuatKey(1.0f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0.1f, 0.2f, 0.3f, 0.4f), Quaternionf(0.1f, 0.2f, 0.3f, 0.4f)));
    QuaternionCurve& arm = curves.emplace_back();
    arm.path = "Root/Arm";
    arm.curve.AddKey(QuatKey(-0.5f, identity, Quaternionf(0.25f, 0, 0, 0), Quaternionf(0.25f, 0, 0, 0)));
    arm.curve.AddKey(QuatKey(0.5f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0.25f, 0, 0, 0), zero));
    QuaternionCurve& leg = curves.emplace_back();
    leg.path = "Root/Leg";
    leg.curve.AddKey(QuatKey(0.0f, identity, zero, zero));
    leg.curve.AddKey(QuatKey(0.019f, Quaternionf(0, 0, 0.6f, 0.8f), zero, zero));
    QuaternionCurve& tail = curves.emplace_back();
    tail.path = "Root/Tail";
    tail.curve.AddKey(QuatKey(-0.25f, Quaternionf(0, 0, -0.6f, 0.8f), zero, zero));
}

// The quantisation of a packed component: 9 bits give steps of 2/511.
const float kValueTolerance = 2.0f / 511.0f;

void ExpectQuatNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

const Backend kAllBackends[] = {Backend::kStreamed, Backend::kStreamedSwapped, Backend::kSafe, Backend::kSafeSwapped};
bool IsBigEndian(Backend b) { return b == Backend::kStreamedSwapped || b == Backend::kSafeSwapped; }
}  // namespace

TEST(AnimationClipTransfer, CompressedRotationCurvesWriteThePackersBytesAndLogNegativeTimesOnce)
{
    ScopedObject<AnimationClip> clip;
    clip->SetName("GoldenClip");
    clip->SetCompressed(true);
    AddGoldenRotations(*clip);
    LogCapture log;
    const std::vector<uint8_t> written = WriteObject(*clip);
    // Two curves start before 0; the message comes once per compression.
    EXPECT_EQ(1u, log.Count("Animation Clip GoldenClip contains negative time keys. This may cause your animation to look wrong, "
                            "as negative time keys are not supported in compressed animation clips!"));
    const std::vector<uint8_t> golden = ReadTestFile(AnimationTestData("Clips/packed.le.bin"));
    ASSERT_EQ(2148u, golden.size());
    EXPECT_EQ(golden, written);

    // The packed pieces themselves: times 0, 50, 50 at 6 bits; the identity's code 3 and
    // (-0.8, 0.6, 0, 0)'s code 4; 4N slopes, 8N with a broken tangent, width 0 for equal slopes.
    AnimationClip::CompressedCurves packed(kMemTempAlloc);
    clip->CompressRotationCurves(packed);
    ASSERT_EQ(4u, packed.size());
    uint32_t times[3];
    ASSERT_TRUE(packed[0].m_Times.UnpackInts(times));
    EXPECT_EQ(6, packed[0].m_Times.m_BitSize);
    EXPECT_EQ(0u, times[0]);
    EXPECT_EQ(50u, times[1]);
    EXPECT_EQ(50u, times[2]);
    EXPECT_EQ(3u, ReadPackedBits(packed[0].m_Values.m_Data.data(), 0, 3));
    EXPECT_EQ(4u, ReadPackedBits(packed[0].m_Values.m_Data.data(), 32, 3));
    EXPECT_EQ(12u, packed[0].m_Slopes.m_NumItems);
    EXPECT_EQ(16u, packed[1].m_Slopes.m_NumItems);
    EXPECT_EQ(0, packed[2].m_Slopes.m_BitSize);
    EXPECT_TRUE(packed[2].m_Slopes.m_Data.empty());
}

TEST(AnimationClipTransfer, CompressedClipReadsBackPlainCurvesWithinTheQuantisation)
{
    ScopedObject<AnimationClip> original;
    AddGoldenRotations(*original);
    for (Backend backend : kAllBackends)
    {
        SCOPED_TRACE(int(backend));
        const std::vector<uint8_t> bytes =
            ReadTestFile(AnimationTestData(IsBigEndian(backend) ? "Clips/packed.be.bin" : "Clips/packed.le.bin"));
        ScopedObject<AnimationClip> clip;
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, backend));
        EXPECT_STREQ("GoldenClip", clip->GetName());
        EXPECT_TRUE(clip->GetCompressed());
        ASSERT_EQ(4u, clip->GetRotationCurves().size());
        const QuaternionCurve& root = clip->GetRotationCurves()[0];
        EXPECT_EQ("Root", std::string(root.path.c_str()));
        ASSERT_EQ(3, root.curve.GetKeyCount());
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(original->GetRotationCurves()[0].curve.GetKey(k).time, root.curve.GetKey(k).time, 1e-6f);
            ExpectQuatNear(original->GetRotationCurves()[0].curve.GetKey(k).value, root.curve.GetKey(k).value, kValueTolerance);
        }
        // x of (-0.8, 0.6, 0, 0) is rebuilt from the others, with the stored sign.
        const Quaternionf v = root.curve.GetKey(1).value;
        EXPECT_FLOAT_EQ(-std::sqrt(1.0f - v.y * v.y - v.z * v.z - v.w * v.w), v.x);
        EXPECT_NEAR(1.0f, root.curve.GetKey(0).value.w, 1e-5f);  // the others at the quantisation of 0
        // The slope range of the first curve is 1.25 over 63 steps.
        EXPECT_NEAR(0.3f, root.curve.GetKey(2).inSlope.z, 1.25f / 63.0f);
        // A negative first key comes back at 0, the broken tangent stays broken.
        const QuaternionCurve& arm = clip->GetRotationCurves()[1];
        EXPECT_EQ(0.0f, arm.curve.GetKey(0).time);
        EXPECT_NEAR(1.0f, arm.curve.GetKey(1).time, 1e-6f);
        EXPECT_NEAR(0.25f, arm.curve.GetKey(1).inSlope.x, 0.25f / 63.0f);
        EXPECT_NEAR(0.0f, arm.curve.GetKey(1).outSlope.x, 0.25f / 63.0f);
        // 0.019 s decodes to 0.01 s; equal slopes decode to their value.
        const QuaternionCurve& leg = clip->GetRotationCurves()[2];
        EXPECT_NEAR(0.01f, leg.curve.GetKey(1).time, 1e-6f);
        EXPECT_EQ(0.0f, leg.curve.GetKey(1).outSlope.w);
        // The stored size is 0: the default record was read but the clip reports no runtime data.
        EXPECT_EQ(nullptr, clip->GetMuscleClip());
        EXPECT_EQ(1.0f, clip->EnsureMuscleClip().m_StopTime);
    }
}

TEST(AnimationClipTransfer, DefaultRuntimeRecordIsWrittenInFull)
{
    // The writer writes a complete default record when the clip has none: the packed golden holds
    // it (index array count 155 then 155 × -1; stop time 1; keep original position Y true).
    const std::vector<uint8_t> golden = ReadTestFile(AnimationTestData("Clips/packed_leftout.le.bin"));
    ASSERT_EQ(1836u, golden.size());
    ScopedObject<AnimationClip> clip;
    clip->SetName("GoldenClip");
    clip->SetCompressed(true);
    AddGoldenRotations(*clip);
    EXPECT_EQ(golden, WriteObject(*clip, AnimationClip::kCompressedRotationsLeftOut));
    // With the flag the compressed list is not declared either; without it, it is.
    for (uint32_t flags : {0u, uint32_t(AnimationClip::kCompressedRotationsLeftOut)})
    {
        TypeTree tree;
        GenerateTypeTree(*clip, tree, flags);
        bool declared = false;
        for (size_t n = 0; n < tree.GetNodeCount(); ++n)
            declared = declared || std::string(TypeTreeIterator(&tree, n).Name()) == "m_CompressedRotationCurves";
        EXPECT_EQ(flags == 0, declared);
    }
    // The flag changes nothing for an uncompressed clip.
    clip->SetCompressed(false);
    EXPECT_EQ(WriteObject(*clip), WriteObject(*clip, AnimationClip::kCompressedRotationsLeftOut));

    ScopedObject<AnimationClip> read;
    ASSERT_EQ(golden.size(), ReadObject(*read, golden, Backend::kStreamed, AnimationClip::kCompressedRotationsLeftOut));
    EXPECT_TRUE(read->GetRotationCurves().empty());
    const ClipMuscleConstant* constant = read->GetMuscleClip() ? read->GetMuscleClip() : &read->EnsureMuscleClip();
    for (int i = 0; i < ClipMuscleConstant::kIndexArraySize; ++i)
        ASSERT_EQ(-1, constant->m_IndexArray[i]);
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
}

namespace
{
// The stored tree of old clip data: the clip's own tree at `version`, with an "m_AnimationType"
// int after "m_Bounds" (versions 5 and older had it).
void MakeOldClipTree(AnimationClip& clip, TypeTree& tree, int16_t version)
{
    GenerateTypeTree(clip, tree, 0);
    tree.GetNode(0).m_Version = version;
    size_t after = 0;
    for (size_t n = 1; n < tree.GetNodeCount(); ++n)
        if (tree.GetNode(n).m_Level == 1 && std::string(TypeTreeIterator(&tree, n).Name()) == "m_MuscleClipSize")
            after = n;
    ASSERT_NE(0u, after);
    TypeTreeIterator field = tree.AddChild(TypeTreeIterator(&tree, 0));
    tree.SetTypeName(field.GetIndex(), "int");
    tree.SetFieldName(field.GetIndex(), "m_AnimationType");
    tree.GetNode(field.GetIndex()).m_ByteSize = 4;
    std::vector<TypeTreeNode> nodes(tree.GetNodes().begin(), tree.GetNodes().end());
    std::rotate(nodes.begin() + long(after), nodes.end() - 1, nodes.end());
    for (size_t n = 0; n < nodes.size(); ++n)
        tree.GetNode(n) = nodes[n];
}

int FakeMuscleLookup(uint32_t hash)
{
    return hash == ComputeStringCRC32("Spine Front-Back") ? 14 : FindBuiltinCurveIndexWithoutMuscles(hash);
}
}  // namespace

TEST(AnimationClipTransfer, FullClipReadsInEveryBackendAndWritesBack)
{
    const std::vector<uint8_t> golden = ReadTestFile(AnimationTestData("Clips/full.le.bin"));
    ASSERT_EQ(2800u, golden.size());
    for (Backend backend : kAllBackends)
    {
        SCOPED_TRACE(int(backend));
        const std::vector<uint8_t> bytes = IsBigEndian(backend) ? ReadTestFile(AnimationTestData("Clips/full.be.bin")) : golden;
        ScopedObject<AnimationClip> clip;
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, backend));
        EXPECT_TRUE(clip->IsLegacy());
        EXPECT_EQ(30.0f, clip->GetSampleRate());
        EXPECT_EQ(2, clip->GetWrapMode());
        EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), clip->GetBounds());
        ASSERT_EQ(1u, clip->GetRotationCurves().size());
        EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), clip->GetRotationCurves()[0].curve.GetKey(1).value);
        ASSERT_EQ(1u, clip->GetEulerCurves().size());
        EXPECT_EQ(math::RotationOrder(1), clip->GetEulerCurves()[0].curve.GetRotationOrder());
        ASSERT_EQ(1u, clip->GetPositionCurves().size());
        EXPECT_EQ(Vector3f(4, 5, 6), clip->GetPositionCurves()[0].curve.GetKey(1).value);
        ASSERT_EQ(1u, clip->GetScaleCurves().size());
        EXPECT_EQ("", std::string(clip->GetScaleCurves()[0].path.c_str()));
        ASSERT_EQ(1u, clip->GetFloatCurves().size());
        EXPECT_EQ("m_Intensity", std::string(clip->GetFloatCurves()[0].attribute.c_str()));
        EXPECT_EQ(108, clip->GetFloatCurves()[0].classID);
        ASSERT_EQ(1u, clip->GetPPtrCurves().size());
        EXPECT_EQ(2u, clip->GetPPtrCurves()[0].curve.size());
        ASSERT_EQ(2u, clip->GetEvents().size());
        EXPECT_EQ("right", std::string(clip->GetEvents()[1].data.c_str()));
        EXPECT_EQ(4, clip->GetEvents()[1].intParameter);

        const ClipMuscleConstant* constant = clip->GetMuscleClip();
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(2048u, clip->GetMuscleClipSize());
        EXPECT_TRUE(constant->m_LoopTime);
        EXPECT_EQ(1.5f, constant->m_StopTime);
        EXPECT_EQ(1.5f, clip->GetAverageDuration());
        EXPECT_TRUE(clip->IsLooping());
        EXPECT_FLOAT_EQ(2.0615528f * (1.0f + 0.125f * 0.125f), clip->GetApparentSpeed());
        EXPECT_EQ(1.0f, constant->m_StartX.t.x);
        EXPECT_EQ(2, constant->m_IndexArray[2]);
        EXPECT_EQ(-1, constant->m_IndexArray[3]);
        ASSERT_EQ(2u, constant->m_ValueArrayDelta.size());
        EXPECT_EQ(3.0f, constant->m_ValueArrayDelta[1].m_Stop);
        const Clip* data = constant->m_Clip.Get();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(9u, data->GetCurveCount());
        EXPECT_EQ(21u, data->m_StreamedClip.data.size());
        EXPECT_EQ(6.0f, data->m_DenseClip.m_SampleArray[5]);
        EXPECT_EQ(10.0f, data->m_ConstantClip.data[3]);
        ASSERT_FALSE(data->m_Binding.IsNull());
        EXPECT_EQ(10u, data->m_Binding->m_ValueArray.size());

        // Only the tolerant reader converts the old value layout: ten constants, three bindings.
        const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
        const bool safe = backend == Backend::kSafe || backend == Backend::kSafeSwapped;
        ASSERT_EQ(safe ? 4u : 1u, bindings.size());
        EXPECT_EQ(ComputeStringCRC32("Root/Lamp"), bindings[0].path);
        if (safe)
        {
            const uint32_t expected[3][3] = {{0x1111, 1, 4}, {0x2222, 2, 4}, {0x3333, 3, 4}};
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(expected[i][0], bindings[1 + i].path);
                EXPECT_EQ(expected[i][1], bindings[1 + i].attribute);
                EXPECT_EQ(expected[i][2], bindings[1 + i].classID);
            }
        }
        AnimationClipStats stats;
        clip->GetStatistics(stats);
        EXPECT_EQ(2048, stats.size);
        EXPECT_EQ(safe ? 11 : 1, stats.totalCurves);
        EXPECT_EQ(1, stats.genericCurves);
        EXPECT_EQ(4, stats.constantCurves);
        EXPECT_EQ(3, stats.denseCurves);
        EXPECT_EQ(2, stats.streamCurves);
        if (!safe)
        {
            EXPECT_EQ(golden, WriteObject(*clip));
        }
    }
}

TEST(AnimationClipTransfer, OldVersionsReadTheAnimationTypeAndRootNames)
{
    struct Case
    {
        const char* file;
        int16_t version;
        bool legacy;
    };
    const Case cases[] = {{"Clips/typed1.le.bin", 5, true}, {"Clips/typed2.le.bin", 5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ScopedObject<AnimationClip> clip;
        TypeTree tree;
        MakeOldClipTree(*clip, tree, c.version);
        const std::vector<uint8_t> bytes = ReadTestFile(AnimationTestData(c.file));
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, Backend::kSafe, 0, &tree));
        EXPECT_EQ(c.legacy, clip->IsLegacy());
    }
    {
        // Version 5 without the field: legacy. The current tree read at version 5.
        ScopedObject<AnimationClip> written;
        const std::vector<uint8_t> bytes = WriteObject(*written);
        ScopedObject<AnimationClip> clip;
        TypeTree tree;
        GenerateTypeTree(*clip, tree, 0);
        tree.GetNode(0).m_Version = 5;
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, Backend::kSafe, 0, &tree));
        EXPECT_TRUE(clip->IsLegacy());
    }
    for (bool human : {false, true})
    {
        SCOPED_TRACE(human);
        SetBuiltinCurveLookup(FakeMuscleLookup);
        ScopedObject<AnimationClip> clip;
        TypeTree tree;
        MakeOldClipTree(*clip, tree, 4);
        const std::vector<uint8_t> bytes = ReadTestFile(AnimationTestData(human ? "Clips/v4human.le.bin" : "Clips/v4.le.bin"));
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, Backend::kSafe, 0, &tree));
        const bool isHuman = clip->IsHumanMotion();
        SetBuiltinCurveLookup(nullptr);
        ASSERT_EQ(human ? 3u : 2u, clip->GetFloatCurves().size());
        EXPECT_EQ(human ? "MotionQ.w" : "RootQ.w", std::string(clip->GetFloatCurves()[0].attribute.c_str()));
        EXPECT_EQ("MotionT.q", std::string(clip->GetFloatCurves()[1].attribute.c_str()));
        EXPECT_EQ(human, isHuman);
    }
}

TEST(AnimationClipTransfer, DamagedRuntimeDataIsDroppedWithOneError)
{
    const std::vector<uint8_t> golden = ReadTestFile(AnimationTestData("Clips/full.le.bin"));
    ASSERT_EQ(2800u, golden.size());
    // Offsets in the golden: find the dense clip's frame count by its known neighbours (the word
    // after the streamed curve count 2 is the frame count 2, then curve count 3 and rate 30).
    size_t dense = 0;
    for (size_t i = 0; i + 16 <= golden.size(); i += 4)
    {
        uint32_t w[4];
        std::memcpy(w, &golden[i], 16);
        float rate;
        std::memcpy(&rate, &w[3], 4);
        if (w[0] == 2 && w[1] == 2 && w[2] == 3 && rate == 30.0f)
            dense = i + 4;
    }
    ASSERT_NE(0u, dense);
    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The streamed data: 21 words starting after its count, 4 bytes before the streamed curve
    // count; the first frame's key count is its second word, the first key's curve its third.
    const size_t streamedWords = dense - 4 - 21 * 4;
    const Damage damages[] = {
        {"dense frame count", dense, 3},
        {"dense frame count zero", dense, 0},
        {"streamed key count", streamedWords + 4, 9},
        {"streamed curve index", streamedWords + 8, 2},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = golden;
        std::memcpy(&bytes[d.offset], &d.value, 4);
        ScopedObject<AnimationClip> clip;
        LogCapture log;
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, Backend::kStreamed));
        EXPECT_EQ(nullptr, clip->GetMuscleClip());
        EXPECT_EQ(1u, log.Count("has damaged runtime data"));
        EXPECT_EQ(1u, log.Size());
        EXPECT_TRUE(clip->GetBindingConstant().genericBindings.empty());
        EXPECT_EQ(2u, clip->GetEvents().size());  // the rest of the clip is kept
    }
    {
        // An index array entry past the nine curves.
        std::vector<uint8_t> bytes = golden;
        size_t index = 0;
        for (size_t i = 0; i + 16 <= bytes.size(); i += 4)
        {
            int32_t w[4];
            std::memcpy(w, &bytes[i], 16);
            if (w[0] == 155 && w[1] == 0 && w[2] == 1 && w[3] == 2)
                index = i + 4;
        }
        ASSERT_NE(0u, index);
        const int32_t beyond = 9;
        std::memcpy(&bytes[index], &beyond, 4);
        ScopedObject<AnimationClip> clip;
        LogCapture log;
        ReadObject(*clip, bytes, Backend::kStreamed);
        EXPECT_EQ(nullptr, clip->GetMuscleClip());
        EXPECT_EQ(1u, log.Count("an index array entry names no curve"));
    }
    {
        // A stored size far beyond the stream sizes the first block by what the stream holds.
        std::vector<uint8_t> bytes = golden;
        size_t sizeField = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        {
            uint32_t w;
            std::memcpy(&w, &bytes[i], 4);
            if (w == 2048)
                sizeField = i;
        }
        ASSERT_NE(0u, sizeField);
        const uint32_t huge = 0xF0000000u;
        std::memcpy(&bytes[sizeField], &huge, 4);
        ScopedObject<AnimationClip> clip;
        ASSERT_EQ(bytes.size(), ReadObject(*clip, bytes, Backend::kStreamed));
        ASSERT_NE(nullptr, clip->GetMuscleClip());
        EXPECT_LE(clip->GetClipMemory().GetBlockSize(0), golden.size() - sizeField);
        EXPECT_EQ(9u, clip->GetMuscleClip()->m_Clip->GetCurveCount());
    }
}

#include "GameManagers/Misc/SystemLanguageCode.h"
#include "GameManagers/Misc/Renderer.h"
#include "GameManagers/Misc/RendererPropertyBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SystemLanguageCode, TableOfCodes)
{
    struct Case { int value; const char* code; };
    const Case cases[] = {{0, "af"}, {6, "zh"}, {10, "en"}, {17, "he"}, {26, "no"}, {31, "hr"},
                          {34, "es"}, {39, "vi"}, {40, ""}, {42, ""}, {-1, ""}, {1000, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetSystemLanguageCode(c.value).c_str(), c.code) << c.value;
}

TEST(SystemLanguageCode, PlatformName)
{
    EXPECT_STREQ(GetPlatformName().c_str(), "WindowsPlayer");
}

namespace
{
struct AnsweringAudio : IAudio
{
    explicit AnsweringAudio(bool supported) : supported(supported) {}
    bool IsAudioSupported() override { return supported; }
    bool supported;
};
struct SilentAudio : IAudio {};
} // namespace

TEST(SystemLanguageCode, AudioSupportFollowsTheAudioModule)
{
    ASSERT_EQ(GetIAudio(), nullptr);
    EXPECT_FALSE(IsAudioSupported());
    AnsweringAudio yes(true), no(false);
    SilentAudio silent;
    SetIAudio(&yes);
    EXPECT_TRUE(IsAudioSupported());
    SetIAudio(&no);
    EXPECT_FALSE(IsAudioSupported());
    SetIAudio(&silent);
    EXPECT_FALSE(IsAudioSupported());
    SetIAudio(nullptr);
}

namespace
{
// A concrete renderer reported as a mesh renderer, which the class table derives from Renderer.
class TestMeshRenderer : public Renderer
{
public:
    TestMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(label, mode) {}
    int GetClassIDVirtualInternal() const override { return kClassIDMeshRenderer; }
};

struct RecordingAnimation : IAnimation
{
    void RegisterAnimationBinding(int classID, int kind, IAnimationBinding* b) override
    {
        registeredClassID = classID;
        registeredKind = kind;
        binding = b;
    }
    int registeredClassID = -1;
    int registeredKind = -1;
    IAnimationBinding* binding = nullptr;
};

class RendererBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetIAnimation(&animation);
        Renderer::InitializeClass();
        meshRenderer = QORVA_NEW(TestMeshRenderer, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        Object::CalculateCachedClassID(meshRenderer);
    }
    void TearDown() override
    {
        QORVA_DELETE(meshRenderer, kMemBaseObject);
        Renderer::CleanupClass();
        SetIAnimation(nullptr);
    }
    RecordingAnimation animation;
    TestMeshRenderer* meshRenderer = nullptr;
};
} // namespace

TEST_F(RendererBindingTest, ClassInitialisationHandsTheBindingToAnimation)
{
    EXPECT_EQ(animation.registeredClassID, kClassIDRenderer);
    EXPECT_EQ(animation.registeredKind, 26);
    EXPECT_EQ(animation.binding, GetRendererPropertyBinding());
    EXPECT_EQ(GetRendererPropertyBinding()->GetRowCount(), 1);
    Renderer::CleanupClass();
    EXPECT_EQ(animation.binding, nullptr);
    EXPECT_EQ(GetRendererPropertyBinding(), nullptr);
}

TEST_F(RendererBindingTest, ReceiveShadowsCurveBindsAndDrivesTheRenderer)
{
    const RendererPropertyBinding& binding = *GetRendererPropertyBinding();
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generic));
    EXPECT_EQ(generic.attribute, ComputeCRC32("m_ReceiveShadows", std::strlen("m_ReceiveShadows")));

    BoundCurve bound;
    bound.targetObject = meshRenderer;
    bound.customBindingIndex = 99;
    EXPECT_EQ(binding.BindValue(*meshRenderer, generic, bound), 100001u);
    EXPECT_EQ(bound.customBindingIndex, 0u);

    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);  // renderers receive shadows by default
    binding.SetFloatValue(bound, 0.0f);
    EXPECT_FALSE(meshRenderer->GetReceiveShadows());
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetFloatValue(bound, 1.0f);
    EXPECT_TRUE(meshRenderer->GetReceiveShadows());

    // The same through the animation module's by-name interface.
    IAnimationBinding& byName = *animation.binding;
    uint32_t identifier = 0;
    ASSERT_TRUE(byName.BindByName("m_ReceiveShadows", identifier));
    EXPECT_EQ(byName.GetValueType(identifier), 100001);
    byName.SetFloatValue(*meshRenderer, identifier, 0.0f);
    EXPECT_FALSE(meshRenderer->GetReceiveShadows());
    EXPECT_EQ(byName.GetFloatValue(*meshRenderer, identifier), 0.0f);
}

TEST_F(RendererBindingTest, OtherNamesAndObjectReferenceCurvesDoNotBind)
{
    const RendererPropertyBinding& binding = *GetRendererPropertyBinding();
    GenericBinding generic;
    const char* const others[] = {"m_CastShadows", "m_Enabled", "m_receiveShadows", "m_ReceiveShadows ", ""};
    for (const char* name : others)
        EXPECT_FALSE(binding.GenerateBinding(name, false, generic)) << name;
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", true, generic));

    uint32_t identifier = 0;
    EXPECT_FALSE(animation.binding->BindByName("m_CastShadows", identifier));
    EXPECT_EQ(animation.binding->GetValueType(12345u), -1);

    // A binding whose own flag is set, or whose attribute matches no row, is not bound.
    BoundCurve bound;
    GenericBinding flagged;
    flagged.attribute = ComputeCRC32("m_ReceiveShadows", std::strlen("m_ReceiveShadows"));
    flagged.isPPtrCurve = 1;
    EXPECT_EQ(binding.BindValue(*meshRenderer, flagged, bound), RendererPropertyBinding::kNotBound);
    GenericBinding unknown;
    unknown.attribute = 7;
    EXPECT_EQ(binding.BindValue(*meshRenderer, unknown, bound), RendererPropertyBinding::kNotBound);
}

TEST_F(RendererBindingTest, ValuesOfObjectsThatAreNotRenderersAreLeftAlone)
{
    const RendererPropertyBinding& binding = *GetRendererPropertyBinding();
    Object plain(kMemBaseObject, kCreateObjectDefault);
    Object::CalculateCachedClassID(&plain);
    BoundCurve bound;
    bound.targetObject = &plain;
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetFloatValue(bound, 1.0f);  // no effect, no crash
    bound.targetObject = meshRenderer;
    bound.customBindingIndex = 5;  // beyond the table
    binding.SetFloatValue(bound, 0.0f);
    EXPECT_TRUE(meshRenderer->GetReceiveShadows());
}

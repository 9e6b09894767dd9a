// The renderers' animation binding: the "m_ReceiveShadows" property animation curves bind to by
// name, handed to the animation module by the renderer class initialisation.
#include "Renderers/MeshRenderer.h"
#include "Renderers/RendererPropertyBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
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
        // The class initialisation of the test start made the binding without an animation module.
        CleanupRendererAnimationBindings();
        SetIAnimation(&animation);
        InitializeRendererAnimationBindings();
        meshRenderer = NewObject<MeshRenderer>();
    }
    void TearDown() override
    {
        DestroySingleObject(meshRenderer);
        CleanupRendererAnimationBindings();
        SetIAnimation(nullptr);
        InitializeRendererAnimationBindings();
    }
    RecordingAnimation animation;
    MeshRenderer* meshRenderer = nullptr;
};
} // namespace

TEST_F(RendererBindingTest, ClassInitialisationHandsTheBindingToAnimation)
{
    EXPECT_EQ(animation.registeredClassID, kClassIDRenderer);
    EXPECT_EQ(animation.registeredKind, 26);
    EXPECT_EQ(animation.binding, GetRendererPropertyBinding());
    EXPECT_EQ(GetRendererPropertyBinding()->GetRowCount(), 1);
    CleanupRendererAnimationBindings();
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
    binding.SetFloatValue(bound, 0.0005f);  // within 0.001 of zero: off
    EXPECT_FALSE(meshRenderer->GetReceiveShadows());
    binding.SetFloatValue(bound, -0.5f);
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

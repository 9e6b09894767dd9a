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
    void RegisterCustomBinding(int classID, int kind, CustomBindingHandler* b) override
    {
        registeredClassID = classID;
        registeredKind = kind;
        binding = b;
    }
    int registeredClassID = -1;
    int registeredKind = -1;
    CustomBindingHandler* binding = nullptr;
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

    CurveTarget bound;
    bound.targetObject = meshRenderer;
    bound.address = reinterpret_cast<void*>(uintptr_t(99));
    EXPECT_EQ(binding.BindValue(*meshRenderer, generic, bound), 100001);
    EXPECT_EQ(RendererPropertyBinding::RowOf(bound), 0u);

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

    // The same through the handler the animation module was given.
    CustomBindingHandler& handler = *animation.binding;
    GenericBinding registered;
    ASSERT_TRUE(handler.GenerateBinding("m_ReceiveShadows", false, registered));
    CurveTarget target;
    target.targetObject = meshRenderer;
    EXPECT_EQ(handler.BindValue(*meshRenderer, registered, target), 100001);
    handler.SetFloatValue(target, 0.0f);
    EXPECT_FALSE(meshRenderer->GetReceiveShadows());
    EXPECT_EQ(handler.GetFloatValue(target), 0.0f);
}

TEST_F(RendererBindingTest, OtherNamesAndObjectReferenceCurvesDoNotBind)
{
    const RendererPropertyBinding& binding = *GetRendererPropertyBinding();
    GenericBinding generic;
    const char* const others[] = {"m_CastShadows", "m_Enabled", "m_receiveShadows", "m_ReceiveShadows ", ""};
    for (const char* name : others)
        EXPECT_FALSE(binding.GenerateBinding(name, false, generic)) << name;
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", true, generic));

    EXPECT_FALSE(animation.binding->GenerateBinding("m_CastShadows", false, generic));

    // A binding whose own flag is set, or whose attribute matches no row, is not bound.
    CurveTarget bound;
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
    CurveTarget bound;
    bound.targetObject = &plain;
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetFloatValue(bound, 1.0f);  // no effect, no crash
    bound.targetObject = meshRenderer;
    bound.address = reinterpret_cast<void*>(uintptr_t(5));  // beyond the table
    binding.SetFloatValue(bound, 0.0f);
    EXPECT_TRUE(meshRenderer->GetReceiveShadows());
}

#include "Renderers/SpriteRenderer.h"
#include "Textures/Sprite.h"

// The sprite renderer's handler (class 212, custom type 23): object-reference curves on "m_Sprite"
// choose the sprite; nothing else binds and floats are not served.
TEST_F(RendererBindingTest, SpriteRendererHandlerSwapsTheSprite)
{
    SpriteRenderer::CleanupClass();
    SpriteRenderer::InitializeClass();
    ASSERT_NE(animation.binding, nullptr);
    EXPECT_EQ(animation.registeredClassID, kClassIDSpriteRenderer);
    EXPECT_EQ(animation.registeredKind, 23);
    CustomBindingHandler& handler = *animation.binding;
    GenericBinding binding;
    binding.attribute = 99;
    EXPECT_FALSE(handler.GenerateBinding("m_Sprite", false, binding));
    EXPECT_FALSE(handler.GenerateBinding("m_Color.r", true, binding));
    ASSERT_TRUE(handler.GenerateBinding("m_Sprite", true, binding));
    EXPECT_EQ(binding.attribute, 0u);
    SpriteRenderer* renderer = NewObject<SpriteRenderer>();
    Sprite* sprite = NewObject<Sprite>();
    CurveTarget target;
    target.targetObject = renderer;
    EXPECT_EQ(handler.BindValue(*renderer, binding, target), kClassIDSprite);
    handler.SetObjectReferenceValue(target, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetSprite().GetInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(handler.GetObjectReferenceValue(target), sprite->GetInstanceID());
    EXPECT_EQ(handler.GetFloatValue(target), 0.0f);
    handler.SetObjectReferenceValue(target, 0);
    EXPECT_EQ(handler.GetObjectReferenceValue(target), 0);
    SpriteRenderer::CleanupClass();
    EXPECT_EQ(animation.binding, nullptr);
    DestroySingleObject(sprite);
    DestroySingleObject(renderer);
}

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
    // Rebuilds the renderer bindings with the recorder in place, then makes the renderer that the
    // tests drive.
    void SetUp() override
    {
        // The class initialisation of the test start made the binding without an animation module.
        CleanupRendererAnimationBindings();
        // The recorder has to be set before the initialisation below, because the binding is
        // handed to the animation module during that call and not later.
        SetIAnimation(&animation);
        InitializeRendererAnimationBindings();
        meshRenderer = NewObject<MeshRenderer>();
    }
    // Undoes SetUp in an order that leaves no pointer into the fixture: the binding is withdrawn
    // while the recorder is still set, the module pointer is cleared, and the bindings are then
    // made again without a module, as they were before the test.
    void TearDown() override
    {
        DestroySingleObject(meshRenderer);
        CleanupRendererAnimationBindings();
        SetIAnimation(nullptr);
        InitializeRendererAnimationBindings();
    }
    // SetIAnimation is given the address of this member, so it must stay alive until TearDown has
    // cleared the module pointer.
    RecordingAnimation animation;
    MeshRenderer* meshRenderer = nullptr;
};
} // namespace

TEST_F(RendererBindingTest, ClassInitialisationHandsTheBindingToAnimation)
{
    EXPECT_EQ(animation.registeredClassID, kClassIDRenderer);
    EXPECT_EQ(animation.registeredKind, 26);
    EXPECT_EQ(animation.binding, GetRendererPropertyBinding());
    // The table has a single row, which is why row 0 is the valid one in the tests below and row 5
    // lies outside it.
    EXPECT_EQ(GetRendererPropertyBinding()->GetRowCount(), 1);
    CleanupRendererAnimationBindings();
    // The recorder's field changes only through RegisterCustomBinding, so a null here shows that
    // the cleanup registers null and leaves the module no stale handler.
    EXPECT_EQ(animation.binding, nullptr);
    EXPECT_EQ(GetRendererPropertyBinding(), nullptr);
}

TEST_F(RendererBindingTest, ReceiveShadowsCurveBindsAndDrivesTheRenderer)
{
    const RendererPropertyBinding& binding = *GetRendererPropertyBinding();
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generic));
    // The attribute is the CRC32 of the bare property name, without the terminating zero.
    EXPECT_EQ(generic.attribute, ComputeCRC32("m_ReceiveShadows", std::strlen("m_ReceiveShadows")));

    CurveTarget bound;
    bound.targetObject = meshRenderer;
    // The address field carries a row number here, not a real pointer. It starts at 99 so that the
    // row 0 found after BindValue must have been written by that call.
    bound.address = reinterpret_cast<void*>(uintptr_t(99));
    EXPECT_EQ(binding.BindValue(*meshRenderer, generic, bound), 100001);
    EXPECT_EQ(RendererPropertyBinding::RowOf(bound), 0u);

    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);  // renderers receive shadows by default
    // Floats drive a switch: magnitudes within 0.001 of zero mean off and other values mean on. So
    // 0.0005 turns shadows off, while -0.5 turns them on although it is negative. Reading back
    // gives 0 or 1 from the renderer's state.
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
    // The name must match exactly: another property, a different case, a trailing space and the
    // empty string are refused alike.
    const char* const others[] = {"m_CastShadows", "m_Enabled", "m_receiveShadows", "m_ReceiveShadows ", ""};
    for (const char* name : others)
        EXPECT_FALSE(binding.GenerateBinding(name, false, generic)) << name;
    // The right name is still refused when the second argument asks for an object-reference curve,
    // since this property takes floats.
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", true, generic));

    EXPECT_FALSE(animation.binding->GenerateBinding("m_CastShadows", false, generic));

    // A binding whose own flag is set, or whose attribute matches no row, is not bound.
    CurveTarget bound;
    GenericBinding flagged;
    flagged.attribute = ComputeCRC32("m_ReceiveShadows", std::strlen("m_ReceiveShadows"));
    // The attribute matches row 0, so the flag alone is what makes BindValue answer kNotBound.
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
    // The object is built directly on the stack and not through NewObject, so its cached class ID
    // is calculated here by an explicit call.
    Object::CalculateCachedClassID(&plain);
    CurveTarget bound;
    bound.targetObject = &plain;
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetFloatValue(bound, 1.0f);  // no effect, no crash
    bound.targetObject = meshRenderer;
    bound.address = reinterpret_cast<void*>(uintptr_t(5));  // beyond the table
    binding.SetFloatValue(bound, 0.0f);
    // The target is a real renderer this time, but row 5 does not exist, so the write is dropped
    // and the default of true survives.
    EXPECT_TRUE(meshRenderer->GetReceiveShadows());
}

#include "Renderers/SpriteRenderer.h"
#include "Textures/Sprite.h"

// The sprite renderer's handler (class 212, custom type 23): object-reference curves on "m_Sprite"
// choose the sprite; nothing else binds and floats are not served.
TEST_F(RendererBindingTest, SpriteRendererHandlerSwapsTheSprite)
{
    // Running the class set-up again while the recorder is installed makes the sprite handler
    // arrive there, replacing the recorded renderer binding.
    SpriteRenderer::CleanupClass();
    SpriteRenderer::InitializeClass();
    ASSERT_NE(animation.binding, nullptr);
    EXPECT_EQ(animation.registeredClassID, kClassIDSpriteRenderer);
    EXPECT_EQ(animation.registeredKind, 23);
    CustomBindingHandler& handler = *animation.binding;
    GenericBinding binding;
    // A value other than zero, so that the attribute of 0 expected below proves GenerateBinding
    // wrote it.
    binding.attribute = 99;
    EXPECT_FALSE(handler.GenerateBinding("m_Sprite", false, binding));
    EXPECT_FALSE(handler.GenerateBinding("m_Color.r", true, binding));
    ASSERT_TRUE(handler.GenerateBinding("m_Sprite", true, binding));
    EXPECT_EQ(binding.attribute, 0u);
    SpriteRenderer* renderer = NewObject<SpriteRenderer>();
    Sprite* sprite = NewObject<Sprite>();
    CurveTarget target;
    target.targetObject = renderer;
    // A successful bind of an object-reference curve answers with the class ID of the objects it
    // refers to, here Sprite.
    EXPECT_EQ(handler.BindValue(*renderer, binding, target), kClassIDSprite);
    handler.SetObjectReferenceValue(target, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetSprite().GetInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(handler.GetObjectReferenceValue(target), sprite->GetInstanceID());
    // A float read on a sprite target yields 0 even while a sprite is set.
    EXPECT_EQ(handler.GetFloatValue(target), 0.0f);
    // Instance ID 0 is the null reference, so this clears the sprite.
    handler.SetObjectReferenceValue(target, 0);
    EXPECT_EQ(handler.GetObjectReferenceValue(target), 0);
    SpriteRenderer::CleanupClass();
    EXPECT_EQ(animation.binding, nullptr);
    DestroySingleObject(sprite);
    DestroySingleObject(renderer);
}

#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Materials/Material.h"

// Material slots (custom type 21): object-reference curves on "m_Materials.Array.data[N]" pick the
// material of slot N within the renderer's slots; float curves and slot -1 are not bound.
TEST_F(RendererBindingTest, MaterialSlotCurvesChooseTheSlotsMaterial)
{
    const RendererMaterialSlotBinding& slots = *GetRendererMaterialSlotBinding();
    GenericBinding binding;
    // Refused in turn: a float curve, a negative slot, a missing closing bracket, and an index too
    // large for the 32-bit attribute.
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[1]", false, binding));
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[-1]", true, binding));
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[1", true, binding));
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[99999999999]", true, binding));
    // A leading space and a plus sign before the digits are accepted, and the parsed slot number
    // itself becomes the attribute.
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[ +1]", true, binding));
    EXPECT_EQ(binding.attribute, 1u);
    meshRenderer->SetMaterialCount(2);
    CurveTarget target;
    target.targetObject = meshRenderer;
    EXPECT_EQ(slots.BindValue(*meshRenderer, binding, target), kClassIDMaterial);
    // The slot is compared by instance ID, so the test needs no Material object behind 4242.
    slots.SetObjectReferenceValue(target, 4242);
    EXPECT_EQ(meshRenderer->GetMaterial(1).GetInstanceID(), 4242);
    EXPECT_EQ(slots.GetObjectReferenceValue(target), 4242);
    EXPECT_EQ(meshRenderer->GetMaterial(0).GetInstanceID(), 0);
    // Generating the binding does not involve the renderer, so slot 2 is accepted even though
    // there are two slots, 0 and 1. The range is applied when the value is written or read: the
    // write does nothing and the read gives 0.
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[2]", true, binding));
    slots.BindValue(*meshRenderer, binding, target);
    slots.SetObjectReferenceValue(target, 77);  // beyond the slots: the array is not grown
    EXPECT_EQ(meshRenderer->GetMaterialCount(), 2);
    EXPECT_EQ(slots.GetObjectReferenceValue(target), 0);
}

// Material properties (custom type 22): the path grammar, and writes into the renderer's own
// property overrides, read back from them.
TEST_F(RendererBindingTest, MaterialPropertyCurvesWriteTheRenderersOverrides)
{
    ASSERT_TRUE(IsShaderPropertyNameTableStarted());
    const RendererMaterialPropertyBinding& properties = *GetRendererMaterialPropertyBinding();
    GenericBinding binding;
    // Refused in turn: an unknown component letter, two letters after the dot, no "material."
    // prefix, and a dot with no letter after it.
    for (const char* refused : {"material._Color.q", "material._Color.rg", "_Color.r", "material._Color."})
        EXPECT_FALSE(properties.GenerateBinding(refused, false, binding)) << refused;
    EXPECT_FALSE(properties.GenerateBinding("material._Glossiness", true, binding));
    ASSERT_TRUE(properties.GenerateBinding("material._Color.g", false, binding));
    // The low 28 bits hold the CRC32 of the name without prefix and suffix, bits 28-29 the
    // component and bits 30-31 the kind. For "_Color.g" the component is 1 and the kind 1, so the
    // top four bits are 0101.
    EXPECT_EQ(binding.attribute, (ComputeCRC32("_Color", 6) & 0x0FFFFFFFu) | (1u << 28) | (1u << 30));
    CurveTarget color;
    color.targetObject = meshRenderer;
    ASSERT_EQ(properties.BindValue(*meshRenderer, binding, color), 100002);
    properties.SetFloatValue(color, 0.5f);
    const ShaderPropertySheet* sheet = meshRenderer->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    const int index = sheet->FindProperty(Tinctor::FastPropertyName("_Color"), kShaderPropVector);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet->GetVector(index).r, 0.0f);  // made as (0, 0, 0, 0), then one component written
    EXPECT_FLOAT_EQ(properties.GetFloatValue(color), 0.5f);

    ASSERT_TRUE(properties.GenerateBinding("material._Offset.z", false, binding));
    // Shifting by 28 leaves kind * 4 + component, so the z of a plain vector gives 0 * 4 + 2 = 2.
    EXPECT_EQ(binding.attribute >> 28, 2u);  // vector kind 0, component 2
    ASSERT_TRUE(properties.GenerateBinding("material._Glossiness", false, binding));
    // A name without a component suffix is a plain float, kind 2.
    EXPECT_EQ(binding.attribute >> 30, 2u);
    CurveTarget gloss;
    gloss.targetObject = meshRenderer;
    properties.BindValue(*meshRenderer, binding, gloss);
    EXPECT_EQ(properties.GetFloatValue(gloss), 0.0f);  // neither overridden nor in a material
    properties.SetFloatValue(gloss, 0.75f);
    EXPECT_EQ(properties.GetFloatValue(gloss), 0.75f);
}

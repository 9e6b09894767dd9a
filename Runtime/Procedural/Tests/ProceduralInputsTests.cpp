// Inputs of procedural materials (normalisation, change tracking, relinking, image inputs,
// freezing) and the material's lifecycle (awake, animation, clones, results, reloads).
#include "Procedural/Tests/ProceduralTestSupport.h"
#include "Textures/Texture2D.h"

#include <thread>

using namespace proceduraltest;

namespace
{
// The messages caught by RecordRaise are kept in a function-local static, since the handler
// receives nothing but the text. The list outlives a single test, so a test that counts entries
// has to clear it first.
std::vector<std::string>& Raised()
{
    static std::vector<std::string> raised;
    return raised;
}
void RecordRaise(const char* message) { Raised().push_back(message); }

// Builds an input with a chosen kind and range. The flags are assigned, not added, so they hold
// exactly kInputPending, plus kInputClamped when asked, whatever MakeInput had set.
SubstanceInput Ranged(int internalType, int type, float low, float high, bool clamped)
{
    SubstanceInput input = MakeInput("value", internalType, 9, 0, {});
    input.type = type;
    input.minimum = low;
    input.maximum = high;
    input.flags = clamped ? (kInputClamped | kInputPending) : kInputPending;
    return input;
}
}  // namespace

// Feeds one scalar per case through the static ClampInputValue, so neither a material nor the
// system is needed. The results are compared exactly, without a tolerance.
TEST(ProceduralInputs, ValuesAreNormalisedByTheInputsKind)
{
    // The enumeration is not clamped, so its item list alone decides. 4.0 matches neither 3 nor 5
    // and falls back to 3; 5.9 truncates to the item 5, is accepted, and is stored unchanged as
    // 5.9.
    SubstanceInput enumeration = Ranged(4, 7, 0, 10, false);
    enumeration.enumValues = {SubstanceEnumItem{3, "three"}, SubstanceEnumItem{5, "five"}};
    // The two halves fix the rounding of integers: 2.5 gives 3 but -2.5 gives -2, so halves go
    // upward and not away from zero. Clamped integers end on the limits themselves, 10 and 0. 3e10
    // does not fit an int32 and is expected as the lowest value, not the highest.
    const struct
    {
        const char* name;
        SubstanceInput input;
        float given;
        float stored;
    } cases[] = {
        {"integer clamped above", Ranged(4, 2, 0, 10, true), 11.6f, 10.0f},
        {"integer clamped below", Ranged(4, 2, 0, 10, true), -3.2f, 0.0f},
        {"integer rounded up", Ranged(4, 2, 0, 10, false), 2.5f, 3.0f},
        {"integer rounded toward zero", Ranged(4, 2, 0, 10, false), -2.5f, -2.0f},
        {"integer beyond int32", Ranged(4, 2, 0, 10, false), 3e10f, -2147483648.0f},
        {"float clamped", Ranged(0, 1, 0, 1, true), 1.5f, 1.0f},
        {"float not clamped", Ranged(0, 1, 0, 1, false), 1.5f, 1.5f},
        {"enumeration off the items", enumeration, 4.0f, 3.0f},
        {"enumeration truncating to an item", enumeration, 5.9f, 5.9f},
    };
    for (const auto& c : cases)
    {
        InputValueArgument value;
        value.scalar[0] = c.given;
        ProceduralMaterial::ClampInputValue(c.input, value);
        EXPECT_EQ(value.scalar[0], c.stored) << c.name;
    }
}

// Follows the marks a setter leaves, first on a material that does not cache, then on one that
// does, and ends with the lookup rules. No system is created, so only the material's own state is
// under test.
TEST(ProceduralInputs, ChangesMarkTheInputAndCachingMaterialsStopCaching)
{
    StartLog();
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    material->SetName("m");
    material->GetInputs() = {MakeInput("scale", 0, 4, 3, {10}, 4), MakeInput("mode", 4, 5, 4, {10}, 1)};
    material->GetInputs()[1].type = 7;
    material->GetInputs()[1].label = "Mode";
    material->GetInputs()[1].enumValues = {SubstanceEnumItem{3, "three"}, SubstanceEnumItem{5, "five"}};
    // Inputs may start out marked, so the flags are zeroed here; what is found in them later was
    // put there by the setters.
    for (SubstanceInput& input : material->GetInputs())
        input.flags = 0;
    material->SetProceduralFloat("scale", 4.0f);  // the same value: nothing changes
    EXPECT_EQ(material->GetInputs()[0].flags, 0u);
    material->SetProceduralFloat("scale", 5.0f);
    EXPECT_EQ(material->GetInputs()[0].flags, uint32_t(kInputChanged));
    EXPECT_EQ(material->GetFlags() & kProceduralNoCache, 0u);
    // From here the material caches, and the same kind of change has wider effects: the material
    // gets kProceduralNoCache, all outputs become dirty, and even "mode", which nobody touched,
    // becomes pending.
    material->SetLoadingBehavior(kProceduralLoadGenerateCached);
    material->SetProceduralFloat("scale", 6.0f);
    EXPECT_NE(material->GetFlags() & kProceduralNoCache, 0u);
    EXPECT_NE(material->GetFlags() & kProceduralAllOutputsDirty, 0u);
    EXPECT_NE(material->GetInputs()[1].flags & kInputPending, 0u);
    // Lookups by name, then label; enumerations by item.
    EXPECT_EQ(material->GetProceduralFloat("scale"), 6.0f);
    EXPECT_EQ(material->GetProceduralEnum("Mode"), -1);  // 1 is no item
    // The enum calls speak in item indices while the input stores the item's value: index 1 stores
    // 5, and reading finds 5 at index 1 again. Index 2 is past the two items, so the 5 stays.
    material->SetProceduralEnum("mode", 1);
    EXPECT_EQ(material->GetProceduralEnum("mode"), 1);
    material->SetProceduralEnum("mode", 2);  // outside the items: nothing
    EXPECT_EQ(material->GetProceduralFloat("mode"), 5.0f);
    EXPECT_FALSE(material->HasProceduralProperty("missing"));
    EXPECT_EQ(material->GetProceduralFloat("missing"), 0.0f);
    material->CacheProceduralProperty("scale", true);
    EXPECT_TRUE(material->IsProceduralPropertyCached("scale"));
    DestroySingleObject(material);
}

// Separates the operations that raise on a frozen material from those that are quietly ignored.
// The second freeze, ClearCache and the rebuild all run with the recorder installed, and the
// single message expected at the end belongs to ClearCache.
TEST(ProceduralInputs, FreezingTwiceDoesNothingAndFrozenMaterialsRefuse)
{
    Raised().clear();
    ProceduralMaterial::SetInvalidOperationHandler(RecordRaise);
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    material->SetName("Frozen");
    material->FreezeAndReleaseSourceData();
    const uint32_t frozen = material->GetFlags();
    EXPECT_NE(frozen & kProceduralFrozen, 0u);
    material->FreezeAndReleaseSourceData();
    EXPECT_EQ(material->GetFlags(), frozen);
    material->ClearCache();
    // A rebuild of a frozen material from native code is refused without a raise and ends at once.
    CreateSubstanceSystem();
    // Returning at all is part of the check, because this call normally waits for its generation.
    // The count of 0 shows that the refused request left nothing pending.
    material->RebuildTexturesImmediately();
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    DestroySubstanceSystem();
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0],
              "ProceduralMaterial Frozen has been frozen with FreezeAndReleaseSourceData() and ClearCache() cannot be used anymore.");
    ProceduralMaterial::SetInvalidOperationHandler(nullptr);
    DestroySingleObject(material);
}

TEST(ProceduralLifecycle, AnimationStepsFollowTheUpdateRate)
{
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    material->SetFlags(kProceduralBroken);  // nothing is queued
    const struct
    {
        float time;
        bool updates;
    } cases[] = {{10.04f, false}, {10.05f, true}, {9.0f, true}};
    for (const auto& c : cases)
    {
        material->m_LastAnimationTime = 10.0f;
        material->UpdateAnimation(c.time);
        EXPECT_EQ(material->m_LastAnimationTime, c.updates ? c.time : 10.0f) << c.time;
    }
    // A rate of 0 switches stepping off: the time is 11 past the last step, yet the 9.0 left by
    // the final case above stays.
    material->m_AnimationUpdateRate = 0;
    material->UpdateAnimation(20.0f);
    EXPECT_EQ(material->m_LastAnimationTime, 9.0f);
    DestroySingleObject(material);
}

// TEST_F uses the fixture's class name as the suite name, and googletest does not let TEST and
// TEST_F share a suite. The empty subclass therefore gives the tests that need a running system a
// suite apart from ProceduralLifecycle.
class ProceduralLifecycleTest : public ProceduralSystemTest
{
};

// Only the two generate behaviours, plain and cached, queue work on awake. The count is read
// before WaitForAll, because a finished generation takes it down again. Later checks pick
// materials by their position in the case table, so its order matters.
TEST_F(ProceduralLifecycleTest, AwakeQueuesByLoadingBehaviour)
{
    const struct
    {
        int behavior;
        int count;
    } cases[] = {{kProceduralLoadNothing, 0}, {kProceduralLoadGenerate, 1}, {kProceduralLoadBaked, 0},
                 {kProceduralBakeAndDiscard, 0}, {kProceduralLoadGenerateCached, 1}, {kProceduralLoadNothingCached, 0}};
    for (const auto& c : cases)
    {
        ProceduralMaterial* material = Make("m", 0, c.behavior);
        EXPECT_EQ(material->m_PendingGenerationCount, c.count) << c.behavior;
    }
    System().WaitForAll();
    // Awake assigns the count: 1 even when it was higher.
    ProceduralMaterial* again = materials[1];
    // With 5 already pending, adding would give 6. The expected 1 stands for the one generation
    // this awake queued, and the wait then brings it to 0.
    again->m_PendingGenerationCount = 5;
    again->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(again->m_PendingGenerationCount, 1);
    System().WaitForAll();
    EXPECT_EQ(again->m_PendingGenerationCount, 0);
    // A material without outputs, or with a missing archive, is broken.
    ProceduralMaterial* empty = Make("empty", 0, kProceduralLoadGenerate, {});
    // The loading behaviour asks for a generation, but being broken wins: nothing is queued, and
    // looking up an output returns null.
    EXPECT_NE(empty->GetFlags() & kProceduralBroken, 0u);
    EXPECT_EQ(empty->m_PendingGenerationCount, 0);
    EXPECT_EQ(empty->GetGeneratedTexture("diffuse"), nullptr);
    EXPECT_EQ(materials[0]->GetGeneratedTexture("diffus"), nullptr);  // a prefix is no name
    EXPECT_NE(materials[0]->GetGeneratedTexture("diffuse"), nullptr);
}

// A material with fixed size and seed cannot take a new seed through its present handle. Setting
// one clears the flag, drops the handle and puts the archive's content back as the source for
// linking; the next rebuild then links again.
TEST_F(ProceduralLifecycleTest, SettingTheSeedOfAFixedMaterialRelinksOnce)
{
    ProceduralMaterial* material = Make("fixed", kProceduralFixedSizeAndSeed, kProceduralLoadGenerate);
    System().WaitForAll();
    ASSERT_NE(material->GetGenerationData().handleHolder, nullptr);
    material->SetProceduralFloat("$randomseed", 3.0f);
    EXPECT_EQ(material->GetFlags() & kProceduralFixedSizeAndSeed, 0u);
    EXPECT_EQ(material->GetGenerationData().handleHolder, nullptr);
    EXPECT_EQ(material->GetGenerationData().packageContent, archive->GetContent());
    material->RebuildTexturesImmediately();
    SubstanceHandleHolder* relinked = material->GetGenerationData().handleHolder;
    ASSERT_NE(relinked, nullptr);
    EXPECT_EQ(material->GetInputs()[1].internalIndex, 1u);  // dynamic now: found in the handle
    // The flag is already gone, so a second seed is an ordinary input change. The unchanged holder
    // pointer proves that no further link took place.
    material->SetProceduralFloat("$randomseed", 4.0f);
    EXPECT_EQ(material->GetGenerationData().handleHolder, relinked);
}

// Converts a 2x2 RGBA picture for a kit request that wants grey, playing the kit's side by hand
// with a request copied from the material.
TEST_F(ProceduralLifecycleTest, AGreyTextureInputBecomesAnAlphaImage)
{
    Texture2D* picture = NewObject<Texture2D>();
    picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0);
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(30, 60, 90, 255));
    picture->SetPixels32(0, colors.data(), 4);
    picture->Apply(false, false);
    ProceduralMaterial* material = Make("grey");
    material->SetProceduralTexture("picture", picture);
    ProceduralGenerationData request;
    request.CopyFromMaterial(*material);
    SubstanceImageRequest kitRequest;
    std::memset(&kitRequest, 0, sizeof(kitRequest));
    kitRequest.width = 2;
    kitRequest.height = 2;
    kitRequest.pixelFormat = kSubstancePixelGrey;
    std::atomic<bool> done{false};
    // ApplyTextureInput blocks until the main thread has filled the image, so it needs a thread of
    // its own. The lambda captures by reference; request, kitRequest and done must stay alive
    // until the join.
    std::thread worker([&] {
        request.ApplyTextureInput(4, &kitRequest);
        done.store(true);
    });
    // The updates are what serve the worker's texture request. Joining straight away would hang,
    // with each thread waiting for the other.
    while (!done.load())
        System().Update(false);
    worker.join();
    const TextureInputSlot& slot = request.textureInputSlots[0];
    ASSERT_NE(slot.image, nullptr);
    EXPECT_EQ(slot.image->GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(slot.kitRecord.pixelFormat, kSubstancePixelGrey);
    EXPECT_EQ(slot.kitRecord.width, 2);
    // Alpha8 holds one byte per pixel, hence four bytes. 60 is the mean of 30, 60 and 90, and also
    // the green value; a luminance weighting of 0.3, 0.59 and 0.11 would give about 54.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(slot.image->GetImageData()[i], 60);
    // An unsupported format is refused with its message.
    kitRequest.pixelFormat = 3;
    request.ApplyTextureInput(4, &kitRequest);
    EXPECT_EQ(CountLogged("Failed to push Substance texture input : unsupported format 3 for input picture"), 1);
    request.ReleaseTextureInputImages();
    DestroySingleObject(picture);
}

// A fresh clone still points at its source's outputs and is marked kProceduralCloneOutputsPending.
// Its first rebuild gives it textures and a handle of its own, leaving the source's output with
// its name and pixels.
TEST_F(ProceduralLifecycleTest, AClonesOwnOutputsAfterItsFirstRebuild)
{
    ProceduralMaterial* source = Make("source", kProceduralFixedSizeAndSeed | kProceduralReadable, kProceduralLoadGenerate);
    System().WaitForAll();
    ProceduralTexture* output = source->GetGeneratedTexture("diffuse");
    ASSERT_NE(output, nullptr);
    ProceduralMaterial* clone = source->Clone();
    materials.push_back(clone);
    EXPECT_NE(clone->GetFlags() & kProceduralCloneOutputsPending, 0u);
    EXPECT_NE(clone->GetFlags() & kProceduralKeepLinkedBinary, 0u);
    EXPECT_EQ(clone->GetFlags() & kProceduralFixedSizeAndSeed, 0u);
    EXPECT_EQ(clone->GetFlags() & kProceduralBroken, 0u);
    EXPECT_EQ(clone->GetTextures()[0].GetInstanceID(), output->GetInstanceID());
    // Binds the source's output in the clone's saved properties, so the later check can show that
    // the rebuild redirects such references to the clone's own texture.
    clone->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(output);
    // The changed tint makes the clone's result differ from the source's. With equal inputs, the
    // pixel comparison at the end could not tell separate textures from shared ones.
    const float tint[4] = {0, 1, 0, 1};
    clone->SetProceduralVector("tint", tint);
    clone->RebuildTexturesImmediately();
    ProceduralTexture* own = clone->GetTextures()[0].Dereference();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, output);
    EXPECT_STREQ(own->GetName(), "diffuse (Clone)");
    EXPECT_STREQ(output->GetName(), "diffuse");
    EXPECT_TRUE(own->HasBeenGenerated());
    EXPECT_EQ(clone->GetTexture(Tinctor::FastPropertyName("_MainTex")), own);
    EXPECT_NE(clone->GetGenerationData().handleHolder, source->GetGenerationData().handleHolder);
    // The clone's pixels are its own; the source keeps its outputs.
    std::vector<ColorRGBA32> a(32 * 32), b(32 * 32);
    ASSERT_TRUE(own->GetPixels32(a.data(), a.size()));
    ASSERT_TRUE(output->GetPixels32(b.data(), b.size()));
    EXPECT_NE(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
}

// The request is copied first and the tint set afterwards, as happens when a value changes during
// a generation. 0.99 in the request and 0.5 in the material make it visible which side each merged
// field came from.
TEST_F(ProceduralLifecycleTest, AcceptedResultsKeepValuesSetMeanwhile)
{
    ProceduralMaterial* material = Make("m");
    ProceduralGenerationData request;
    request.CopyFromMaterial(*material);
    request.m_Inputs.push_back(MakeInput("extra", 0, 50, 9, {}, 7));
    request.m_Inputs[2].value.scalar[0] = 0.99f;
    request.m_Inputs[2].flags = 0;
    const float tint[4] = {0.5f, 0.5f, 0.5f, 1};
    material->SetProceduralVector("tint", tint);
    material->AcceptGenerationResult(request);
    ASSERT_EQ(material->GetInputs().size(), 6u);
    EXPECT_EQ(material->GetInputs()[2].value.scalar[0], 0.5f);  // set while the request was away
    EXPECT_EQ(material->GetInputs()[2].flags, 0u);              // the rest from the request
    EXPECT_EQ(material->GetInputs()[5].value.scalar[0], 7.0f);  // extra inputs keep the request's
}

// Without uploaded outputs there is nothing to replace, so the reload only leaves the
// kProceduralQualityReload mark and the pending count stays 0.
TEST_F(ProceduralLifecycleTest, AReloadOfNeverUploadedOutputsMarksAndQueuesNothing)
{
    ProceduralMaterial* material = Make("m", 0, kProceduralLoadNothing);
    ProceduralMaterial::ReloadProceduralMaterials(true, true);
    EXPECT_NE(material->GetFlags() & kProceduralQualityReload, 0u);
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    // Generated outputs are released and generated again.
    ProceduralMaterial* generated = Make("g", 0, kProceduralLoadGenerate);
    System().WaitForAll();
    device.ClearCalls();
    ProceduralMaterial::ReloadProceduralMaterials(true, true);
    // Read directly after the call, with no wait in between: the reload has finished its
    // generation before returning. The first material takes part in this reload too, so the single
    // upload also shows that it still generates nothing.
    EXPECT_EQ(generated->m_PendingGenerationCount, 0);
    EXPECT_EQ(device.CallsOf(kGfxOp_UploadTexture2D).size(), 1u);
    EXPECT_TRUE(generated->GetGeneratedTexture("diffuse")->HasBeenGenerated());
}

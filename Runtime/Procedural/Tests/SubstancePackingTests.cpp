// Linking batches of generation requests into shared kit handles.
#include "Procedural/Tests/ProceduralTestSupport.h"

using namespace proceduraltest;

namespace
{
// These tests link generation requests into kit handles and inspect the result through the kit
// itself. A Batch copies materials into requests, PackSubstances links them, and the holder they
// then share is checked for its input and user counts. One test goes below that level: it shuffles
// output channels on a linker handle, links and computes it, and compares pixels. The last one
// checks the tables that turn cache sizes, memory levels and texture formats into kit values.
uint32_t InputCount(SubstanceHandle* handle)
{
    SubstanceInputDesc desc;
    uint32_t n = 0;
    // The description call fails at the first index past the end, so the number of successful
    // calls is the number of inputs.
    while (substanceHandleGetInputDesc(handle, n, &desc) == 0)
        ++n;
    return n;
}

// Owns the requests of one linking pass. PackSubstances gets only the pointers, so the batch has
// to live until the checks on its requests are done.
struct Batch
{
    std::vector<ProceduralGenerationData*> requests;
    ~Batch()
    {
        for (ProceduralGenerationData* request : requests)
            QORVA_DELETE(request, kMemSubstance);
    }
    // Each request is allocated on its own, so the returned reference stays valid when a later Add
    // makes the vector grow.
    ProceduralGenerationData& Add(ProceduralMaterial& material)
    {
        ProceduralGenerationData* request = QORVA_NEW(ProceduralGenerationData, kMemSubstance)();
        request->CopyFromMaterial(material);
        requests.push_back(request);
        return *request;
    }
};
}  // namespace

class SubstancePacking : public ProceduralSystemTest
{
};

TEST_F(SubstancePacking, BatchesShareOneHolderAndPushAsTheirGraphsNeed)
{
    const struct
    {
        const char* name;
        const char* second;  // prototype of the second material, or null for one material
        uint32_t secondFlags;
        int secondBehavior;
        uint32_t inputs;  // inputs of the linked handle: two pushes of Bricks give 12
        int users;
    } cases[] = {
        {"one graph twice", "Bricks", 0, kProceduralLoadNothing, 12, 2},
        {"two graphs of one package", "Plain", 0, kProceduralLoadNothing, 6, 2},
        {"BakeAndDiscard is skipped", "Bricks", 0, kProceduralBakeAndDiscard, 6, 1},
        {"a fixed size and seed without descriptions", nullptr, kProceduralFixedSizeAndSeed, kProceduralLoadNothing, 4, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Batch batch;
        // With a second material the row's flags belong to that one and the first gets none; the
        // row without a second material puts them on the first.
        ProceduralMaterial* first = Make("first", c.second ? 0 : c.secondFlags);
        ProceduralGenerationData& a = batch.Add(*first);
        ProceduralGenerationData* b = nullptr;
        if (c.second)
        {
            // The output identifier has to exist in the chosen graph, so Plain gets its own one. A
            // repeated graph needs its package pushed again, giving 2 × 6 inputs, while two
            // different graphs fit into one push with 6.
            ProceduralMaterial* second = Make("second", c.secondFlags, c.secondBehavior, {{"red", std::string(c.second) == "Plain" ? uint32_t(kOtherGraphOutputID) : uint32_t(kDiffuseID), 1, 1, 0}}, c.second);
            b = &batch.Add(*second);
        }
        PackSubstances(batch.requests);
        ASSERT_EQ(a.m_Flags & kProceduralBroken, 0u);
        ASSERT_NE(a.handleHolder, nullptr);
        EXPECT_NE(a.m_Flags & kProceduralFreshlyLinked, 0u);
        SubstanceHandleHolder* holder = a.handleHolder;
        EXPECT_EQ(InputCount(holder->handle), c.inputs);
        EXPECT_EQ(holder->userCount.load(), c.users);
        // Each linked request adds one to both counts, so they agree right after packing; a
        // skipped request adds to neither.
        EXPECT_EQ(holder->freshLinkCount.load(), c.users);
        if (b != nullptr && c.users == 2)
        {
            EXPECT_EQ(b->handleHolder, holder);
            if (std::string(c.second) == "Bricks")
            {
                // The second copy's identifiers were renumbered by the collision callback.
                EXPECT_NE(b->m_Inputs[2].linkedIdentifier, a.m_Inputs[2].linkedIdentifier);
                EXPECT_NE(b->outputRecords[0].CurrentUID(), a.outputRecords[0].CurrentUID());
                EXPECT_NE(b->m_Inputs[2].internalIndex, a.m_Inputs[2].internalIndex);
            }
        }
        else if (b != nullptr)
        {
            // A skipped request is left without a holder but is not marked broken.
            EXPECT_EQ(b->handleHolder, nullptr);
            EXPECT_EQ(b->m_Flags & kProceduralBroken, 0u);
        }
        if ((a.m_Flags & kProceduralFixedSizeAndSeed) != 0)
        {
            // The first two inputs, size and seed, have no description in this handle, which
            // leaves 6 - 2 = 4 inputs. An index of uint32_t(-1) marks an input the handle does not
            // know.
            EXPECT_EQ(a.m_Inputs[0].internalIndex, uint32_t(-1));
            EXPECT_EQ(a.m_Inputs[1].internalIndex, uint32_t(-1));
            EXPECT_NE(a.m_Inputs[2].internalIndex, uint32_t(-1));
        }
        // The pass's own state is cleared on the package content.
        EXPECT_FALSE(archive->GetContent()->pushed);
        EXPECT_TRUE(archive->GetContent()->prototypeNames.empty());
    }
}

TEST_F(SubstancePacking, AKeptLinkedBinaryIsSavedOnceAndThenBorrowed)
{
    ProceduralMaterial* material = Make("kept", kProceduralKeepLinkedBinary);
    for (int pass = 0; pass < 2; ++pass)
    {
        // The batch and its request end with each pass, so what the second pass finds can only
        // have been kept by the archive's content.
        Batch batch;
        ProceduralGenerationData& request = batch.Add(*material);
        PackSubstances(batch.requests);
        ASSERT_NE(request.handleHolder, nullptr) << pass;
        EXPECT_TRUE(request.handleHolder->dataBorrowed);
        // Pointers are compared, not bytes: the holder must use the content's own copy.
        EXPECT_EQ(request.handleHolder->linkedData, archive->GetContent()->GetLinkedBinaryData("Bricks"));
        EXPECT_EQ(InputCount(request.handleHolder->handle), 6u);
    }
    EXPECT_EQ(CountLogged("Failed to save SBSBIN data"), 0);
    // Saving under a name already taken logs this message, so its absence shows that the second
    // pass did not try to save again.
    EXPECT_EQ(CountLogged("Trying to save linked substance data"), 0);
}

TEST_F(SubstancePacking, ShuffledOutputsTakeTheirChannelsByUsageAndAlphaSource)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(0, substanceLinkerContextInit(&context, 0x10001, 19));
    ASSERT_EQ(0, substanceLinkerHandleInit(&linker, context));
    const std::vector<uint8_t> package = BricksPackage();
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()));
    // Usage 3 with format 5: entries 1..3 take green inverted, entry 0 red; the alpha of an output
    // whose alpha source's current identifier is 0 is its own.
    std::vector<ProceduralTextureOutputRecord> records(3);
    // The low 32 bits are the current identifier. Both halves start equal, and shuffling may give
    // the output a new current one.
    records[0].substanceTextureUID = (uint64_t(kDiffuseID) << 32) | kDiffuseID;
    records[0].generatedFormat = 5;
    records[0].usageMode = 3;
    records[0].mipmaps = 1;
    records[1].substanceTextureUID = (uint64_t(kHeightID) << 32) | kHeightID;
    records[1].alphaSource = 1;
    records[1].alphaSourceUID = uint64_t(kDiffuseID) << 32;  // current half 0
    records[1].generatedFormat = 4;
    records[1].mipmaps = 1;
    records[2].substanceTextureUID = (uint64_t(kNormalID) << 32) | kNormalID;
    records[2].alphaSource = 1;
    records[2].alphaSourceUID = (uint64_t(kDiffuseID) << 32) | kDiffuseID;
    records[2].alphaSourceIsInverted = true;
    records[2].generatedFormat = 4;
    records[2].mipmaps = 1;
    std::vector<SubstanceInput> inputs = {MakeInput("tint", 3, kTintID, 2, {kDiffuseID})};
    ASSERT_EQ(0, ShuffleOutputs(linker, records, inputs));
    EXPECT_EQ(records[0].sourceOutputUID, int(kDiffuseID));
    // The height and normal records name the diffuse output in the upper half of their alpha
    // source, so an input that alters diffuse now alters them too. This holds for height even
    // though its current half is 0.
    EXPECT_EQ(inputs[0].alteredTexturesUID, (std::set<uint32_t>{kDiffuseID, kHeightID, kNormalID}));
    // The selection is cleared first. The two plain outputs are then selected beside the three
    // shuffled ones because their pixels are the reference for the comparison below.
    ASSERT_EQ(0, substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectClear, 0));
    for (uint32_t id : {uint32_t(kDiffuseID), uint32_t(kHeightID), records[0].CurrentUID(), records[1].CurrentUID(), records[2].CurrentUID()})
        ASSERT_EQ(0, substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectSelect, id));
    const void* linked = nullptr;
    size_t size = 0;
    ASSERT_EQ(0, substanceLinkerHandleLink(linker, &linked, &size));
    SubstanceContext* kit = nullptr;
    substanceContextInit(&kit, nullptr, 0x10004, 0);
    SubstanceHandle* handle = nullptr;
    ASSERT_EQ(0, substanceHandleInit(&handle, kit, linked, size, 0));
    const uint32_t ids[] = {kDiffuseID, kHeightID, records[0].CurrentUID(), records[1].CurrentUID(), records[2].CurrentUID()};
    ASSERT_EQ(0, substanceHandlePushOutputs(handle, 2, ids, 5, nullptr));
    ASSERT_EQ(0, substanceHandleCompute(handle, 0));
    std::map<uint32_t, std::vector<uint8_t>> pixels;
    for (uint32_t id : ids)
    {
        SubstanceOutputData data;
        ASSERT_EQ(0, substanceHandleGetOutputs(handle, 2, id, 1, &data));
        const uint8_t* p = static_cast<const uint8_t*>(data.buffer);
        // One level of four-byte pixels is copied before the buffer, which the caller must free,
        // is released.
        pixels[id].assign(p, p + size_t(data.width) * data.height * 4);
        std::free(data.buffer);
    }
    const std::vector<uint8_t>& diffuse = pixels[kDiffuseID];
    const std::vector<uint8_t>& height = pixels[kHeightID];
    for (size_t p = 0; p < diffuse.size() / 4; ++p)
    {
        const uint8_t* s = &diffuse[p * 4];
        const uint8_t* a = &pixels[ids[2]][p * 4];
        EXPECT_EQ(a[0], s[0]);
        // A green of 200 in the diffuse output must come back as 55 here and in the alpha. One
        // step of difference is allowed for rounding.
        EXPECT_NEAR(a[1], 255 - s[1], 1);
        EXPECT_NEAR(a[3], 255 - s[1], 1);
        const uint8_t* h = &pixels[ids[3]][p * 4];
        EXPECT_EQ(h[3], height[p * 4]);  // grayscale alpha from itself: channel 0
        const uint8_t* n = &pixels[ids[4]][p * 4];
        EXPECT_NEAR(n[3], 255 - s[0], 1);  // inverted, from the diffuse output
    }
    // Everything is released in the reverse order of its creation. The linked data came from the
    // linker, so that goes after the handle built from them.
    substanceHandleRelease(handle);
    substanceContextRelease(kit);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

TEST(SubstanceHolder, CacheSizesAndMemoryBudgets)
{
    SubstanceHandleHolder holder;
    holder.Init();
    const struct
    {
        int size, level;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 0}, {7, 0}};
    for (const auto& c : cases)
    {
        holder.SetCacheSize(c.size);
        // The size is kept as given, while the level derived from it rises to 3 and drops to 0
        // from size 4 on. No handle is needed for this.
        EXPECT_EQ(holder.cacheSize, c.size);
        EXPECT_EQ(holder.memoryLevel, c.level) << c.size;
    }
    // Level 0 is 128 MiB, and levels 1 and 2 each double it. Level 3 gives 0, and the out-of-range
    // 7 gives a single byte.
    EXPECT_EQ(GetSubstanceMemoryBudget(0), 0x8000000u);
    EXPECT_EQ(GetSubstanceMemoryBudget(1), 0x10000000u);
    EXPECT_EQ(GetSubstanceMemoryBudget(2), 0x20000000u);
    EXPECT_EQ(GetSubstanceMemoryBudget(3), 0u);
    EXPECT_EQ(GetSubstanceMemoryBudget(7), 1u);
    EXPECT_EQ(GetKitPixelFormat(10), 1u);
    EXPECT_EQ(GetKitPixelFormat(12), 17u);
    EXPECT_EQ(GetKitPixelFormat(4), 0u);
}

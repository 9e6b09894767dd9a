// The processing system: queueing, linking and generating on the worker, integration per frame,
// waits, texture inputs, budgets, and the generated pixels against the numpy model of the kit.
#include "Procedural/Tests/ProceduralTestSupport.h"
#include "Textures/Texture2D.h"

#include <squish.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

using namespace proceduraltest;

namespace
{
// These tests run the whole processing system: materials queue commands on the main thread, a
// worker links and generates, and Update or one of the waits brings the results into textures. The
// helpers stop at chosen points of that path, count queued commands and uploads, and compare
// pixels with an external model of the kit. Pending counts are checked throughout, since a wait
// ends only when a material's count is back at zero or nothing is left that could lower it.
void WaitForWorker(SubstanceSystem& system)
{
    // This only polls the worker and integrates nothing, so a test can look at finished results
    // before the next Update takes them.
    while (system.IsWorkerBusy())
        Thread::Sleep(0.001);
}

// Counts commands still in the main queue; those already handed to the worker do not show up here.
size_t CountKind(const SubstanceSystem& system, int kind)
{
    size_t n = 0;
    for (const SubstanceCommand& command : system.GetMainQueue())
        n += command.kind == kind ? 1 : 0;
    return n;
}

// Reads the largest level only, as four bytes per pixel. The owning material must be readable and
// the output uncompressed, or the expectation inside fails.
std::vector<uint8_t> Pixels(ProceduralTexture& texture)
{
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    std::vector<ColorRGBA32> colors(size_t(w) * h);
    EXPECT_TRUE(texture.GetPixels32(colors.data(), colors.size()));
    std::vector<uint8_t> bytes(colors.size() * 4);
    std::memcpy(bytes.data(), colors.data(), bytes.size());
    return bytes;
}

// The kit model's pixels of a Bricks output at 2^lw × 2^lh, seed and inputs at their defaults.
std::vector<uint8_t> Model(uint32_t output, int lw, int lh, int seed)
{
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/procedural_model_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    const std::string dir = folder;
    const std::vector<uint8_t> package = BricksPackage();
    std::ofstream(dir + "/p.bin", std::ios::binary).write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    // The last argument joins graph, output, log2 width, log2 height, seed and a final 1 with
    // colons, so a 32 × 32 output at seed 0 ends in ":5:5:0:1".
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_PROCEDURAL_TEST_DATA +
                                "/../../../../Platform/ProceduralTextureKit/Tests/kit_model.py " + dir + "/p.bin " + dir + " Bricks:" +
                                std::to_string(output) + ":" + std::to_string(lw) + ":" + std::to_string(lh) + ":" + std::to_string(seed) + ":1";
    std::vector<uint8_t> bytes;
    // If the script fails the vector stays empty, which MaxDifference reports as a size mismatch.
    // The cleanup below runs either way.
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream in(dir + "/" + std::to_string(output) + ".rgba", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove((dir + "/p.bin").c_str());
    std::remove((dir + "/" + std::to_string(output) + ".rgba").c_str());
    // rmdir removes only an empty directory, so the input and the result have to be deleted first.
    rmdir(dir.c_str());
    return bytes;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by at most 255, so 1000 fails whatever tolerance a caller allows when the
    // sizes do not match.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

size_t CountUploads(RecordingGfxDevice& device) { return device.CallsOf(kGfxOp_UploadTexture2D).size(); }
}  // namespace

class SubstanceSystemTest : public ProceduralSystemTest
{
};

TEST_F(SubstanceSystemTest, ALoadGenerateMaterialLinksGeneratesAndItsPixelsEqualTheModel)
{
    ProceduralMaterial* material = Make("wall", kProceduralReadable, kProceduralLoadGenerate,
                                        {{"diffuse", kDiffuseID, 1, 1, 0}, {"normal", kNormalID, 1, 0, 0}, {"compressed", kDiffuseID, 0, 1, 0}});
    // With the generating load behaviour, Make has already queued a generation and counted it.
    EXPECT_EQ(material->m_PendingGenerationCount, 1);
    EXPECT_TRUE(System().IsProcessing());
    // This wait covers the material's own count only; WaitForAll then finishes whatever else the
    // system still has to do.
    System().WaitForMaterial(*material);
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    System().WaitForAll();
    ProceduralTexture* diffuse = material->GetGeneratedTexture("diffuse");
    ProceduralTexture* normal = material->GetGeneratedTexture("normal");
    ProceduralTexture* compressed = material->GetGeneratedTexture("compressed");
    ASSERT_TRUE(diffuse && normal && compressed);
    EXPECT_TRUE(diffuse->HasBeenGenerated());
    EXPECT_EQ(diffuse->GetDataWidth(), 32);
    EXPECT_EQ(diffuse->GetMipmapCount(), 1);
    // The levels are 32, 16, 8, 4, 2 and 1, which makes six.
    EXPECT_EQ(normal->GetMipmapCount(), 6);  // mip count 0: the full chain of 32 × 32
    EXPECT_EQ(compressed->GetUploadedFormat(), 12);
    EXPECT_LE(MaxDifference(Pixels(*diffuse), Model(kDiffuseID, 5, 5, 0)), 1);
    // The normal output's largest level equals the model's normal map.
    const std::vector<uint8_t> normalPixels = Pixels(*normal);
    EXPECT_LE(MaxDifference(normalPixels, Model(kNormalID, 5, 5, 0)), 1);
    // A DXT5 output is refused by the pixel read (not RAW) with its warning.
    std::vector<ColorRGBA32> ignored(32 * 32);
    // The array has the right size, so the refusal comes from the format alone.
    EXPECT_FALSE(compressed->GetPixels32(ignored.data(), ignored.size()));
    EXPECT_EQ(CountLogged("should be set to RAW in order to use GetPixels32"), 1);
    EXPECT_EQ(CountLogged("Failed to"), 0);
    // The freshly-linked mark was counted once and cleared.
    EXPECT_EQ(material->GetFlags() & kProceduralFreshlyLinked, 0u);
    // The link raised this count for the material; integrating the result must lower it again, or
    // the shared holder would keep looking freshly linked.
    EXPECT_EQ(material->GetGenerationData().handleHolder->freshLinkCount.load(), 0);
}

TEST_F(SubstanceSystemTest, AnInputChangeRegeneratesInPlaceAndANewSizeRecreates)
{
    ProceduralMaterial* material = Make("wall", kProceduralReadable, kProceduralLoadGenerate);
    System().WaitForAll();
    ProceduralTexture* diffuse = material->GetGeneratedTexture("diffuse");
    device.ClearCalls();
    // The size input holds powers of two: 6 and 4 give 2^6 = 64 by 2^4 = 16. The old texture
    // cannot take that size, so it is deleted and a new one created.
    const float size[4] = {6, 4, 0, 0};
    material->SetProceduralVector("$outputsize", size);
    material->RebuildTexturesImmediately();
    EXPECT_EQ(diffuse->GetDataWidth(), 64);
    EXPECT_EQ(diffuse->GetDataHeight(), 16);
    EXPECT_LE(MaxDifference(Pixels(*diffuse), Model(kDiffuseID, 6, 4, 0)), 1);
    EXPECT_EQ(device.CallsOf(kGfxOp_DeleteTexture).size(), 1u);
    std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find(", 2, 0, 0)"), std::string::npos) << uploads[0];  // created anew
    // The pixels are kept before the tint changes, so the comparison below proves that new content
    // arrived and not just another upload.
    const std::vector<uint8_t> before = Pixels(*diffuse);
    device.ClearCalls();
    const float tint[4] = {1, 0, 0, 1};
    material->SetProceduralVector("tint", tint);
    material->RebuildTexturesImmediately();
    EXPECT_NE(before, Pixels(*diffuse));
    uploads = device.CallsOf(kGfxOp_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(device.CallsOf(kGfxOp_DeleteTexture).size(), 0u);  // the same size: replaced in place
    EXPECT_NE(uploads[0].find(", 0, 0, 0)"), std::string::npos) << uploads[0];  // upload flags 0
}

TEST_F(SubstanceSystemTest, WhatEachGenerationAsksOfTheKit)
{
    // Readable: every output every time. Not readable and nothing changed: only the flush. An image
    // input is handed over each time and makes its outputs dirty.
    ProceduralMaterial* readable = Make("readable", kProceduralReadable, kProceduralLoadGenerate,
                                        {{"diffuse", kDiffuseID, 1, 1, 0}, {"height", kHeightID, 1, 1, 0}});
    ProceduralMaterial* quiet = Make("quiet", 0, kProceduralLoadGenerate, {{"diffuse", kDiffuseID, 1, 1, 0}});
    ProceduralMaterial* image = Make("image", 0, kProceduralLoadGenerate,
                                     {{"diffuse", kDiffuseID, 1, 1, 0}, {"picture", kPictureOutputID, 1, 1, 0}});
    System().WaitForAll();
    // The tint changes the diffuse output only; the image input brings its own output along.
    const struct
    {
        ProceduralMaterial* material;
        bool changeTint;
        // The number of uploads stands for the number of outputs the kit was asked to deliver in
        // that rebuild.
        size_t uploads;
    } cases[] = {{readable, false, 2}, {quiet, false, 0}, {quiet, true, 1}, {image, false, 0}, {image, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.material->GetName()) + (c.changeTint ? " with a new tint" : ""));
        device.ClearCalls();
        if (c.changeTint)
        {
            const float tint[4] = {0.5f, 0.5f, 0.1f, 1};
            c.material->SetProceduralVector("tint", tint);
        }
        // This queues the generation and waits for it, so the uploads can be counted and the
        // pending count must be zero on return.
        c.material->RebuildTexturesImmediately();
        EXPECT_EQ(CountUploads(device), c.uploads);
        EXPECT_EQ(c.material->m_PendingGenerationCount, 0);
    }
}

TEST_F(SubstanceSystemTest, QueueingFoldsRequestsAndFlushes)
{
    ProceduralMaterial* material = Make("wall", 0, kProceduralLoadGenerate);
    ProceduralMaterial* sibling = Make("sibling", 0, kProceduralLoadGenerate);
    System().WaitForAll();
    // Flushes are folded per holder, so the single flush expected below depends on both materials
    // sharing one.
    ASSERT_EQ(material->GetGenerationData().handleHolder, sibling->GetGenerationData().handleHolder);
    material->RebuildTextures();
    material->RebuildTextures();
    // The second request finds the first still queued and joins it, and so the pending count rises
    // by one, not two. This has to be checked before a wait empties the queue.
    EXPECT_EQ(CountKind(System(), kSubstanceCommandGenerate), 1u);
    EXPECT_EQ(material->m_PendingGenerationCount, 1);
    System().QueueCacheFlush(*material);
    System().QueueCacheFlush(*sibling);  // the same holder: one flush
    EXPECT_EQ(CountKind(System(), kSubstanceCommandCacheFlush), 1u);
    System().WaitForAll();
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
}

TEST_F(SubstanceSystemTest, FortyMaterialsAreIntegratedPerFrameInAscendingIds)
{
    std::vector<ProceduralMaterial*> many;
    // One material more than the 40 integrated per frame, so exactly one is left over.
    for (int i = 0; i < 41; ++i)
        many.push_back(Make(("m" + std::to_string(i)).c_str(), 0, kProceduralLoadGenerate));
    // The first generations, linking included, are finished here, so that the frames counted below
    // hold nothing but the 41 new requests.
    System().WaitForAll();
    for (ProceduralMaterial* material : many)
    {
        const float tint[4] = {float(material->GetInstanceID() % 7) / 7.0f, 0, 0, 1};
        material->SetProceduralVector("tint", tint);
        material->RebuildTextures();
    }
    System().Update(false);  // hands the 41 generations over
    // Without this wait the second Update might find only some of the results, and the split of 40
    // and 1 would depend on timing.
    WaitForWorker(System());
    System().Update(false);  // takes the results: 40 integrated
    // Integration goes by ascending instance ID, so after sorting the one left over must be the
    // last, at index 40.
    std::sort(many.begin(), many.end(), [](ProceduralMaterial* a, ProceduralMaterial* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    for (size_t i = 0; i < 41; ++i)
        EXPECT_EQ(many[i]->m_PendingGenerationCount, i < 40 ? 0 : 1) << i;
    EXPECT_EQ(System().GetFinishedMaterialCount(), 1u);
    // The next frame takes the remaining material, and no output is left pending.
    System().Update(false);
    EXPECT_EQ(many[40]->m_PendingGenerationCount, 0);
    EXPECT_EQ(System().GetPendingOutputCount(), 0);
}

TEST_F(SubstanceSystemTest, ADestroyedMaterialsOutputsAreDroppedAndTheFenceStillComes)
{
    ProceduralMaterial* kept = Make("kept", 0, kProceduralLoadGenerate);
    ProceduralMaterial* gone = Make("gone", 0, kProceduralLoadGenerate);
    System().WaitForAll();
    for (ProceduralMaterial* material : {kept, gone})
    {
        const float tint[4] = {0, 1, 0, 1};
        material->SetProceduralVector("tint", tint);
        material->RebuildTextures();
    }
    System().Update(false);
    // Both materials now have finished results that have not been integrated, which is the moment
    // at which one of them is destroyed.
    WaitForWorker(System());
    // The pointer leaves the fixture's list before the object is destroyed, so the list never
    // holds a dead material.
    materials.erase(std::find(materials.begin(), materials.end(), gone));
    DestroyMaterial(gone);
    device.ClearCalls();
    System().Update(false);
    // The outputs of the destroyed material are taken off the count without an upload; only the
    // kept one uploads. The fence command is still queued, because it belongs to the batch and not
    // to a single material.
    EXPECT_EQ(System().GetPendingOutputCount(), 0);
    EXPECT_EQ(CountUploads(device), 1u);
    EXPECT_EQ(CountKind(System(), kSubstanceCommandFence), 1u);
    EXPECT_EQ(System().GetPendingFenceCount(), 1);
    System().WaitForAll();
    EXPECT_EQ(System().GetPendingFenceCount(), 0);
    // The final wait must wait on the device's fence exactly once.
    EXPECT_EQ(device.CallsOf(kGfxOp_WaitOnCPUFence).size(), 1u);
}

TEST_F(SubstanceSystemTest, StoppedGenerationsEndWithoutUploads)
{
    ProceduralMaterial* material = Make("wall", 0, kProceduralLoadGenerate);
    System().WaitForAll();
    const float tint[4] = {0, 0, 1, 1};
    material->SetProceduralVector("tint", tint);
    material->RebuildTextures();
    // The stop comes before any Update, while the request is still in the main queue.
    System().StopQueuedGenerations();
    device.ClearCalls();
    System().WaitForAll();
    EXPECT_EQ(CountUploads(device), 0u);
    // A stopped generation must still lower the count it raised, or a wait for this material would
    // have nothing to end it.
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    // Generations are accepted again afterwards.
    material->RebuildTexturesImmediately();
    EXPECT_EQ(CountUploads(device), 1u);
}

TEST_F(SubstanceSystemTest, ABrokenOrMissingArchiveStillEndsItsWaits)
{
    // Loading does nothing here, so no link has been made from the intact bytes before the damage
    // below.
    ProceduralMaterial* material = Make("wall", 0, kProceduralLoadNothing);
    // The archive's bytes are damaged: the link fails, the material becomes broken, and the
    // generation the rebuild counted ends anyway.
    archive->GetContent()->GetPackageData()[0] ^= 0xFF;
    material->RebuildTexturesImmediately();
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    EXPECT_NE(material->GetFlags() & kProceduralBroken, 0u);
    EXPECT_EQ(CountLogged("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), 1);
    // Every later rebuild of the broken material ends its pending state too, whichever way it is
    // asked for (a rebuild counted a generation that nothing would ever run).
    for (int immediately = 0; immediately < 2; ++immediately)
    {
        SCOPED_TRACE(immediately);
        if (immediately)
            material->RebuildTexturesImmediately();
        else
        {
            material->RebuildTextures();
            System().WaitForAll();
        }
        EXPECT_EQ(material->m_PendingGenerationCount, 0);
        EXPECT_FALSE(System().IsProcessing());
    }
    // A renderer's copy of the broken material takes its own outputs on its first rebuild and
    // counts no generation for the link it cannot queue.
    ProceduralMaterial* copy = material->Clone();
    // A clone does not come from Make, so it is added by hand to the list that holds the fixture's
    // materials.
    materials.push_back(copy);
    ASSERT_NE(copy->GetFlags() & kProceduralBroken, 0u);
    copy->RebuildTexturesImmediately();
    EXPECT_EQ(copy->GetFlags() & kProceduralCloneOutputsPending, 0u);
    EXPECT_EQ(copy->m_PendingGenerationCount, 0);
    // Still the single message from the first link: a broken material, or a copy of it, does not
    // try to link again.
    EXPECT_EQ(CountLogged("Failed to pack substance"), 1);
    EXPECT_EQ(CountLogged("Procedural material wait ended"), 0);
    // Applying the same mask twice restores the byte, for example 0x12 to 0xED and back to 0x12.
    archive->GetContent()->GetPackageData()[0] ^= 0xFF;
}

TEST_F(SubstanceSystemTest, AWaitForAGenerationThatNothingWillRunEndsWithItsLine)
{
    ProceduralMaterial* material = Make("wall", 0, kProceduralLoadNothing);
    material->RebuildTexturesImmediately();
    System().WaitForAll();
    ASSERT_EQ(material->m_PendingGenerationCount, 0);
    // The system has to be idle here, because the wait may only give up when nothing queued or
    // running could lower the count.
    ASSERT_TRUE(System().IsIdle());
    // A count raised with nothing queued for it (as a caller that forgets its generation leaves it):
    // the wait sees that nothing can lower it and ends, once, with its line.
    material->m_PendingGenerationCount = 1;
    System().WaitForMaterial(*material);
    EXPECT_EQ(CountLogged("Procedural material wait ended: its generation can no longer finish (nothing left to process)"), 1);
    // A real generation still waits for its outputs: the wait ends with the upload, not the guard.
    material->m_PendingGenerationCount = 0;
    const float tint[4] = {0, 1, 0, 1};
    material->SetProceduralVector("tint", tint);
    device.ClearCalls();
    material->RebuildTexturesImmediately();
    EXPECT_EQ(material->m_PendingGenerationCount, 0);
    EXPECT_EQ(CountUploads(device), 1u);
    // The log was not restarted, so the count staying at 1 shows that the second wait ended
    // normally.
    EXPECT_EQ(CountLogged("Procedural material wait ended"), 1);
}

TEST_F(SubstanceSystemTest, TextureInputsReachTheKitAndADeletedOneIsRed)
{
    Texture2D* picture = NewObject<Texture2D>();
    picture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    // All 16 pixels have one colour, so scaling the picture to the output's size cannot change the
    // values checked below.
    std::vector<ColorRGBA32> colors(16, ColorRGBA32(10, 200, 30, 255));
    picture->SetPixels32(0, colors.data(), int(colors.size()));
    picture->Apply(false, false);
    ProceduralMaterial* material = Make("pictured", kProceduralReadable, kProceduralLoadNothing,
                                        {{"picture", kPictureOutputID, 1, 1, 0}});
    material->SetProceduralTexture("picture", picture);
    material->RebuildTexturesImmediately();
    ProceduralTexture* output = material->GetGeneratedTexture("picture");
    ASSERT_NE(output, nullptr);
    std::vector<uint8_t> pixels = Pixels(*output);
    EXPECT_EQ(pixels[0], 10);
    EXPECT_EQ(pixels[1], 200);
    // The material still names this texture as its input when the texture is destroyed.
    DestroySingleObject(picture);
    // Restarting the log limits the message check below to the rebuild with the deleted input.
    StartLog();
    material->RebuildTexturesImmediately();
    pixels = Pixels(*output);
    for (size_t p = 0; p < pixels.size() / 4; ++p)
    {
        EXPECT_EQ(pixels[p * 4], 255);
        EXPECT_EQ(pixels[p * 4 + 1], 0);
        EXPECT_EQ(pixels[p * 4 + 3], 255);
    }
    EXPECT_EQ(CountLogged("ProceduralMaterial("), 0);
    // The material became a user of its kit handle through the input.
    EXPECT_EQ(System().GetHandleUsers(material->GetGenerationData().handleHolder->handle).count(material->GetInstanceID()), 1u);
}

TEST(SubstanceSystemBudget, ProcessorUsageBytesAndMemoryLevels)
{
    const struct
    {
        int usage;
        int ones;  // slots from the end that are 1
    } cases[] = {{2, 28}, {1, 31}, {3, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        uint8_t bytes[32];
        // The 32 slots are filled for 8 processors: usage 2 leaves the first 4 slots at 9, usage 1
        // only the first, and usages 3 and 0 all of them. The remaining slots are 1.
        SubstanceSystem::FillProcessorUsage(c.usage, 8, bytes);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(bytes[i], i >= 32 - c.ones ? 1 : 9) << c.usage << " " << i;
    }
    // This test has no fixture, so it creates the system itself and destroys it at the end.
    CreateSubstanceSystem();
    SubstanceHandleHolder holder;
    holder.Init();
    // A handle of its own, so that the budget lands somewhere.
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, 0x10001, 19);
    substanceLinkerHandleInit(&linker, context);
    const std::vector<uint8_t> package = BricksPackage();
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    const void* linked = nullptr;
    size_t size = 0;
    substanceLinkerHandleLink(linker, &linked, &size);
    // The handle lives in the system's own kit context, so it must be released before the system
    // is destroyed.
    ASSERT_EQ(0, substanceHandleInit(&holder.handle, GetSubstanceSystem()->GetKitContext(), linked, size, 0));
    holder.memoryLevel = 2;
    // With both arguments true the level goes from 2 up to 3, whose budget is 0. With both false
    // the handle is cut down to one byte.
    GetSubstanceSystem()->UpdateMemoryBudget(&holder, true, true);
    EXPECT_EQ(holder.memoryLevel, 3);
    EXPECT_EQ(substanceHandleGetMemoryBudget(holder.handle), 0u);
    GetSubstanceSystem()->UpdateMemoryBudget(&holder, false, false);
    EXPECT_EQ(substanceHandleGetMemoryBudget(holder.handle), 1u);  // the cache size 4: one byte
    holder.memoryLevel = 0;
    // Making a holder active applies the budget of its level at once, here level 0 with 0x8000000
    // bytes or 128 MiB.
    GetSubstanceSystem()->SetActiveHolder(&holder);
    EXPECT_EQ(substanceHandleGetMemoryBudget(holder.handle), 0x8000000u);
    // The holder is a local variable, so the system has to drop its pointer before the handle is
    // released and the holder goes out of scope.
    GetSubstanceSystem()->ForgetHolder(&holder);
    substanceHandleRelease(holder.handle);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    DestroySubstanceSystem();
}

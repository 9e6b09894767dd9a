// A camera's image filters: the order of its two chains (the owners' component indices, not the
// order of adding), the textures each filter of a chain reads and writes on the recording device
// (HDR until a filter turns the image to LDR, the last one writing into the target), the camera's
// two temporaries and what it renders into, and the temporaries going back to the pool.

#include "RenderNodeTestSupport.h"
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Objects/GameObjects/GameObject.h"
#include "RecordingGfxDevice.h"
#include "Rendering/ImageFilters.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One filter call as it happened. The formats are copied during the call because the temporaries
// are back in the pool when the tests look at them; afterwards the texture pointers are only
// compared.
struct FilterCall
{
    Object* owner;
    RenderTexture* source;
    RenderTexture* destination;
    RenderTextureFormat sourceFormat;
    RenderTextureFormat destinationFormat;
};
// The callbacks receive just the owner and two textures, so their results have to go through a
// global. FilterScope empties it for each test.
std::vector<FilterCall> gCalls;
// The filters that RecordAndLeave removes itself from. It has to be set before a chain with that
// callback runs, because the callback dereferences it.
ImageFilters* gRunning = nullptr;

// A null texture gives -1, which differs from the formats the tests expect.
RenderTextureFormat FormatOf(RenderTexture* texture) { return texture != nullptr ? texture->GetColorFormat() : RenderTextureFormat(-1); }

void RecordFilter(Object* owner, RenderTexture* source, RenderTexture* destination)
{
    gCalls.push_back({owner, source, destination, FormatOf(source), FormatOf(destination)});
}

void RecordAndLeave(Object* owner, RenderTexture* source, RenderTexture* destination)
{
    RecordFilter(owner, source, destination);
    // Owner and function identify the filter to remove. This changes the list while Render is
    // still working through the chain.
    gRunning->RemoveImageFilter({owner, RecordAndLeave, false, false});
}

// The recording device with render textures of any size and distinct default LDR and HDR formats.
class FilterDevice : public RecordingGfxDevice
{
public:
    bool IsRenderTextureSizeSupported(int, int) override { return true; }
    RenderTextureFormat GetDefaultRTFormat() override { return 0; }
    RenderTextureFormat GetDefaultHDRRTFormat() override { return 2; }
};

// The recording device drawing for a current camera that renders into a 64 x 32 texture (so the
// camera-sized temporaries are 64 x 32), with render textures of any size.
struct FilterScope
{
    // As a member, the device is destroyed after the destructor's body has run, so it is still
    // there for the cleanup and is detached before it goes.
    FilterDevice device;
    GraphicsCapabilities savedCaps;
    Camera* camera;
    RenderTexture* target;
    GameObject* holder;
    Object* owners[4];
    FilterScope()
    {
        // The device is set before the textures and the camera are created, so they are made while
        // it is current.
        SetGfxDeviceForCurrentThread(&device);
        // A full copy is kept, because the lines below, and one of the tests, write to the live
        // capabilities.
        savedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.hasRenderToTexture = true;
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        target = &NewRenderTexture(64, 32);
        camera = &NewCamera("Filtered Camera");
        camera->SetTargetTexture(target);
        GetRenderManager().SetCurrentCamera(camera);
        // Components 2, 3, 4 and 5 of one game object (after its transform and camera) own the filters.
        holder = camera->GetGameObjectPtr();
        // The list of names ends at the null pointer, which must stay the last argument.
        AddComponentsByName(*holder, "CameraMessageRecorder", "GUILayer", "FlareLayer", "HaloLayer", nullptr);
        EXPECT_EQ(holder->GetComponentCount(), 6);
        // If a component could not be added, its owner becomes null instead of being read past the
        // end; the count check above has already reported the failure.
        for (int i = 0; i < 4; ++i)
            owners[i] = holder->GetComponentCount() > 2 + i ? holder->GetComponentPtrAtIndex(2 + i) : nullptr;
        gCalls.clear();
    }
    ~FilterScope()
    {
        // The order matters: the camera stops being current before it is destroyed, it goes before
        // the texture it renders into, and the device is detached last because the steps before
        // may still need it.
        GetRenderManager().SetCurrentCamera(nullptr);
        // The pool's free temporaries go while their device is here (later tests count the pool).
        GetTempBufferPool().GarbageCollect(-1);
        DestroyCamera(*camera);
        DestroyObjectHighLevel(target);
        GetGraphicsCapabilities() = savedCaps;
        SetGfxDeviceForCurrentThread(nullptr);
    }
};

// Reduces a chain to its owners, so that its order can be compared with a plain list.
std::vector<Object*> Owners(const dynamic_array<ImageFilter>& list)
{
    std::vector<Object*> owners;
    for (const ImageFilter& filter : list)
        owners.push_back(filter.owner);
    return owners;
}
}  // namespace

TEST(ImageFilters, ChainsFollowTheOwnersComponentOrderWhateverTheOrderOfAdding)
{
    FilterScope scope;
    Object** o = scope.owners;
    // Component indices 2..5; an owner that is not a component of a game object counts as -1.
    Object* loose = scope.target;
    struct Case
    {
        std::vector<Object*> added;
        std::vector<Object*> expected;
    };
    // In the first case the owners are added with indices 5, 3, 2, 4 and come out as 2, 3, 4, 5.
    // In the third, the loose owner's -1 puts it before index 2.
    const Case cases[] = {
        {{o[3], o[1], o[0], o[2]}, {o[0], o[1], o[2], o[3]}},
        {{o[0], o[1], o[2], o[3]}, {o[0], o[1], o[2], o[3]}},
        {{o[2], loose, o[0]}, {loose, o[0], o[2]}},
        // Adding again moves instead of duplicating.
        {{o[1], o[3], o[1], o[3], o[0]}, {o[0], o[1], o[3]}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new object, so no filter is carried over from the case before.
        ImageFilters filters;
        for (Object* owner : c.added)
            filters.AddImageFilter({owner, RecordFilter, false, false});
        EXPECT_EQ(Owners(filters.GetFinalFilters()), c.expected);
        EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
    }

    // Equal owners with another function are another filter and keep the order of adding; the
    // after-opaque flag moves a filter into the other chain; removing takes it from both.
    ImageFilters filters;
    filters.AddImageFilter({o[1], RecordFilter, false, false});
    filters.AddImageFilter({o[1], RecordAndLeave, false, false});
    filters.AddImageFilter({o[0], RecordFilter, false, false});
    ASSERT_EQ(filters.GetFinalFilters().size(), 3u);
    // Sorting puts o[0] first although it was added last. The two filters of o[1] stay in the
    // order they were added.
    EXPECT_EQ(filters.GetFinalFilters()[1].callback, RecordFilter);
    EXPECT_EQ(filters.GetFinalFilters()[2].callback, RecordAndLeave);
    // Same owner and function as before, now with both flags set, so this moves the existing
    // filter: the final chain drops from three to two, and the other filter of o[1] stays.
    filters.AddImageFilter({o[1], RecordFilter, true, true});
    EXPECT_EQ(Owners(filters.GetFinalFilters()), (std::vector<Object*>{o[0], o[1]}));
    ASSERT_EQ(Owners(filters.GetAfterOpaqueFilters()), (std::vector<Object*>{o[1]}));
    EXPECT_TRUE(filters.GetAfterOpaqueFilters()[0].transformsToLDR);
    // The flags passed here differ from the stored ones and the filter is still removed, so flags
    // are not part of its identity.
    filters.RemoveImageFilter({o[1], RecordFilter, false, false});
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
    EXPECT_EQ(Owners(filters.GetFinalFilters()), (std::vector<Object*>{o[0], o[1]}));
}

TEST(ImageFilters, EachFilterReadsThePreviousResultAndTheLastWritesTheTarget)
{
    FilterScope scope;
    TempBufferPool& pool = GetTempBufferPool();
    // The pool is shared, so the tests compare with the count at the start instead of expecting
    // zero.
    const size_t inUse = pool.GetInUseCount();
    const RenderTextureFormat hdr = scope.device.GetDefaultHDRRTFormat(), ldr = scope.device.GetDefaultRTFormat();
    // If the two formats were equal, the format lists below could not tell an HDR image from an
    // LDR one.
    ASSERT_NE(hdr, ldr);

    struct Case
    {
        const char* name;
        bool hdr;
        int ldrFilter;  // the filter that turns the image to LDR, -1 none
        std::vector<RenderTextureFormat> sourceFormats;
        std::vector<RenderTextureFormat> destinationFormats;
    };
    const RenderTextureFormat targetFormat = scope.target->GetColorFormat();
    // In the third case filter 0 reads and writes HDR, filter 1 reads HDR and writes LDR, and from
    // then on the sources are LDR. The last destination is the target itself, so its format does
    // not depend on the chain.
    const Case cases[] = {
        {"LDR camera", false, -1, {ldr, ldr, ldr, ldr}, {ldr, ldr, ldr, targetFormat}},
        {"HDR camera", true, -1, {hdr, hdr, hdr, hdr}, {hdr, hdr, hdr, targetFormat}},
        {"HDR camera, filter 1 to LDR", true, 1, {hdr, hdr, ldr, ldr}, {hdr, ldr, ldr, targetFormat}},
        {"HDR camera, filter 0 to LDR", true, 0, {hdr, ldr, ldr, ldr}, {ldr, ldr, ldr, targetFormat}},
    };
    ShaderPassContext context;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImageFilters filters;
        for (int i = 0; i < 4; ++i)
            filters.AddImageFilter({scope.owners[i], RecordFilter, i == c.ldrFilter, false});
        // Prepare takes the temporaries that Render uses up, so each case has to call it again.
        filters.Prepare(false, c.hdr, 1);
        RenderTexture* first = filters.GetTemporary(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetWidth(), 64);
        EXPECT_EQ(first->GetHeight(), 32);
        EXPECT_NE(first->GetDepthFormat(), kDepthFormatNone) << "the camera renders into the first temporary with depth";
        EXPECT_EQ(filters.GetTemporary(1)->GetDepthFormat(), kDepthFormatNone);
        EXPECT_EQ(std::string(first->GetName()), "ImageEffects Temp");
        EXPECT_EQ(filters.GetTargetTexture(false, false), first);

        gCalls.clear();
        filters.Render(context, scope.target, false, false, false, c.hdr);
        // Asserted because the checks below use the first and the last call, which do not exist in
        // an empty list.
        ASSERT_EQ(gCalls.size(), 4u);
        std::vector<RenderTextureFormat> sources, destinations;
        for (size_t i = 0; i < gCalls.size(); ++i)
        {
            EXPECT_EQ(gCalls[i].owner, scope.owners[i]);
            sources.push_back(gCalls[i].sourceFormat);
            destinations.push_back(gCalls[i].destinationFormat);
            // The first filter has no predecessor; its source is compared with the first temporary
            // after the loop.
            if (i > 0)
            {
                EXPECT_EQ(gCalls[i].source, gCalls[i - 1].destination) << "filter " << i << " reads what the one before wrote";
            }
            // A filter must not sample the texture it is writing to, so the chain has to alternate
            // between different textures.
            EXPECT_NE(gCalls[i].source, gCalls[i].destination);
        }
        EXPECT_EQ(gCalls[0].source, first);
        EXPECT_EQ(gCalls.back().destination, scope.target);
        EXPECT_EQ(sources, c.sourceFormats);
        EXPECT_EQ(destinations, c.destinationFormats);
        EXPECT_EQ(filters.GetLastOutput(), scope.target);
        // Rendering the final chain gives the temporaries back. From here on first may only be
        // compared, not used.
        EXPECT_EQ(filters.GetTemporary(0), nullptr);
        EXPECT_EQ(pool.GetInUseCount(), inUse) << "every temporary of the render is back in the pool";
    }
}

TEST(ImageFilters, TheOpaqueChainHandsItsResultToTheRestOfTheRender)
{
    FilterScope scope;
    TempBufferPool& pool = GetTempBufferPool();
    const size_t inUse = pool.GetInUseCount();
    ShaderPassContext context;
    ImageFilters filters;
    // The last flag puts this filter into the after-opaque chain; the next one goes into the final
    // chain.
    filters.AddImageFilter({scope.owners[0], RecordFilter, false, true});
    filters.AddImageFilter({scope.owners[1], RecordFilter, false, false});
    // With an after-opaque filter the camera renders into a texture.
    filters.Prepare(true, true, 1);
    RenderTexture* first = filters.GetTemporary(0);
    RenderTexture* second = filters.GetTemporary(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetColorFormat(), scope.device.GetDefaultHDRRTFormat());
    // With the first argument true this gives the second temporary, which is where the opaque
    // chain writes its result below.
    EXPECT_EQ(filters.GetTargetTexture(true, false), second);
    EXPECT_EQ(filters.GetTargetTexture(false, true), first);

    // The fourth argument selects the chain: true runs the after-opaque filters, false the final
    // ones. The target is passed in both calls, but the opaque chain writes into the second
    // temporary instead.
    filters.Render(context, scope.target, true, true, false, true);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].source, first);
    EXPECT_EQ(gCalls[0].destination, second);
    EXPECT_EQ(filters.GetTemporary(0), first) << "the temporaries stay for the final chain";
    EXPECT_EQ(filters.GetChainSource(true, false, false), second);

    // The recorded calls are not cleared in between, so the final chain's only call is at index 1.
    filters.Render(context, scope.target, true, false, false, true);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].owner, scope.owners[1]);
    EXPECT_EQ(gCalls[1].source, second);
    EXPECT_EQ(gCalls[1].destination, scope.target);
    EXPECT_EQ(pool.GetInUseCount(), inUse);

    // An after-opaque filter that turns the image to LDR makes the second temporary LDR.
    ImageFilters toLDR;
    toLDR.AddImageFilter({scope.owners[0], RecordFilter, true, true});
    toLDR.Prepare(true, true, 1);
    // The first temporary stays HDR because the filter still reads the HDR image; only what it
    // writes is LDR.
    EXPECT_EQ(toLDR.GetTemporary(0)->GetColorFormat(), scope.device.GetDefaultHDRRTFormat());
    EXPECT_EQ(toLDR.GetTemporary(1)->GetColorFormat(), scope.device.GetDefaultRTFormat());
    // No final chain runs for this object, so its temporaries have to be given back by hand, or
    // the count below would not match.
    toLDR.ReleaseTemporaries();
    EXPECT_EQ(pool.GetInUseCount(), inUse);
}

TEST(ImageFilters, AFilterLeavingWhileTheChainRunsLeavesTheRestRunning)
{
    FilterScope scope;
    ShaderPassContext context;
    ImageFilters filters;
    // Set before Render because the first callback uses it, and cleared right after, before any
    // ASSERT can leave the test, since filters is a local object.
    gRunning = &filters;
    // Removing the first filter moves the second one to index 0. A loop that went on by index over
    // the changed list would skip it, and only one call would be recorded.
    filters.AddImageFilter({scope.owners[0], RecordAndLeave, false, false});
    filters.AddImageFilter({scope.owners[1], RecordFilter, false, false});
    filters.Prepare(false, false, 1);
    filters.Render(context, scope.target, false, false, false, false);
    gRunning = nullptr;
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].destination, scope.target);
    EXPECT_EQ(Owners(filters.GetFinalFilters()), (std::vector<Object*>{scope.owners[1]}));
}

TEST(ImageFilters, PrepareTakesNothingWithoutFiltersAndLogsOnceWithoutRenderTextures)
{
    FilterScope scope;
    TempBufferPool& pool = GetTempBufferPool();
    const size_t inUse = pool.GetInUseCount();
    ImageFilters filters;
    filters.Prepare(false, false, 1);
    EXPECT_EQ(filters.GetTemporary(0), nullptr);
    EXPECT_EQ(pool.GetInUseCount(), inUse);
    // The first argument asks for an intermediate target, which is reason enough to take the
    // temporaries although there is no filter.
    filters.Prepare(true, false, 1);
    EXPECT_NE(filters.GetTemporary(0), nullptr) << "an intermediate target alone takes the temporaries";
    // Released before the next part, which expects the first temporary to be null after a Prepare
    // that fails.
    filters.ReleaseTemporaries();

    filters.AddImageFilter({scope.owners[0], RecordFilter, false, false});
    // This changes the live capabilities that FilterScope set up; its destructor restores the
    // saved copy.
    GetGraphicsCapabilities().npotRenderTextureSupport = 0;
    RenderingLogCapture log;
    filters.Prepare(false, false, 1);
    // The second call fails in the same way but adds no message, so the count below stays at 1.
    filters.Prepare(false, false, 1);
    EXPECT_EQ(filters.GetTemporary(0), nullptr);
    EXPECT_EQ(log.Count("can't use image filters (npot-RT are not supported or RT are disabled completely)"), 1);
    ShaderPassContext context;
    // Render is called although Prepare took no temporaries: it has to return without running the
    // filter or taking anything from the pool.
    filters.Render(context, scope.target, false, false, false, false);
    EXPECT_TRUE(gCalls.empty()) << "no filter runs without render textures";
    EXPECT_EQ(pool.GetInUseCount(), inUse);
}

// Passes: light modes, state descriptions and their creation order, the state key, variant
// scoring and caching, exclusion of variants the device refuses, the error-shader fallback, and
// eight threads applying one pass at once.

#include "Foundation/Hashes/MurmurHash.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/Tests/TestLog.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Tinctor;

namespace
{
// The null device with a real renderer id, recording state creation and refusing programs whose
// code starts with 'X'.
class RecordingDevice : public NullGfxDevice
{
public:
    RecordingDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    // The four creation overrides log a name, keep the description for the test to inspect, then
    // let the null device build the state. Note takes the lock, but the description vectors grow
    // outside it, so states have to be created from one thread, as EightThreadsApplyOnePass does
    // by calling PrepareDeviceStates before it starts its workers.
    DeviceBlendState* CreateBlendState(const GfxBlendState& d) override { Note("blend"); blends.push_back(d); return NullGfxDevice::CreateBlendState(d); }
    DeviceDepthState* CreateDepthState(const GfxDepthState& d) override { Note("depth"); depths.push_back(d); return NullGfxDevice::CreateDepthState(d); }
    DeviceRasterState* CreateRasterState(const GfxRasterState& d) override { Note("raster"); rasters.push_back(d); return NullGfxDevice::CreateRasterState(d); }
    DeviceStencilState* CreateStencilState(const GfxStencilState& d) override { Note("stencil"); stencils.push_back(d); return NullGfxDevice::CreateStencilState(d); }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastStencilRef = reference;
        // The pointer is reduced to 1 or 0 because an address would differ from run to run:
        // "SetStencilState(1, 5)" reads as a non-null state set with reference 5.
        stencilCalls.push_back("SetStencilState(" + std::to_string(reinterpret_cast<uintptr_t>(state) != 0) + ", " +
                               std::to_string(reference) + ")");
        NullGfxDevice::SetStencilState(state, reference);
    }
    void SetShaderStencilRef(int reference) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        stencilCalls.push_back("SetShaderStencilRef(" + std::to_string(reference) + ")");
        NullGfxDevice::SetShaderStencilRef(reference);
    }
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, uint32_t size, CreateGpuProgramOutput& output) override
    {
        // The counter is atomic, so this override needs no lock when several threads create
        // programs. Tests compare its value before and after a draw to tell reused programs from
        // new ones.
        createdPrograms.fetch_add(1);
        GpuProgram* program = NullGfxDevice::CreateGpuProgram(type, code, size, output);
        // A refusal is a flag on a program that still exists, not a null return. The size is
        // tested first so that code[0] is not read when there is no code.
        if (size > 0 && code[0] == 'X')
            program->m_NotSupported = 1;
        return program;
    }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const*, const ShaderPropertySheet&,
                              const ShaderPropertySheet*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastPrograms.assign(programs, programs + kShaderTypeCount);
        shaderSets++;
    }
    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not already hold
    // it.
    void Note(const char* what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(what);
    }

    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<GfxBlendState> blends;
    std::vector<GfxDepthState> depths;
    std::vector<GfxRasterState> rasters;
    std::vector<GfxStencilState> stencils;
    std::vector<GpuProgram*> lastPrograms;
    // Starts at a value no test uses as a reference, so an expected 0 proves that SetStencilState
    // really ran.
    int lastStencilRef = -1;
    std::vector<std::string> stencilCalls;
    int shaderSets = 0;
    std::atomic<int> createdPrograms{0};
};

// Makes the device current for the test's thread and as the main device.
struct DeviceScope
{
    // The device member is constructed before this body runs, so both pointers refer to a complete
    // object. The thread pointer covers the constructing thread alone; another thread has to set
    // its own.
    DeviceScope()
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    // Both pointers are cleared while the device is still alive, since members are destroyed after
    // this body. Tests declare the scope first, so it also outlives their other locals.
    ~DeviceScope()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    RecordingDevice device;
};

ShaderKeywordSet Keys(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}

// The first byte decides the variant's fate in RecordingDevice::CreateGpuProgram: the default 'A'
// is accepted and 'X' is refused. The variant is built against the pass's own programProperties,
// so make it for the pass whose programs will hold it.
GpuProgramVariant* MakeVariant(Pass& pass, ShaderKeywordSet keys, char code = 'A')
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(code), 1, 2, 3};
    return QORVA_NEW(GpuProgramVariant, kMemShader)(1, bytes, sizeof(bytes), &pass.programProperties, keys);
}

// The caller owns the returned reference and ends it with Release, unless it hands the pass to a
// SubShader.
Pass* MakePass() { return QORVA_NEW(Pass, kMemShader)(kPassNormal); }

}  // namespace

TEST(ShaderPass, KeywordScoresAndTies)
{
    enum { K1 = 40, K2, K3, K4, K5 };
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        std::vector<ShaderKeywordSet> excluded;
        // Index into variants, or -1 when the list is empty or every entry is excluded.
        int best;
    };
    // In the first row {K1} wins at index 0: it lacks K2, but {K1, K2, K3} brings a K3 nobody
    // asked for and the empty set matches nothing. In the second row both variants carry one
    // unrequested keyword, and the tie goes to the lower index. Exclusion works by keyword set, so
    // one excluded {K1} rules out both equal variants in the third row.
    const Case cases[] = {
        {Keys({K1, K2}), {Keys({K1}), Keys({K1, K2, K3}), Keys({})}, {}, 0},
        {Keys({}), {Keys({K4}), Keys({K5})}, {}, 0},
        {Keys({K1}), {Keys({K1}), Keys({K1})}, {Keys({K1})}, -1},
        {Keys({K1}), {Keys({K1, K2}), Keys({K1, K3})}, {Keys({K1, K2})}, 1},
        {Keys({K1}), {}, {}, -1},
        {Keys({K1, 100}), {Keys({100}), Keys({K1, 100})}, {}, 1},  // both words count
    };
    for (const Case& c : cases)
    {
        dynamic_array<ShaderKeywordSet> variants, excluded;
        variants.assign(c.variants.begin(), c.variants.end());
        excluded.assign(c.excluded.begin(), c.excluded.end());
        EXPECT_EQ(FindBestVariantIndex(c.requested, variants, &excluded), c.best);
    }
    // Two keywords match and one was not requested, yet the score is far below zero: a single
    // unrequested keyword outweighs the matches. That is why a variant with too few keywords is
    // preferred to one with too many.
    EXPECT_EQ(ScoreKeywordMatch(Keys({K1, K2}), Keys({K1, K2, K3})), -14);
}

TEST(ShaderPass, LookupCacheKeepsNullAnswersAndGrows)
{
    ShaderProgramLookupCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    // A dummy that is never dereferenced. Being non-null, it keeps the null expected after the hit
    // from being merely the variable's initial value.
    GpuProgramVariant* found = reinterpret_cast<GpuProgramVariant*>(1);
    EXPECT_FALSE(cache.Find(Keys({1}), &found));
    // A null variant is a valid answer, meaning that nothing fits this set. Find therefore reports
    // a hit through its return value and the variant through the out parameter, and callers must
    // not read null as a miss.
    cache.Insert(Keys({1}), nullptr);
    EXPECT_TRUE(cache.Find(Keys({1}), &found));
    EXPECT_EQ(found, nullptr);
    // Sized once and never resized, so the element addresses stay valid as the cached values. The
    // loop's keywords start at 2 to keep clear of the {1} entry, which gives 41 entries in total.
    std::vector<GpuProgramVariant> values(40);
    for (int i = 0; i < 40; ++i)
        cache.Insert(Keys({i + 2}), &values[i]);
    EXPECT_EQ(cache.GetBucketCount(), 128u) << "41 entries need a table whose half is above 42";
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(cache.Find(Keys({i + 2}), &found));
        EXPECT_EQ(found, &values[i]);
    }
    ShaderKeywordSet key;
    // With 5 in the first word, a is 20485 + 0x7ED55D16 = 0x7ED5AD1B, and a >> 19 is 0xFDA. The
    // multiplication by 33 then passes 32 bits, so the expected hash depends on the arithmetic
    // staying 64 bits wide.
    key.bits[0] = 5;
    const uint64_t a = uint64_t(5) * 4097u + 0x7ED55D16u;
    EXPECT_EQ(ShaderProgramLookupCache::Hash(key), ((a ^ 0xC761C23Cu ^ (a >> 19)) * 33u + 0x165667B1u));
}

TEST(ShaderPass, LightModesAndPassFlags)
{
    Pass* pass = MakePass();
    struct Case
    {
        const char* text;
        int mode;
        int errors;
    };
    // The first row shows that case is ignored. "Forward" comes last on purpose: the same pass has
    // just resolved to 12, so the expected 0 shows that an unknown name resets the mode as well as
    // logging an error.
    const Case cases[] = {{"forwardadd", 5, 0}, {"ShadowCaster", 8, 0}, {"MotionVectors", 12, 0}, {"Forward", 0, 1}};
    for (const Case& c : cases)
    {
        // Restarted for each row, so the error count belongs to that row alone.
        testlog::Start();
        pass->tags[kShaderTagLightMode] = GetShaderTagID(c.text);
        pass->ResolveLightMode();
        EXPECT_EQ(pass->lightMode, c.mode) << c.text;
        EXPECT_EQ(testlog::CountContaining(std::string("Invalid lightMode: ") + c.text), c.errors) << c.text;
    }
    pass->tags[kShaderTagRequireOptions] = GetShaderTagID("SoftVegetation");
    pass->tags[kShaderTagPassFlags] = GetShaderTagID("OnlyDirectional");
    pass->ResolveLightMode();
    EXPECT_EQ(pass->passFlags, 0u) << "the substring test is case-sensitive on the first-registered text";
    // A different name gets its own registered text. This one holds the upper-case word followed
    // by more characters, so the flag is found inside a longer string, while the mixed-case
    // "OnlyDirectional" above gave none.
    pass->tags[kShaderTagPassFlags] = GetShaderTagID("ONLYDIRECTIONAL_PLEASE");
    pass->ResolveLightMode();
    EXPECT_EQ(pass->passFlags, (uint32_t)kPassFlagOnlyDirectional);
    pass->Release();
}

TEST(ShaderPass, StateDescriptionsClampAndStencilFacesFollowCull)
{
    DeviceScope scope;
    Pass* pass = MakePass();
    // The second member of StateValue is a property index, and -1 means that the number itself is
    // used. Several values here lie outside their range on purpose: 31 becomes 15, 12 becomes 8,
    // -1 becomes 0, 40 becomes 35 and the pass operation 9 becomes 7.
    pass->colorMask = StateValue{31, -1};
    pass->zTest = StateValue{12, -1};
    pass->blendSrc = StateValue{-1, -1};
    pass->blendOpColor = StateValue{40, -1};
    pass->stencilReadMask = StateValue{256, -1};
    pass->cull = StateValue{1, -1};
    // The two offsets are treated differently: the units lose their fraction (2.7 becomes 2),
    // while the factor stays a float at 1.5.
    pass->offsetUnits = StateValue{2.7f, -1};
    pass->offsetFactor = StateValue{1.5f, -1};
    pass->stencilBoth.compare = StateValue{3, -1};
    pass->stencilBoth.passOp = StateValue{9, -1};
    ShaderPropertySheet material;
    // Returns true when it adds an entry for the key and false when the key is already present.
    // The second call must also create nothing, which the four-name order below confirms.
    ASSERT_TRUE(pass->PrepareDeviceStates(0, &material, nullptr));
    EXPECT_FALSE(pass->PrepareDeviceStates(0, &material, nullptr)) << "one entry per key";
    // The raster description has to be built before the stencil one, because BuildStencilDesc
    // reads it to learn which faces are culled.
    const std::vector<std::string> order = {"blend", "depth", "raster", "stencil"};
    EXPECT_EQ(scope.device.order, order);
    const GfxBlendState& blend = scope.device.blends[0];
    EXPECT_EQ(blend.renderTargetWriteMask, 15);
    EXPECT_EQ(blend.srcBlend, 0);
    EXPECT_EQ(blend.blendOp, 35);
    EXPECT_EQ(scope.device.depths[0].depthFunc, 8);
    EXPECT_EQ(scope.device.rasters[0].cullMode, 1);
    EXPECT_EQ(scope.device.rasters[0].depthBias, 2);
    EXPECT_EQ(scope.device.rasters[0].slopeScaledDepthBias, 1.5f);
    const GfxStencilState& stencil = scope.device.stencils[0];
    EXPECT_EQ(stencil.readMask, 0) << "256 keeps its low 8 bits";
    EXPECT_TRUE(stencil.stencilEnable);
    EXPECT_EQ(stencil.stencilFuncBack, 3) << "front faces culled: the back face carries the shared values";
    EXPECT_EQ(stencil.stencilPassOpBack, 7);
    EXPECT_EQ(stencil.stencilFuncFront, 8) << "the front face keeps its start";
    // Byte records: the state has no padding, so equal states compare equal byte for byte.
    static_assert(std::has_unique_object_representations_v<GfxBlendState>);
    // Both objects start zeroed and are filled from the same inputs, so a field that
    // BuildBlendDesc set from anything else would show up as a byte difference.
    GfxBlendState a{}, b{};
    pass->BuildBlendDesc(&material, nullptr, a);
    pass->BuildBlendDesc(&material, nullptr, b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);

    // cull 2: the front face; cull 0: both.
    for (int cull : {0, 2})
    {
        // With cull 2 the back face keeps its starting compare value 8 and the front takes the
        // shared 3, the mirror image of the cull 1 case above. With cull 0 neither face is culled
        // and both take 3.
        pass->cull = StateValue{float(cull), -1};
        GfxRasterState raster;
        GfxStencilState s;
        pass->BuildRasterDesc(&material, nullptr, raster);
        pass->BuildStencilDesc(&material, nullptr, raster, s);
        EXPECT_EQ(s.stencilFuncFront, 3) << cull;
        EXPECT_EQ(s.stencilFuncBack, cull == 0 ? 3 : 8) << cull;
    }
    pass->Release();
}

TEST(ShaderPass, StateKeysAndTheirCacheEntries)
{
    DeviceScope scope;
    const Tinctor::FastPropertyName cullProperty("_PassTestCull");
    const Tinctor::FastPropertyName refProperty("_PassTestRef");
    Pass* pass = MakePass();
    // Here the states name properties, so their values come from the sheet passed in; the material
    // sets 1 or 2 for the cull mode.
    pass->cull = StateValue{2, cullProperty.index};
    pass->stencilRef = StateValue{0, refProperty.index};
    ShaderPropertySheet defaults;
    defaults.SetFloat(cullProperty, 2.0f);
    dynamic_array<int> shaderStateProperties;
    // Only the cull property is collected, although the stencil reference names one too. The
    // reference is handed to the device beside the state object when the pass is applied, so it
    // needs no cache entry of its own. For the same reason its absence from the defaults does not
    // raise stateUsesUndeclaredProperties.
    pass->CollectStateProperties(&defaults, shaderStateProperties);
    ASSERT_EQ(shaderStateProperties.size(), 1u);
    EXPECT_FALSE(pass->stateUsesUndeclaredProperties);
    // With no state properties each material gets key 0, the key other tests pass when their
    // states are constant.
    EXPECT_EQ(ComputeStateKey(dynamic_array<int>(), nullptr, nullptr), 0u);

    ShaderPropertySheet front, back;
    front.SetFloat(cullProperty, 1.0f);
    back.SetFloat(cullProperty, 2.0f);
    const uint32_t frontKey = ComputeStateKey(shaderStateProperties, &front, nullptr);
    const float one = 1.0f;
    // With one property the key is the hash of that value's four bytes alone, so materials with
    // equal values share an entry whatever else they contain.
    EXPECT_EQ(frontKey, MurmurHash2A(&one, 4, 0x9747B28Cu));
    const uint32_t backKey = ComputeStateKey(shaderStateProperties, &back, nullptr);
    EXPECT_NE(frontKey, backKey);
    // The back entry is prepared first, which makes it the one an unknown key such as 12345 falls
    // back to.
    pass->PrepareDeviceStates(backKey, &back, nullptr);
    pass->PrepareDeviceStates(frontKey, &front, nullptr);
    EXPECT_EQ(pass->stateCache.Size(), 2);

    ShaderPassContext context;
    // No programs: selection gives nothing, states still apply; an unknown key uses the first entry.
    pass->ApplyPass(frontKey, &front, context);
    EXPECT_EQ(scope.device.lastStencilRef, 0) << "a property neither sheet has gives 0";
    // Set after the states were prepared, and still seen by the next ApplyPass: the reference is
    // read from the sheet at each application, not stored in the cache entry.
    front.SetFloat(refProperty, 3.0f);
    pass->ApplyPass(12345, &front, context);
    EXPECT_EQ(scope.device.lastStencilRef, 3);
    pass->Release();
}

// The context's stencil flag: set, the pass sets its stencil state with its reference; clear, the
// pass only records the reference on the device (the caller keeps its own stencil state). Every
// applied pass, whatever its kind, counts as a set-pass call.
TEST(ShaderPass, StencilFlagAndSetPassCount)
{
    DeviceScope scope;
    const Tinctor::FastPropertyName refProperty("_PassTestStencilRef");
    Pass* pass = MakePass();
    pass->stencilRef = StateValue{0, refProperty.index};
    pass->stencilBoth.compare = StateValue{3, -1};
    ShaderPropertySheet material;
    material.SetFloat(refProperty, 5.0f);
    pass->PrepareDeviceStates(0, &material, nullptr);
    ASSERT_EQ(pass->stateCache.Size(), 1);
    // A baseline, so the final check counts this test's applications alone and does not rely on
    // the device's counter starting at zero.
    const int before = scope.device.GetFrameStats().stateChanges.setPassCalls;

    ShaderPassContext context;
    ASSERT_EQ(context.usePassStencilState, 1) << "set by default";
    pass->ApplyPass(0, &material, context);
    context.usePassStencilState = 0;
    material.SetFloat(refProperty, 7.0f);
    pass->ApplyPass(0, &material, context);
    EXPECT_EQ(scope.device.GetShaderStencilRef(), 7);
    context.usePassStencilState = 1;
    pass->ApplyPass(0, &material, context);
    const std::vector<std::string> expected = {"SetStencilState(1, 5)", "SetShaderStencilRef(7)", "SetStencilState(1, 7)"};
    EXPECT_EQ(scope.device.stencilCalls, expected);

    // A use pass returns null channels, yet it still adds one to the count, which brings the total
    // from three to four.
    Pass* usePass = QORVA_NEW(Pass, kMemShader)(kPassUse);
    GpuProgramVariant* out[kShaderTypeCount];
    EXPECT_EQ(usePass->ApplyPass(0, nullptr, context, out), nullptr);
    EXPECT_EQ(scope.device.GetFrameStats().stateChanges.setPassCalls - before, 4) << "three normal passes and a use pass";
    usePass->Release();
    pass->Release();
}

namespace
{
// These live at namespace scope because the fallback lambdas capture nothing and can reach only
// such variables.
Pass* gErrorPass = nullptr;
int gQueuedForErrorShader = 0;
int gQueuedForSubShaderCheck = 0;
int gLastQueuedShader = 0;
}  // namespace

TEST(ShaderPass, SelectionCachesAndExcludesWhatTheDeviceRefuses)
{
    DeviceScope scope;
    enum { K1 = 50, K2 = 51 };
    Pass* pass = MakePass();
    ShaderProgram* vertex = QORVA_NEW(ShaderProgram, kMemShader)(2, kShaderVertex);
    ShaderProgram* fragment = QORVA_NEW(ShaderProgram, kMemShader)(2, kShaderFragment);
    vertex->AddVariant(MakeVariant(*pass, Keys({K1})));
    vertex->AddVariant(MakeVariant(*pass, Keys({})));
    fragment->AddVariant(MakeVariant(*pass, Keys({K1}), 'X'));  // the device refuses it
    fragment->AddVariant(MakeVariant(*pass, Keys({})));
    pass->SetStageProgram(kShaderVertex, vertex);
    pass->SetStageProgram(kShaderFragment, fragment);
    // Drops the creating reference. The pass keeps its own, so the local pointers remain usable
    // until pass->Release, and the variant counts below depend on that.
    vertex->Release();
    fragment->Release();

    ShaderPassContext context;
    // {K1} is the exact match in both stages, so the first try picks the accepted vertex variant
    // together with the refused fragment variant.
    context.keywords = Keys({K1});
    GpuProgramVariant* selected[kShaderTypeCount];
    testlog::Start();
    const ChannelAssigns* channels = pass->ApplyPass(0, nullptr, context, selected);
    // The refused fragment variant's set and the requested set are excluded in both stages, so the
    // retry picks the keyword-less variants.
    ASSERT_NE(selected[kShaderVertex], nullptr);
    ASSERT_NE(selected[kShaderFragment], nullptr);
    // The vertex stage changes too, although its {K1} program was accepted: both stages give up
    // the failed set together.
    EXPECT_EQ(selected[kShaderVertex]->keywordSet, Keys({}));
    EXPECT_EQ(selected[kShaderFragment]->keywordSet, Keys({}));
    EXPECT_EQ(channels, &selected[kShaderVertex]->channelAssigns);
    EXPECT_FALSE(pass->isBroken);
    EXPECT_EQ(vertex->GetVariantCount(), 1) << "failed variants are removed without graphics jobs";
    EXPECT_EQ(fragment->GetVariantCount(), 1);
    // The vertex variant {K1} was chosen (and its program created) before the fragment stage
    // failed, so a material's pass cache may hold it: removed variants are retired with their
    // device programs until the caches have been reset, then released.
    EXPECT_EQ(GetRetiredVariantCount(), 2u);

    // The answer is cached: no new device programs on the second application.
    const int created = scope.device.createdPrograms.load();
    GpuProgramVariant* again[kShaderTypeCount];
    pass->ApplyPass(0, nullptr, context, again);
    EXPECT_EQ(again[kShaderVertex], selected[kShaderVertex]);
    EXPECT_EQ(scope.device.createdPrograms.load(), created);
    pass->Release();
    EXPECT_EQ(GetRetiredVariantCount(), 2u) << "the pass's end does not release what it retired";
    // The retired list is shared by all passes. Emptying it here matters to later tests that
    // expect an absolute count of 0.
    ReleaseRetiredVariants();
    EXPECT_EQ(GetRetiredVariantCount(), 0u);
}

namespace
{
// The error shader (one pass with plain programs, gErrorPass) and the selection fallbacks that
// count what is queued for the error shader and the sub-shader check.
void InstallErrorShader()
{
    // The caller installs this after its DeviceScope and, at the end, first restores empty
    // fallbacks and then releases gErrorPass.
    gErrorPass = MakePass();
    ShaderProgram* errorVertex = QORVA_NEW(ShaderProgram, kMemShader)(1, kShaderVertex);
    ShaderProgram* errorFragment = QORVA_NEW(ShaderProgram, kMemShader)(1, kShaderFragment);
    errorVertex->AddVariant(MakeVariant(*gErrorPass, Keys({})));
    errorFragment->AddVariant(MakeVariant(*gErrorPass, Keys({})));
    gErrorPass->SetStageProgram(kShaderVertex, errorVertex);
    gErrorPass->SetStageProgram(kShaderFragment, errorFragment);
    errorVertex->Release();
    errorFragment->Release();
    SelectionFallbacks fallbacks;
    fallbacks.errorShaderPass = [] { return gErrorPass; };
    // The counters are not reset here, so a test that follows another user of them has to zero
    // them itself.
    fallbacks.queueForErrorShader = [](int id) { ++gQueuedForErrorShader, gLastQueuedShader = id; };
    fallbacks.queueForSubShaderCheck = [](int id) { ++gQueuedForSubShaderCheck, gLastQueuedShader = id; };
    SetSelectionFallbacks(fallbacks);
}
}  // namespace

TEST(ShaderPass, NoRunnableVariantFallsBackToTheErrorShaderAfterTenTries)
{
    DeviceScope scope;
    InstallErrorShader();

    // Twelve fragment variants, every one refused: ten tries, then the error shader; with graphics
    // jobs on nothing is removed and the warning is logged.
    Pass* pass = MakePass();
    ShaderProgram* vertex = QORVA_NEW(ShaderProgram, kMemShader)(1, kShaderVertex);
    ShaderProgram* fragment = QORVA_NEW(ShaderProgram, kMemShader)(12, kShaderFragment);
    vertex->AddVariant(MakeVariant(*pass, Keys({})));
    // Nothing is requested, so all twelve variants tie with one unrequested keyword each. Every
    // failure excludes just that variant's set, and each retry moves on to another variant until
    // the limit stops it with two untried.
    for (int k = 0; k < 12; ++k)
        fragment->AddVariant(MakeVariant(*pass, Keys({60 + k}), 'X'));
    pass->SetStageProgram(kShaderVertex, vertex);
    pass->SetStageProgram(kShaderFragment, fragment);
    vertex->Release();
    fragment->Release();
    const int createdBefore = scope.device.createdPrograms.load();
    ShaderPassContext context;
    context.jobifiedRendering = 1;
    GpuProgramVariant* selected[kShaderTypeCount];
    testlog::Start();
    pass->ApplyPass(0, nullptr, context, selected, nullptr, 4242);
    EXPECT_EQ(gLastQueuedShader, 4242) << "the drawn shader is the one queued";
    // Both stages are replaced, although the pass's own vertex program was accepted: the error
    // shader is drawn as a whole pair.
    EXPECT_EQ(selected[kShaderVertex], gErrorPass->programs[kShaderVertex]->GetVariant(0));
    EXPECT_EQ(selected[kShaderFragment], gErrorPass->programs[kShaderFragment]->GetVariant(0));
    EXPECT_EQ(gQueuedForSubShaderCheck, 1);
    EXPECT_EQ(gQueuedForErrorShader, 0);
    EXPECT_EQ(fragment->GetVariantCount(), 12) << "graphics jobs: nothing is removed";
    EXPECT_EQ(testlog::CountContaining("ShaderProgram is unsupported, but because jobified rendering is enabled"), 1);
    // Ten fragment programs were tried (plus the vertex program and the error shader's two).
    EXPECT_EQ(scope.device.createdPrograms.load() - createdBefore, 1 + 10 + 2);
    EXPECT_EQ(GetRetiredVariantCount(), 0u);
    // Drawn without a shader (as clears and image effects are), nothing is queued.
    pass->ApplyPass(0, nullptr, context, selected);
    EXPECT_EQ(gQueuedForSubShaderCheck, 1);
    EXPECT_EQ(gQueuedForErrorShader, 0);

    // The fallbacks are cleared before the error pass is released, so the selection code cannot be
    // given a pointer to a dead pass.
    SetSelectionFallbacks(SelectionFallbacks());
    pass->Release();
    gErrorPass->Release();
}

// With graphics jobs a refused variant cannot be removed while drawing. When that leaves a stage
// with nothing to draw, the error shader draws (not nothing); either way the main thread's
// sub-shader check is queued, and that check removes (retires) the refused variants, so a pass
// left without programs makes its sub-shader unsupported.
TEST(ShaderPass, AJobifiedFailureIsDrawnWithTheErrorShaderAndRemovedByTheMainThreadsCheck)
{
    DeviceScope scope;
    InstallErrorShader();
    // Zeroed because the counters keep their values between tests in one process.
    gQueuedForErrorShader = gQueuedForSubShaderCheck = 0;

    struct Case
    {
        bool secondVertexVariant;  // a keyword-less vertex variant the retry can take
    };
    // The first round leaves the vertex stage without a usable variant; the second leaves it a
    // keyword-less one. The check is queued once in both, so a successful retry does not hide the
    // refusal from the main thread.
    for (const Case c : {Case{false}, Case{true}})
    {
        gQueuedForSubShaderCheck = 0;
        Pass* pass = MakePass();
        ShaderProgram* vertex = QORVA_NEW(ShaderProgram, kMemShader)(2, kShaderVertex);
        ShaderProgram* fragment = QORVA_NEW(ShaderProgram, kMemShader)(1, kShaderFragment);
        vertex->AddVariant(MakeVariant(*pass, Keys({90}), 'X'));  // compiled at its first draw, refused
        if (c.secondVertexVariant)
            vertex->AddVariant(MakeVariant(*pass, Keys({})));
        fragment->AddVariant(MakeVariant(*pass, Keys({})));
        pass->SetStageProgram(kShaderVertex, vertex);
        pass->SetStageProgram(kShaderFragment, fragment);
        vertex->Release();
        fragment->Release();
        ShaderPassContext context;
        context.jobifiedRendering = 1;
        context.keywords = Keys({90});
        GpuProgramVariant* selected[kShaderTypeCount];
        pass->ApplyPass(0, nullptr, context, selected, nullptr, 5151);
        EXPECT_EQ(gQueuedForSubShaderCheck, 1) << c.secondVertexVariant;
        EXPECT_EQ(gLastQueuedShader, 5151);
        EXPECT_EQ(vertex->GetVariantCount(), c.secondVertexVariant ? 2 : 1) << "nothing removed while jobs draw";
        if (c.secondVertexVariant)
        {
            ASSERT_NE(selected[kShaderVertex], nullptr);
            EXPECT_EQ(selected[kShaderVertex]->keywordSet, Keys({}));
        }
        else
        {
            EXPECT_EQ(selected[kShaderVertex], gErrorPass->programs[kShaderVertex]->GetVariant(0));
            EXPECT_EQ(selected[kShaderFragment], gErrorPass->programs[kShaderFragment]->GetVariant(0));
        }

        // The main thread's check: the refused variant goes (retired, not freed).
        SubShader* sub = QORVA_NEW(SubShader, kMemShader)();
        // The sub-shader takes over this test's reference to the pass: no pass->Release follows,
        // and deleting the sub-shader ends both.
        sub->AddPass(pass);
        const size_t retired = GetRetiredVariantCount();
        EXPECT_EQ(sub->RemoveUnsupportedPasses(), c.secondVertexVariant) << "a pass without programs is unsupported";
        EXPECT_EQ(GetRetiredVariantCount(), retired + 1);
        // Has to be read before the sub-shader is deleted, because the pass's reference is what
        // keeps this program alive.
        EXPECT_EQ(vertex->GetVariantCount(), c.secondVertexVariant ? 1 : 0);
        QORVA_DELETE(sub, kMemShader);
        ReleaseRetiredVariants();
    }
    EXPECT_EQ(gQueuedForErrorShader, 0);
    SetSelectionFallbacks(SelectionFallbacks());
    gErrorPass->Release();
}

TEST(ShaderPass, EightThreadsApplyOnePass)
{
    DeviceScope scope;
    Pass* pass = MakePass();
    ShaderProgram* vertex = QORVA_NEW(ShaderProgram, kMemShader)(8, kShaderVertex);
    ShaderProgram* fragment = QORVA_NEW(ShaderProgram, kMemShader)(8, kShaderFragment);
    // Keyword sets {70} to {77}, one variant per set and stage. Only the fragment variant for {73}
    // is refused, so a single set takes the retry path while the other seven match exactly.
    for (int k = 0; k < 8; ++k)
    {
        vertex->AddVariant(MakeVariant(*pass, Keys({70 + k})));
        fragment->AddVariant(MakeVariant(*pass, Keys({70 + k}), k == 3 ? 'X' : 'A'));
    }
    pass->SetStageProgram(kShaderVertex, vertex);
    pass->SetStageProgram(kShaderFragment, fragment);
    vertex->Release();
    fragment->Release();
    ShaderPropertySheet material;
    // Done before the threads start, so that they share a filled state cache.
    pass->PrepareDeviceStates(0, &material, nullptr);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The current device is a per-thread setting, and DeviceScope made it current for the
            // test's own thread only.
            SetGfxDeviceForCurrentThread(&scope.device);
            ShaderPassContext context;
            // Keeps refused variants in place during drawing, so no thread removes one from a list
            // that the others are searching.
            context.jobifiedRendering = 1;
            for (int i = 0; i < 200; ++i)
            {
                // At the same step each thread asks for a different set, and over 200 iterations
                // each thread visits every set 25 times. For k = 3 the vertex set is not compared,
                // since the refused {73} makes both stages settle on some other variant. The
                // fragment program must be a supported one in every case.
                const int k = (t + i) % 8;
                context.keywords = Keys({70 + k});
                GpuProgramVariant* selected[kShaderTypeCount];
                pass->ApplyPass(0, &material, context, selected);
                if (selected[kShaderVertex] == nullptr || selected[kShaderFragment] == nullptr)
                    mismatches++;
                else if (k != 3 && selected[kShaderVertex]->keywordSet != Keys({70 + k}))
                    mismatches++;
                else if (selected[kShaderFragment]->program == nullptr || !selected[kShaderFragment]->program->IsSupported())
                    mismatches++;
            }
            SetGfxDeviceForCurrentThread(nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    // The workers only raise an atomic counter; the test framework sees the result here, after all
    // of them have been joined.
    EXPECT_EQ(mismatches.load(), 0);
    pass->Release();
}

TEST(ShaderPass, ProgramParametersHashFollowsTheValuesTheProgramsRead)
{
    DeviceScope scope;
    Pass* pass = MakePass();
    ShaderProgram* vertex = QORVA_NEW(ShaderProgram, kMemShader)(1, kShaderVertex);
    GpuProgramVariant* variant = MakeVariant(*pass, Keys({}));
    vertex->AddVariant(variant);
    pass->SetStageProgram(kShaderVertex, vertex);
    vertex->Release();
    variant->EnsureDeviceProgram();
    // Creating the program may leave the variant without parameters. The test then supplies them,
    // so that there is a table in which to declare property 900.
    if (variant->parameters == nullptr)
        variant->parameters = QORVA_NEW(GpuProgramParameters, kMemShader)();
    variant->parameters->AddValueParam(900, 0, 0, 0, 4, -1, nullptr);
    variant->parameters->CalculateValuesSize();

    ShaderPassContext context;
    ShaderPropertySheet a, b, c;
    const float one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2};
    a.SetVector(900, one);
    b.SetVector(900, one);
    b.SetFloat(901, 5.0f);  // not read by the program
    c.SetVector(900, two);
    // Sheets a and b agree on property 900 and differ only in 901, which no program declares, so
    // their hashes must match. Sheet c changes 900 itself from ones to twos and must differ.
    const uint32_t ha = ComputeProgramParametersHash(*pass, Keys({}), &a, context);
    EXPECT_EQ(ha, ComputeProgramParametersHash(*pass, Keys({}), &b, context));
    EXPECT_NE(ha, ComputeProgramParametersHash(*pass, Keys({}), &c, context));
    // The pass has a single variant, so {3} selects the same program and reads the same values as
    // the empty set; the keyword set alone makes the difference.
    EXPECT_NE(ha, ComputeProgramParametersHash(*pass, Keys({3}), &a, context)) << "the keyword set is hashed too";
    pass->Release();
}

// The GI kit's blocks, runtime inputs and solver, the solver against an independent numpy model of
// the same block files.
#include "Platform/GIKit/GIKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Enlighten;

namespace
{
// A plain thread group: one std::thread per task.
class PlainThreadGroup : public IThreadGroup
{
public:
    explicit PlainThreadGroup(int n) : m_Count(n) {}
    // Deletes itself, so a group has to come from new, as in the solver test, and must not be
    // touched after this call.
    void Release() override { delete this; }
    void Start() override {}
    void Stop() override {}
    int GetNumThreads() const override { return m_Count; }
    // Reads m_Count entries of tasks, one per thread, and returns only when every thread has run
    // out of steps, so the caller may reuse or drop the array afterwards.
    int ExecuteTaskOnAllThreads(ThreadGroupTask* tasks) override
    {
        // The lambda copies its task by value, so no thread depends on the loop variable. It then
        // calls ExecuteTaskStep until that returns false, and each call that returned true counts
        // as one step.
        std::vector<std::thread> threads;
        for (int i = 0; i < m_Count; ++i)
            threads.emplace_back([t = tasks[i], this] {
                while (ExecuteTaskStep(t.worker, t.threadIndex))
                    m_Steps.fetch_add(1);
            });
        // Destroying a std::thread that is still joinable ends the process, so every thread is
        // joined before the vector goes out of scope. The joins also make all the step counts
        // visible to the caller.
        for (std::thread& t : threads)
            t.join();
        return m_Count;
    }
    // Atomic because all the threads add to it. It is never reset, so it covers every pass run on
    // this group, and the solver test relies on that total.
    std::atomic<int> m_Steps{0};

private:
    int m_Count;
};

// A texture updater over a plain pixel buffer.
class BufferUpdater : public ITextureUpdater
{
public:
    // Does nothing, since the updater is a member of its BufferTexture and goes away with it.
    void Release() override {}
    void Destroy() override {}
    void* GetTextureDestination() override { return m_Destination; }
    int32_t GetRowPitch() override { return m_RowPitch; }
    int32_t QueryZero() override { return 0; }
    int32_t QueryOne() override { return 1; }
    void NotifyA() override {}
    void NotifyB() override {}
    void NotifyC() override {}
    void NotifyD() override {}
    bool IsKind(int32_t k) override { return k == m_Kind; }
};
// Hands out its own m_Updater, which points into m_Pixels. A copied or moved texture would still
// carry the old destination pointer, so instances stay where they were constructed.
class BufferTexture : public IGpuTexture
{
public:
    // Pixels start as 0xdeadbeef, so a texel the solver never wrote can be told from one it wrote.
    BufferTexture(int w, int h, int output, int colorSpace) : m_Pixels((size_t)w * h, 0xdeadbeefu)
    {
        m_Updater.m_Width = w;
        m_Updater.m_Height = h;
        // The pitch is in bytes, four per pixel: a 24 wide texture has a pitch of 96.
        m_Updater.m_RowPitch = w * 4;
        // This raw pointer stays good only while the vector keeps its storage. Refilling with the
        // same size is fine, growing it is not.
        m_Updater.m_Destination = m_Pixels.data();
        m_Updater.m_OutputIndex = output;
        m_Updater.m_ColorSpace = colorSpace;
    }
    // Only records the call. The textures live on the stack of the test's run lambda, which reads
    // the flag once the manager is gone.
    void Release() override { m_Released = true; }
    void Destroy() override {}
    ITextureUpdater* GetUpdater() override { return &m_Updater; }
    std::vector<uint32_t> m_Pixels;
    BufferUpdater m_Updater;
    bool m_Released = false;
};

GeoGuid Guid(uint64_t a, uint64_t b)
{
    GeoGuid g;
    g.A = a;
    g.B = b;
    return g;
}

// Builds one quad from a corner and its two edge vectors. The lists are copied without a length
// check, so none may be longer than its target array; elements left out stay zero because q is
// value-initialised.
PrecomputeQuad Quad(std::initializer_list<float> o, std::initializer_list<float> u, std::initializer_list<float> v, int cu, int cv,
                    std::initializer_list<float> albedo, std::initializer_list<float> emission, bool inSystem,
                    std::initializer_list<int> rect, int instance)
{
    PrecomputeQuad q{};
    std::copy(o.begin(), o.end(), q.origin);
    std::copy(u.begin(), u.end(), q.edgeU);
    std::copy(v.begin(), v.end(), q.edgeV);
    q.clustersU = cu;
    q.clustersV = cv;
    std::copy(albedo.begin(), albedo.end(), q.albedo);
    std::copy(emission.begin(), emission.end(), q.emission);
    q.inSystem = inSystem;
    std::copy(rect.begin(), rect.end(), q.outputRect);
    q.instance = instance;
    return q;
}

// A floor, a red back wall, an emissive panel and a blocker that only casts occlusion.
struct Scene
{
    PrecomputeOutput blocks;
    // A quad's instance number indexes this list: instance 1, the wall, is Guid(2, 2), which the
    // dynamic emission test uses to address it.
    std::vector<GeoGuid> instances{Guid(1, 1), Guid(2, 2), Guid(3, 3)};
    Scene()
    {
        // Quad order fixes cluster order: the floor has 6 x 6 = 36 clusters (0 to 35), the wall 6
        // x 4 = 24 (36 to 59), the panel 2 x 2 = 4 (60 to 63) and the blocker none. The output
        // rectangles, as x, y, width and height, must not overlap and must fit the 24 x 16 atlas.
        // The tests hard-code these numbers, so change both together.
        std::vector<PrecomputeQuad> quads = {
            Quad({-2, 0, 2}, {4, 0, 0}, {0, 0, -4}, 6, 6, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, true, {0, 0, 12, 12}, 0),
            Quad({-2, 0, -2}, {4, 0, 0}, {0, 3, 0}, 6, 4, {0.9f, 0.2f, 0.2f}, {0, 0, 0}, true, {12, 0, 12, 8}, 1),
            Quad({1.9f, 0.5f, 1}, {0, 0, -1}, {0, 1, 0}, 2, 2, {0.1f, 0.1f, 0.1f}, {1.5f, 1.8f, 2.0f}, true, {12, 8, 4, 4}, 2),
            Quad({-1, 1.5f, 1}, {1, 0, 0}, {0, 0, -1}, 0, 0, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0, 0}, -1),
        };
        std::vector<PrecomputeProbe> probes = {{{0.0f, 1.0f, 0.0f}}, {{-1.0f, 0.5f, 1.0f}}};
        EXPECT_TRUE(Precompute(Guid(0xabc, 0x123), Guid(0xdef, 0x456), instances, quads, probes, 24, 16, blocks));
    }
};

// Runs a block reader over a byte vector. T has to be named by the caller since it appears only in
// the return type, while F is deduced. The stream exists just for the call, and a refused block
// comes back as null.
template<class T, class F> T* Read(const std::vector<uint8_t>& bytes, F reader)
{
    Geo::MemoryStream s(bytes.data(), bytes.size());
    return reader(s);
}

// Reads five of the scene's blocks and owns the results. A copy would release the same pointers
// twice, so it is only ever used as a local. A failed read leaves a null member, which the first
// test asserts against.
struct LoadedSystem
{
    InputWorkspace* iws = nullptr;
    PrecomputedVisibilityData* vis = nullptr;
    ClusterAlbedoWorkspaceMaterialData* caw = nullptr;
    RadSystemCore* core = nullptr;
    RadProbeSetCore* rpc = nullptr;
    explicit LoadedSystem(const PrecomputeOutput& b)
    {
        iws = Read<InputWorkspace>(b.inputWorkspace, [](Geo::IGeoStream& s) { return ReadInputWorkspace(s, 0xFF); });
        vis = Read<PrecomputedVisibilityData>(b.visibility, [](Geo::IGeoStream& s) { return ReadPrecomputedVisibilityData(s); });
        caw = Read<ClusterAlbedoWorkspaceMaterialData>(b.materialData, [](Geo::IGeoStream& s) { return ReadClusterAlbedoWorkspaceMaterialData(s); });
        // The mask 4 selects the section the solver needs; the first test shows that a mask of 1
        // yields null for the same bytes.
        core = Read<RadSystemCore>(b.core, [](Geo::IGeoStream& s) { return ReadRadSystemCore(s, 4); });
        rpc = Read<RadProbeSetCore>(b.probeSetCore, [](Geo::IGeoStream& s) { return ReadRadProbeSetCore(s, 0xFF); });
    }
    ~LoadedSystem()
    {
        ReleaseInputWorkspace(iws);
        ReleasePrecomputedVisibilityData(vis);
        ReleaseClusterAlbedoWorkspaceMaterialData(caw);
        ReleaseRadSystemCore(core);
        ReleaseRadProbeSetCore(rpc);
    }
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

std::string TempFolder()
{
    // Has to be a writable array, because mkdtemp replaces the X characters in place and returns a
    // pointer into it. The result is turned into a std::string before the array dies.
    char pattern[] = "/tmp/gikit-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

// Finds the first line whose first word is name and returns the numbers after it. A file that
// can't be opened and a name that isn't there both give an empty vector, which the size checks in
// the solver test catch.
std::vector<float> Line(const std::string& path, const std::string& name)
{
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line))
    {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key != name)
            continue;
        std::vector<float> v;
        float x;
        // Stops at the end of the line or at the first token that is not a number.
        while (in >> x)
            v.push_back(x);
        return v;
    }
    return {};
}

std::string Join(const float* v, size_t n)
{
    std::ostringstream out;
    // Nine significant digits are enough to restore any 32-bit float exactly, so the Python model
    // starts from the same inputs: 0.1f is written as 0.100000001.
    out.precision(9);
    for (size_t i = 0; i < n; ++i)
        out << (i ? "," : "") << v[i];
    return out.str();
}
}  // namespace

TEST(GIKitBlocks, EveryBlockReadsBackAndShortOrDamagedStreamsAreRefused)
{
    Scene scene;
    LoadedSystem loaded(scene.blocks);
    ASSERT_NE(loaded.iws, nullptr);
    ASSERT_NE(loaded.vis, nullptr);
    ASSERT_NE(loaded.caw, nullptr);
    ASSERT_NE(loaded.core, nullptr);
    ASSERT_NE(loaded.rpc, nullptr);
    // The blocker has no clusters, so it is absent from the sum, which comes to 64.
    EXPECT_EQ(loaded.iws->clusterCount, 36 + 24 + 4);
    EXPECT_EQ(loaded.core->outputWidth, 24);
    EXPECT_EQ(loaded.core->systemId, Guid(0xabc, 0x123));
    EXPECT_EQ(loaded.rpc->probeCount, 2);
    EXPECT_EQ(loaded.caw->instanceCount, 3);
    // The core's first 16 bytes are its system id.
    uint64_t first[2];
    memcpy(first, static_cast<const void*>(loaded.core), 16);
    EXPECT_EQ(first[0], 0xabcu);
    EXPECT_EQ(first[1], 0x123u);

    // Truncated anywhere, a magic byte changed or an out-of-range texel cluster: refused.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), scene.blocks.core.size() / 2, scene.blocks.core.size() - 1})
    {
        // The cuts cover an empty stream, one ending inside the first 8 bytes, one ending early in
        // the block, one at half its length and one lacking just the last byte.
        Geo::MemoryStream s(scene.blocks.core.data(), cut);
        EXPECT_EQ(ReadRadSystemCore(s, 4), nullptr) << cut;
    }
    std::vector<uint8_t> damaged = scene.blocks.core;
    // Flipping a bit with XOR changes the byte whatever its value was.
    damaged[0] ^= 1;
    EXPECT_EQ(Read<RadSystemCore>(damaged, [](Geo::IGeoStream& s) { return ReadRadSystemCore(s, 4); }), nullptr);
    // Starts again from the good bytes, so the oversized count is the only damage and the refusal
    // can't come from the magic byte.
    damaged = scene.blocks.core;
    const int32_t huge = kMaxClusters + 1;
    // The count sits at byte 32. A change to the layout before it moves this offset, and the test
    // would then damage some other field.
    memcpy(damaged.data() + 8 + 16 + 8, &huge, 4);  // the cluster count
    EXPECT_EQ(Read<RadSystemCore>(damaged, [](Geo::IGeoStream& s) { return ReadRadSystemCore(s, 4); }), nullptr);
    // A core mask without the solver section reads nothing.
    EXPECT_EQ(Read<RadSystemCore>(scene.blocks.core, [](Geo::IGeoStream& s) { return ReadRadSystemCore(s, 1); }), nullptr);

    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    Geo::MemoryStream s(scene.blocks.systemTexture.data(), scene.blocks.systemTexture.size());
    EXPECT_TRUE(texture->ReadFromStream(s, -1));
    EXPECT_EQ(texture->GetWidth(), 24);
    EXPECT_EQ(texture->GetPixels()[0], 0xff7f7f7fu);
    Geo::MemoryStream shortStream(scene.blocks.systemTexture.data(), scene.blocks.systemTexture.size() - 1);
    EXPECT_FALSE(texture->ReadFromStream(shortStream, -1));
    texture->Release();
}

TEST(GIKitInputs, TexturesFeedTheBuffersAndDynamicEmissionOverridesAnInstance)
{
    Scene scene;
    LoadedSystem loaded(scene.blocks);
    // The objects are built inside these vectors, so the sizes must be computed first and the
    // vectors must outlive the pointers. No release calls follow; the memory goes with the
    // vectors.
    std::vector<uint8_t> wsMemory(CalcDynamicMaterialWorkspaceSize(loaded.caw)), albedoMemory(CalcAlbedoBufferSize(loaded.iws)),
        emissionMemory(CalcEmissiveBufferSize(loaded.iws));
    DynamicMaterialWorkspace* ws = CreateDynamicMaterialWorkspace(loaded.caw, wsMemory.data());
    AlbedoBuffer* albedo = CreateAlbedoBuffer(loaded.iws, albedoMemory.data());
    EmissiveBuffer* emission = CreateEmissiveBuffer(loaded.iws, emissionMemory.data());
    int32_t w = 0, h = 0;
    // Level 1 halves the 24 x 16 atlas on both axes.
    ASSERT_TRUE(GetTextureSize(loaded.core, 1, w, h));
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 8);
    // A 12 x 8 image: left half (the floor) blue-ish, everything else empty (keeps the default).
    std::vector<uint8_t> image((size_t)w * h * 4, 0);
    // Columns 0 to 5 here are columns 0 to 11 at full size, the width of the floor's rectangle.
    // The wall's columns keep alpha 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 6; ++x)
        {
            uint8_t* t = &image[((size_t)y * w + x) * 4];
            // As fractions of 255 these are 0.2, 0.4 and 0.8, the values expected in the albedo
            // buffer below. The alpha of 255 marks the texel as filled.
            t[0] = 51, t[1] = 102, t[2] = 204, t[3] = 255;
        }
    const InputTextureSamplePointer tex{image.data(), w, h, w * 4};
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(ws, loaded.caw, tex, 1, albedo));
    EXPECT_FLOAT_EQ(albedo->values[0], 0.2f);
    EXPECT_FLOAT_EQ(albedo->values[2], 0.8f);
    // Buffers hold three floats per cluster, so 36 * 3 is the red value of the wall's first
    // cluster.
    EXPECT_FLOAT_EQ(albedo->values[36 * 3], 0.9f);  // the wall keeps its precomputed albedo
    // The scale multiplies the texture colour: 0.2 * 97 = 19.4 for the floor's red.
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(ws, loaded.caw, tex, 97.0f, 1, emission));
    EXPECT_NEAR(emission->values[0], 0.2f * 97.0f, 1e-4);
    EXPECT_EQ(emission->values[36 * 3], 0.0f);

    std::vector<uint8_t> lookup(CalcMaterialGuidsLookupWorkspaceSize(loaded.caw));
    const float colour[4] = {3, 2, 1, 1};
    const GeoGuid any = GeoGuid::Invalid();
    // Order matters: an instance has to be made dynamic before it accepts a colour, and the same
    // call succeeds two lines further down.
    EXPECT_FALSE(SetMaterialEmissiveColour(ws, loaded.caw, Guid(2, 2), any, any, colour, lookup.data()));  // not dynamic yet
    EXPECT_TRUE(InitialiseMaterialEmissiveAsDynamic(ws, loaded.caw, Guid(2, 2), any, any, lookup.data()));
    EXPECT_TRUE(SetMaterialEmissiveColour(ws, loaded.caw, Guid(2, 2), any, any, colour, lookup.data()));
    // Guid(9, 9) is not among the scene's instances, so there is nothing to make dynamic.
    EXPECT_FALSE(InitialiseMaterialEmissiveAsDynamic(ws, loaded.caw, Guid(9, 9), any, any, lookup.data()));
    // The colour calls above are not given the emissive buffer; this step brings the dynamic
    // colour into it. The floor is not dynamic, so its value from the texture has to survive.
    ASSERT_TRUE(UpdateEmissiveBuffer(ws, loaded.caw, emission));
    EXPECT_EQ(emission->values[36 * 3], 3.0f);  // the wall (instance 1) emits the colour now
    EXPECT_NEAR(emission->values[0], 0.2f * 97.0f, 1e-4);

    // RGBM: decoding 5 a^y rgb gives the value back within the byte steps.
    const float values[][3] = {{0.5f, 0.25f, 0.1f}, {4.0f, 1.0f, 0.0f}, {0, 0, 0}, {0.01f, 0.02f, 0.03f}};
    // The samples cover a mid tone, a bright value near the factor of 5, pure black, where a
    // division by the largest channel would go wrong, and a very dark colour where byte steps
    // weigh most.
    for (const auto& v : values)
        for (bool linear : {false, true})
        {
            const uint32_t t = EncodeRealtimeRGBM(v, linear);
            const float a = (t >> 24) / 255.0f;
            // In the non-linear form alpha is gamma coded as well, so the multiplier is decoded
            // with the same 1 / 2.2 power as the expected colour.
            const float m = 5.0f * (linear ? a : std::pow(a, 1.0f / 2.2f));
            for (int c = 0; c < 3; ++c)
            {
                const float decoded = m * ((t >> (8 * c)) & 0xff) / 255.0f;
                const float expected = linear ? v[c] : std::pow(v[c], 1.0f / 2.2f);
                // With the multiplier at its top of 5, one byte step of a channel is 5 / 255 =
                // 0.0196. Rounding to the nearest step is then off by up to 0.0098, just inside
                // the tolerance.
                EXPECT_NEAR(decoded, expected, 0.011f) << v[c] << " linear " << linear;
            }
        }
}

// The solver on two threads against numpy's direct solve, atlases and probes within 1e-4; the
// same solve on one thread gives the same bytes.
TEST(GIKitSolver, MatchesAnIndependentNumpyModelAndDoesNotDependOnTheThreadCount)
{
    Scene scene;
    LoadedSystem loaded(scene.blocks);
    const int n = loaded.iws->clusterCount;
    std::vector<float> albedo((size_t)n * 3), emission((size_t)n * 3);
    memcpy(albedo.data(), loaded.caw->defaultAlbedo, albedo.size() * 4);
    memcpy(emission.data(), loaded.caw->defaultEmission, emission.size() * 4);
    // An environment cube of r = 2 with a different colour per face.
    const int r = 2;
    // Laid out face by face, r * r texels each, four floats per texel. Face 2, texel 3 is texel
    // 11, with red 0.3 + 0.03 = 0.33 and green 0.05 * 4 = 0.2. Red varies within a face too, so a
    // mix-up of faces or texels would show in the comparison.
    std::vector<float> cube((size_t)6 * r * r * 4);
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < r * r; ++t)
        {
            float* texel = &cube[((size_t)f * r * r + t) * 4];
            texel[0] = 0.1f * (f + 1) + 0.01f * t;
            texel[1] = 0.05f * (6 - f);
            texel[2] = 0.3f;
            texel[3] = 1.0f;
        }
    // Value-initialised, so fields not set here are zero. The light values are repeated in
    // inputs.json for the Python model and must stay equal there.
    SpotLight spot{};
    spot.header.type = 0;
    const float spotPos[4] = {0.5f, 2.5f, 0.5f, 1}, spotDir[4] = {0, -1, 0, 0}, spotCol[4] = {2, 1.5f, 1, 1};
    memcpy(spot.position, spotPos, 16);
    memcpy(spot.direction, spotDir, 16);
    memcpy(spot.colour, spotCol, 16);
    spot.range = 6;
    spot.outerAngle = 1.2f;
    spot.innerAngle = 0.7f;
    PointOrDirectionalLight sun{};
    sun.header.type = 2;
    const float sunDir[4] = {0.3f, -0.8f, -0.52f, 0}, sunCol[4] = {0.9f, 0.8f, 0.6f, 1};
    // The field is shared: it holds a direction for the type 2 light and a position for the type 1
    // light below.
    memcpy(sun.positionOrDirection, sunDir, 16);
    memcpy(sun.colour, sunCol, 16);
    sun.rangeMode = -1;
    PointOrDirectionalLight point{};
    point.header.type = 1;
    const float pointPos[4] = {-1.5f, 1.0f, 1.5f, 1}, pointCol[4] = {0.2f, 0.6f, 1.2f, 1};
    memcpy(point.positionOrDirection, pointPos, 16);
    memcpy(point.colour, pointCol, 16);
    point.range = 4;

    // Builds a complete manager, solves, copies the results out, checks an idle second pass and
    // tears everything down. Zero threads means no thread group at all. It returns void, which
    // gtest's ASSERT macros require of the function they sit in.
    auto run = [&](int threads, std::vector<uint32_t>& out0, std::vector<uint32_t>& out1, std::vector<float>& irradiance,
                   std::vector<float>& indirect, std::vector<float>& probes, int& iterations) {
        PlainThreadGroup* group = threads > 0 ? new PlainThreadGroup(threads) : nullptr;
        UpdateManagerProperties props{};
        props.m_ThreadGroup = group;
        void* memory = Geo::GeoAlloc(sizeof(MultithreadCpuUpdateManager), "test manager");
        // Constructed in memory from GeoAlloc, so it is never deleted here; Release ends its life.
        MultithreadCpuUpdateManager* manager = new (memory) MultithreadCpuUpdateManager(props, nullptr);
        CpuSystem* system = manager->AllocateSystem(loaded.iws, loaded.vis, 1);
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(manager->AddSystem(system));
        // Declared in the lambda's own scope, so they are still alive when the manager releases
        // them.
        BufferTexture t0(24, 16, 0, 0), t1(24, 16, 1, 0);
        IGpuTexture* outputs[2] = {&t0, &t1};
        SolutionSpace* space = MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(loaded.core, outputs, 6);
        ASSERT_NE(space, nullptr);
        system->SetSolutionSpace(space);
        // The buffers only wrap the vectors of the enclosing test, so both runs solve from
        // identical input.
        AlbedoBuffer albedoBuffer{n, albedo.data()};
        EmissiveBuffer emissionBuffer{n, emission.data()};
        system->SetInputBuffers(&albedoBuffer, &emissionBuffer);
        const GeoGuid env = Guid(0, 8);
        system->SetSystemEnvironment(env);
        // 27 floats for each of the two probes. The -1 fill makes output that was never written
        // stand out against the reference.
        std::vector<float> probeOut(2 * 27, -1.0f);
        ProbeSet* probeSet = manager->AllocateProbeSet(loaded.rpc, 0, nullptr, 9, probeOut.data());
        probeSet->SetProbeSetEnvironment(env);
        ASSERT_TRUE(manager->AddProbeSet(probeSet));
        UpdateManagerWorkerProperties wp;
        // Both scales are repeated as bounceScale and outputScale in inputs.json. Changing one
        // place alone makes the two models disagree.
        wp.m_BounceScale = 0.9f;
        wp.m_IndirectOutputScale = 1.25f;
        manager->SetWorkerProperties(wp);
        // The guid ties this cube to the system and the probe set, which were both given env
        // above.
        manager->UpdateEnvironment(env, r, cube.data());
        manager->UpdateLight(Guid(10, 1), &spot, 0, 1, 0, 1);
        manager->UpdateLight(Guid(10, 2), &sun, 0, 1, 1, 1);
        manager->UpdateLight(Guid(10, 3), &point, 0, 1, 0, 1);
        manager->Update();
        // Results are read only after Flush, in both passes.
        manager->Flush();
        EXPECT_EQ(manager->GetPassCount(), 1);
        EXPECT_TRUE(probeSet->HasOutputChanged());
        // Copies are taken now because the second pass starts by clearing t0.
        out0 = t0.m_Pixels;
        out1 = t1.m_Pixels;
        irradiance = system->GetOutputIrradiance();
        indirect = system->GetIndirect();
        probes = probeOut;
        iterations = system->GetLastIterationCount();
        // A second pass without changes solves nothing new: the counter (-1) solves only dirty systems.
        t0.m_Pixels.assign(t0.m_Pixels.size(), 0u);
        manager->Update();
        manager->Flush();
        // The clear put zeros in the texture, so a zero here means this pass wrote nothing to the
        // texel.
        EXPECT_EQ(t0.m_Pixels[0], 0u);
        if (group != nullptr)
        {
            // The total spans both passes: one step from the first and none from the idle second.
            EXPECT_EQ(group->m_Steps.load(), 1);  // one system, one job
        }
        // The manager goes before the group it was given, and the group's counter is read before
        // the group deletes itself.
        manager->Release();
        EXPECT_TRUE(t0.m_Released);
        if (group != nullptr)
            group->Release();
    };
    std::vector<uint32_t> a0, a1, b0, b1;
    std::vector<float> irradiance, indirect, probes, irradiance1, indirect1, probes1;
    int iterations = 0, iterations1 = 0;
    run(2, a0, a1, irradiance, indirect, probes, iterations);
    run(0, b0, b1, irradiance1, indirect1, probes1, iterations1);
    // Exact equality, not a tolerance: work split over threads must not change a single bit of the
    // result.
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(probes, probes1);
    // More than two iterations shows that light really bounces between surfaces, and fewer than
    // 4096 that the solver stopped before that many.
    EXPECT_GT(iterations, 2);
    EXPECT_LT(iterations, 4096);
    // The texels carry the encoded irradiance.
    EXPECT_EQ(a0[30], EncodeRealtimeRGBM(&irradiance[30 * 3], false));
    // Texel 30 is row 1, column 6 of the 24 wide atlas, inside the floor's rectangle, so the
    // second output must have been written there.
    EXPECT_NE(a1[30], 0xdeadbeefu);

    const std::string folder = TempFolder();
    // The script receives just the folder, so these file names are a contract with gi_solve.py.
    WriteFile(folder + "/system.iws", scene.blocks.inputWorkspace);
    WriteFile(folder + "/system.vis", scene.blocks.visibility);
    WriteFile(folder + "/system.rsc", scene.blocks.core);
    WriteFile(folder + "/probes.rpc", scene.blocks.probeSetCore);
    {
        // The surrounding braces close the stream, and so flush the file, before the script is
        // started.
        std::ofstream in(folder + "/inputs.json");
        in << "{\"albedo\":[" << Join(albedo.data(), albedo.size()) << "],\"emission\":[" << Join(emission.data(), emission.size())
           << "],\"environment\":[" << Join(cube.data(), cube.size()) << "],\"bounceScale\":0.9,\"outputScale\":1.25,\"lights\":["
           << "{\"type\":0,\"position\":[" << Join(spotPos, 3) << "],\"direction\":[" << Join(spotDir, 3) << "],\"colour\":["
           << Join(spotCol, 3) << "],\"range\":6,\"outer\":1.2000000477,\"inner\":0.69999998808},"
           << "{\"type\":2,\"direction\":[" << Join(sunDir, 3) << "],\"colour\":[" << Join(sunCol, 3) << "]},"
           << "{\"type\":1,\"position\":[" << Join(pointPos, 3) << "],\"colour\":[" << Join(pointCol, 3) << "],\"range\":4}]}";
    }
    const std::string out = folder + "/solution.txt";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_GIKIT_TEST_DATA + "/gi_solve.py " + folder + " " + out;
    // Fatal, because without a successful run there is no solution file to compare with.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<float> refIndirect = Line(out, "indirect"), refOutput = Line(out, "output"), refProbes = Line(out, "probes");
    // The sizes are checked first, so the loops below never index past a short or missing
    // reference line.
    ASSERT_EQ(refIndirect.size(), indirect.size());
    ASSERT_EQ(refOutput.size(), irradiance.size());
    ASSERT_EQ(refProbes.size(), probes.size());
    float largest = 0.0f;
    for (size_t i = 0; i < indirect.size(); ++i)
        EXPECT_NEAR(indirect[i], refIndirect[i], 1e-4) << i;
    for (size_t i = 0; i < irradiance.size(); ++i)
    {
        EXPECT_NEAR(irradiance[i], refOutput[i], 1e-4) << i;
        largest = std::max(largest, irradiance[i]);
    }
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_NEAR(probes[i], refProbes[i], 1e-4) << i;
    EXPECT_GT(largest, 0.1f);  // the scene is lit: the comparison is not between zeros
    EXPECT_GT(std::fabs(probes[0]), 0.05f);
    // rmdir removes only an empty folder, so any new file written above has to be added to this
    // list.
    for (const char* name : {"/system.iws", "/system.vis", "/system.rsc", "/probes.rpc", "/inputs.json", "/solution.txt"})
        std::remove((folder + name).c_str());
    rmdir(folder.c_str());
}

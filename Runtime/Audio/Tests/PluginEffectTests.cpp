// Native plug-in effects: a real plug-in library (built with the tests) offers its definitions
// through "QorvaGetAudioEffectDefinitions"; its gain effect runs in the kit through the adapters.
#include "Audio/PluginEffects.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "GameManagers/NativePluginLoader.h"

#include <dlfcn.h>

#include <cstring>

using namespace AudioKit;
using namespace AudioTest;

namespace
{
// A user sound of constant samples for the mixes below.
FMOD_RESULT ReadConstant(Sound*, void* data, unsigned length)
{
    float* out = static_cast<float*>(data);
    for (unsigned i = 0; i < length / sizeof(float); ++i)
        out[i] = 0.5f;
    return FMOD_OK;
}
Sound* ConstantSound(System* system, unsigned frames)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.length = frames * sizeof(float);
    info.pcmreadcallback = ReadConstant;
    Sound* sound = nullptr;
    system->createSound(nullptr, FMOD_OPENUSER | FMOD_2D, &info, &sound);
    return sound;
}

std::vector<int16_t> ReadPcm16(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<int16_t> samples;
    if (!f)
        return samples;
    std::fseek(f, 44, SEEK_SET);
    int16_t v;
    while (std::fread(&v, 2, 1, f) == 1)
        samples.push_back(v);
    std::fclose(f);
    return samples;
}
}  // namespace

class PluginEffects : public AudioManagerFixture
{
};

TEST_F(PluginEffects, PluginGainRunsThroughTheAdapters)
{
    void* module = LoadTestEffectPlugin();
    ASSERT_NE(nullptr, module);
    UseWavOutput("plugin-gain.wav");
    manager->m_SampleRate = 48000;
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    int count = 0;
    PluginEffectEntry** entries = UpdatePluginEffectDefinitions(count);
    ASSERT_GE(count, 2);
    PluginEffectEntry* gain = nullptr;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(entries[i]->wrapper->m_Definition.name, "TestGain") == 0)
            gain = entries[i];
    ASSERT_NE(nullptr, gain);
    ASSERT_EQ(1, gain->wrapper->m_Description.numparameters);
    EXPECT_STREQ("Gain", gain->wrapper->m_ParameterDescriptions[0].name);
    EXPECT_STREQ("x", gain->wrapper->m_ParameterDescriptions[0].label);
    EXPECT_STREQ("Output level", gain->wrapper->m_ParameterDescriptions[0].description);
    EXPECT_EQ(0.5f, gain->wrapper->m_ParameterDescriptions[0].defaultval);

    System* system = manager->GetFMODSystem();
    SpatializerData* spatializer = reinterpret_cast<SpatializerData*>(0x1);
    DSP* dsp = gain->CreateDSP(system, nullptr, nullptr, &spatializer);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(reinterpret_cast<SpatializerData*>(0x1), spatializer);  // not a spatializer: untouched
    void* user = nullptr;
    dsp->getUserData(&user);
    const PluginEffectState* state = static_cast<const PluginEffectState*>(user);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(80, state->structsize);
    EXPECT_EQ((uint32_t)kPluginHostApiVersion, state->hostapiversion);
    EXPECT_EQ(48000u, state->samplerate);
    EXPECT_EQ(&GetPluginHostInfo(), state->hostinfo);
    EXPECT_EQ(FMOD_OK, dsp->setParameter(0, 0.25f));
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(FMOD_OK, dsp->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(0.25f, value);
    EXPECT_STREQ("gain", text);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, dsp->setParameter(1, 0.0f));

    // A centred sound through the effect on the FX group: 0.5 x 0.25 on each side at constant power.
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr));
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, ConstantSound(system, 4096), false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setPan(-1.0f));
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume()));
    const uint64_t tick = GetPluginHostInfo().dsptick;
    system->update();
    // The effect runs before the master unit counts the block.
    EXPECT_EQ(tick, state->currdsptick);
    EXPECT_EQ(tick + 1024, GetPluginHostInfo().dsptick);
    manager->MainThreadCleanup();
    const std::vector<int16_t> written = ReadPcm16(ScratchPath("plugin-gain.wav"));
    ASSERT_GE(written.size(), 4u * 1024);
    // The block mixed at start-up is silent; the next carries the effect's output.
    for (size_t frame = 1024; frame < 2048; ++frame)
    {
        ASSERT_EQ(4096, written[2 * frame]) << frame;
        ASSERT_EQ(0, written[2 * frame + 1]) << frame;
    }
    auto releases = reinterpret_cast<int (*)()>(dlsym(module, "TestAudioPluginReleases"));
    ASSERT_NE(nullptr, releases);
    EXPECT_GE(releases(), 1);
}

TEST_F(PluginEffects, SpatializerGetsIdentityMatricesAndIsFoundByName)
{
    ASSERT_NE(nullptr, LoadTestEffectPlugin());
    manager->m_SpatializerPlugin = "TestSpatializer";
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    int count = 0;
    UpdatePluginEffectDefinitions(count);
    PluginEffectEntry* entry = manager->GetSpatializerDefinition();
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("TestSpatializer", entry->wrapper->m_Definition.name);
    manager->m_SpatializerPlugin = "TestSpatializ";  // a prefix is no match
    EXPECT_EQ(nullptr, manager->GetSpatializerDefinition());
    SpatializerData* data = nullptr;
    DSP* dsp = entry->CreateDSP(manager->GetFMODSystem(), nullptr, nullptr, &data);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, data);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->listenermatrix[i]);
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->sourcematrix[i]);
    }
    EXPECT_EQ(FMOD_OK, dsp->release());
}

namespace
{
// Two fake plug-ins offering definitions of one name, and a side-chain target that records what
// its side-chain buffer held when it ran.
PluginEffectDefinition gFirst, gSecond, gSideChain;
PluginEffectDefinition* gPluginA[2] = {&gFirst, &gSideChain};
PluginEffectDefinition* gPluginB[1] = {&gSecond};
int FakeCount() { return 2; }
int FakeDefinitions(int index, PluginEffectDefinition*** definitions)
{
    *definitions = index == 0 ? gPluginA : gPluginB;
    return index == 0 ? 2 : 1;
}
float gSeenSideChain = -1.0f;
int32_t RecordSideChain(PluginEffectState* state, float* in, float* out, unsigned frames, int channels, int)
{
    gSeenSideChain = state->sidechainbuffer[0];
    std::memcpy(out, in, frames * channels * sizeof(float));
    return 0;
}
}  // namespace

TEST_F(PluginEffects, DuplicateNamesAreListedOnceAndVanishedOnesLeave)
{
    std::memset(&gFirst, 0, sizeof(gFirst));
    std::memset(&gSecond, 0, sizeof(gSecond));
    std::memset(&gSideChain, 0, sizeof(gSideChain));
    std::strcpy(gFirst.name, "Echoes");
    std::strcpy(gSecond.name, "Echoes");
    gSecond.paramdefcount = 3;  // a different record: the first one stays
    std::strcpy(gSideChain.name, "Ducker");
    gSideChain.flags = kPluginEffectFlagSideChainTarget;
    const PluginEffectSource source = {FakeCount, FakeDefinitions};
    SetPluginEffectSource(&source);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    int count = 0;
    PluginEffectEntry** entries = UpdatePluginEffectDefinitions(count);
    ASSERT_EQ(2, count);
    int echoes = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(entries[i]->wrapper->m_Definition.name, "Echoes") == 0)
        {
            ++echoes;
            EXPECT_EQ(0u, entries[i]->wrapper->m_Definition.paramdefcount);
        }
    EXPECT_EQ(1, echoes);
    // The second plug-in stops offering anything: its entry (already the first's) stays, "Ducker" too.
    gPluginA[1] = &gFirst;
    entries = UpdatePluginEffectDefinitions(count);
    EXPECT_EQ(1, count);
    gPluginA[1] = &gSideChain;
    SetPluginEffectSource(nullptr);
}

TEST_F(PluginEffects, SideChainBufferIsClearedOncePerBlock)
{
    std::memset(&gSideChain, 0, sizeof(gSideChain));
    std::strcpy(gSideChain.name, "Ducker");
    gSideChain.flags = kPluginEffectFlagSideChainTarget;
    gSideChain.process = RecordSideChain;
    UseWavOutput("sidechain.wav");
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    PluginEffectEntry entry(gSideChain);
    std::vector<float> sideChain(2 * 1024, 1.0f);
    DSP* dsp = entry.CreateDSP(manager->GetFMODSystem(), nullptr, sideChain.data(), nullptr);
    ASSERT_NE(nullptr, dsp);
    void* user = nullptr;
    dsp->getUserData(&user);
    EXPECT_EQ((uint32_t)kPluginStateFlagSideChainTarget, static_cast<PluginEffectState*>(user)->flags & kPluginStateFlagSideChainTarget);
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr));
    // A block right after the one before: the plug-in sees the data, which is cleared after it.
    manager->Update();
    EXPECT_EQ(1.0f, gSeenSideChain);
    EXPECT_EQ(0.0f, sideChain[0]);
    EXPECT_EQ(0.0f, sideChain.back());
    // The ticks jumped (the data is older than this block): cleared before the plug-in runs.
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    GetPluginHostInfo().dsptick += 4096;
    manager->Update();
    EXPECT_EQ(0.0f, gSeenSideChain);
    dsp->release();
}

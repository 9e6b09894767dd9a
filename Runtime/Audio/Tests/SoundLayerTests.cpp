// The sound layer on the recording decorator: load states, disposal, clones, buffered channel
// parameters and their order, retries, and the sample-data conversions.
#include "Audio/Tests/AudioTestSupport.h"
#include "Audio/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace AudioKit;
using namespace AudioTest;

namespace
{
int RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

class SoundLayer : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        sounds = manager->GetSoundManager();
        ASSERT_NE(nullptr, sounds);
        tone = ScratchPath("tone.wav");
        ASSERT_EQ(0, RunCommand("sox -n -r 48000 -c 1 -b 16 '" + tone + "' synth 0.1 sine 440"));
    }
    // Runs updates until the instance leaves the loading list (the loader thread finishes).
    void WaitLoaded(SoundHandle::Instance* instance)
    {
        for (int i = 0; i < 2000 && std::find(sounds->m_Loading.begin(), sounds->m_Loading.end(), instance) != sounds->m_Loading.end(); ++i)
        {
            FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
            if (instance->m_FSB)
                instance->m_FSB->getOpenState(&state, nullptr, nullptr, nullptr);
            if (state == FMOD_OPENSTATE_LOADING)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sounds->Update();
        }
    }
    StreamedResource Resource() const
    {
        StreamedResource r;
        r.m_Source = tone.c_str();
        return r;
    }
    SoundManager* sounds = nullptr;
    std::string tone;
};

// Calls made on kit channels since the mark, in order, without the queries.
std::vector<std::string> ChannelCallsSince(size_t mark)
{
    std::vector<std::string> out;
    const auto& calls = KitRecording::GetRecorder().calls;
    for (size_t i = mark; i < calls.size(); ++i)
        if (calls[i].rfind("Channel::", 0) == 0)
            out.push_back(calls[i]);
    return out;
}
}  // namespace

TEST_F(SoundLayer, NonBlockingLoadMovesThroughTheLoadStates)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE | FMOD_2D, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    EXPECT_EQ(SoundHandleShared::kLoadingContainer, SoundHandleAPI::GetLoadState(handle.operator->()));
    EXPECT_EQ(1, ScriptingLoadStateOf(instance->m_LoadState));
    EXPECT_EQ(0u, handle->GetLengthPCM());  // not loaded yet
    WaitLoaded(instance);
    EXPECT_EQ(SoundHandleShared::kLoaded, instance->m_LoadState);
    EXPECT_EQ(2, ScriptingLoadStateOf(instance->m_LoadState));
    EXPECT_EQ(4800u, handle->GetLengthPCM());
    EXPECT_EQ(1, handle->GetNumChannels());
    EXPECT_EQ(48000.0f, handle->GetFrequency());
    StreamedResource missing;
    missing.m_Source = ScratchPath("absent.wav").c_str();
    SoundHandle failed = sounds->GetHandle(missing, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(failed.IsValid());
    SoundHandle::Instance* failedInstance = failed.GetInstance();
    for (int i = 0; i < 2000 && failedInstance->m_LoadState != SoundHandleShared::kFailed; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        failedInstance->UpdateLoadState();
    }
    EXPECT_EQ(3, ScriptingLoadStateOf(failedInstance->m_LoadState));
    EXPECT_FALSE(failed.CreateChannel(false).IsValid());
    // A blocking open of a missing file reports the creation error and gives an empty handle.
    SoundHandle none = sounds->GetHandle(missing, -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(Logged("Error: Cannot create FMOD::Sound instance for resource " + std::string(missing.m_Source.c_str()) + ", (File not found.)"));
}

TEST_F(SoundLayer, LastHandleReleasedIsDisposedAtTheNextUpdate)
{
    SoundHandle first = sounds->GetHandle(Resource(), -1, FMOD_CREATESAMPLE | FMOD_2D, kSoundHandleShared, nullptr, false);
    ASSERT_TRUE(first.IsValid());
    SoundHandle::Instance* instance = first.GetInstance();
    EXPECT_EQ(SoundHandleShared::kLoaded, instance->m_LoadState);
    // A shared loaded instance is found again for the same resource.
    SoundHandle second = sounds->GetHandle(Resource(), -1, FMOD_CREATESAMPLE | FMOD_2D, kSoundHandleShared, nullptr, false);
    EXPECT_EQ(instance, second.GetInstance());
    SoundHandle copy = first;
    first.Release();
    second.Release();
    EXPECT_TRUE(sounds->m_Disposed.empty());
    // Only the copy still refers: releasing it queues the disposal, the update destroys it.
    SoundHandle observer = copy;
    copy.Release();
    EXPECT_TRUE(sounds->m_Disposed.empty());
    observer.Release();
    ASSERT_EQ(1u, sounds->m_Disposed.size());
    SoundHandle late(instance->GetHolder());  // copied before the update
    sounds->Update();
    EXPECT_TRUE(sounds->m_Disposed.empty());
    EXPECT_FALSE(late.IsValid());
    EXPECT_EQ(nullptr, late.operator->());
}

TEST_F(SoundLayer, OnePlaybackPerInstanceClonesForASecondPlayback)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_CREATESAMPLE | FMOD_2D, kSoundHandleOnePlaybackPerInstance, nullptr, false);
    SoundHandle::Instance* original = handle.GetInstance();
    SoundChannel first = handle.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(original, handle.GetInstance());
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* clone = handle.GetInstance();
    EXPECT_NE(original, clone);
    EXPECT_EQ(original->m_Resource, clone->m_Resource);
    EXPECT_EQ(clone, original->m_RingNext);
    EXPECT_EQ(original, clone->m_RingNext);
    EXPECT_EQ(original, first->GetSound().GetInstance());
    EXPECT_EQ(clone, second->GetSound().GetInstance());
    EXPECT_NE(nullptr, first->GetFMODChannel());
    EXPECT_NE(nullptr, second->GetFMODChannel());
}

TEST_F(SoundLayer, ChannelMadeWhileLoadingBuffersAndAppliesInOrder)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE | FMOD_3D, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    SoundChannelInstance* c = channel.GetInstance();
    EXPECT_EQ(nullptr, c->GetFMODChannel());
    // Set in an order different from the applying order.
    const FMOD_VECTOR position = {1, 2, 3}, velocity = {0, 0, 0};
    EXPECT_EQ(FMOD_OK, c->set3DSpread(90.0f));
    EXPECT_EQ(FMOD_OK, c->setPan(0.5f));
    EXPECT_EQ(FMOD_OK, c->set3DAttributes(&position, &velocity));
    EXPECT_EQ(FMOD_OK, c->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4096));
    EXPECT_EQ(FMOD_OK, c->setDelay(FMOD_DELAYTYPE_END_MS, 0, 10));
    EXPECT_EQ(FMOD_OK, c->setPriority(10));
    EXPECT_EQ(FMOD_OK, c->SetPositionPCM(100));
    EXPECT_EQ(FMOD_OK, c->setMute(true));
    EXPECT_EQ(FMOD_OK, c->SetLoop(true));
    EXPECT_EQ(FMOD_OK, c->set3DMinMaxDistance(2.0f, 50.0f));
    bool playing = true, isVirtual = false;
    c->isPlaying(&playing);
    c->isVirtual(&isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    unsigned pcm = 0;
    c->GetPositionPCM(&pcm);
    EXPECT_EQ(100u, pcm);
    const size_t mark = Calls().calls.size();
    WaitLoaded(handle.GetInstance());
    ASSERT_NE(nullptr, c->GetFMODChannel());
    const std::vector<std::string> expected = {
        "Channel::setUserData", "Channel::setCallback", "Channel::getFrequency",
        // Apply's order
        "Channel::setMute", "Channel::setMode", "Channel::setPosition", "Channel::setPriority", "Channel::setDelay", "Channel::setPan",
        "Channel::set3DAttributes", "Channel::set3DMinMaxDistance", "Channel::set3DSpread",
        // then volume, pitch and pause
        "Channel::setVolume", "Channel::setFrequency", "Channel::setPaused"};
    std::vector<std::string> calls = ChannelCallsSince(mark);
    calls.resize(std::min(calls.size(), expected.size()));
    EXPECT_EQ(expected, calls);
    // The kit holds the buffered values; the delay of type 0 never reached it.
    unsigned hi = 1, lo = 1;
    KitRecording::LastRecordingSystem();
    EXPECT_EQ(FMOD_OK, c->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(4096u, lo);
    EXPECT_EQ(FMOD_OK, c->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo));
    EXPECT_EQ(0u, lo);
    bool mute = false;
    c->GetFMODChannel()->getMute(&mute);
    EXPECT_TRUE(mute);
}

TEST_F(SoundLayer, StopBeforeLoadOnlyMarksAndTheInstanceIsDisposedWhenLoaded)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    SoundChannel channel = handle.CreateChannel(false);
    channel->Stop();
    EXPECT_TRUE(channel->m_StopRequested);
    handle.Release();
    WaitLoaded(instance);
    EXPECT_TRUE(std::find(sounds->m_Disposed.begin(), sounds->m_Disposed.end(), instance) != sounds->m_Disposed.end() ||
                !channel.IsValid());
    sounds->Update();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(sounds->m_Loaded.empty());
}

TEST_F(SoundLayer, SetPositionNotReadyIsRetriedByUpdate)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_CREATESAMPLE | FMOD_2D, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    Calls().Inject("Channel::setPosition", FMOD_ERR_NOTREADY, 2);
    EXPECT_EQ(FMOD_ERR_NOTREADY, channel->SetPositionPCM(1200));
    EXPECT_FALSE(Logged("Error executing"));
    sounds->Update();  // still not ready
    EXPECT_EQ(2, Calls().Count("Channel::setPosition"));
    sounds->Update();  // accepted
    EXPECT_EQ(3, Calls().Count("Channel::setPosition"));
    sounds->Update();  // nothing left to retry
    EXPECT_EQ(3, Calls().Count("Channel::setPosition"));
    unsigned position = 0;
    channel->GetPositionPCM(&position);
    EXPECT_EQ(1200u, position);
}

TEST_F(SoundLayer, WaitingChannelIsRetriedAfterItsInstanceLoaded)
{
    SoundHandle handle = sounds->GetHandle(Resource(), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    // The first starts fail: no free channel, then streaming not ready.
    Calls().Inject("System::playSound", FMOD_ERR_CHANNEL_ALLOC);
    Calls().Inject("System::playSound", FMOD_ERR_NOTREADY);
    WaitLoaded(handle.GetInstance());
    EXPECT_EQ(SoundHandleShared::kLoaded, handle.GetInstance()->m_LoadState);
    EXPECT_TRUE(Logged("Ran out of virtual channels. Sound will not be played."));
    EXPECT_EQ(nullptr, channel->GetFMODChannel());
    sounds->Update();
    EXPECT_TRUE(Logged("Streaming system overload -- deferring playback. FMOD Error: "));
    EXPECT_EQ(nullptr, channel->GetFMODChannel());
    sounds->Update();
    EXPECT_NE(nullptr, channel->GetFMODChannel());
    EXPECT_TRUE(handle.GetInstance()->m_WaitingChannels.empty());
}

namespace
{
// A user sound of the given format and frame count, made through the sound manager.
SoundHandle MakeUserSound(SoundManager* sounds, FMOD_SOUND_FORMAT format, int bytes, unsigned frames, FMOD_MODE extra = 0, uint32_t flags = 0)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 44100;
    info.format = format;
    info.length = frames * bytes;
    SoundHandle handle;
    sounds->CreateSoundInternal(nullptr, FMOD_OPENUSER | FMOD_2D | extra, &info, handle, flags, nullptr);
    return handle;
}
std::vector<uint8_t> RawBytes(SoundHandle& handle, unsigned bytes)
{
    void *p1, *p2;
    unsigned l1, l2;
    std::vector<uint8_t> out;
    if (handle.GetInstance()->m_Sound->lock(0, bytes, &p1, &p2, &l1, &l2) != FMOD_OK)
        return out;
    out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + l1);
    handle.GetInstance()->m_Sound->unlock(p1, p2, l1, l2);
    return out;
}
}  // namespace

TEST_F(SoundLayer, SetDataClampsAndWritesEveryPcmWidth)
{
    const float values[] = {1.0f, -1.0f, 0.5f, -0.25f, 2.0f, -3.0f};
    struct Case
    {
        FMOD_SOUND_FORMAT format;
        int bytes;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {FMOD_SOUND_FORMAT_PCM8, 1, {127, -128, 64, -32, 127, -128}},
        {FMOD_SOUND_FORMAT_PCM16, 2, {32767, -32768, 16384, -8192, 32767, -32768}},
        {FMOD_SOUND_FORMAT_PCM24, 3, {8388607, -8388608, 4194304, -2097152, 8388607, -8388608}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        SoundHandle handle = MakeUserSound(sounds, c.format, c.bytes, 6);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_TRUE(handle->SetData(values, 6, 0));
        const std::vector<uint8_t> raw = RawBytes(handle, 6 * c.bytes);
        ASSERT_EQ(6u * c.bytes, raw.size());
        for (int i = 0; i < 6; ++i)
        {
            int32_t v = 0;
            if (c.bytes == 1)
                v = (int8_t)raw[i];
            else if (c.bytes == 2)
                v = (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8);
            else
                v = (int32_t)((uint32_t)raw[3 * i] << 8 | (uint32_t)raw[3 * i + 1] << 16 | (uint32_t)raw[3 * i + 2] << 24) >> 8;
            EXPECT_EQ(c.expected[i], v) << i;
        }
        // Reading back: value / 2^(bits-1), the sign from the top bit.
        float back[6];
        ASSERT_TRUE(handle->GetData(back, 6, 0));
        const float scale = c.bytes == 1 ? 128.0f : c.bytes == 2 ? 32768.0f : 8388608.0f;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.expected[i] / scale, back[i]);
    }
}

TEST_F(SoundLayer, SampleDataRefusalsAndLengthWarnings)
{
    float data[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    SoundHandle shared = MakeUserSound(sounds, FMOD_SOUND_FORMAT_PCMFLOAT, 4, 4, 0, kSoundHandleShared);
    EXPECT_FALSE(shared->SetData(data, 4, 0));
    EXPECT_TRUE(Logged("Cannot set data on shared sample"));
    SoundHandle plain = MakeUserSound(sounds, FMOD_SOUND_FORMAT_PCMFLOAT, 4, 4);
    EXPECT_TRUE(plain->SetData(data, 8, 0));
    EXPECT_TRUE(Logged("Data too long to fit the audioclip: . 4 sample(s) discarded"));
    float back[8] = {};
    EXPECT_TRUE(plain->GetData(back, 8, 0));
    EXPECT_TRUE(Logged("Data longer than the AudioClip: . 4 sample(s) copied"));
    EXPECT_EQ(0.4f, back[3]);
    EXPECT_EQ(0.0f, back[4]);
    // A region past the end wraps: the first part takes the first samples, the second the rest.
    const float tail[2] = {0.9f, -0.9f};
    EXPECT_TRUE(plain->SetData(tail, 2, 3));
    EXPECT_TRUE(plain->GetData(back, 4, 0));
    EXPECT_EQ(-0.9f, back[0]);
    EXPECT_EQ(0.9f, back[3]);
    // Streams refuse both ways with their own texts.
    const std::string stream = ScratchPath("stream.wav");
    SoundHandle streamed;
    ASSERT_EQ(FMOD_OK, sounds->CreateSoundInternal(tone.c_str(), FMOD_CREATESTREAM, nullptr, streamed, 0, nullptr));
    EXPECT_FALSE(streamed->SetData(data, 1, 0));
    EXPECT_FALSE(streamed->GetData(back, 1, 0));
    EXPECT_TRUE(Logged("Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create"));
    EXPECT_TRUE(Logged("Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create"));
}

TEST_F(SoundLayer, CallsOffTheMainThreadAreReportedAndStillRun)
{
    SoundHandle handle = MakeUserSound(sounds, FMOD_SOUND_FORMAT_PCMFLOAT, 4, 4);
    const float data[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    bool written = false;
    std::thread worker([&] { written = handle.GetInstance()->SetData(data, 4, 0); });
    worker.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(Logged("Function SoundHandleAPI::SetData may only be called from main thread!"));
}

// The mixer against independent references: sox renders the same gain and panning, and the
// DSP clock, groups and units are checked sample by sample in the WAV writer's output.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>

using namespace AudioKit;
using namespace KitTest;

namespace
{
std::vector<float> Pcm16ToFloat(const std::vector<int16_t>& pcm)
{
    std::vector<float> out(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        out[i] = pcm[i] / 32768.0f;
    return out;
}

// Mixes `blocks` blocks and returns the written samples (interleaved stereo).
std::vector<int16_t> Finish(System* system, const std::string& path, int blocks)
{
    for (int i = 0; i < blocks; ++i)
        EXPECT_EQ(FMOD_OK, system->update());
    system->release();
    return ReadWithSox(path);
}
}  // namespace

TEST(KitMixing, UserSoundAtHalfVolumePannedLeftMatchesSox)
{
    const std::string folder = ScratchFolder();
    const std::string sine = folder + "/sine.wav", reference = folder + "/sine-reference.wav", output = folder + "/mix-sox.wav";
    ASSERT_EQ(0, RunCommand("sox -n -r 44100 -c 1 -b 16 '" + sine + "' synth 0.5 sine 440 vol 0.8"));
    ASSERT_EQ(0, RunCommand("sox -D '" + sine + "' '" + reference + "' vol 0.5 remix 1 0"));
    const std::vector<int16_t> input = ReadWithSox(sine), expected = ReadWithSox(reference);
    ASSERT_EQ(22050u, input.size());
    ASSERT_EQ(2 * input.size(), expected.size());

    System* system = MakeWavSystem(output, 44100, 1024);
    ASSERT_NE(nullptr, system);
    UserSamples source{Pcm16ToFloat(input)};
    Sound* sound = MakeUserSound(system, source, 1, 44100);
    ASSERT_NE(nullptr, sound);
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    EXPECT_EQ(FMOD_OK, channel->setVolume(0.5f));
    EXPECT_EQ(FMOD_OK, channel->setPan(-1.0f));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    const int blocks = 25;  // 25,600 frames: the sound and then silence
    const std::vector<int16_t> mixed = Finish(system, output, blocks);
    ASSERT_EQ((size_t)blocks * 1024 * 2, mixed.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(mixed[i] - expected[i]));
    EXPECT_LE(worst, 1);
    for (size_t i = expected.size(); i < mixed.size(); ++i)
        ASSERT_EQ(0, mixed[i]) << "after the sound ended, at " << i;
}

TEST(KitMixing, ResampledSoundMatchesSoxRateWithinTolerance)
{
    // A 22,050 Hz sound mixed at 44,100 Hz: linear interpolation against sox's resampler, which
    // differ by the interpolation's error only (a low tone keeps it small).
    const std::string folder = ScratchFolder();
    const std::string low = folder + "/low.wav", reference = folder + "/low-reference.wav", output = folder + "/mix-rate.wav";
    ASSERT_EQ(0, RunCommand("sox -n -r 22050 -c 1 -b 16 '" + low + "' synth 0.25 sine 100 vol 0.5"));
    ASSERT_EQ(0, RunCommand("sox -D '" + low + "' -r 44100 '" + reference + "' remix 1 1"));
    const std::vector<int16_t> input = ReadWithSox(low), expected = ReadWithSox(reference);
    System* system = MakeWavSystem(output, 44100, 512);
    ASSERT_NE(nullptr, system);
    UserSamples source{Pcm16ToFloat(input)};
    Sound* sound = MakeUserSound(system, source, 1, 22050);
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    const std::vector<int16_t> mixed = Finish(system, output, 22);
    ASSERT_GE(mixed.size(), expected.size());
    // Centre pan of a mono sound is the constant-power level on both sides.
    const float centre = std::sqrt(0.5f);
    int worst = 0;
    for (size_t i = 200; i + 200 < expected.size(); ++i)
        worst = std::max(worst, (int)std::lround(std::abs(mixed[i] - expected[i] * centre)));
    EXPECT_LE(worst, 40);
}

TEST(KitMixing, DSPClockStartLandsOnItsSample)
{
    const std::string output = ScratchFolder() + "/mix-delay.wav";
    System* system = MakeWavSystem(output, 48000, 256);
    ASSERT_NE(nullptr, system);
    UserSamples source{std::vector<float>(4000, 0.25f)};
    Sound* sound = MakeUserSound(system, source, 1, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    const unsigned start = 1000;  // inside the fourth block
    EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, start));
    EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<int16_t> mixed = Finish(system, output, 8);
    ASSERT_EQ(8u * 256 * 2, mixed.size());
    for (unsigned frame = 0; frame < 8 * 256; ++frame)
    {
        const int16_t expect = frame >= start && frame < start + 4000 ? 8192 : 0;
        ASSERT_EQ(expect, mixed[2 * frame + 1]) << "frame " << frame;
        ASSERT_EQ(0, mixed[2 * frame]) << "frame " << frame;
    }
}

namespace
{
FMOD_RESULT HalveGain(FMOD_DSP_STATE*, float* in, float* out, unsigned frames, int inChannels, int)
{
    for (unsigned i = 0; i < frames * (unsigned)inChannels; ++i)
        out[i] = in[i] * 0.5f;
    return FMOD_OK;
}
}  // namespace

TEST(KitMixing, GroupSettingsActOnExactlyTheirSubtree)
{
    // Two groups under the master: A (with a child A1) and B. Each case changes A and checks that
    // the channel in A1 follows while the channel in B is untouched.
    struct Case
    {
        const char* name;
        float expectedA;  // level of A1's channel
    };
    const Case cases[] = {{"volume", 0.25f}, {"mute", 0.0f}, {"pause", 0.0f}, {"gain unit", 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string output = ScratchFolder() + "/mix-groups.wav";
        System* system = MakeWavSystem(output, 48000, 128);
        ASSERT_NE(nullptr, system);
        ChannelGroup *a = nullptr, *a1 = nullptr, *b = nullptr;
        ASSERT_EQ(FMOD_OK, system->createChannelGroup("A", &a));
        ASSERT_EQ(FMOD_OK, system->createChannelGroup("A1", &a1));
        ASSERT_EQ(FMOD_OK, system->createChannelGroup("B", &b));
        ASSERT_EQ(FMOD_OK, a->addGroup(a1));
        UserSamples left{std::vector<float>(1024, 0.5f)}, right{std::vector<float>(1024, 0.5f)};
        Sound* soundA = MakeUserSound(system, left, 1, 48000);
        Sound* soundB = MakeUserSound(system, right, 1, 48000);
        Channel *inA = nullptr, *inB = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, soundA, true, &inA));
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, soundB, true, &inB));
        inA->setPan(-1.0f);
        inB->setPan(1.0f);
        ASSERT_EQ(FMOD_OK, inA->setChannelGroup(a1));
        ASSERT_EQ(FMOD_OK, inB->setChannelGroup(b));
        DSP* gain = nullptr;
        if (std::string(c.name) == "volume")
            a->setVolume(0.25f);
        else if (std::string(c.name) == "mute")
            a->setMute(true);
        else if (std::string(c.name) == "pause")
            a->setPaused(true);
        else
        {
            FMOD_DSP_DESCRIPTION description = {};
            std::snprintf(description.name, sizeof(description.name), "Halve");
            description.read = HalveGain;
            ASSERT_EQ(FMOD_OK, system->createDSP(&description, &gain));
            ASSERT_EQ(FMOD_OK, a->addDSP(gain, nullptr));
        }
        inA->setPaused(false);
        inB->setPaused(false);
        const std::vector<int16_t> mixed = Finish(system, output, 2);
        ASSERT_EQ(2u * 128 * 2, mixed.size());
        for (unsigned frame = 0; frame < 256; ++frame)
        {
            ASSERT_EQ((int16_t)std::lround(0.5f * c.expectedA * 32768.0f), mixed[2 * frame]) << frame;
            ASSERT_EQ(16384, mixed[2 * frame + 1]) << frame;
        }
    }
}

TEST(KitMixing, InactiveHeadSilencesEverythingBelowIt)
{
    const std::string output = ScratchFolder() + "/mix-inactive.wav";
    System* system = MakeWavSystem(output, 48000, 128);
    ChannelGroup *master = nullptr, *group = nullptr;
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("G", &group));
    UserSamples samples{std::vector<float>(512, 0.5f)}, other{std::vector<float>(512, 0.5f)};
    Channel *inGroup = nullptr, *inMaster = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, MakeUserSound(system, samples, 1, 48000), false, &inGroup);
    system->playSound(FMOD_CHANNEL_FREE, MakeUserSound(system, other, 1, 48000), false, &inMaster);
    inGroup->setChannelGroup(group);
    inGroup->setPan(-1.0f);
    inMaster->setPan(1.0f);
    DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, group->getDSPHead(&head));
    ASSERT_EQ(FMOD_OK, head->setActive(false));
    const std::vector<int16_t> mixed = Finish(system, output, 1);
    ASSERT_EQ(256u, mixed.size());
    for (unsigned frame = 0; frame < 128; ++frame)
    {
        EXPECT_EQ(0, mixed[2 * frame]);
        EXPECT_EQ(16384, mixed[2 * frame + 1]);
    }
}

TEST(KitMixing, WavWriterWritesTheSameBytesEveryRun)
{
    std::vector<char> first;
    for (int run = 0; run < 2; ++run)
    {
        const std::string output = ScratchFolder() + "/mix-repeat.wav";
        System* system = MakeWavSystem(output, 48000, 1024);
        UserSamples samples{std::vector<float>(3000, 0.0f)};
        for (size_t i = 0; i < samples.samples.size(); ++i)
            samples.samples[i] = std::sin(i * 0.05f) * 0.7f;
        Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, MakeUserSound(system, samples, 1, 32000), false, &channel);
        channel->setPan(0.3f);
        for (int i = 0; i < 5; ++i)
            system->update();
        system->release();
        const std::vector<char> bytes = ReadBytes(output);
        EXPECT_EQ(44u + 5 * 1024 * 2 * 2, bytes.size());
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(first, bytes);
    }
}

TEST(KitMixing, WavSampleFormatsMixLikeSox)
{
    // sox writes the tone in each format, then renders it to 16-bit left-only as the reference;
    // the kit opens the same file and plays it fully left at volume 1.
    const char* const formats[] = {"-b 8 -e unsigned-integer", "-b 16", "-b 24", "-b 32 -e floating-point"};
    int index = 0;
    for (const char* format : formats)
    {
        SCOPED_TRACE(format);
        const std::string folder = ScratchFolder();
        const std::string input = folder + "/format" + std::to_string(index) + ".wav";
        const std::string reference = folder + "/format" + std::to_string(index) + "-reference.wav";
        const std::string output = folder + "/format-mix.wav";
        ++index;
        ASSERT_EQ(0, RunCommand("sox -n -r 48000 -c 1 " + std::string(format) + " '" + input + "' synth 0.02 sine 700 vol 0.6"));
        ASSERT_EQ(0, RunCommand("sox -D '" + input + "' -b 16 '" + reference + "' remix 1 0"));
        const std::vector<int16_t> expected = ReadWithSox(reference);
        System* system = MakeWavSystem(output, 48000, 1024);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(input.c_str(), FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        channel->setPan(-1.0f);
        channel->setPaused(false);
        const std::vector<int16_t> mixed = Finish(system, output, 1);
        ASSERT_EQ(expected.size(), 960u * 2);
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(mixed[i] - expected[i]));
        EXPECT_LE(worst, 1);
    }
}

namespace
{
// Frame k of the test sounds: (k + 1) x 4 / 32768, which the 16-bit writer holds exactly as 4 (k + 1).
float RampValue(size_t frame) { return (float)(4 * (frame + 1)) / 32768.0f; }
std::vector<float> Ramp(size_t frames)
{
    std::vector<float> samples(frames);
    for (size_t k = 0; k < frames; ++k)
        samples[k] = RampValue(k);
    return samples;
}
}  // namespace

TEST(KitMixing, NegativeFrequencyPlaysTheSamplesBackwardsToTheFirst)
{
    // A 700-frame mono sample panned right at 48 kHz; the right channel of 4 blocks of 256 frames
    // against the frames visited going down from the start (linear interpolation between frame i
    // and i + 1, as going forwards), computed here.
    const unsigned length = 700;
    const std::vector<float> ramp = Ramp(length);
    struct Case
    {
        const char* name;
        float frequency;
        int startAt;  // -1: played from its first frame (which starts it at its last)
        bool loop;
    };
    const Case cases[] = {
        {"from the first frame: the last frame down to the first", -48000.0f, -1, false},
        {"from frame 300 down to the first", -48000.0f, 300, false},
        {"half speed, interpolated", -24000.0f, -1, false},
        {"looping: round to the last frame after the first", -48000.0f, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string output = ScratchFolder() + "/mix-backwards.wav";
        System* system = MakeWavSystem(output, 48000, 256);
        ASSERT_NE(nullptr, system);
        UserSamples source{ramp};
        Sound* sound = MakeUserSound(system, source, 1, 48000);
        ASSERT_NE(nullptr, sound);
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
        EXPECT_EQ(FMOD_OK, channel->setFrequency(c.frequency));
        if (c.loop)
            EXPECT_EQ(FMOD_OK, channel->setMode(FMOD_LOOP_NORMAL));
        if (c.startAt >= 0)
            EXPECT_EQ(FMOD_OK, channel->setPosition((unsigned)c.startAt, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        const unsigned frames = 4 * 256;
        const std::vector<int16_t> mixed = Finish(system, output, 4);
        ASSERT_EQ((size_t)frames * 2, mixed.size());
        const double step = c.frequency / 48000.0;
        double cursor = c.startAt >= 0 ? c.startAt : length - 1;
        for (unsigned f = 0; f < frames; ++f)
        {
            double expected = 0.0;
            if (cursor < 0.0 && c.loop)
                cursor += length;
            if (cursor >= 0.0)
            {
                const size_t i = (size_t)cursor;
                const double frac = cursor - (double)i;
                const size_t next = i + 1 < length ? i + 1 : (c.loop ? 0 : i);
                expected = ramp[i] + (ramp[next] - (double)ramp[i]) * frac;
                cursor += step;
            }
            ASSERT_NEAR(expected * 32768.0, mixed[2 * f + 1], 1.0) << "frame " << f;
            ASSERT_EQ(0, mixed[2 * f]) << "frame " << f;
        }
    }
}

TEST(KitMixing, NegativeFrequencyPlaysAFourChannelSampleBackwards)
{
    // Four channels (front left, front right, back left, back right) on stereo: each front on its
    // side, each back on its side at -3 dB. Channel 0 holds the ramp, channel 1 twice the ramp, the
    // backs nothing: backwards from the last frame, each output frame is the ramp's frame going
    // down, then silence.
    const unsigned length = 500;
    std::vector<float> interleaved((size_t)length * 4, 0.0f);
    for (unsigned k = 0; k < length; ++k)
    {
        interleaved[4 * k] = RampValue(k);
        interleaved[4 * k + 1] = 2.0f * RampValue(k);
    }
    const std::string output = ScratchFolder() + "/mix-backwards-four.wav";
    System* system = MakeWavSystem(output, 48000, 256);
    ASSERT_NE(nullptr, system);
    UserSamples source{interleaved};
    Sound* sound = MakeUserSound(system, source, 4, 48000);
    ASSERT_NE(nullptr, sound);
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    EXPECT_EQ(FMOD_OK, channel->setFrequency(-48000.0f));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<int16_t> mixed = Finish(system, output, 3);
    ASSERT_EQ(3u * 256 * 2, mixed.size());
    for (unsigned f = 0; f < 3 * 256; ++f)
    {
        const int expected = f < length ? 4 * (int)(length - f) : 0;
        ASSERT_EQ(expected, mixed[2 * f]) << "frame " << f;
        ASSERT_EQ(2 * expected, mixed[2 * f + 1]) << "frame " << f;
    }
}

namespace
{
// A stream reader that writes RampValue of its own position, counts the frames asked of it and
// follows the kit's seeks.
struct CountingReader
{
    size_t position = 0;
    size_t asked = 0;
    size_t furthest = 0;  // one past the last frame asked for
};
FMOD_RESULT ReadCounting(Sound* sound, void* data, unsigned bytes)
{
    void* user = nullptr;
    sound->getUserData(&user);
    CountingReader* reader = static_cast<CountingReader*>(user);
    float* out = static_cast<float*>(data);
    for (size_t i = 0; i < bytes / sizeof(float); ++i)
        out[i] = RampValue(reader->position++);
    reader->asked += bytes / sizeof(float);
    reader->furthest = std::max(reader->furthest, reader->position);
    return FMOD_OK;
}
FMOD_RESULT SeekCounting(Sound* sound, int, unsigned position, FMOD_TIMEUNIT)
{
    void* user = nullptr;
    sound->getUserData(&user);
    static_cast<CountingReader*>(user)->position = position;
    return FMOD_OK;
}
int gStreamEnds = 0;
FMOD_RESULT CountEnd(Channel*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
        ++gStreamEnds;
    return FMOD_OK;
}
}  // namespace

TEST(KitMixing, AStreamEndsAtItsLastFrameAndItsReaderIsNeverAskedPastIt)
{
    // A 6,000-frame mono stream panned right, read in windows of several sizes: exactly its frames
    // play, then silence (or, looping, its first frame again); no read reaches past frame 6,000.
    const unsigned length = 6000;
    struct Case
    {
        unsigned window;  // decode buffer in frames (0: the kit's own)
        bool loop;
    };
    const Case cases[] = {{0, false}, {1000, false}, {1024, false}, {4096, false}, {1024, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("window " + std::to_string(c.window) + (c.loop ? " looping" : ""));
        const std::string output = ScratchFolder() + "/mix-stream-end.wav";
        System* system = MakeWavSystem(output, 48000, 1024);
        ASSERT_NE(nullptr, system);
        CountingReader reader;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.length = length * sizeof(float);
        info.decodebuffersize = c.window;
        info.pcmreadcallback = ReadCounting;
        info.pcmsetposcallback = SeekCounting;
        info.userdata = &reader;
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D | (c.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                                               &info, &sound));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
        EXPECT_EQ(FMOD_OK, channel->setCallback(CountEnd));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        gStreamEnds = 0;
        const unsigned blocks = 8;
        for (unsigned b = 0; b < blocks; ++b)
            ASSERT_EQ(FMOD_OK, system->update());
        EXPECT_EQ(c.loop ? 0 : 1, gStreamEnds);
        EXPECT_LE(reader.furthest, length);
        if (!c.loop)
            EXPECT_EQ(length, reader.asked);
        system->release();
        const std::vector<int16_t> mixed = ReadWithSox(output);
        ASSERT_EQ((size_t)blocks * 1024 * 2, mixed.size());
        for (unsigned f = 0; f < blocks * 1024; ++f)
        {
            const double expected = f < length ? RampValue(f) : c.loop ? RampValue(f - length) : 0.0;
            ASSERT_NEAR(expected * 32768.0, mixed[2 * f + 1], 0.5) << "frame " << f;
        }
    }
}

TEST(KitMixing, TheDSPClockGoesOnAcrossARestart)
{
    // A system closed and initialised again (a configuration change) keeps its clock: a start set
    // from the clock after the restart lands on its sample, 400 frames after the restart.
    const std::string output = ScratchFolder() + "/mix-restart.wav";
    System* system = MakeWavSystem(output, 48000, 256);
    ASSERT_NE(nullptr, system);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(FMOD_OK, system->update());
    unsigned hi = 1, lo = 0;
    ASSERT_EQ(FMOD_OK, system->getDSPClock(&hi, &lo));
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(5u * 256, lo);
    ASSERT_EQ(FMOD_OK, system->close());
    ASSERT_EQ(FMOD_OK, system->init(64, 0, nullptr));
    unsigned hiAfter = 1, loAfter = 0;
    ASSERT_EQ(FMOD_OK, system->getDSPClock(&hiAfter, &loAfter));
    EXPECT_EQ(0u, hiAfter);
    EXPECT_EQ(5u * 256, loAfter);
    UserSamples source{std::vector<float>(300, 0.25f)};
    Sound* sound = MakeUserSound(system, source, 1, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    const unsigned start = loAfter + 400;  // 400 frames into the new output
    EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, start));
    EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    // The recording goes on across the restart: five silent blocks, then the new output's four.
    const std::vector<int16_t> mixed = Finish(system, output, 4);
    ASSERT_EQ(9u * 256 * 2, mixed.size());
    for (unsigned f = 0; f < 9 * 256; ++f)
        ASSERT_EQ(f >= 5 * 256 + 400 && f < 5 * 256 + 700 ? 8192 : 0, mixed[2 * f + 1]) << "frame " << f;
}

TEST(KitMixing, AStreamHoldsItsPlaceSilentWhileItsFrequencyIsNegative)
{
    // A stream's frames come from its reader in order and are not kept: it cannot go backwards. While
    // its frequency is negative it plays nothing and stays where it was; forwards again, it goes on.
    const std::string output = ScratchFolder() + "/mix-stream-hold.wav";
    System* system = MakeWavSystem(output, 48000, 256);
    ASSERT_NE(nullptr, system);
    CountingReader reader;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.length = 4000 * sizeof(float);
    info.decodebuffersize = 1000;
    info.pcmreadcallback = ReadCounting;
    info.pcmsetposcallback = SeekCounting;
    info.userdata = &reader;
    Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D | FMOD_LOOP_OFF, &info, &sound));
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    ASSERT_EQ(FMOD_OK, system->update());  // frames 0..255
    EXPECT_EQ(FMOD_OK, channel->setFrequency(-48000.0f));
    ASSERT_EQ(FMOD_OK, system->update());
    ASSERT_EQ(FMOD_OK, system->update());
    unsigned position = 0;
    EXPECT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(256u, position);
    EXPECT_EQ(FMOD_OK, channel->setFrequency(48000.0f));
    ASSERT_EQ(FMOD_OK, system->update());  // frames 256..511
    const std::vector<int16_t> mixed = Finish(system, output, 0);
    ASSERT_EQ(4u * 256 * 2, mixed.size());
    for (unsigned f = 0; f < 4 * 256; ++f)
    {
        const int expected = f < 256 ? 4 * (int)(f + 1) : f < 768 ? 0 : 4 * (int)(f - 512 + 1);
        ASSERT_EQ(expected, mixed[2 * f + 1]) << "frame " << f;
    }
}

namespace
{
// A generator unit: RampValue of the frames it has made so far on both sides, each call one block.
struct Generator
{
    size_t made = 0;
    unsigned calls = 0;
};
FMOD_RESULT Generate(FMOD_DSP_STATE* state, float*, float* out, unsigned frames, int, int outChannels)
{
    void* user = nullptr;
    state->instance->getUserData(&user);
    Generator* generator = static_cast<Generator*>(user);
    ++generator->calls;
    for (unsigned f = 0; f < frames; ++f, ++generator->made)
        for (int c = 0; c < outChannels; ++c)
            out[f * (unsigned)outChannels + c] = RampValue(generator->made);
    return FMOD_OK;
}
}  // namespace

TEST(KitMixing, APlayedUnitSoundsOnlyBetweenItsScheduledStartAndEndAtItsPanAndLevel)
{
    // A generator played on a channel of its own, with DSP-clock start and end delays inside blocks:
    // silent before its start (the unit is not even run until the block it starts in), then the
    // unit's frames at the same places of each block, through its pan and volume, silent after its
    // end, and the channel ends there. The position set that every start makes is taken.
    struct Case
    {
        float pan, volume;
        double left, right;  // the gains the pan's balance gives each side
    };
    const Case cases[] = {{-1.0f, 1.0f, 1.0, 0.0}, {1.0f, 1.0f, 0.0, 1.0}, {0.0f, 0.5f, 1.0, 1.0}, {-0.5f, 1.0f, 1.0, 0.5}};
    const unsigned start = 1500, end = 3700, blocks = 5;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("pan " + std::to_string(c.pan) + " volume " + std::to_string(c.volume));
        const std::string output = ScratchFolder() + "/mix-played-unit.wav";
        System* system = MakeWavSystem(output, 48000, 1024);
        ASSERT_NE(nullptr, system);
        Generator generator;
        FMOD_DSP_DESCRIPTION description = {};
        std::snprintf(description.name, sizeof(description.name), "Generator");
        description.read = Generate;
        DSP* unit = nullptr;
        ASSERT_EQ(FMOD_OK, system->createDSP(&description, &unit));
        ASSERT_EQ(FMOD_OK, unit->setUserData(&generator));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playDSP(FMOD_CHANNEL_FREE, unit, true, &channel));
        ASSERT_NE(nullptr, channel);
        EXPECT_EQ(FMOD_OK, channel->setMode(FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE));
        EXPECT_EQ(FMOD_OK, channel->set3DPanLevel(0.0f));
        EXPECT_EQ(FMOD_OK, channel->setPosition(0, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(FMOD_OK, channel->setPan(c.pan));
        EXPECT_EQ(FMOD_OK, channel->setVolume(c.volume));
        EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, start));
        EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, end));
        EXPECT_EQ(FMOD_OK, channel->setCallback(CountEnd));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        gStreamEnds = 0;
        ASSERT_EQ(FMOD_OK, system->update());  // block 0: before the start
        EXPECT_EQ(0u, generator.calls) << "the unit runs before its start";
        unsigned position = 1;
        EXPECT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(0u, position);
        for (int b = 0; b < 2; ++b)
            ASSERT_EQ(FMOD_OK, system->update());  // blocks 1 and 2: the start and the sound
        EXPECT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(3u * 1024 - start, position) << "the channel's time counts the frames it sounded";
        const std::vector<int16_t> mixed = Finish(system, output, (int)blocks - 3);
        EXPECT_EQ(1, gStreamEnds) << "the channel ends at its scheduled end";
        EXPECT_EQ(3u, generator.calls) << "blocks 1 to 3, none after the end";
        ASSERT_EQ((size_t)blocks * 1024 * 2, mixed.size());
        for (unsigned f = 0; f < blocks * 1024; ++f)
        {
            // The unit's first block is block 1: frame f of the output is its frame f - 1024.
            const double value = f >= start && f < end ? RampValue(f - 1024) * 32768.0 : 0.0;
            ASSERT_NEAR(value * c.volume * c.left, mixed[2 * f], 0.5) << "left, frame " << f;
            ASSERT_NEAR(value * c.volume * c.right, mixed[2 * f + 1], 0.5) << "right, frame " << f;
        }
    }
}

TEST(KitMixing, ALoopingStreamSeeksItsReaderToZeroAtEveryWrapAndReadsItAgain)
{
    // A looping stream read by a reader that keeps its own position: at each wrap the kit tells it
    // to go back to frame 0 and reads its frames again, whether the stream is shorter than one read
    // (2,000 frames in a window of 4,096) or longer (5,000: a read and a part). Four and a bit loops
    // play the ramp over again each time, and the seeks are one at the start and one a wrap.
    for (const unsigned length : {2000u, 5000u})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string output = ScratchFolder() + "/mix-stream-wrap.wav";
        System* system = MakeWavSystem(output, 48000, 1024);
        ASSERT_NE(nullptr, system);
        struct SeekingReader : CountingReader
        {
            std::vector<unsigned> seeks;
        } reader;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.length = length * sizeof(float);
        info.pcmreadcallback = ReadCounting;
        info.pcmsetposcallback = [](Sound* sound, int, unsigned position, FMOD_TIMEUNIT unit) {
            void* user = nullptr;
            sound->getUserData(&user);
            static_cast<SeekingReader*>(static_cast<CountingReader*>(user))->seeks.push_back(position);
            EXPECT_EQ(FMOD_TIMEUNIT_PCM, unit);
            return SeekCounting(sound, 0, position, unit);
        };
        info.userdata = static_cast<CountingReader*>(&reader);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setPosition(0, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(FMOD_OK, channel->setPan(1.0f));
        const unsigned played = 4 * length + 500;
        EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, played));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        const unsigned blocks = (played + 1023) / 1024 + 1;
        const std::vector<int16_t> mixed = Finish(system, output, (int)blocks);
        EXPECT_EQ(std::vector<unsigned>(5, 0u), reader.seeks) << "the start's seek and one a wrap, each to frame 0";
        EXPECT_LE(reader.furthest, length);
        ASSERT_EQ((size_t)blocks * 1024 * 2, mixed.size());
        for (unsigned f = 0; f < blocks * 1024; ++f)
            ASSERT_NEAR(f < played ? RampValue(f % length) * 32768.0 : 0.0, mixed[2 * f + 1], 0.5) << "frame " << f;
    }
}

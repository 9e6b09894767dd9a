// Sounds of more than two channels: each channel is heard on its speaker, and folded down the
// standard way where the output lacks it. References: sox's remix of the same file, oggdec's decoding
// of the same Vorbis file, and gain tables written out here for each layout.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>

using namespace AudioKit;
using namespace KitTest;

namespace
{
constexpr double kH = 0.70710678;  // -3 dB

// Plays `sound` from its start on `system` for `blocks` blocks and returns the written samples.
std::vector<int16_t> PlayAndRead(System* system, Sound* sound, const std::string& output, int blocks, float volume = 1.0f)
{
    Channel* channel = nullptr;
    EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    if (channel)
    {
        EXPECT_EQ(FMOD_OK, channel->setVolume(volume));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    }
    for (int i = 0; i < blocks; ++i)
        EXPECT_EQ(FMOD_OK, system->update());
    system->release();
    return ReadWithSox(output);
}

// The largest difference over the first `count` samples (both must hold them).
int Worst(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t count)
{
    int worst = 0;
    for (size_t i = 0; i < count && i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A sox synth of `channels` channels, channel c a sine of its own frequency.
std::string DistinctTones(int channels)
{
    std::string synth = " synth 0.1";
    for (int c = 0; c < channels; ++c)
        synth += " sine " + std::to_string(250 + 130 * c);
    return synth;
}
}  // namespace

TEST(KitDownmix, AWavOfMoreThanTwoChannelsIsFoldedToStereoAsSoxRemixesIt)
{
    // The WAV file's channel order: FL FR C LFE BL BR SL SR (4: FL FR BL BR; 5: FL FR C BL BR; 7: FL
    // FR C LFE BC SL SR). The centre and each surround reach their side at -3 dB, the back centre
    // both sides at -3 dB twice, the low frequency channel neither.
    struct Case
    {
        int channels;
        const char* remix;
    };
    const Case cases[] = {
        {3, "1,3v0.70710678 2,3v0.70710678"},
        {4, "1,3v0.70710678 2,4v0.70710678"},
        {5, "1,3v0.70710678,4v0.70710678 2,3v0.70710678,5v0.70710678"},
        {6, "1,3v0.70710678,5v0.70710678 2,3v0.70710678,6v0.70710678"},
        {7, "1,3v0.70710678,5v0.5,6v0.70710678 2,3v0.70710678,5v0.5,7v0.70710678"},
        {8, "1,3v0.70710678,5v0.70710678,7v0.70710678 2,3v0.70710678,6v0.70710678,8v0.70710678"},
    };
    const std::string folder = ScratchFolder();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        const std::string stem = folder + "/fold-" + std::to_string(c.channels);
        const std::string input = stem + ".wav", reference = stem + "-sox.wav", output = stem + "-kit.wav";
        ASSERT_EQ(0, RunCommand("sox -D -n -r 48000 -c " + std::to_string(c.channels) + " -b 16 '" + input + "'" + DistinctTones(c.channels) +
                                " vol 0.15"));
        ASSERT_EQ(0, RunCommand("sox -D '" + input + "' -b 16 '" + reference + "' remix " + c.remix));
        const std::vector<int16_t> expected = ReadWithSox(reference);
        ASSERT_EQ(4800u * 2, expected.size());
        System* system = MakeWavSystem(output, 48000, 1024);
        ASSERT_NE(nullptr, system);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(input.c_str(), FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
        const std::vector<int16_t> mixed = PlayAndRead(system, sound, output, 6);
        ASSERT_EQ(6u * 1024 * 2, mixed.size());
        EXPECT_LE(Worst(mixed, expected, expected.size()), 1);
        for (size_t i = expected.size(); i < mixed.size(); ++i)
            ASSERT_EQ(0, mixed[i]) << "after the sound ended, at " << i;
    }
}

TEST(KitDownmix, AVorbisFileOfMoreThanTwoChannelsIsHeardOnItsSpeakers)
{
    // Vorbis orders its channels otherwise (3: L C R; 6: FL C FR RL RR LFE); oggdec's raw output keeps
    // that order, so the fold is applied here to Vorbis channels.
    struct Case
    {
        int channels;
        std::vector<double> left, right;  // the gain of each Vorbis channel on each side
    };
    const Case cases[] = {
        {3, {1, kH, 0}, {0, kH, 1}},
        {6, {1, kH, 0, kH, 0, 0}, {0, kH, 1, 0, kH, 0}},
        {8, {1, kH, 0, kH, 0, kH, 0, 0}, {0, kH, 1, 0, kH, 0, kH, 0}},
    };
    const std::string folder = ScratchFolder();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        const std::string stem = folder + "/vorbis-" + std::to_string(c.channels);
        const std::string wav = stem + ".wav", ogg = stem + ".ogg", raw = stem + ".raw", output = stem + "-kit.wav";
        ASSERT_EQ(0, RunCommand("sox -D -n -r 48000 -c " + std::to_string(c.channels) + " -b 16 '" + wav + "'" + DistinctTones(c.channels) +
                                " vol 0.15"));
        ASSERT_EQ(0, RunCommand("oggenc -Q -o '" + ogg + "' '" + wav + "'"));
        ASSERT_EQ(0, RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + ogg + "'"));
        const std::vector<char> bytes = ReadBytes(raw);
        const size_t frames = bytes.size() / 2 / c.channels;
        ASSERT_EQ(4800u, frames);
        std::vector<int16_t> expected(frames * 2);
        for (size_t f = 0; f < frames; ++f)
        {
            double left = 0.0, right = 0.0;
            for (int k = 0; k < c.channels; ++k)
            {
                const size_t at = 2 * (f * c.channels + k);
                const int16_t v = (int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8);
                left += v * c.left[k];
                right += v * c.right[k];
            }
            expected[2 * f] = (int16_t)std::lround(left);
            expected[2 * f + 1] = (int16_t)std::lround(right);
        }
        System* system = MakeWavSystem(output, 48000, 1024);
        ASSERT_NE(nullptr, system);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(ogg.c_str(), FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
        const std::vector<int16_t> mixed = PlayAndRead(system, sound, output, 5);
        ASSERT_EQ(5u * 1024 * 2, mixed.size());
        EXPECT_LE(Worst(mixed, expected, expected.size()), 2);
    }
}

TEST(KitDownmix, EachOutputSpeakerModeHearsEachChannelOnItsSpeakerOrFolded)
{
    // Each source channel a constant of its own, so that every output channel shows which source
    // channels reached it and by how much. Outputs are in SDL's order: quad FL FR BL BR; "surround"
    // (five) FL FR LFE BL BR; 5.1 FL FR C LFE BL BR; 7.1 FL FR C LFE BL BR SL SR.
    struct Case
    {
        const char* name;
        int channels;
        FMOD_SPEAKERMODE mode;
        int outChannels;
        float volume;
        std::vector<std::vector<double>> gains;  // [source channel][output channel]
    };
    const Case cases[] = {
        {"5.1 to stereo at half volume", 6, FMOD_SPEAKERMODE_STEREO, 2, 0.5f, {{1, 0}, {0, 1}, {kH, kH}, {0, 0}, {kH, 0}, {0, kH}}},
        {"5.1 to mono", 6, FMOD_SPEAKERMODE_MONO, 1, 1.0f, {{0.5}, {0.5}, {kH}, {0}, {kH / 2}, {kH / 2}}},
        {"three to mono", 3, FMOD_SPEAKERMODE_MONO, 1, 1.0f, {{0.5}, {0.5}, {kH}}},
        {"5.1 to quad", 6, FMOD_SPEAKERMODE_QUAD, 4, 1.0f, {{1, 0, 0, 0}, {0, 1, 0, 0}, {kH, kH, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"5.1 to five", 6, FMOD_SPEAKERMODE_SURROUND, 5, 1.0f,
         {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {kH, kH, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
        {"5.1 to 5.1", 6, FMOD_SPEAKERMODE_5POINT1, 6, 1.0f,
         {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},
        {"three to 5.1", 3, FMOD_SPEAKERMODE_5POINT1, 6, 1.0f, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}}},
        {"quad to 5.1", 4, FMOD_SPEAKERMODE_5POINT1, 6, 1.0f, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},
        {"7.1 to 5.1", 8, FMOD_SPEAKERMODE_5POINT1, 6, 1.0f,
         {{1, 0, 0, 0, 0, 0},
          {0, 1, 0, 0, 0, 0},
          {0, 0, 1, 0, 0, 0},
          {0, 0, 0, 1, 0, 0},
          {0, 0, 0, 0, 1, 0},
          {0, 0, 0, 0, 0, 1},
          {0, 0, 0, 0, 1, 0},
          {0, 0, 0, 0, 0, 1}}},
        {"5.1 to 7.1", 6, FMOD_SPEAKERMODE_7POINT1, 8, 1.0f,
         {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0},
          {0, 0, 0, 0, 0, 1, 0, 0}}},
        {"6.1 to 7.1", 7, FMOD_SPEAKERMODE_7POINT1, 8, 1.0f,
         {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, kH, kH, 0, 0},
          {0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1}}},
        {"6.1 to quad", 7, FMOD_SPEAKERMODE_QUAD, 4, 1.0f, {{1, 0, 0, 0}, {0, 1, 0, 0}, {kH, kH, 0, 0}, {0, 0, 0, 0}, {0, 0, kH, kH}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    // Distinct values of both signs, small enough that no sum passes full scale.
    const float levels[8] = {0.11f, -0.07f, 0.05f, 0.13f, -0.09f, 0.03f, 0.08f, -0.04f};
    const unsigned length = 1500;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ((size_t)c.channels, c.gains.size());
        UserSamples source;
        for (unsigned f = 0; f < length; ++f)
            for (int k = 0; k < c.channels; ++k)
                source.samples.push_back(levels[k]);
        const std::string output = ScratchFolder() + "/speakers.wav";
        System* system = MakeWavSystem(output, 48000, 512, c.mode);
        ASSERT_NE(nullptr, system);
        int outChannels = 0;
        ASSERT_EQ(FMOD_OK, system->getSoftwareFormat(nullptr, nullptr, &outChannels, nullptr, nullptr, nullptr));
        ASSERT_EQ(c.outChannels, outChannels);
        Sound* sound = MakeUserSound(system, source, c.channels, 48000);
        ASSERT_NE(nullptr, sound);
        const std::vector<int16_t> mixed = PlayAndRead(system, sound, output, 4, c.volume);
        ASSERT_EQ(4u * 512 * c.outChannels, mixed.size());
        for (int o = 0; o < c.outChannels; ++o)
        {
            double level = 0.0;
            for (int k = 0; k < c.channels; ++k)
                level += levels[k] * c.gains[k][o];
            const int expected = (int)std::lround(level * c.volume * 32768.0);
            for (unsigned f = 0; f < 4 * 512; ++f)
            {
                const int want = f < length ? expected : 0;
                ASSERT_NEAR(want, mixed[(size_t)f * c.outChannels + o], 2) << "output channel " << o << ", frame " << f;
            }
        }
    }
}

TEST(KitDownmix, AResampledSourceOfMoreThanTwoChannelsIsInterpolatedAsMonoAndStereoOnesAre)
{
    // A quad ramp at 24 kHz mixed at 48 kHz, forwards and backwards: every other output frame falls
    // half way between two source frames, where linear interpolation gives the ramp's own value (a
    // nearest-frame read would repeat each frame).
    const unsigned length = 1000;
    const double slopes[4] = {1.0e-4, -0.7e-4, 0.5e-4, 0.9e-4};
    for (const bool backwards : {false, true})
    {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        UserSamples source;
        for (unsigned f = 0; f < length; ++f)
            for (int k = 0; k < 4; ++k)
                source.samples.push_back((float)(slopes[k] * f));
        const std::string output = ScratchFolder() + "/resampled-quad.wav";
        System* system = MakeWavSystem(output, 48000, 512);
        ASSERT_NE(nullptr, system);
        // A sample held in memory (a stream holds still while its frequency is negative).
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 4;
        info.defaultfrequency = 24000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.length = (unsigned)(source.samples.size() * sizeof(float));
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(source.samples.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_2D,
                                               &info, &sound));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        if (backwards)
            EXPECT_EQ(FMOD_OK, channel->setFrequency(-24000.0f));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FMOD_OK, system->update());
        system->release();
        const std::vector<int16_t> mixed = ReadWithSox(output);
        ASSERT_EQ(4u * 512 * 2, mixed.size());
        for (unsigned f = 0; f + 2 < 2 * length; ++f)
        {
            const double at = backwards ? (length - 1) - f * 0.5 : f * 0.5;
            const double left = (slopes[0] + kH * slopes[2]) * at, right = (slopes[1] + kH * slopes[3]) * at;
            ASSERT_NEAR(left * 32768.0, mixed[2 * f], 1.0) << "frame " << f;
            ASSERT_NEAR(right * 32768.0, mixed[2 * f + 1], 1.0) << "frame " << f;
        }
    }
}

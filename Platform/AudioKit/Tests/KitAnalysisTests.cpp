// The wave and spectrum queries of channel groups: the latest samples a group mixed, and their
// spectrum through each window against a plain Fourier transform in Python.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace AudioKit;

namespace
{
// Two channels of a deterministic signal: sines off and on bin centres and a little noise.
std::vector<float> TestSignal(size_t frames)
{
    std::vector<float> samples(frames * 2);
    // The fixed seed and the wrapping 32-bit arithmetic give the same noise on each run.
    uint32_t seed = 61;
    for (size_t n = 0; n < frames; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits scaled to 0..1, centred and reduced to at most 0.01 either way.
        const double noise = ((seed >> 8) / 16777216.0 - 0.5) * 0.02;
        // For 512 samples at 48 kHz a bin is 93.75 Hz wide, so 468.75 Hz is exactly bin 5 and 3000
        // Hz bin 32. For 128 samples a bin is 375 Hz, and 468.75 Hz falls at 1.25, between bins.
        samples[2 * n] = (float)(0.5 * std::sin(2 * M_PI * 468.75 * n / 48000) + 0.25 * std::sin(2 * M_PI * 3000.0 * n / 48000) + noise);
        // A different sine and the noise inverted, so that reading the wrong channel shows.
        samples[2 * n + 1] = (float)(0.7 * std::sin(2 * M_PI * 1234.5 * n / 48000) - noise);
    }
    return samples;
}
}  // namespace

TEST(KitAnalysis, WaveDataIsTheGroupsLatestOutputAndItsLimitsAreTheKits)
{
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/analysis-wave.wav");
    ASSERT_NE(nullptr, system);
    const std::vector<float> signal = TestSignal(48000);
    KitTest::UserSamples source{signal};
    Sound* sound = KitTest::MakeUserSound(system, source, 2, 48000);
    ChannelGroup* group = nullptr;
    ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("probe", &group));
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, master->addGroup(group));
    ASSERT_EQ(FMOD_OK, group->setVolume(0.5f));
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
    // Three blocks of 1024 frames are mixed before anything asks for the group's output.
    for (int b = 0; b < 3; ++b)
        ASSERT_EQ(FMOD_OK, system->update());
    // The first query knows the last block only: older samples read 0.
    std::vector<float> wave(2048, -1.0f);
    ASSERT_EQ(FMOD_OK, group->getWaveData(wave.data(), 2048, 1));
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(0.0f, wave[i]) << i;
    // The third block is frames 2048 to 3071. The + 1 picks the right channel, and 0.5 is the
    // group's volume.
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(0.5f * signal[2 * (2048 + i) + 1], wave[1024 + i]) << i;
    // From then on the group keeps its output: 16,384 samples after twenty more blocks.
    for (int b = 0; b < 20; ++b)
        ASSERT_EQ(FMOD_OK, system->update());
    std::vector<float> longWave(kMaxWaveDataValues);
    ASSERT_EQ(FMOD_OK, group->getWaveData(longWave.data(), kMaxWaveDataValues, 0));
    // 3 + 20 blocks make 23552 frames played, so the 16,384 newest start at frame 7168, well after
    // the first query.
    const size_t end = 23 * 1024;
    for (size_t i = 0; i < longWave.size(); ++i)
        ASSERT_FLOAT_EQ(0.5f * signal[2 * (end - kMaxWaveDataValues + i)], longWave[i]) << i;
    // The master holds the same output (the group is all that plays).
    std::vector<float> masterWave(256);
    // This first query of the master only starts its history and its values are not compared; the
    // same query after one more block is.
    ASSERT_EQ(FMOD_OK, master->getWaveData(masterWave.data(), 256, 0));
    ASSERT_EQ(FMOD_OK, system->update());
    ASSERT_EQ(FMOD_OK, master->getWaveData(masterWave.data(), 256, 0));
    // One block further on, the newest 256 samples start at frame 23552 + 1024 - 256 = 24320.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(0.5f * signal[2 * (end + 1024 - 256 + i)], masterWave[i]) << i;

    struct Refusal
    {
        int values;
        int channel;
        int window;  // -1: the wave query
    };
    // Each row breaks one limit: for the wave too many values, a channel past the two or below
    // zero, and a negative count; for the spectrum bad bin counts, a channel past the last, and a
    // window on either side of the valid ones. The window below them is -2 because -1 marks the
    // wave query.
    const Refusal refusals[] = {{kMaxWaveDataValues + 1, 0, -1}, {16, 2, -1}, {16, -1, -1}, {-1, 0, -1},
                                {32, 0, 0},  {100, 0, 0}, {16384, 0, 0}, {512, 2, 0}, {512, 0, 6}, {512, 0, -2}};
    // One value longer than the limit, so that even the oversized request names a buffer that
    // could hold it.
    std::vector<float> out(kMaxWaveDataValues + 1);
    for (const Refusal& r : refusals)
    {
        const FMOD_RESULT result = r.window == -1 ? group->getWaveData(out.data(), r.values, r.channel)
                                                  : group->getSpectrum(out.data(), r.values, r.channel, (FMOD_DSP_FFT_WINDOW)r.window);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, result) << r.values << " " << r.channel << " " << r.window;
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->getWaveData(nullptr, 16, 0));
    // Asking for no values is a valid request, unlike a null buffer.
    EXPECT_EQ(FMOD_OK, group->getWaveData(out.data(), 0, 0));
    system->release();
}

TEST(KitAnalysis, SpectraThroughEveryWindowEqualAPlainFourierTransform)
{
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/analysis-spectrum.wav");
    ASSERT_NE(nullptr, system);
    const std::vector<float> signal = TestSignal(48000);
    // The samples the reference reads: the left channel as the group mixes it (unit volume).
    const std::string samplesPath = KitTest::ScratchFolder() + "/spectrum-left.f32";
    {
        std::vector<float> left(signal.size() / 2);
        for (size_t n = 0; n < left.size(); ++n)
            left[n] = signal[2 * n];
        // The stream closes at the end of this block, so the file is complete on disk before the
        // Python script reads it.
        std::ofstream out(samplesPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(left.data()), (std::streamsize)(left.size() * sizeof(float)));
    }
    KitTest::UserSamples source{signal};
    Sound* sound = KitTest::MakeUserSound(system, source, 2, 48000);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    std::vector<float> primer(16);
    ASSERT_EQ(FMOD_OK, master->getWaveData(primer.data(), 16, 0));  // the history starts
    // 6144 frames of history, more than the 512 samples the longest transform here needs.
    for (int b = 0; b < 6; ++b)
        ASSERT_EQ(FMOD_OK, system->update());
    // Indexed by the FMOD window value, so the order must follow that enumeration; the names are
    // also the script's arguments.
    const char* windows[] = {"rect", "triangle", "hamming", "hanning", "blackman", "blackmanharris"};
    for (int bins : {64, 256})
        for (int w = 0; w < FMOD_DSP_FFT_WINDOW_MAX; ++w)
        {
            SCOPED_TRACE(std::string(windows[w]) + " " + std::to_string(bins));
            std::vector<float> ours(bins);
            ASSERT_EQ(FMOD_OK, master->getSpectrum(ours.data(), bins, 0, (FMOD_DSP_FFT_WINDOW)w));
            const std::string reference = KitTest::ScratchFolder() + "/spectrum.txt";
            // A spectrum of N bins is taken from the latest 2N samples, so the reference has to
            // start at the same one: 6144 - 512 = 5632 for 256 bins, 6144 - 128 = 6016 for 64.
            const size_t start = 6 * 1024 - 2 * bins;
            ASSERT_EQ(0, KitTest::RunCommand("python3 '" + std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/spectrum_reference.py' '" +
                                             samplesPath + "' " + std::to_string(start) + " " + std::to_string(2 * bins) + " " +
                                             std::to_string(bins) + " " + windows[w] + " '" + reference + "'"));
            std::ifstream in(reference);
            std::vector<double> expected;
            for (double v; in >> v;)
                expected.push_back(v);
            // Checked before the loop below indexes the reference by bin.
            ASSERT_EQ((size_t)bins, expected.size());
            int peak = 0;
            for (int k = 0; k < bins; ++k)
            {
                EXPECT_NEAR(expected[k], ours[k], 2e-6) << k;
                if (ours[k] > ours[peak])
                    peak = k;
            }
            // The loudest bin is the 468.75 Hz sine's (at 0.5 of full scale): bin 5 of 256, between 1 and 2 of 64.
            EXPECT_EQ(bins == 256 ? 5 : 1, peak);
            if (w == FMOD_DSP_FFT_WINDOW_RECT && bins == 256)
            {
                // The 512 samples hold exactly five periods of this sine, so without a tapering
                // window its bin reads its amplitude. The tolerance leaves room for the noise and
                // for what leaks from elsewhere.
                EXPECT_NEAR(0.5, ours[peak], 0.01);
            }
        }
    system->release();
}

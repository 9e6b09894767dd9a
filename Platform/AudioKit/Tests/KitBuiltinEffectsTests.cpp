// The kit's built-in effect units against sox's own effects on the same sound.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>

using namespace AudioKit;

namespace
{
// Loads a file of raw 32-bit floats in the machine's byte order. Bytes left over after the last
// whole float are ignored.
std::vector<float> ReadFloats(const std::string& path)
{
    const std::vector<char> bytes = KitTest::ReadBytes(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}
}  // namespace

TEST(KitBuiltinEffects, LowAndHighPassOnWhiteNoiseEqualSoxWithTheSameQ)
{
    const std::string folder = KitTest::ScratchFolder();
    const std::string noise = folder + "/noise.wav";
    // Without dither (-D) and with repeatable random numbers (-R) the noise is the same on each
    // run. Half a second is 24000 frames, more than the 20000 compared below.
    ASSERT_EQ(0, KitTest::RunCommand("sox -D -R -n -r 48000 -c 2 -b 16 '" + noise + "' synth 0.5 whitenoise vol 0.5"));
    struct Case
    {
        int type;
        float cutoff, q;
    };
    // Each case is a type, a cutoff in Hz and a Q; both the gentlest Q of 1 and a strongly
    // resonant 7.5 are covered.
    for (const Case& c : {Case{FMOD_DSP_TYPE_LOWPASS, 3000.0f, 2.0f}, Case{FMOD_DSP_TYPE_LOWPASS, 800.0f, 1.0f},
                          Case{FMOD_DSP_TYPE_LOWPASS, 12000.0f, 7.5f}, Case{FMOD_DSP_TYPE_HIGHPASS, 3000.0f, 2.0f},
                          Case{FMOD_DSP_TYPE_HIGHPASS, 200.0f, 1.0f}})
    {
        const char* effect = c.type == FMOD_DSP_TYPE_LOWPASS ? "lowpass" : "highpass";
        SCOPED_TRACE(std::string(effect) + " " + std::to_string(c.cutoff));
        const std::string reference = folder + "/lowpass.f32";
        // The "q" suffix makes sox read the width as a Q factor, the same quantity that goes to
        // parameter 1 of the unit. The output is headerless floats, so the reference is not
        // rounded to 16 bits.
        ASSERT_EQ(0, KitTest::RunCommand("sox -D '" + noise + "' -t raw -e floating-point -b 32 '" + reference + "' " + effect + " " +
                                         std::to_string((int)c.cutoff) + " " + std::to_string(c.q) + "q"));
        const std::vector<float> expected = ReadFloats(reference);
        const std::string wav = folder + "/lowpass-kit.wav";
        System* system = KitTest::MakeWavSystem(wav);
        ASSERT_NE(nullptr, system);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(noise.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
        DSP* lowpass = nullptr;
        ASSERT_EQ(FMOD_OK, system->createDSPByType(c.type, &lowpass));
        int parameters = 0;
        ASSERT_EQ(FMOD_OK, lowpass->getNumParameters(&parameters));
        EXPECT_EQ(2, parameters);
        ASSERT_EQ(FMOD_OK, lowpass->setParameter(0, c.cutoff));
        ASSERT_EQ(FMOD_OK, lowpass->setParameter(1, c.q));
        float value = 0;
        ASSERT_EQ(FMOD_OK, lowpass->getParameter(0, &value, nullptr, 0));
        EXPECT_EQ(c.cutoff, value);
        // The unit has parameters 0 and 1 only, so index 2 is the first one out of range.
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, lowpass->setParameter(2, 1.0f));
        Channel* channel = nullptr;
        // Started paused, so that the filter is in the channel's chain before the first block is
        // mixed; both filters then begin from the same first sample.
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        ASSERT_EQ(FMOD_OK, channel->addDSP(lowpass, nullptr));
        channel->setPaused(false);
        // 20 blocks of 1024 frames are 20480, just enough for the 20000 compared.
        for (int b = 0; b < 20; ++b)
            ASSERT_EQ(FMOD_OK, system->update());
        system->release();
        // Read only after the system that writes the file has been released.
        const std::vector<int16_t> ours = KitTest::ReadWithSox(wav);
        ASSERT_GE(ours.size(), 20000u * 2);
        ASSERT_GE(expected.size(), 20000u * 2);
        double worst = 0, loudest = 0;
        // Counts interleaved values, so both channels of 20000 frames are compared.
        for (size_t i = 0; i < 20000 * 2; ++i)
        {
            worst = std::max(worst, std::fabs(ours[i] / 32768.0 - expected[i]));
            loudest = std::max(loudest, std::fabs((double)expected[i]));
        }
        // About three steps of the 16-bit output.
        EXPECT_LE(worst, 1e-4);
        // Makes sure that the reference itself is not near silence, where a unit that outputs
        // nothing would agree with it.
        EXPECT_GT(loudest, 0.1);
    }
    // Types the kit does not make are refused.
    System* system = KitTest::MakeWavSystem(folder + "/lowpass-none.wav");
    ASSERT_NE(nullptr, system);
    DSP* none = nullptr;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, system->createDSPByType(2, &none));  // not a type the kit makes
    EXPECT_EQ(nullptr, none);
    system->release();
}

namespace
{
// Runs mono float samples (as both channels of a stereo sound, so at unit gain) through a built-in
// unit on the master group of a WAV system at 48 kHz; returns the left channel written.
std::vector<float> ThroughUnit(int type, const std::vector<std::pair<int, float>>& parameters, const std::vector<float>& input, int blocks)
{
    std::vector<float> result;
    const std::string wav = KitTest::ScratchFolder() + "/unit.wav";
    System* system = KitTest::MakeWavSystem(wav);
    // The empty result is not mistaken for a match: WorstDifference reports 1.0 for a vector that
    // is too short.
    if (!system)
        return result;
    DSP* unit = nullptr;
    ChannelGroup* master = nullptr;
    EXPECT_EQ(FMOD_OK, system->createDSPByType(type, &unit));
    EXPECT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    // Pairs of parameter index and value; parameters not listed keep the unit's defaults.
    for (const auto& p : parameters)
        EXPECT_EQ(FMOD_OK, unit->setParameter(p.first, p.second));
    EXPECT_EQ(FMOD_OK, master->addDSP(unit, nullptr));
    std::vector<float> stereo;
    // Every mono sample is written twice, once for each channel.
    for (float v : input)
        stereo.insert(stereo.end(), {v, v});
    KitTest::UserSamples source{stereo};
    Sound* sound = KitTest::MakeUserSound(system, source, 2, 48000);
    Channel* channel = nullptr;
    EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    for (int b = 0; b < blocks; ++b)
        system->update();
    system->release();
    const std::vector<int16_t> written = KitTest::ReadWithSox(wav);
    // Keeps the left sample of each pair and scales it back to the -1..1 range.
    for (size_t i = 0; i + 1 < written.size(); i += 2)
        result.push_back(written[i] / 32768.0f);
    return result;
}

void WriteFloats(const std::string& path, const std::vector<float>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), (std::streamsize)(values.size() * sizeof(float)));
}

// A click and then a little fixed noise.
std::vector<float> TestInput(size_t frames)
{
    // The click is written unconditionally, so at least one frame must be asked for.
    std::vector<float> x(frames, 0.0f);
    x[0] = 0.5f;
    uint32_t seed = 7;
    // The noise waits until sample 2000, so that echoes of the click can be checked alone before
    // it. Its values stay within 0.15 either way.
    for (size_t n = 2000; n < frames; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        x[n] = ((seed >> 8) / 16777216.0f - 0.5f) * 0.3f;
    }
    return x;
}

// Runs the Python model of an effect on the input and returns its output. The first word of the
// arguments names the effect and goes before the file names; the rest follows the sample rate.
// "echo 10 0.5 0.8 0.6" thus becomes echo, the two files, 48000, then 10 0.5 0.8 0.6.
std::vector<float> Model(const std::string& arguments, const std::vector<float>& input)
{
    const std::string in = KitTest::ScratchFolder() + "/model-in.f32", out = KitTest::ScratchFolder() + "/model-out.f32";
    WriteFloats(in, input);
    const std::string script = std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/effect_models.py";
    const std::string kind = arguments.substr(0, arguments.find(' '));
    // The remainder still begins with its space, so it can be joined directly to the rate.
    EXPECT_EQ(0, KitTest::RunCommand("python3 '" + script + "' " + kind + " '" + in + "' '" + out + "' 48000" + arguments.substr(kind.size())));
    return ReadFloats(out);
}

// The largest difference over the first count samples. If either side is shorter the result is
// 1.0, far above the tolerances used here, so missing output fails the comparison.
double WorstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t count)
{
    double worst = 0;
    for (size_t i = 0; i < count && i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs((double)a[i] - b[i]));
    return a.size() < count || b.size() < count ? 1.0 : worst;
}
}  // namespace

TEST(KitBuiltinEffects, EchoAndChorusEqualTheirPlainModels)
{
    // 8192 samples, exactly the eight blocks each run below plays.
    const std::vector<float> input = TestInput(8 * 1024);
    // Echo: 10 ms (480 frames), decay 0.5, dry 0.8, wet 0.6; the click's train of echoes included.
    const std::vector<float> echo = ThroughUnit(FMOD_DSP_TYPE_ECHO, {{0, 10.0f}, {1, 0.5f}, {3, 0.8f}, {4, 0.6f}}, input, 8);
    const std::vector<float> echoModel = Model("echo 10 0.5 0.8 0.6", input);
    EXPECT_LE(WorstDifference(echo, echoModel, input.size()), 1e-4);
    // The input is zero between the click and sample 2000, so only the wet path is heard here: the
    // click of 0.5 at wet level 0.6 gives 0.3 after one delay. The next echo has decayed by
    // another 0.5, to 0.15.
    EXPECT_NEAR(0.6 * 0.5, echo[480], 1e-4);
    EXPECT_NEAR(0.6 * 0.5 * 0.5, echo[960], 1e-4);
    // Chorus: still taps (a pure delay of 5 ms) and modulated ones.
    const std::vector<float> still = ThroughUnit(FMOD_DSP_TYPE_CHORUS, {{0, 0.5f}, {1, 0.3f}, {2, 0.2f}, {3, 0.1f}, {4, 5.0f}, {5, 0.0f}, {6, 0.0f}}, input, 8);
    EXPECT_LE(WorstDifference(still, Model("chorus 0.5 0.3 0.2 0.1 5 0 0", input), input.size()), 1e-4);
    // With zero rate and depth the three taps coincide at 5 ms, or 240 samples, and their levels
    // add: (0.3 + 0.2 + 0.1) * 0.5 = 0.3.
    EXPECT_NEAR(0.6 * 0.5, still[240], 1e-4);
    // The four levels are not set here while the model is given 0.5 for each, so this comparison
    // also pins the unit's defaults.
    const std::vector<float> moving = ThroughUnit(FMOD_DSP_TYPE_CHORUS, {{4, 20.0f}, {5, 3.0f}, {6, 0.4f}}, input, 8);
    EXPECT_LE(WorstDifference(moving, Model("chorus 0.5 0.5 0.5 0.5 20 3 0.4", input), input.size()), 1e-4);
}

TEST(KitBuiltinEffects, DistortionShapesOddlyWithinFullScaleAndLevelZeroPassesThrough)
{
    std::vector<float> ramp(2048);
    // Rises evenly from -0.9 to 0.9 over two blocks, so output order tests monotonicity and the
    // two ends are opposite inputs.
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = -0.9f + 1.8f * n / (ramp.size() - 1);
    const std::vector<float> clean = ThroughUnit(FMOD_DSP_TYPE_DISTORTION, {{0, 0.0f}}, ramp, 2);
    // Less than one 16-bit step (about 3.05e-5), so only the rounding of the written file is
    // allowed.
    EXPECT_LE(WorstDifference(clean, ramp, ramp.size()), 2e-5);
    const std::vector<float> shaped = ThroughUnit(FMOD_DSP_TYPE_DISTORTION, {{0, 0.8f}}, ramp, 2);
    ASSERT_GE(shaped.size(), ramp.size());
    for (size_t n = 1; n < ramp.size(); ++n)
    {
        EXPECT_GE(shaped[n], shaped[n - 1]) << n;                       // monotonic
        EXPECT_LE(std::fabs(shaped[n]), 1.0f);                           // within full scale
        // The slack of about one 16-bit step covers rounding where the curve is close to the
        // input.
        EXPECT_GE(std::fabs(shaped[n]) + 3e-5f, std::fabs(ramp[n])) << n;  // louder, never quieter
    }
    EXPECT_NEAR(-shaped[0], shaped[ramp.size() - 1], 1e-4);              // odd
}

TEST(KitBuiltinEffects, ReverbTailsDecayOverTheirDecayTimeAndSilentLevelsPassTheDrySound)
{
    std::vector<float> click(48000, 0.0f);
    click[0] = 0.5f;
    // No room: the dry sound alone; no dry sound either: silence.
    const std::vector<float> dryOnly = ThroughUnit(FMOD_DSP_TYPE_SFXREVERB, {{0, 0.0f}, {1, -10000.0f}}, click, 8);
    EXPECT_LE(WorstDifference(dryOnly, click, 8 * 1024), 2e-5);
    const std::vector<float> silent = ThroughUnit(FMOD_DSP_TYPE_SFXREVERB, {{0, -10000.0f}, {1, -10000.0f}}, click, 8);
    // Far below one 16-bit step, so any sample other than zero fails.
    EXPECT_LE(WorstDifference(silent, std::vector<float>(8 * 1024, 0.0f), 8 * 1024), 1e-9);
    // A click in a room: the tail's energy falls by about 60 dB over the decay time.
    for (float decay : {0.3f, 0.6f})
    {
        SCOPED_TRACE(decay);
        // 47104 frames, about 0.98 s, which reaches beyond the last energy window of the longer
        // decay (frame 25440).
        const int blocks = 46;
        // The dry level is at its silent setting so that the click itself stays out of the
        // measured tail.
        const std::vector<float> wet = ThroughUnit(FMOD_DSP_TYPE_SFXREVERB,
                                                   {{0, -10000.0f}, {1, 0.0f}, {3, decay}, {5, -10000.0f}, {6, 0.0f}, {7, 0.0f}, {8, 0.01f}},
                                                   click, blocks);
        ASSERT_GE(wet.size(), (size_t)blocks * 1024);
        // Energy in windows of 20 ms from 0.05 s on; the level drop per second, by a line fit in dB.
        std::vector<double> times, levels;
        const size_t window = 960;
        // Measures over 0.8 of the decay time. For 0.3 s that is 11520 frames from 2400 on, which
        // gives 12 windows; for 0.6 s it gives 24.
        for (size_t at = 2400; at + window <= (size_t)(0.8 * decay * 48000) + 2400; at += window)
        {
            double energy = 0;
            for (size_t i = at; i < at + window; ++i)
                energy += (double)wet[i] * wet[i];
            // The logarithm of zero energy is not finite and would spoil the fit, so the
            // measurement ends where the tail has become silent.
            if (energy <= 0)
                break;
            times.push_back(at / 48000.0);
            levels.push_back(10.0 * std::log10(energy));
        }
        ASSERT_GE(times.size(), 5u);
        double mt = 0, ml = 0;
        for (size_t i = 0; i < times.size(); ++i)
            mt += times[i], ml += levels[i];
        mt /= times.size();
        ml /= times.size();
        // Least squares: the covariance of time and level over the variance of time gives the
        // slope.
        double num = 0, den = 0;
        for (size_t i = 0; i < times.size(); ++i)
            num += (times[i] - mt) * (levels[i] - ml), den += (times[i] - mt) * (times[i] - mt);
        const double slope = num / den;  // dB per second, negative
        // The time that a fall of 60 dB takes at this slope: -100 dB per second gives 0.6 s. A
        // quarter of the decay time is allowed either way, 0.075 s for 0.3 s.
        EXPECT_NEAR(decay, -60.0 / slope, decay * 0.25);
    }
}

// The kit's built-in effect units against sox's own effects on the same sound.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>

using namespace AudioKit;

namespace
{
std::vector<float> ReadFloats(const std::string& path)
{
    const std::vector<char> bytes = KitTest::ReadBytes(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}
}  // namespace

TEST(KitBuiltinEffects, LowPassOnWhiteNoiseEqualsSoxLowpassWithTheSameQ)
{
    const std::string folder = KitTest::ScratchFolder();
    const std::string noise = folder + "/noise.wav";
    ASSERT_EQ(0, KitTest::RunCommand("sox -D -R -n -r 48000 -c 2 -b 16 '" + noise + "' synth 0.5 whitenoise vol 0.5"));
    struct Case
    {
        float cutoff, q;
    };
    for (const Case& c : {Case{3000.0f, 2.0f}, Case{800.0f, 1.0f}, Case{12000.0f, 7.5f}})
    {
        SCOPED_TRACE(c.cutoff);
        const std::string reference = folder + "/lowpass.f32";
        ASSERT_EQ(0, KitTest::RunCommand("sox -D '" + noise + "' -t raw -e floating-point -b 32 '" + reference + "' lowpass " +
                                         std::to_string((int)c.cutoff) + " " + std::to_string(c.q) + "q"));
        const std::vector<float> expected = ReadFloats(reference);
        const std::string wav = folder + "/lowpass-kit.wav";
        System* system = KitTest::MakeWavSystem(wav);
        ASSERT_NE(nullptr, system);
        Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(noise.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
        DSP* lowpass = nullptr;
        ASSERT_EQ(FMOD_OK, system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass));
        int parameters = 0;
        ASSERT_EQ(FMOD_OK, lowpass->getNumParameters(&parameters));
        EXPECT_EQ(2, parameters);
        ASSERT_EQ(FMOD_OK, lowpass->setParameter(0, c.cutoff));
        ASSERT_EQ(FMOD_OK, lowpass->setParameter(1, c.q));
        float value = 0;
        ASSERT_EQ(FMOD_OK, lowpass->getParameter(0, &value, nullptr, 0));
        EXPECT_EQ(c.cutoff, value);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, lowpass->setParameter(2, 1.0f));
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        ASSERT_EQ(FMOD_OK, channel->addDSP(lowpass, nullptr));
        channel->setPaused(false);
        for (int b = 0; b < 20; ++b)
            ASSERT_EQ(FMOD_OK, system->update());
        system->release();
        const std::vector<int16_t> ours = KitTest::ReadWithSox(wav);
        ASSERT_GE(ours.size(), 20000u * 2);
        ASSERT_GE(expected.size(), 20000u * 2);
        double worst = 0, loudest = 0;
        for (size_t i = 0; i < 20000 * 2; ++i)
        {
            worst = std::max(worst, std::fabs(ours[i] / 32768.0 - expected[i]));
            loudest = std::max(loudest, std::fabs((double)expected[i]));
        }
        EXPECT_LE(worst, 1e-4);
        EXPECT_GT(loudest, 0.1);
    }
    // Types the kit does not make are refused.
    System* system = KitTest::MakeWavSystem(folder + "/lowpass-none.wav");
    ASSERT_NE(nullptr, system);
    DSP* none = nullptr;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, system->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &none));
    EXPECT_EQ(nullptr, none);
    system->release();
}

// The kit's recording drivers: fake microphones that record their sine as the WAV writer mixes,
// at the recording's share of each block, into the sound's own format; and SDL2's capture path,
// fed by SDL's file-reading capture driver, whose samples the sound receives unchanged.
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace AudioKit;

namespace
{
Sound* MakeRecordSound(System* system, FMOD_SOUND_FORMAT format, int bytes, int frames, int rate)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = rate;
    info.format = format;
    info.length = (unsigned)(frames * bytes);
    Sound* sound = nullptr;
    EXPECT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &info, &sound));
    return sound;
}

std::vector<float> Floats(Sound* sound, int frames)
{
    void *a = nullptr, *b = nullptr;
    unsigned la = 0, lb = 0;
    std::vector<float> out(frames);
    if (sound->lock(0, (unsigned)(frames * 4), &a, &b, &la, &lb) == FMOD_OK)
    {
        std::memcpy(out.data(), a, std::min<size_t>(la, out.size() * 4));
        sound->unlock(a, b, la, lb);
    }
    return out;
}
}  // namespace

TEST(KitRecording, FakeMicrophonesRecordTheirSineAsTheMixerAdvances)
{
    const std::vector<KitFakeRecordDriver> fakes = {{"Test Mic", FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 96000}};
    SetKitFakeRecordDrivers(&fakes);
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/record.wav", 48000, 1024);
    ASSERT_NE(system, nullptr);
    int count = 0;
    ASSERT_EQ(FMOD_OK, system->getRecordNumDrivers(&count));
    ASSERT_EQ(count, 1);
    char name[64] = {};
    unsigned caps = 0;
    int low = 0, high = 0;
    EXPECT_EQ(FMOD_OK, system->getRecordDriverInfo(0, name, sizeof(name), nullptr));
    EXPECT_STREQ(name, "Test Mic");
    EXPECT_EQ(FMOD_OK, system->getRecordDriverCaps(0, &caps, &low, &high));
    EXPECT_EQ(caps, (unsigned)FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->getRecordDriverCaps(1, &caps, &low, &high));
    // 600 frames at 11,025 Hz, looping: each 1,024-frame block at 48 kHz adds 235.2 frames.
    Sound* sound = MakeRecordSound(system, FMOD_SOUND_FORMAT_PCMFLOAT, 4, 600, 11025);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->recordStart(3, sound, true));
    ASSERT_EQ(FMOD_OK, system->recordStart(0, sound, true));
    unsigned position = 0;
    for (int block = 1; block <= 5; ++block)
    {
        system->update();
        EXPECT_EQ(FMOD_OK, system->getRecordPosition(0, &position));
        EXPECT_EQ(position, (unsigned)((uint64_t)block * 1024 * 11025 / 48000 % 600)) << block;
    }
    // The last lap's frames are the sine at their recorded index: frames 600..1175 wrote 0..575.
    const std::vector<float> recorded = Floats(sound, 600);
    const uint64_t total = 5ull * 1024 * 11025 / 48000;
    for (unsigned i = 0; i < 600; ++i)
    {
        const uint64_t n = i < position ? 600 + i : i;
        ASSERT_LT(n, total);
        EXPECT_NEAR(recorded[i], 0.5 * std::sin(2.0 * M_PI * 440.0 * (double)n / 11025.0), 1e-6) << i;
    }
    bool recording = false;
    EXPECT_EQ(FMOD_OK, system->isRecording(0, &recording));
    EXPECT_TRUE(recording);
    // Releasing the sound ends its recording.
    sound->release();
    EXPECT_EQ(FMOD_OK, system->isRecording(0, &recording));
    EXPECT_FALSE(recording);
    system->release();
    SetKitFakeRecordDrivers(nullptr);
}

TEST(KitRecording, SDLCaptureDevicesFillTheSoundWithWhatTheyHear)
{
    // SDL's disk driver captures the floats of a file, as fast as it is read.
    const std::string input = KitTest::ScratchFolder() + "/capture.raw";
    std::vector<float> heard(5000);
    for (size_t i = 0; i < heard.size(); ++i)
        heard[i] = (float)i / 5000.0f - 0.5f;
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(heard.data()), (std::streamsize)(heard.size() * sizeof(float)));
    }
    if (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    setenv("QORVA_AUDIO_RECORD", "sdl", 1);
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/capture.wav", 48000, 1024);
    ASSERT_NE(system, nullptr);
    int count = 0;
    ASSERT_EQ(FMOD_OK, system->getRecordNumDrivers(&count));
    ASSERT_EQ(count, 1);
    Sound* sound = MakeRecordSound(system, FMOD_SOUND_FORMAT_PCMFLOAT, 4, 4000, 8000);
    ASSERT_EQ(FMOD_OK, system->recordStart(0, sound, false));
    // The device stops recording once the sound is full (not looping); the wait has no deadline
    // that the result depends on, only one against a stuck device.
    bool recording = true;
    for (int i = 0; i < 20000 && recording; ++i)
    {
        system->isRecording(0, &recording);
        if (recording)
            SDL_Delay(1);
    }
    EXPECT_FALSE(recording);
    unsigned position = 0;
    EXPECT_EQ(FMOD_OK, system->getRecordPosition(0, &position));
    EXPECT_EQ(position, 4000u);
    const std::vector<float> recorded = Floats(sound, 4000);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(recorded[i], heard[i]) << i;
    EXPECT_EQ(FMOD_OK, system->recordStop(0));
    sound->release();
    system->release();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIODELAY", "QORVA_AUDIO_RECORD"})
        unsetenv(name);
}

// A sound whose rate lies outside the driver's range (8 to 48 kHz) records from a device opened
// at the nearest rate in it, each recorded frame interpolated linearly between the two device
// samples around it: 4 kHz takes every second sample of an 8 kHz device, 96 kHz adds the midpoint
// between two of a 48 kHz device, 1 Hz takes every 8,000th.
TEST(KitRecording, SDLCaptureAtRatesOutsideTheDriversRangeIsResampled)
{
    const std::string input = KitTest::ScratchFolder() + "/capture-rates.raw";
    std::vector<float> heard(20000);
    for (size_t i = 0; i < heard.size(); ++i)
        heard[i] = std::sin((float)i * 0.01f) * 0.5f + (float)(i % 7) * 0.01f;
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(heard.data()), (std::streamsize)(heard.size() * sizeof(float)));
    }
    struct Case
    {
        int rate;
        int frames;
    };
    for (const Case c : {Case{4000, 3000}, Case{96000, 3000}, Case{1, 3}})
    {
        if (SDL_WasInit(SDL_INIT_AUDIO))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        setenv("QORVA_AUDIO_RECORD", "sdl", 1);
        System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/capture-rates.wav", 48000, 1024);
        ASSERT_NE(system, nullptr);
        Sound* sound = MakeRecordSound(system, FMOD_SOUND_FORMAT_PCMFLOAT, 4, c.frames, c.rate);
        ASSERT_EQ(FMOD_OK, system->recordStart(0, sound, false)) << c.rate;
        bool recording = true;
        for (int i = 0; i < 20000 && recording; ++i)
        {
            system->isRecording(0, &recording);
            if (recording)
                SDL_Delay(1);
        }
        EXPECT_FALSE(recording) << c.rate;
        const std::vector<float> recorded = Floats(sound, c.frames);
        const double deviceRate = std::clamp(c.rate, 8000, 48000);
        for (int k = 0; k < c.frames; ++k)
        {
            // Frame k lies at device sample k x deviceRate / rate.
            const double at = (double)k * deviceRate / c.rate;
            const size_t below = (size_t)std::floor(at);
            const float t = (float)(at - (double)below);
            const float expected = t == 0.0f ? heard[below] : heard[below] + (heard[below + 1] - heard[below]) * t;
            ASSERT_NEAR(recorded[k], expected, 1e-6) << c.rate << " frame " << k;
        }
        EXPECT_EQ(FMOD_OK, system->recordStop(0));
        sound->release();
        system->release();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIODELAY", "QORVA_AUDIO_RECORD"})
        unsetenv(name);
}

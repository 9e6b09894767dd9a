#pragma once
// Helpers of the kit's tests: a system on the WAV writer in a scratch folder, sox, raw PCM reads.
#include "Platform/AudioKit/AudioKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KitTest
{
inline std::string ScratchFolder()
{
    // One folder a test program, removed with everything in it when the program ends.
    static std::string folder;
    if (folder.empty())
    {
        char pattern[] = "/tmp/qorva-audiokit-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? made : "/tmp";
        if (made)
            std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder;
}

inline int RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// The samples of a sound file as 16-bit integers, converted by sox (which also proves the file
// readable by an independent reader).
inline std::vector<int16_t> ReadWithSox(const std::string& path)
{
    const std::string raw = path + ".raw";
    if (RunCommand("sox '" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'") != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)((uint8_t)bytes[2 * i] | (uint8_t)bytes[2 * i + 1] << 8);
    return samples;
}

inline std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A system whose output is the WAV writer at `path`, stereo (or the speaker mode given), the given
// rate and block length.
inline AudioKit::System* MakeWavSystem(const std::string& path, int rate = 48000, unsigned block = 1024,
                                       AudioKit::FMOD_SPEAKERMODE speakers = AudioKit::FMOD_SPEAKERMODE_STEREO)
{
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", path.c_str(), 1);
    AudioKit::System* system = nullptr;
    if (AudioKit::System_Create(&system) != AudioKit::FMOD_OK)
        return nullptr;
    EXPECT_EQ(AudioKit::FMOD_OK, system->setSpeakerMode(speakers));
    EXPECT_EQ(AudioKit::FMOD_OK, system->setSoftwareFormat(rate, AudioKit::FMOD_SOUND_FORMAT_PCM16, 0, 8, AudioKit::FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(AudioKit::FMOD_OK, system->setDSPBufferSize(block, 4));
    EXPECT_EQ(AudioKit::FMOD_OK, system->init(64, 0, nullptr));
    return system;
}

// A user sound of float samples held by the test (read through the PCM callback).
struct UserSamples
{
    std::vector<float> samples;
    size_t position = 0;
};
inline AudioKit::FMOD_RESULT ReadUserSamples(AudioKit::Sound* sound, void* data, unsigned length)
{
    void* user = nullptr;
    sound->getUserData(&user);
    UserSamples* source = static_cast<UserSamples*>(user);
    float* out = static_cast<float*>(data);
    const size_t count = length / sizeof(float);
    for (size_t i = 0; i < count; ++i)
        out[i] = source->position < source->samples.size() ? source->samples[source->position++] : 0.0f;
    return AudioKit::FMOD_OK;
}
inline AudioKit::Sound* MakeUserSound(AudioKit::System* system, UserSamples& source, int channels, int rate, AudioKit::FMOD_MODE extra = 0)
{
    AudioKit::FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = AudioKit::FMOD_SOUND_FORMAT_PCMFLOAT;
    info.length = (unsigned)(source.samples.size() * sizeof(float));
    info.pcmreadcallback = ReadUserSamples;
    info.userdata = &source;
    AudioKit::Sound* sound = nullptr;
    EXPECT_EQ(AudioKit::FMOD_OK, system->createSound(nullptr, AudioKit::FMOD_OPENUSER | AudioKit::FMOD_LOOP_OFF | AudioKit::FMOD_2D | extra, &info, &sound));
    return sound;
}
}  // namespace KitTest

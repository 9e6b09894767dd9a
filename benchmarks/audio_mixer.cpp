// The audio kit's mixer against OpenAL Soft in the same run: 32 voices of a 16-bit mono sound at
// 44.1 kHz, each in 3D and through one effect unit, mixed into one 1,024-frame stereo block at
// 48 kHz per iteration. Ours mixes through the non-real-time WAV writer (written to /dev/null);
// the anchor renders its 32 sources (each with a low-pass direct filter) through ALC_SOFT_loopback.
// Compare the two items_per_second (blocks per second): the ratio is the figure.
// Then sounds of more than two channels: 16 voices of a 16-bit 5.1 sound at 48 kHz, folded down to
// one 1,024-frame stereo block per iteration, against OpenAL Soft's own fold of the same buffer
// (AL_FORMAT_51CHN16) on its loopback device; the kit's run reports the ratio (vs_openal).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include "Platform/AudioKit/AudioKit.h"
#include "BenchmarkRatio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Times two mixers on equal scenes, first mono voices in 3D and then 5.1 voices folded to stereo.
// In each benchmark the voices are set up once and loop for the whole run, so an iteration is
// nothing but one block of mixing: an update call for the kit, a render call for the loopback
// device. The surround pair also shares recorded rates by name, and the OpenAL one is registered
// first so that its rate exists when the kit's run divides by it.
const int kVoices = 32;
const unsigned kBlock = 1024;
const int kOutputRate = 48000;
const int kSoundRate = 44100;

std::vector<int16_t> Tone()
{
    std::vector<int16_t> pcm(kSoundRate);
    // One second at 0.0627 radians per sample, which is about 440 Hz at 44.1 kHz.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (int16_t)(std::sin(i * 0.0627) * 12000.0);
    return pcm;
}

// The effect unit's read callback. Samples are interleaved and frames counts per channel, so 1,024
// frames of 2 channels are 2,048 floats. The factor 0.8 matches the gain of the anchor's filter.
AudioKit::FMOD_RESULT Gain(AudioKit::FMOD_DSP_STATE*, float* in, float* out, unsigned frames, int channels, int)
{
    for (unsigned i = 0; i < frames * (unsigned)channels; ++i)
        out[i] = in[i] * 0.8f;
    return AudioKit::FMOD_OK;
}

// A kit on the WAV writer (into /dev/null) with `voices` software channels and `pcm` as a looping
// sound of `channels` channels at `rate`; null (the run skipped) when the kit does not start.
AudioKit::System* StartKit(benchmark::State& state, int voices, const std::vector<int16_t>& pcm, int channels, int rate,
                           AudioKit::FMOD_MODE mode, AudioKit::Sound*& sound)
{
    using namespace AudioKit;
    // Both variables are set, replacing any earlier value, before the system is created, so they
    // are in place whenever the kit reads them.
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", "/dev/null", 1);
    System* system = nullptr;
    System_Create(&system);
    // Format, buffer size and voice count come before init, as in FMOD's own API, where they
    // configure the mixer that init starts.
    system->setSoftwareFormat(kOutputRate, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(voices);
    if (system->init(64, 0, nullptr) != FMOD_OK)
    {
        state.SkipWithError("the kit did not start");
        return nullptr;
    }
    // Raw memory has no header to describe it, so length, channels, rate and format all have to
    // come from this structure. The length is in bytes: the mono tone's 44,100 samples make
    // 88,200.
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = (unsigned)(pcm.size() * 2);
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    sound = nullptr;
    // The sound loops because the number of iterations is not known beforehand, and a voice that
    // ended would make later blocks cheaper.
    system->createSound(reinterpret_cast<const char*>(pcm.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | mode | FMOD_LOOP_NORMAL, &info, &sound);
    return system;
}

void BM_Mix32Voices_AudioKit(benchmark::State& state)
{
    using namespace AudioKit;
    // Declared before the system is started, so the samples outlive it; release runs at the end of
    // this function.
    const std::vector<int16_t> pcm = Tone();
    Sound* sound = nullptr;
    System* system = StartKit(state, kVoices, pcm, 1, kSoundRate, FMOD_3D, sound);
    if (!system)
        return;
    // Zeroed first, so every callback other than read stays null.
    FMOD_DSP_DESCRIPTION gain = {};
    std::strcpy(gain.name, "Gain");
    gain.read = Gain;
    for (int v = 0; v < kVoices; ++v)
    {
        Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        // Lays the voices out 8 to a row: x runs from -4 to 3 and z from 1 to 4. Voice 13 lands at
        // x = 1, z = 2. The anchor uses the same positions, velocity and distances.
        const FMOD_VECTOR position = {(float)(v % 8) - 4.0f, 0.0f, (float)(v / 8) + 1.0f}, velocity = {0.5f, 0.0f, 0.0f};
        channel->set3DAttributes(&position, &velocity);
        channel->set3DMinMaxDistance(1.0f, 100.0f);
        DSP* dsp = nullptr;
        system->createDSP(&gain, &dsp);
        channel->addDSP(dsp, nullptr);
    }
    for (auto _ : state)
        system->update();
    state.SetItemsProcessed(state.iterations());
    system->release();
}
BENCHMARK(BM_Mix32Voices_AudioKit);

void BM_Mix32Voices_OpenALSoftLoopback(benchmark::State& state)
{
    // A loopback device has no clock or output of its own; it mixes only when samples are asked
    // for, so the loop measures mixing and not waiting.
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device)
    {
        state.SkipWithError("no OpenAL Soft loopback device");
        return;
    }
    // A zero-terminated list of pairs. The channel layout and sample type given here fix what the
    // render call writes, so they must agree with the 16-bit stereo buffer below.
    const ALCint attributes[] = {ALC_FREQUENCY, kOutputRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_MONO_SOURCES, kVoices, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    // The al calls that follow act on the current context, so this has to come before them.
    alcMakeContextCurrent(context);
    const std::vector<int16_t> pcm = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * 2), kSoundRate);
    auto genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    auto filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    auto filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    ALuint filter = 0;
    // If a filter entry point is missing, filter stays 0 and the sources play without a direct
    // filter.
    if (genFilters && filteri && filterf)
    {
        genFilters(1, &filter);
        filteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        // Set before the filter is attached: a source takes the filter's settings at that moment,
        // and later changes would not reach it.
        filterf(filter, AL_LOWPASS_GAIN, 0.8f);
        filterf(filter, AL_LOWPASS_GAINHF, 0.5f);
    }
    ALuint sources[kVoices];
    alGenSources(kVoices, sources);
    for (int v = 0; v < kVoices; ++v)
    {
        alSourcei(sources[v], AL_BUFFER, (ALint)buffer);
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSource3f(sources[v], AL_POSITION, (float)(v % 8) - 4.0f, 0.0f, (float)(v / 8) + 1.0f);
        alSource3f(sources[v], AL_VELOCITY, 0.5f, 0.0f, 0.0f);
        alSourcef(sources[v], AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(sources[v], AL_MAX_DISTANCE, 100.0f);
        if (filter)
            alSourcei(sources[v], AL_DIRECT_FILTER, (ALint)filter);
        alSourcePlay(sources[v]);
    }
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state)
        alcRenderSamplesSOFT(device, out.data(), kBlock);
    state.SetItemsProcessed(state.iterations());
    // Sources go before the buffer, since OpenAL refuses to delete a buffer still attached to a
    // source. The context is then released as current, destroyed, and its device closed last.
    alDeleteSources(kVoices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_Mix32Voices_OpenALSoftLoopback);

const int kSurroundVoices = 16;
const int kSurroundChannels = 6;

// One second of 5.1, each channel a tone of its own.
std::vector<int16_t> SurroundTone()
{
    std::vector<int16_t> pcm((size_t)kOutputRate * kSurroundChannels);
    for (size_t f = 0; f < (size_t)kOutputRate; ++f)
        for (int c = 0; c < kSurroundChannels; ++c)
            pcm[f * kSurroundChannels + c] = (int16_t)(std::sin(f * (0.03 + 0.011 * c)) * 4000.0);
    // Channel c advances 0.03 + 0.011 * c radians per frame, about 229 Hz for the first and 649 Hz
    // for the last. Six channels at 4,000 sum to at most 24,000, which fits 16 bits.
    return pcm;
}

void BM_Mix16SurroundVoices_OpenALSoftLoopback(benchmark::State& state)
{
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device)
    {
        state.SkipWithError("no OpenAL Soft loopback device");
        return;
    }
    const ALCint attributes[] = {ALC_FREQUENCY, kOutputRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_STEREO_SOURCES, kSurroundVoices, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    // The format is looked up by name at run time; an implementation that does not know the name
    // returns 0.
    const ALenum format = alGetEnumValue("AL_FORMAT_51CHN16");
    const std::vector<int16_t> pcm = SurroundTone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, pcm.data(), (ALsizei)(pcm.size() * 2), kOutputRate);
    // One check covers both cases, an unknown format and a refused upload, because OpenAL holds an
    // error until it is asked for. This path undoes the setup by hand and records no rate.
    if (format == 0 || alGetError() != AL_NO_ERROR)
    {
        state.SkipWithError("OpenAL Soft takes no 5.1 buffer");
        alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        return;
    }
    ALuint sources[kSurroundVoices];
    alGenSources(kSurroundVoices, sources);
    for (int v = 0; v < kSurroundVoices; ++v)
    {
        alSourcei(sources[v], AL_BUFFER, (ALint)buffer);
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSourcePlay(sources[v]);
    }
    std::vector<int16_t> out(kBlock * 2);
    // Started after the setup, so the recorded rate covers the loop alone.
    BenchmarkWallClock clock;
    for (auto _ : state)
        alcRenderSamplesSOFT(device, out.data(), kBlock);
    RecordBenchmarkRate("openal surround", clock.Rate((double)state.iterations()));
    state.SetItemsProcessed(state.iterations());
    alDeleteSources(kSurroundVoices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_Mix16SurroundVoices_OpenALSoftLoopback);

void BM_Mix16SurroundVoices_AudioKit(benchmark::State& state)
{
    using namespace AudioKit;
    const std::vector<int16_t> pcm = SurroundTone();
    Sound* sound = nullptr;
    // The sound is 2D and already at the output rate, so the voices need neither the positions nor
    // the rate conversion of the mono scene.
    System* system = StartKit(state, kSurroundVoices, pcm, kSurroundChannels, kOutputRate, FMOD_2D, sound);
    if (!system)
        return;
    for (int v = 0; v < kSurroundVoices; ++v)
    {
        Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    }
    BenchmarkWallClock clock;
    for (auto _ : state)
        system->update();
    RecordBenchmarkRate("kit surround", clock.Rate((double)state.iterations()));
    // Kit rate over OpenAL rate, so a value above 1 means the kit mixes more blocks per second.
    // The kit's own rate has to be recorded first.
    ReportBenchmarkRatio(state, "vs_openal", "kit surround", "openal surround");
    state.SetItemsProcessed(state.iterations());
    system->release();
}
BENCHMARK(BM_Mix16SurroundVoices_AudioKit);
}  // namespace

BENCHMARK_MAIN();

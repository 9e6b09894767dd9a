// Recording drivers: SDL2's capture devices, or the stand-in's fake microphones, which hear a
// 440 Hz sine at half scale and advance with the mixer (one block of the output's frames at a time,
// at the recording's own rate), so non-real-time runs record deterministically. A recording writes
// one channel into a user sound's samples, wrapping when it loops and stopping when it is full.
// A capture device is opened at the sound's rate brought into the driver's range, and what it
// delivers is taken to the sound's rate: a device asked for an extreme rate (SDL's dummy driver
// waits samples / rate seconds per block, over a quarter of an hour at 1 Hz) would hold its
// thread, and the close that joins it, for that long.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitSDLLibrary.h"

#include "Foundation/Threads/ThreadSignalStack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace AudioKit
{
namespace
{
const char* const kDefaultFakeMicrophone = "Qorva Fake Microphone";
const std::vector<KitFakeRecordDriver>* gFakeDrivers = nullptr;

// "fake" (the default with the WAV writer), "sdl" (the default otherwise) or "none".
std::string RecordSetting(KitOutputSetting output)
{
    const char* value = std::getenv("QORVA_AUDIO_RECORD");
    if (value && *value)
        return value;
    return output == kKitOutputWav ? "fake" : "sdl";
}

std::vector<KitFakeRecordDriver> FakeDriversFromEnvironment()
{
    std::vector<KitFakeRecordDriver> drivers;
    const char* names = std::getenv("QORVA_AUDIO_FAKE_MICROPHONES");
    std::string list = names && *names ? names : kDefaultFakeMicrophone;
    for (size_t start = 0; start <= list.size();)
    {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            drivers.push_back({list.substr(start, comma - start), FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 96000});
        start = comma + 1;
    }
    return drivers;
}

void WriteSample(uint8_t* at, FMOD_SOUND_FORMAT format, float value)
{
    const float v = std::clamp(value, -1.0f, 1.0f);
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: *reinterpret_cast<int8_t*>(at) = (int8_t)std::lrint(v * 127.0f); break;
        case FMOD_SOUND_FORMAT_PCM16:
        {
            const int16_t s = (int16_t)std::lrint(v * 32767.0f);
            std::memcpy(at, &s, 2);
            break;
        }
        case FMOD_SOUND_FORMAT_PCM24:
        {
            const int32_t s = (int32_t)std::lrint(v * 8388607.0f);
            at[0] = (uint8_t)s, at[1] = (uint8_t)(s >> 8), at[2] = (uint8_t)(s >> 16);
            break;
        }
        case FMOD_SOUND_FORMAT_PCM32:
        {
            const int32_t s = (int32_t)std::lrint((double)v * 2147483647.0);
            std::memcpy(at, &s, 4);
            break;
        }
        case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(at, &v, 4); break;
        default: break;
    }
}

void CaptureCallback(void* user, Uint8* stream, int len);
}  // namespace

void SetKitFakeRecordDrivers(const std::vector<KitFakeRecordDriver>* drivers) { gFakeDrivers = drivers; }

// One running recording.
struct KitRecording
{
    SystemImpl* system = nullptr;
    int driver = 0;
    SoundImpl* sound = nullptr;
    bool active = true;  // false once stopped or, without looping, full
    bool loop = false;
    bool fake = true;
    unsigned position = 0;       // the next frame written
    uint64_t written = 0;        // frames heard since the start (the fake sine's phase)
    uint64_t remainder = 0;      // output frames not yet turned into recorded ones
    SDL_AudioDeviceID device = 0;
    // A capture device's rate and the linear interpolation to the sound's: input samples per
    // recorded frame, the next frame's place after the last input sample (in input samples) and
    // that sample.
    double step = 1.0;
    double phase = 1.0;
    float previous = 0.0f;

    // Appends frames to the sound; false once a recording that does not loop is full.
    bool Append(const float* samples, size_t count)
    {
        const int bytes = sound->m_Bits / 8;
        for (size_t i = 0; i < count; ++i)
        {
            if (position >= sound->m_LengthFrames)
            {
                if (!loop)
                    return false;
                position = 0;
            }
            const float value = samples ? samples[i] : 0.5f * (float)std::sin(2.0 * M_PI * 440.0 * (double)written / sound->m_Frequency);
            WriteSample(sound->m_Data + (size_t)position * sound->m_Channels * bytes, sound->m_Format, value);
            ++position;
            ++written;
        }
        if (!loop && position >= sound->m_LengthFrames)
            return false;
        return true;
    }

    // Appends a capture device's samples, taken from its rate to the sound's.
    bool AppendCaptured(const float* samples, size_t count)
    {
        if (step == 1.0)
            return Append(samples, count);
        float frames[256];
        size_t pending = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const float x = samples[i];
            for (; phase <= 1.0; phase += step)
            {
                frames[pending++] = previous + (x - previous) * (float)phase;
                if (pending == std::size(frames))
                {
                    if (!Append(frames, pending))
                        return false;
                    pending = 0;
                }
            }
            phase -= 1.0;
            previous = x;
        }
        return Append(frames, pending);
    }
};

namespace
{
// On SDL's capture thread, which gets a signal stack of its own on the first call (as the
// output's thread does).
void CaptureCallback(void* user, Uint8* stream, int len)
{
    ThreadSignalStack::EnsureForThisThread();
    KitRecording* recording = static_cast<KitRecording*>(user);
    std::lock_guard<std::recursive_mutex> lock(recording->system->m_Lock);
    if (!recording->active)
        return;  // stopped: the device closes after this call
    recording->active = recording->AppendCaptured(reinterpret_cast<const float*>(stream), (size_t)len / sizeof(float));
}
}  // namespace

void SystemImpl::RefreshRecordDrivers()
{
    m_RecordDrivers.clear();
    const std::string setting = RecordSetting(m_Setting);
    if (setting == "fake")
    {
        const std::vector<KitFakeRecordDriver> drivers = gFakeDrivers ? *gFakeDrivers : FakeDriversFromEnvironment();
        for (const KitFakeRecordDriver& d : drivers)
            m_RecordDrivers.push_back({d, true});
        return;
    }
    if (setting != "sdl")
        return;
    const KitSDLFunctions* sdl = KitSDL();
    if (!sdl || (sdl->WasInit(SDL_INIT_AUDIO) == 0 && sdl->InitSubSystem(SDL_INIT_AUDIO) != 0))
        return;
    const int count = sdl->GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = sdl->GetAudioDeviceName(i, 1))
            m_RecordDrivers.push_back({KitFakeRecordDriver{name, FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 48000}, false});
}

FMOD_RESULT SystemImpl::getRecordNumDrivers(int* numdrivers) { return CountDrivers(numdrivers, true); }

FMOD_RESULT SystemImpl::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int count = 0;
    getRecordNumDrivers(&count);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    const std::string& driverName = m_RecordDrivers[id].driver.name;
    return AnswerDriverInfo(driverName, GuidFromName(driverName + "#" + std::to_string(id)), name, namelen, guid);
}

FMOD_RESULT SystemImpl::getRecordDriverCaps(int id, unsigned int* caps, int* minfrequency, int* maxfrequency)
{
    int count = 0;
    getRecordNumDrivers(&count);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    const KitFakeRecordDriver& d = m_RecordDrivers[id].driver;
    if (caps)
        *caps = d.caps;
    if (minfrequency)
        *minfrequency = d.minFrequency;
    if (maxfrequency)
        *maxfrequency = d.maxFrequency;
    return FMOD_OK;
}

KitRecording* SystemImpl::FindRecording(int id)
{
    for (KitRecording* r : m_Recordings)
        if (r->driver == id)
            return r;
    return nullptr;
}

FMOD_RESULT SystemImpl::recordStart(int id, Sound* sound, bool loop)
{
    int count = 0;
    getRecordNumDrivers(&count);
    SoundImpl* target = static_cast<SoundImpl*>(sound);
    if (id < 0 || id >= count || !target)
        return FMOD_ERR_INVALID_PARAM;
    if (!target->m_Data || target->m_Channels != 1 || target->m_LengthFrames == 0 || target->m_Frequency <= 0.0f)
        return FMOD_ERR_FORMAT;
    recordStop(id);
    KitRecording* recording = KitNew<KitRecording>();
    recording->system = this;
    recording->driver = id;
    recording->sound = target;
    recording->loop = loop;
    bool fake = true;
    std::string name;
    int minFrequency = 0, maxFrequency = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        fake = m_RecordDrivers[id].fake;
        name = m_RecordDrivers[id].driver.name;
        minFrequency = m_RecordDrivers[id].driver.minFrequency;
        maxFrequency = m_RecordDrivers[id].driver.maxFrequency;
        recording->fake = fake;
        m_Recordings.push_back(recording);
    }
    if (fake)
        return FMOD_OK;
    // A capture device delivers floats of one channel at the sound's rate within the driver's
    // range (or at the rate the device keeps).
    SDL_AudioSpec want = {}, have = {};
    want.freq = (int)std::clamp((double)target->m_Frequency, (double)minFrequency, (double)maxFrequency);
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = CaptureCallback;
    want.userdata = recording;
    // SDL's drivers are listed only once the library is open.
    const KitSDLFunctions* sdl = KitSDL();
    recording->device = sdl ? sdl->OpenAudioDevice(name.c_str(), 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) : 0;
    if (recording->device != 0 && have.freq <= 0)
    {
        sdl->CloseAudioDevice(recording->device);
        recording->device = 0;
    }
    if (recording->device == 0)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Recordings.erase(std::remove(m_Recordings.begin(), m_Recordings.end(), recording), m_Recordings.end());
        KitDelete(recording);
        return FMOD_ERR_OUTPUT_INIT;
    }
    // Set before the device runs: its callback reads them under the lock.
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        recording->step = (double)have.freq / (double)target->m_Frequency;
    }
    sdl->PauseAudioDevice(recording->device, 0);
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::recordStop(int id)
{
    KitRecording* recording = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        recording = FindRecording(id);
        if (!recording)
            return FMOD_OK;
        m_Recordings.erase(std::remove(m_Recordings.begin(), m_Recordings.end(), recording), m_Recordings.end());
        recording->active = false;
    }
    // Closed outside the lock: the device's callback takes it.
    if (recording->device)
        KitSDL()->CloseAudioDevice(recording->device);
    KitDelete(recording);
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getRecordPosition(int id, unsigned int* position)
{
    if (!position)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    KitRecording* recording = FindRecording(id);
    *position = recording ? recording->position : 0;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::isRecording(int id, bool* recording)
{
    if (!recording)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    KitRecording* r = FindRecording(id);
    *recording = r && r->active;
    return FMOD_OK;
}

void SystemImpl::AdvanceFakeRecordings()
{
    for (KitRecording* r : m_Recordings)
    {
        if (!r->fake || !r->active)
            continue;
        // This block's share of recorded frames at the recording's rate, remainders carried.
        const uint64_t rate = (uint64_t)r->sound->m_Frequency;
        const uint64_t total = r->remainder + (uint64_t)m_BlockLength * rate;
        const size_t frames = (size_t)(total / (uint64_t)m_SampleRate);
        r->remainder = total % (uint64_t)m_SampleRate;
        r->active = r->Append(nullptr, frames);
    }
}

void SystemImpl::StopRecordingsOf(SoundImpl* sound)
{
    std::vector<int> drivers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        for (KitRecording* r : m_Recordings)
            if (r->sound == sound)
                drivers.push_back(r->driver);
    }
    for (int id : drivers)
        recordStop(id);
}

void SystemImpl::StopAllRecordings()
{
    std::vector<int> drivers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        for (KitRecording* r : m_Recordings)
            drivers.push_back(r->driver);
    }
    for (int id : drivers)
        recordStop(id);
}
}  // namespace AudioKit

// The outputs: a no-sound clock that mixes and drops in real time, the non-real-time WAV writer
// (one block per update, 16-bit PCM) and SDL2 audio devices.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitSDLLibrary.h"

#include "Foundation/Threads/ThreadSignalStack.h"
#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace AudioKit
{
namespace
{
// Mixes on its own thread and drops the result: Start launches Run, Stop wakes and joins it.
// m_Quit is the only state both sides touch, and m_WakeLock guards it once the thread runs.
class NoSoundOutput : public KitOutput
{
public:
    explicit NoSoundOutput(SystemImpl* system) : m_System(system) {}
    // Joining here matters twice: the thread uses this object, and destroying a std::thread that
    // is still joinable ends the process.
    ~NoSoundOutput() override { Stop(); }
    FMOD_RESULT Start() override
    {
        m_Quit = false;
        m_Thread = StartEngineThread("Audio Mixer (No Device)", [this] { Run(); });
        return FMOD_OK;
    }
    void Stop() override
    {
        if (!m_Thread.joinable())
            return;
        {
            // Set under the lock so the change cannot fall between Run's test of m_Quit and its
            // sleep, where the notify would be lost.
            std::lock_guard<std::mutex> lock(m_WakeLock);
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }

private:
    void Run()
    {
        KitBuffer block;
        block.Reserve((size_t)m_System->m_BlockLength * m_System->OutputChannelCount());
        // Real time taken by one block: 1024 frames at 48000 Hz last about 21.3 ms.
        const auto period = std::chrono::duration<double>((double)m_System->m_BlockLength / m_System->m_SampleRate);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_WakeLock);
        while (!m_Quit)
        {
            // The mix runs unlocked, so Stop can raise the flag meanwhile; the loop sees it once
            // the lock is taken again.
            lock.unlock();
            m_System->MixBlock(block.data);
            lock.lock();
            // Counted from the previous deadline rather than from now, so mixing time does not add
            // up as drift. A late thread mixes blocks back to back until it has caught up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            const auto now = std::chrono::steady_clock::now();
            // A clock that fell far behind (a stopped process) starts again from now.
            if (now - next > period * 8)
                next = now;
            m_Wake.wait_until(lock, next, [&] { return m_Quit; });
        }
    }
    SystemImpl* m_System;
    std::thread m_Thread;
    std::mutex m_WakeLock;
    std::condition_variable m_Wake;
    bool m_Quit = false;
};

// Lowest byte first on any host, as WAV headers need: 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Has no thread or clock: each OnUpdate mixes and appends one block on the caller's thread. Start
// leaves the file positioned after its header or earlier samples, and Stop completes the header.
// What is needed to resume lives in the system's m_WavRecording, which outlasts this object.
class WavWriterOutput : public KitOutput
{
public:
    WavWriterOutput(SystemImpl* system, const std::string& path) : m_System(system), m_Path(path) {}
    ~WavWriterOutput() override { Stop(); }
    bool MixesInUpdate() const override { return true; }
    FMOD_RESULT Start() override
    {
        m_Channels = m_System->OutputChannelCount();
        m_Frames = 0;
        // After a restart of the same system in the same format the recording goes on at its end;
        // otherwise (first start, another file or format) it begins anew, as a WAV file holds one format.
        SystemImpl::WavRecording& recording = m_System->m_WavRecording;
        if (recording.path == m_Path && recording.channels == m_Channels && recording.rate == m_System->m_SampleRate)
        {
            // This mode keeps the existing contents, which "wb" would erase. The seek skips the 44
            // header bytes and the recorded samples: 1000 stereo frames give 44 + 1000 * 2 * 2 =
            // 4044. If opening or seeking fails, a new file is begun below.
            m_File = std::fopen(m_Path.c_str(), "r+b");
            if (m_File && std::fseek(m_File, 44 + (long)(recording.frames * (uint64_t)m_Channels * 2), SEEK_SET) == 0)
            {
                // Carried on so that the header written by Stop covers the old and the new frames.
                m_Frames = recording.frames;
                return FMOD_OK;
            }
            if (m_File)
                std::fclose(m_File);
        }
        m_File = std::fopen(m_Path.c_str(), "wb");
        if (!m_File)
            return FMOD_ERR_OUTPUT_INIT;
        // Written with zero frames to reserve the 44 bytes; the final sizes are known only in
        // Stop.
        WriteHeader();
        recording.path = m_Path;
        recording.channels = m_Channels;
        recording.rate = m_System->m_SampleRate;
        recording.frames = 0;
        return FMOD_OK;
    }
    void Stop() override
    {
        if (!m_File)
            return;
        std::fseek(m_File, 0, SEEK_SET);
        WriteHeader();
        std::fclose(m_File);
        m_File = nullptr;
        // The stored count changes only here, after the file is closed, and the next Start resumes
        // from it.
        m_System->m_WavRecording.frames = m_Frames;
    }
    void OnUpdate() override
    {
        if (!m_File)
            return;
        const size_t count = (size_t)m_System->m_BlockLength * m_Channels;
        if (!m_Block.Reserve(count))
            return;
        m_System->MixBlock(m_Block.data);
        m_Pcm.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Full scale is 32768, so 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would
            // overflow int16_t and is held at 32767.
            const float v = std::nearbyint(m_Block.data[i] * 32768.0f);
            m_Pcm[i] = (int16_t)std::clamp(v, -32768.0f, 32767.0f);
        }
        std::fwrite(m_Pcm.data(), sizeof(int16_t), count, m_File);
        m_Frames += m_System->m_BlockLength;
    }

private:
    void WriteHeader()
    {
        uint8_t h[44];
        // The sizes are 32-bit fields. The cap leaves room for the 36 added below, so a very long
        // recording gets the largest size instead of a wrapped one.
        const uint32_t dataBytes = (uint32_t)std::min<uint64_t>((uint64_t)m_Frames * m_Channels * 2, 0xFFFFFFFFu - 36);
        std::memcpy(h, "RIFF", 4);
        Put32(h + 4, 36 + dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        Put16(h + 20, 1);
        Put16(h + 22, (uint16_t)m_Channels);
        Put32(h + 24, (uint32_t)m_System->m_SampleRate);
        // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 192000 and 4.
        Put32(h + 28, (uint32_t)m_System->m_SampleRate * m_Channels * 2);
        Put16(h + 32, (uint16_t)(m_Channels * 2));
        Put16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        Put32(h + 40, dataBytes);
        std::fwrite(h, 1, sizeof(h), m_File);
    }
    // Not owned, and it must outlive this output, as Stop writes to it even from the destructor.
    SystemImpl* m_System;
    std::string m_Path;
    FILE* m_File = nullptr;
    int m_Channels = 2;
    uint64_t m_Frames = 0;
    KitBuffer m_Block;
    std::vector<int16_t> m_Pcm;
};

// SDL's audio subsystem, initialised while something uses it.
std::mutex gSDLLock;
// Guarded by gSDLLock. That mutex is not recursive, so neither AcquireSDL nor ReleaseSDL may be
// called while holding it.
int gSDLUsers = 0;
// Each true result must be matched by one ReleaseSDL. A failure is not counted, so the next call
// tries again.
bool AcquireSDL()
{
    const KitSDLFunctions* sdl = KitSDL();
    if (!sdl)
        return false;
    std::lock_guard<std::mutex> lock(gSDLLock);
    if (gSDLUsers == 0 && sdl->InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0)
        return false;
    ++gSDLUsers;
    return true;
}
void ReleaseSDL()
{
    std::lock_guard<std::mutex> lock(gSDLLock);
    // A user exists only once the library is open.
    if (gSDLUsers > 0 && --gSDLUsers == 0)
        KitSDL()->QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

// Plays through an SDL device whose callback pulls the mix. m_Block and m_Left belong to the
// callback while the device runs; Start sets them before unpausing it.
class SDLOutput : public KitOutput
{
public:
    SDLOutput(SystemImpl* system, int driver) : m_System(system), m_Driver(driver) {}
    ~SDLOutput() override { Stop(); }
    FMOD_RESULT Start() override
    {
        if (!AcquireSDL())
            return FMOD_ERR_OUTPUT_INIT;
        m_Acquired = true;
        // The listing acquires and releases SDL itself. As this output already counts as a user,
        // the subsystem stays up until the device is opened.
        const std::vector<std::string> names = ListSDLDevices();
        // An index outside the list, such as -1, gives null, for which SDL opens its default
        // device. The pointer is into names, which must live until the open call.
        const char* name = m_Driver >= 0 && m_Driver < (int)names.size() ? names[m_Driver].c_str() : nullptr;
        SDL_AudioSpec want = {};
        want.freq = m_System->m_SampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = (Uint8)m_System->OutputChannelCount();
        // The field has 16 bits. A block above 8192 frames is still mixed whole and handed out
        // over several callbacks.
        want.samples = (Uint16)std::min<unsigned>(m_System->m_BlockLength, 8192);
        want.callback = Callback;
        want.userdata = this;
        SDL_AudioSpec have = {};
        m_Channels = want.channels;
        // With no changes allowed, SDL converts to the hardware's format itself, so the callback
        // can count on float samples and the channel count asked for.
        m_Device = KitSDL()->OpenAudioDevice(name, 0, &want, &have, 0);
        if (m_Device == 0)
        {
            Stop();
            return FMOD_ERR_OUTPUT_INIT;
        }
        m_Block.Reserve((size_t)m_System->m_BlockLength * m_Channels);
        m_Left = 0;
        // SDL opens devices paused, so the callback cannot run before this line.
        KitSDL()->PauseAudioDevice(m_Device, 0);
        return FMOD_OK;
    }
    void Stop() override
    {
        // Closing comes first because it ends the callbacks; only then may the last release shut
        // SDL's audio down. After a failed open there is no device, and just the acquire is
        // undone.
        if (m_Device)
            KitSDL()->CloseAudioDevice(m_Device);
        m_Device = 0;
        if (m_Acquired)
            ReleaseSDL();
        m_Acquired = false;
    }

private:
    // SDL's audio thread is the mixer thread: whole blocks are mixed and handed out as asked. The
    // thread is SDL's: it gets a signal stack of its own on the first call, so that an overflow in
    // the mix (a script filter's recursion) still reaches the crash handler.
    static void Callback(void* userdata, Uint8* stream, int length)
    {
        ThreadSignalStack::EnsureForThisThread();
        SDLOutput* self = static_cast<SDLOutput*>(userdata);
        float* out = reinterpret_cast<float*>(stream);
        size_t wanted = (size_t)length / sizeof(float);
        // m_Block was sized in Start, so the block length must not grow while the device is open.
        const size_t blockCount = (size_t)self->m_System->m_BlockLength * self->m_Channels;
        while (wanted > 0)
        {
            if (self->m_Left == 0)
            {
                self->m_System->MixBlock(self->m_Block.data);
                self->m_Left = blockCount;
            }
            // With 20000 floats per block and 16384 asked for, the first call leaves 3616. The
            // second hands those out, mixes a new block and takes 12768 from it.
            const size_t n = std::min(wanted, self->m_Left);
            std::memcpy(out, self->m_Block.data + (blockCount - self->m_Left), n * sizeof(float));
            out += n;
            wanted -= n;
            self->m_Left -= n;
        }
    }
    SystemImpl* m_System;
    int m_Driver;
    SDL_AudioDeviceID m_Device = 0;
    bool m_Acquired = false;
    int m_Channels = 2;
    KitBuffer m_Block;
    // Floats of m_Block not yet handed out, always its tail; zero makes the callback mix the next
    // block.
    size_t m_Left = 0;
};
}  // namespace

// Creating an output starts no thread and opens no file or device; that waits for Start.
KitOutput* CreateNoSoundOutput(SystemImpl* system) { return KitNew<NoSoundOutput>(system); }
KitOutput* CreateWavWriterOutput(SystemImpl* system, const std::string& path) { return KitNew<WavWriterOutput>(system, path); }
KitOutput* CreateSDLOutput(SystemImpl* system, int driver) { return KitNew<SDLOutput>(system, driver); }

std::vector<std::string> ListSDLDevices()
{
    std::vector<std::string> names;
    if (!AcquireSDL())
        return names;
    const KitSDLFunctions* sdl = KitSDL();
    const int count = sdl->GetNumAudioDevices(0);
    // Devices without a name are skipped, so a position in this list can differ from SDL's index.
    // SDLOutput therefore opens by name.
    for (int i = 0; i < count; ++i)
        if (const char* name = sdl->GetAudioDeviceName(i, 0))
            names.push_back(name);
    // Drivers that only offer their default device report no names but open it.
    if (count <= 0 && sdl->GetCurrentAudioDriver() && std::strcmp(sdl->GetCurrentAudioDriver(), "dummy") == 0)
        names.push_back("Default output (dummy)");
    ReleaseSDL();
    return names;
}

bool PollSDLDeviceChanges()
{
    // Held throughout, so the last user cannot shut SDL down during the poll.
    std::lock_guard<std::mutex> lock(gSDLLock);
    if (gSDLUsers == 0)
        return false;
    const KitSDLFunctions* sdl = KitSDL();
    sdl->PumpEvents();
    SDL_Event events[8];
    bool changed = false;
    int n;
    // Takes only the added and removed events, eight at a time, until none are left: eleven come
    // as 8, then 3. Capture device events are removed too but do not count as a change.
    while ((n = sdl->PeepEvents(events, 8, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED)) > 0)
        for (int i = 0; i < n; ++i)
            changed |= events[i].adevice.iscapture == 0;
    return changed;
}
}  // namespace AudioKit

// The system object: configuration before init, the output and its drivers, the per-frame update
// (3D state, voices, callbacks), sound/unit/group creation and playback.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitMpegVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace AudioKit
{
// The constructor and the destructor each call one of these, so the calls pair up for each system
// object.
void NoteSystemCreated();
void NoteSystemReleased();

namespace
{
const char* const kWavDriverName = "Qorva WAV writer";
// Upper limit both for the channels given to init and for the software channels.
const int kMaxVirtualChannels = 4095;
}  // namespace

FMOD_RESULT System_Create(System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    *system = KitNew<SystemImpl>();
    return *system ? FMOD_OK : FMOD_ERR_MEMORY;
}

// The output setting is read here and kept: later autodetection and the driver list go by this
// copy. An empty path in the environment counts as none.
SystemImpl::SystemImpl()
{
    NoteSystemCreated();
    m_Setting = GetKitOutputSetting();
    m_OutputType = m_Setting == kKitOutputWav ? FMOD_OUTPUTTYPE_WAVWRITER_NRT : FMOD_OUTPUTTYPE_SDL;
    const char* path = std::getenv("QORVA_AUDIO_WAV_FILE");
    m_WavPath = path && *path ? path : "qorva-audio.wav";
}

SystemImpl::~SystemImpl()
{
    // The loader thread and the output work on this object, so they must be gone before its
    // members are.
    close();
    NoteSystemReleased();
}

// The object deletes itself; the caller's pointer is dead afterwards.
FMOD_RESULT SystemImpl::release()
{
    KitDelete(this);
    return FMOD_OK;
}

// Rebuilds the list from nothing. With the setting at none it stays empty even for the SDL output
// type, and init then fails for want of a driver.
void SystemImpl::RefreshDrivers()
{
    m_Drivers.clear();
    if (m_OutputType == FMOD_OUTPUTTYPE_NOSOUND || m_Setting == kKitOutputNone)
        return;
    if (m_OutputType == FMOD_OUTPUTTYPE_WAVWRITER_NRT)
    {
        m_Drivers.push_back({kWavDriverName, GuidFromName(kWavDriverName)});
        return;
    }
    // The GUID is made from the device's name, not from its place in the list.
    for (const std::string& name : ListSDLDevices())
        m_Drivers.push_back({name, GuidFromName(name)});
}

// Works only before init, since the running output is built for its type. Autodetect is resolved
// at once, so m_OutputType holds one of the three supported types afterwards.
FMOD_RESULT SystemImpl::setOutput(FMOD_OUTPUTTYPE output)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (output == FMOD_OUTPUTTYPE_AUTODETECT)
        output = m_Setting == kKitOutputWav ? FMOD_OUTPUTTYPE_WAVWRITER_NRT : FMOD_OUTPUTTYPE_SDL;
    if (output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_WAVWRITER_NRT && output != FMOD_OUTPUTTYPE_SDL)
        return FMOD_ERR_UNSUPPORTED;
    m_OutputType = output;
    // A driver index means something only within one output's list, so the list is read anew on
    // the next query and the choice goes back to the first driver.
    m_DriversListed = false;
    m_Driver = 0;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_OutputType;
    return FMOD_OK;
}

// Fills the list on the first query and answers from it afterwards. The playback list is read
// again after setOutput or a device change seen by update.
FMOD_RESULT SystemImpl::CountDrivers(int* numdrivers, bool record)
{
    if (!numdrivers)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    bool& listed = record ? m_RecordDriversListed : m_DriversListed;
    if (!listed)
    {
        if (record)
            RefreshRecordDrivers();
        else
            RefreshDrivers();
        listed = true;
    }
    *numdrivers = (int)(record ? m_RecordDrivers.size() : m_Drivers.size());
    return FMOD_OK;
}

FMOD_RESULT AnswerDriverInfo(const std::string& driverName, const FMOD_GUID& driverGuid, char* name, int namelen, FMOD_GUID* guid)
{
    // A long name is cut to fit and still ends in a zero: with namelen 4, "Qorva" becomes "Qor".
    if (name && namelen > 0)
        std::snprintf(name, namelen, "%s", driverName.c_str());
    if (guid)
        *guid = driverGuid;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getNumDrivers(int* numdrivers) { return CountDrivers(numdrivers, false); }

FMOD_RESULT SystemImpl::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int count = 0;
    // Counting fills the list if need be, so the caller may ask for a driver without having
    // counted first.
    getNumDrivers(&count);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    return AnswerDriverInfo(m_Drivers[id].name, m_Drivers[id].guid, name, namelen, guid);
}

// The answer does not depend on the driver: no special caps, 48000 Hz and stereo for whichever
// valid id is given.
FMOD_RESULT SystemImpl::getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    int count = 0;
    getNumDrivers(&count);
    // The no-sound output answers for its one implicit driver.
    if (id < 0 || (id >= count && !(m_OutputType == FMOD_OUTPUTTYPE_NOSOUND && id == 0)))
        return FMOD_ERR_INVALID_PARAM;
    if (caps)
        *caps = FMOD_CAPS_NONE;
    if (controlpaneloutputrate)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

// Before init this just records the choice, which init uses to create the SDL output. On a running
// system it swaps the output.
FMOD_RESULT SystemImpl::setDriver(int driver)
{
    int count = 0;
    getNumDrivers(&count);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Driver 0 is accepted even when the list is empty, as it is for the no-sound output.
    if (driver < 0 || (driver >= count && driver != 0))
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized || driver == m_Driver)
    {
        m_Driver = driver;
        return FMOD_OK;
    }
    // A running system reopens its output on the new driver.
    KitOutput* next = m_OutputType == FMOD_OUTPUTTYPE_SDL ? CreateSDLOutput(this, driver) : nullptr;
    // Null means that the SDL output could not be made, which is an error, or that the output is
    // of another type and has no device to change.
    if (!next)
        return m_OutputType == FMOD_OUTPUTTYPE_SDL ? FMOD_ERR_OUTPUT_INIT : FMOD_OK;
    // The old output is stopped but kept until the new one has started. If that start fails, the
    // old one is started again and m_Driver still names it.
    m_Output->Stop();
    const FMOD_RESULT result = next->Start();
    if (result != FMOD_OK)
    {
        KitDelete(next);
        m_Output->Start();
        return FMOD_ERR_OUTPUT_INIT;
    }
    KitDelete(m_Output);
    m_Output = next;
    m_Driver = driver;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getDriver(int* driver)
{
    if (!driver)
        return FMOD_ERR_INVALID_PARAM;
    *driver = m_Driver;
    return FMOD_OK;
}

// Sets how many channels may sound at once; update makes the others virtual. Zero is allowed and
// makes every channel virtual.
FMOD_RESULT SystemImpl::setSoftwareChannels(int numsoftwarechannels)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > kMaxVirtualChannels)
        return FMOD_ERR_INVALID_PARAM;
    m_SoftwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

// The unnamed argument, the number of output channels, has no effect: that count follows from the
// speaker mode. The rate must lie between 8000 and 192000.
FMOD_RESULT SystemImpl::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int, int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || maxinputchannels < 0 || maxinputchannels > 32)
        return FMOD_ERR_INVALID_PARAM;
    m_SampleRate = samplerate;
    m_Format = format;
    // Zero input channels stands for the default of 8.
    m_MaxInputChannels = maxinputchannels ? maxinputchannels : 8;
    m_Resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                          FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (samplerate)
        *samplerate = m_SampleRate;
    if (format)
        *format = m_Format;
    if (numoutputchannels)
        *numoutputchannels = OutputChannelCount();
    if (maxinputchannels)
        *maxinputchannels = m_MaxInputChannels;
    if (resamplemethod)
        *resamplemethod = m_Resampler;
    if (bits)
        *bits = 16;
    return FMOD_OK;
}

// The length is in frames, not samples or bytes. It is what MixBlock renders in one call and the
// step by which the DSP clock moves.
FMOD_RESULT SystemImpl::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 16 || bufferlength > 16384 || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_BlockLength = bufferlength;
    m_NumBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    if (bufferlength)
        *bufferlength = m_BlockLength;
    if (numbuffers)
        *numbuffers = m_NumBuffers;
    return FMOD_OK;
}

// May be called after init as well, unlike the format setters. The last argument is ignored.
FMOD_RESULT SystemImpl::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                      FMOD_FILE_SEEKCALLBACK userseek, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_FileOpen = useropen;
    m_FileClose = userclose;
    m_FileRead = userread;
    m_FileSeek = userseek;
    return FMOD_OK;
}

// Any mode of the enumeration is taken, also those OutputChannelCount has no case for; they give a
// stereo output.
FMOD_RESULT SystemImpl::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_SpeakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    if (!speakermode)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = m_SpeakerMode;
    return FMOD_OK;
}

// Gives the width of the mix for the speaker mode. Each count returned here has a row in the
// output speaker table, so each channel has a known speaker.
int SystemImpl::OutputChannelCount() const
{
    switch (m_SpeakerMode)
    {
    case FMOD_SPEAKERMODE_MONO: return 1;
    case FMOD_SPEAKERMODE_QUAD: return 4;
    case FMOD_SPEAKERMODE_SURROUND: return 5;
    case FMOD_SPEAKERMODE_5POINT1: return 6;
    case FMOD_SPEAKERMODE_7POINT1: return 8;
    default: return 2;
    }
}

// Null removes the callback; update tests the pointer before it calls.
FMOD_RESULT SystemImpl::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_Callback = callback;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    m_RolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT)
{
    if (filebuffersize == 0)
        return FMOD_ERR_INVALID_PARAM;
    m_StreamBufferSize = filebuffersize;
    return FMOD_OK;
}

// Builds the output first, then the master group and the sound card unit, joins these two, starts
// the output and last the loader thread. A failure on the way leaves the system uninitialised, and
// init may be tried again.
FMOD_RESULT SystemImpl::init(int maxchannels, unsigned int, void*)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > kMaxVirtualChannels)
        return FMOD_ERR_INVALID_PARAM;
    int drivers = 0;
    // This takes m_Lock a second time, which works because the mutex is recursive.
    getNumDrivers(&drivers);
    KitOutput* output = nullptr;
    if (m_OutputType == FMOD_OUTPUTTYPE_NOSOUND)
        output = CreateNoSoundOutput(this);
    else if (drivers == 0)
        return FMOD_ERR_OUTPUT_INIT;
    else if (m_OutputType == FMOD_OUTPUTTYPE_WAVWRITER_NRT)
        output = CreateWavWriterOutput(this, m_WavPath);
    else
        output = CreateSDLOutput(this, m_Driver);
    if (!output)
        return FMOD_ERR_MEMORY;
    m_MaxChannels = maxchannels;
    m_Master = KitNew<ChannelGroupImpl>(this, "master");
    // All fields but the name are zero, so the unit has no callbacks of its own.
    FMOD_DSP_DESCRIPTION card = {};
    std::snprintf(card.name, sizeof(card.name), "SoundCard");
    m_SoundCard = KitNew<DSPImpl>(this, kDSPSoundCard, &card);
    if (!m_Master || !m_SoundCard)
    {
        // Nothing is running yet, so the parts are deleted by hand. The new output is not in
        // m_Output at this point, so close() would not find it.
        KitDelete(output);
        KitDelete(m_Master);
        KitDelete(m_SoundCard);
        m_Master = nullptr;
        m_SoundCard = nullptr;
        return FMOD_ERR_MEMORY;
    }
    m_Master->m_IsMaster = true;
    // The sound card is the root of the mix: MixBlock processes it, and it draws on the master's
    // tail, where the groups and channels come together.
    m_SoundCard->Connect(m_Master->Tail());
    // The DSP clock is the system object's: it goes on from where it stood when the system was
    // closed, so that times taken from it before a restart keep their meaning after it.
    m_Output = output;
    // Set before the start, so that a failed start can be undone by close(), which deletes these
    // objects and clears the flag again.
    m_Initialized = true;
    const FMOD_RESULT result = m_Output->Start();
    if (result != FMOD_OK)
    {
        close();
        return result;
    }
    // An earlier close() leaves this true. Without the reset a new loader would quit as soon as it
    // found its queue empty.
    m_LoaderQuit = false;
    m_Loader = StartEngineThread("Audio Sound Loader", [this] { LoaderMain(); });
    return FMOD_OK;
}

// Body of the loader thread: opens queued sounds one after another, in the order of their creation
// requests. m_LoaderLock guards the queue and is let go during a load, so that createSound can
// queue more meanwhile.
void SystemImpl::LoaderMain()
{
    std::unique_lock<std::mutex> lock(m_LoaderLock);
    for (;;)
    {
        m_LoaderWake.wait(lock, [&] { return m_LoaderQuit || !m_LoadQueue.empty(); });
        // The wait ends for work or for quitting, so an empty queue here means quitting.
        if (m_LoadQueue.empty())
            return;
        LoadRequest request = m_LoadQueue.front();
        m_LoadQueue.pop_front();
        // Names the sound in work while the lock is off, when the queue no longer shows it. It is
        // cleared under the lock and followed by a wake-up, so a thread waiting on m_LoaderWake
        // can see that the load is over.
        m_LoaderCurrent = request.sound;
        lock.unlock();
        const FMOD_RESULT result = LoadSound(request.sound, request.name, request.hasExinfo ? &request.exinfo : nullptr, request.memory);
        // The result is written before the state. playSound reads the state first and looks at the
        // result once that says error, so the other order could hand it an old result.
        request.sound->m_OpenResult = result;
        request.sound->m_OpenState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
        // Runs on the loader thread, with the state already final and m_LoaderLock free. The next
        // queued sound waits until it returns.
        if (request.sound->m_NonBlockCallback)
            request.sound->m_NonBlockCallback(request.sound, result);
        lock.lock();
        m_LoaderCurrent = nullptr;
        m_LoaderWake.notify_all();
    }
}

// Takes the system down in the order of use: threads first, then channels, then what channels
// refer to, and last the graph and the output. Settings made before init stay, so the system can
// be initialised again.
FMOD_RESULT SystemImpl::close()
{
    StopAllRecordings();
    if (m_Loader.joinable())
    {
        {
            std::lock_guard<std::mutex> loader(m_LoaderLock);
            // Set under the lock, or the loader could test its condition, miss the change and then
            // sleep through the wake-up.
            m_LoaderQuit = true;
            // Opens still queued fail.
            for (LoadRequest& request : m_LoadQueue)
            {
                // Result before state, as in the loader.
                request.sound->m_OpenResult = FMOD_ERR_FILE_BAD;
                request.sound->m_OpenState.store(FMOD_OPENSTATE_ERROR);
            }
            m_LoadQueue.clear();
        }
        m_LoaderWake.notify_all();
        // Waits for a load in progress and its callback, since both still use a sound that is
        // deleted below.
        m_Loader.join();
    }
    // Stopped before anything the mix reads is deleted.
    if (m_Output)
        m_Output->Stop();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // FinishChannel takes the channel off the list and runs its end callback, which may change the
    // list too; so the loop looks at the back afresh on each pass.
    while (!m_Channels.empty())
        FinishChannel(m_Channels.back(), true);
    // A channel can hold one of these decoders in m_Voice, so the pool goes after the channels.
    for (MpegVoice* voice : m_MpegVoices)
        KitDelete(voice);
    m_MpegVoices.clear();
    // Holds pointers to the same decoders, not further ones, so it is emptied without deleting.
    m_FreeMpegVoices.clear();
    // Channels point at their sounds, so the sounds can go now that no channel is left.
    while (!m_Sounds.empty())
    {
        KitDelete(m_Sounds.back());
        m_Sounds.pop_back();
    }
    while (!m_Groups.empty())
    {
        KitDelete(m_Groups.back());
        m_Groups.pop_back();
    }
    // The master goes before the units: its chain may still hold some, and leaving it disconnects them.
    KitDelete(m_Master);
    m_Master = nullptr;
    m_SFXReverb = nullptr;  // one of the units
    while (!m_DSPs.empty())
    {
        DSPImpl* dsp = m_DSPs.back();
        m_DSPs.pop_back();
        // The release callback gets the unit's state, so it must run before the unit is deleted.
        if (dsp->m_Description.release)
            dsp->m_Description.release(&dsp->m_State);
        KitDelete(dsp);
    }
    while (!m_Reverbs.empty())
    {
        KitDelete(m_Reverbs.back());
        m_Reverbs.pop_back();
    }
    KitDelete(m_SoundCard);
    m_SoundCard = nullptr;
    KitDelete(m_Output);
    m_Output = nullptr;
    m_Events.clear();
    m_Initialized = false;
    return FMOD_OK;
}

// Ends a channel for good: drops its events, tells its callback, lowers the sound's count, takes
// it out of the list and the graph and deletes it. The caller must hold m_Lock and must not use
// the pointer afterwards.
void SystemImpl::FinishChannel(ChannelImpl* channel, bool runCallback)
{
    // If the end callback leads back here for the same channel, the second call stops at this test
    // instead of deleting it twice.
    if (channel->m_Ended)
        return;
    channel->m_Ended = true;
    // Events still queued would have update use the channel after its deletion.
    m_Events.erase(std::remove_if(m_Events.begin(), m_Events.end(), [&](const PendingChannelEvent& e) { return e.channel == channel; }),
                   m_Events.end());
    // Called while the channel is still listed and has its sound, so the callback can ask it about
    // both.
    if (runCallback && channel->m_Callback)
        channel->m_Callback(channel, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    // Matches the increment in playSound. A channel started by playDSP has no sound and is not
    // counted.
    if (channel->m_Sound)
        --channel->m_Sound->m_Playing;
    m_Channels.erase(std::remove(m_Channels.begin(), m_Channels.end(), channel), m_Channels.end());
    // The graph must let go of the channel's last unit before the channel is deleted, or the next
    // mix would follow a dead connection.
    channel->Tail()->DisconnectEverything();
    KitDelete(channel);
}

// Creates a decoder only when none is free and the pool is below kMpegVoiceCount. The one returned
// last is handed out first. Null means that all are in use or that memory ran out.
MpegVoice* SystemImpl::ClaimMpegVoice()
{
    if (m_FreeMpegVoices.empty() && m_MpegVoices.size() < (size_t)kMpegVoiceCount)
        if (MpegVoice* voice = KitNew<MpegVoice>())
        {
            m_MpegVoices.push_back(voice);
            m_FreeMpegVoices.push_back(voice);
        }
    if (m_FreeMpegVoices.empty())
        return nullptr;
    MpegVoice* voice = m_FreeMpegVoices.back();
    m_FreeMpegVoices.pop_back();
    return voice;
}

// Must be called once for each claim. A voice returned twice would be listed as free twice and
// could then be given to two channels.
void SystemImpl::ReturnMpegVoice(MpegVoice* voice)
{
    voice->Stop();
    m_FreeMpegVoices.push_back(voice);
}

// Renders one block for the output. `out` must hold m_BlockLength frames of the output's channels:
// 1024 frames in stereo are 2048 floats. Holding m_Lock keeps the graph from changing in the
// middle of a block.
void SystemImpl::MixBlock(float* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const int channels = OutputChannelCount();
    const size_t count = (size_t)m_BlockLength * channels;
    const uint64_t tick = m_DSPClock.load();
    if (m_SoundCard)
    {
        m_SoundCard->Process(m_BlockLength, channels, tick);
        // A buffer shorter than the block gives silence rather than a read past its end.
        if (m_SoundCard->m_Buffer.count >= count)
            std::memcpy(out, m_SoundCard->m_Buffer.data, count * sizeof(float));
        else
            std::memset(out, 0, count * sizeof(float));
    }
    else
        std::memset(out, 0, count * sizeof(float));
    AdvanceFakeRecordings();
    // The clock counts frames, not samples, and moves on for a silent block too. It is raised
    // after the graph has run, so the block was processed with the time of its first frame.
    m_DSPClock.store(tick + m_BlockLength);
}

// The per-frame step, done under m_Lock throughout: channel states, real and virtual voices,
// reverb, the mix if the output has it done here, device changes, and callbacks at the end.
FMOD_RESULT SystemImpl::update()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // 3D state and audibility, then the loudest channels (by priority first) play for real.
    std::vector<ChannelImpl*> order;
    order.reserve(m_Channels.size());
    for (ChannelImpl* ch : m_Channels)
    {
        ch->Update3D();
        ch->m_Audibility = ch->Audibility();
        order.push_back(ch);
    }
    // A lower priority number comes first, then the louder channel. With 2 software channels, A
    // (128, loudness 0.9), B (0, 0.1) and C (128, 0.5) sort as B, A, C, and C goes virtual. The
    // sort is stable, so equally loud channels keep their list order and do not trade places from
    // frame to frame.
    std::stable_sort(order.begin(), order.end(), [](const ChannelImpl* a, const ChannelImpl* b) {
        if (a->m_Priority != b->m_Priority)
            return a->m_Priority < b->m_Priority;
        return a->m_Audibility > b->m_Audibility;
    });
    std::vector<ChannelImpl*> changed;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const bool virtualVoice = (int)i >= m_SoftwareChannels;
        // Only a change is noted, so a channel that stays virtual does not get a callback on every
        // update.
        if (virtualVoice != order[i]->m_Virtual)
        {
            order[i]->m_Virtual = virtualVoice;
            changed.push_back(order[i]);
        }
    }
    // Queued instead of called here: a callback may end a channel, which would leave a dead
    // pointer in `changed`. FinishChannel clears such a channel's events from the queue.
    for (ChannelImpl* ch : changed)
        m_Events.push_back({ch, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, 0});
    UpdateSFXReverb();
    // Comes after the reverb update, so the block is mixed with the new settings, and before the
    // event loop, so events queued during the mix go out in this same call.
    if (m_Output->MixesInUpdate())
        m_Output->OnUpdate();
    // The list is rebuilt before the callback, so a callback that counts the drivers gets the new
    // ones.
    if (m_OutputType == FMOD_OUTPUTTYPE_SDL && PollSDLDeviceChanges())
    {
        RefreshDrivers();
        m_DriversListed = true;
        if (m_Callback)
            m_Callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    // Callbacks can add events or remove them, so the loop takes a copy of the first, erases it
    // before acting on it, and then looks at the queue anew.
    while (!m_Events.empty())
    {
        const PendingChannelEvent e = m_Events.front();
        m_Events.erase(m_Events.begin());
        // An end event also deletes the channel; the other events just report.
        if (e.type == FMOD_CHANNEL_CALLBACKTYPE_END)
            FinishChannel(e.channel, true);
        else if (e.channel->m_Callback)
            e.channel->m_Callback(e.channel, e.type, reinterpret_cast<void*>((intptr_t)e.index), nullptr);
    }
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // Written as negated comparisons so that NaN is refused as well. The distance factor must be
    // above zero, while the two scales may be zero.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_DopplerScale = dopplerscale;
    m_DistanceFactor = distancefactor;
    m_RolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                                const FMOD_VECTOR* up)
{
    // There is one listener, number 0. A null vector leaves the value it had.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (pos)
        m_ListenerPos = *pos;
    if (vel)
        m_ListenerVel = *vel;
    if (forward)
        m_ListenerForward = *forward;
    if (up)
        m_ListenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getVersion(unsigned int* version)
{
    if (!version)
        return FMOD_ERR_INVALID_PARAM;
    *version = kKitVersion;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    // Read once, so that both halves belong to the same moment. A clock of 4294967301 gives hi 1
    // and lo 5.
    const uint64_t clock = m_DSPClock.load();
    if (hi)
        *hi = (unsigned)(clock >> 32);
    if (lo)
        *lo = (unsigned)clock;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getChannelsPlaying(int* channels)
{
    if (!channels)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    int n = 0;
    // A channel whose end is queued but not yet delivered no longer counts; a virtual one does.
    for (ChannelImpl* ch : m_Channels)
        n += !ch->m_Ended && !ch->m_EndQueued;
    *channels = n;
    return FMOD_OK;
}

// Opens a sound either at once on the caller's thread or, with FMOD_NONBLOCKING, through the
// loader's queue. The second way returns FMOD_OK before the data has been looked at; failure then
// shows in the sound's open state and in its callback.
FMOD_RESULT SystemImpl::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // The size field must match this build's structure, or its fields could not be relied on.
    if (exinfo && exinfo->cbsize != (int)sizeof(FMOD_CREATESOUNDEXINFO))
        return FMOD_ERR_INVALID_PARAM;
    if (!name_or_data && !(mode & FMOD_OPENUSER))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* created = KitNew<SoundImpl>(this, mode);
    if (!created)
        return FMOD_ERR_MEMORY;
    if (exinfo)
        created->m_NonBlockCallback = exinfo->nonblockcallback;
    // With file callbacks of its own the creation info's "name" is the callbacks' business (it may
    // be an object rather than text): it reaches them as given, never copied as a string.
    const bool userFile = exinfo && exinfo->useropen && exinfo->userread && !(mode & (FMOD_OPENMEMORY | FMOD_OPENUSER));
    const void* memory = (mode & FMOD_OPENMEMORY) || userFile ? name_or_data : nullptr;
    const std::string name = name_or_data && !userFile && !(mode & (FMOD_OPENMEMORY | FMOD_OPENUSER)) ? name_or_data : "";
    if (mode & FMOD_NONBLOCKING)
    {
        // Set before the sound can be seen by others, so that playSound answers "not ready" until
        // the loader is done.
        created->m_OpenState.store(FMOD_OPENSTATE_LOADING);
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            m_Sounds.push_back(created);
        }
        // The creation info is copied because the caller's may be gone when the loader gets to it.
        // The copy is shallow and `memory` is just a pointer, so what they point to must live
        // until the open has finished.
        LoadRequest request{created, name, exinfo ? *exinfo : FMOD_CREATESOUNDEXINFO{}, exinfo != nullptr, memory};
        {
            std::lock_guard<std::mutex> loader(m_LoaderLock);
            m_LoadQueue.push_back(request);
        }
        m_LoaderWake.notify_all();
        *sound = created;
        return FMOD_OK;
    }
    // m_Lock is not taken around the load, so a slow file does not hold up the mix from here.
    const FMOD_RESULT result = LoadSound(created, name, exinfo, memory);
    if (result != FMOD_OK)
    {
        // The sound is not in m_Sounds yet, so deleting it is all the cleanup needed.
        KitDelete(created);
        return result;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Sounds.push_back(created);
    *sound = created;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Makes a unit that is connected to nothing; the caller has to put it into a chain or play it.
FMOD_RESULT SystemImpl::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (!description || !dsp)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (description->numparameters < 0 || (description->numparameters > 0 && !description->paramdesc))
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* unit = KitNew<DSPImpl>(this, kDSPCustom, description);
    if (!unit)
        return FMOD_ERR_MEMORY;
    // The description's user data becomes the unit's before its create callback runs.
    unit->m_UserData = description->userdata;
    if (description->create)
    {
        const FMOD_RESULT result = description->create(&unit->m_State);
        if (result != FMOD_OK)
        {
            KitDelete(unit);
            return result;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Listed only after the create callback has succeeded, because close() calls the release
    // callback of every unit in this list.
    m_DSPs.push_back(unit);
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::createDSPByType(int type, DSP** dsp)
{
    if (dsp)
        *dsp = nullptr;
    // A built-in effect is a unit of the kit's own description.
    FMOD_DSP_DESCRIPTION description;
    if (!BuiltinDSPDescription(type, description))
        return FMOD_ERR_UNSUPPORTED;
    return createDSP(&description, dsp);
}

FMOD_RESULT SystemImpl::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    ChannelGroupImpl* group = KitNew<ChannelGroupImpl>(this, name);
    // A group without its head unit cannot take part in the graph, so it counts as out of memory.
    if (!group || !group->m_Head)
    {
        KitDelete(group);
        return FMOD_ERR_MEMORY;
    }
    m_Groups.push_back(group);
    // A new group starts below the master, so what plays in it is heard without further setup.
    m_Master->addGroup(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::createReverb(Reverb** reverb)
{
    if (!reverb)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // One reverb unit serves all zones. It is made with the first zone, and a zone itself is just
    // a place and a set of properties.
    if (!m_SFXReverb)
    {
        const FMOD_RESULT result = CreateSFXReverb();
        if (result != FMOD_OK)
            return result;
    }
    ReverbImpl* zone = KitNew<ReverbImpl>(this);
    if (!zone)
        return FMOD_ERR_MEMORY;
    m_Reverbs.push_back(zone);
    *reverb = zone;
    return FMOD_OK;
}

// The system's reverb unit hangs off the sound card, fed by every channel; it only hears the
// channels (its dry level is off), so what it adds is the room effect.
FMOD_RESULT SystemImpl::CreateSFXReverb()
{
    // The unit comes from createDSPByType and so is also in m_DSPs, which is where close() deletes
    // it; m_SFXReverb is a second pointer to it.
    DSP* unit = nullptr;
    const FMOD_RESULT result = createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &unit);
    if (result != FMOD_OK)
        return result;
    m_SFXReverb = static_cast<DSPImpl*>(unit);
    m_SFXReverb->setParameter(0, -10000.0f);
    m_SFXReverb->m_Active = false;  // until a zone is active
    m_SoundCard->Connect(m_SFXReverb);
    // Channels that were playing before the unit existed get their send now.
    for (ChannelImpl* channel : m_Channels)
        ConnectReverbSend(channel);
    return FMOD_OK;
}

// A channel's send to the reverb unit, at its reverb properties' room level.
void SystemImpl::ConnectReverbSend(ChannelImpl* channel)
{
    if (!m_SFXReverb)
        return;
    DSPImpl* tail = channel->Tail();
    // Drops an earlier send first, so calling this again changes the level instead of adding a
    // second send.
    m_SFXReverb->Disconnect(tail);
    if (!channel->m_Group)
        return;
    // The room level is in hundredths of a decibel: 0 gives a gain of 1, -2000 gives 0.1, and
    // -10000 or less is cut to exact silence.
    const int room = channel->m_Reverb.Room;
    if (DSPConnectionImpl* send = m_SFXReverb->Connect(tail))
        send->m_Mix = room <= -10000 ? 0.0f : std::pow(10.0f, (float)room / 2000.0f);
}

void SystemImpl::UpdateSFXReverb()
{
    if (!m_SFXReverb)
        return;
    bool anyActive = false;
    for (const ReverbImpl* zone : m_Reverbs)
        anyActive = anyActive || zone->m_Active;
    // Without an active zone the unit is switched off and its parameters stay as they are until
    // one becomes active.
    m_SFXReverb->m_Active = anyActive;
    if (!anyActive)
        return;
    const FMOD_REVERB_PROPERTIES p = BlendReverbZones(m_Reverbs, m_ListenerPos);
    // The unit's parameters in its own order (0, the dry level, stays off). Density is compared
    // in whole percent: a change rebuilds the unit's delay lines.
    const float values[14] = {-10000.0f,          (float)p.Room,         (float)p.RoomHF,  p.DecayTime, p.DecayHFRatio,
                              (float)p.Reflections, p.ReflectionsDelay,   (float)p.Reverb,  p.ReverbDelay, p.Diffusion,
                              std::round(p.Density), p.HFReference,       (float)p.RoomLF,  p.LFReference};
    // Starts at 1 to leave the dry level alone, and writes only values that differ, since setting
    // one can be costly.
    for (int i = 1; i < 14; ++i)
    {
        float current = 0.0f;
        m_SFXReverb->getParameter(i, &current, nullptr, 0);
        if (current != values[i])
            m_SFXReverb->setParameter(i, values[i]);
    }
}

namespace
{
// The "off" properties: what the listener hears outside every zone.
FMOD_REVERB_PROPERTIES OffReverbProperties()
{
    FMOD_REVERB_PROPERTIES p = {};
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = -10000;
    p.RoomHF = -10000;
    p.DecayTime = 1.0f;
    p.DecayHFRatio = 1.0f;
    p.DecayLFRatio = 1.0f;
    p.Reflections = -2602;
    p.ReflectionsDelay = 0.007f;
    p.Reverb = 200;
    p.ReverbDelay = 0.011f;
    p.ModulationTime = 0.25f;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.Flags = 0x33f;
    return p;
}
}  // namespace

// Averages the active zones at the listener by weight. Room levels of -1000 at weight 1 and -4000
// at weight 0.5 give (-1000 - 2000) / 1.5 = -2000. Fields that are not averaged, such as
// Environment and Flags, come from the heaviest zone, the earlier one in the list on a tie.
FMOD_REVERB_PROPERTIES BlendReverbZones(const std::vector<ReverbImpl*>& zones, const FMOD_VECTOR& listener)
{
    double total = 0.0, heaviest = 0.0;
    const ReverbImpl* main = nullptr;
    double sums[13] = {};
    for (const ReverbImpl* zone : zones)
    {
        if (!zone->m_Active)
            continue;
        const double w = zone->Weight(listener);
        // Zones out of reach are skipped, so once `main` is set the total is above zero and can be
        // divided by.
        if (w <= 0.0)
            continue;
        const FMOD_REVERB_PROPERTIES& q = zone->m_Properties;
        // The places in this array are read back by number below, so a field added or moved here
        // needs the same change there and in the array sizes.
        const double fields[13] = {(double)q.Room,      (double)q.RoomHF,  (double)q.RoomLF,      q.DecayTime,  q.DecayHFRatio,
                                   (double)q.Reflections, q.ReflectionsDelay, (double)q.Reverb,    q.ReverbDelay, q.HFReference,
                                   q.LFReference,       q.Diffusion,        q.Density};
        for (int i = 0; i < 13; ++i)
            sums[i] += w * fields[i];
        // Overlapping zones can bring this above one, where it just scales the averages. Below one
        // it also lowers the room level: 0.5 adds 2000 * log10(0.5), about -602.
        total += w;
        if (w > heaviest)
        {
            heaviest = w;
            main = zone;
        }
    }
    // No active zone reaches the listener.
    if (!main)
        return OffReverbProperties();
    FMOD_REVERB_PROPERTIES p = main->m_Properties;
    const double* f = sums;
    p.Room = (int)std::lround(f[0] / total);
    p.RoomHF = (int)std::lround(f[1] / total);
    p.RoomLF = (int)std::lround(f[2] / total);
    p.DecayTime = (float)(f[3] / total);
    p.DecayHFRatio = (float)(f[4] / total);
    p.Reflections = (int)std::lround(f[5] / total);
    p.ReflectionsDelay = (float)(f[6] / total);
    p.Reverb = (int)std::lround(f[7] / total);
    p.ReverbDelay = (float)(f[8] / total);
    p.HFReference = (float)(f[9] / total);
    p.LFReference = (float)(f[10] / total);
    p.Diffusion = (float)(f[11] / total);
    p.Density = (float)(f[12] / total);
    // Near the edge of a lone zone its room effect fades with the weight.
    if (total < 1.0)
        p.Room = std::max(-10000, (int)std::lround(p.Room + 2000.0 * std::log10(total)));
    return p;
}

// Starts a new channel on the master group. The first argument is ignored: a channel is always a
// new object, not a numbered slot.
FMOD_RESULT SystemImpl::playSound(int, Sound* sound, bool paused, Channel** channel)
{
    if (channel)
        *channel = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Null and objects that are not the kit's own sounds both give null here.
    SoundImpl* s = dynamic_cast<SoundImpl*>(sound);
    if (!s)
        return FMOD_ERR_INVALID_PARAM;
    const int state = s->m_OpenState.load();
    if (state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (state == FMOD_OPENSTATE_ERROR)
        return s->m_OpenResult;
    // A bank plays through its samples, not itself.
    if (s->m_Type == FMOD_SOUND_TYPE_FSB && !s->m_Parent)
        return FMOD_ERR_FORMAT;
    // A stream has one read position: a new playback replaces the one before.
    if (s->IsUserStream())
        for (ChannelImpl* ch : std::vector<ChannelImpl*>(m_Channels))
            if (ch->m_Sound == s)
                FinishChannel(ch, true);
    // Tested after a stream's old channel has been finished, so a stream can be restarted even at
    // the limit. Virtual channels count towards it too.
    if ((int)m_Channels.size() >= m_MaxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ChannelImpl* ch = KitNew<ChannelImpl>(this);
    if (!ch || !ch->m_Source)
    {
        KitDelete(ch);
        return FMOD_ERR_MEMORY;
    }
    // A compressed MPEG sample plays through a decoder of the pool; with all of them playing, it
    // cannot start.
    if (s->IsCompressedMpeg())
    {
        ch->m_Voice = ClaimMpegVoice();
        if (!ch->m_Voice || !ch->m_Voice->Start(s->m_Data, s->m_DataBytes, s->m_Channels, (int)s->m_Frequency, s->m_LengthFrames))
        {
            KitDelete(ch);
            return FMOD_ERR_CHANNEL_ALLOC;
        }
    }
    // Linked and counted only after the last step that can fail, so the early exits above have no
    // count to take back.
    ch->m_Sound = s;
    ch->m_Frequency = s->m_Frequency;
    ch->m_Mode = s->m_Mode;
    ch->m_Paused = paused;
    ++s->m_Playing;
    if (s->IsUserStream())
        s->m_StreamWindowStart = ~0ull;
    ch->AttachTo(m_Master);
    ch->Update3D();
    m_Channels.push_back(ch);
    // A channel past the software limit starts out virtual. The next update sorts by priority and
    // loudness and may swap it in for another.
    if ((int)m_Channels.size() > m_SoftwareChannels)
        ch->m_Virtual = true;
    if (channel)
        *channel = ch;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::playDSP(int, DSP* dsp, bool paused, Channel** channel)
{
    if (channel)
        *channel = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    DSPImpl* unit = dynamic_cast<DSPImpl*>(dsp);
    // Refuses the kit's internal units, such as the sound card. Effects from createDSPByType are
    // made as custom units and so may be played.
    if (!unit || unit->m_Kind != kDSPCustom)
        return FMOD_ERR_INVALID_PARAM;
    if ((int)m_Channels.size() >= m_MaxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ChannelImpl* ch = KitNew<ChannelImpl>(this);
    if (!ch || !ch->m_Source)
    {
        KitDelete(ch);
        return FMOD_ERR_MEMORY;
    }
    ch->m_PlayedDSP = unit;
    // The channel runs at the mix rate, as there is no sound to give it one of its own.
    ch->m_Frequency = (float)m_SampleRate;
    ch->m_Paused = paused;
    ch->AttachTo(m_Master);
    m_Channels.push_back(ch);
    if (channel)
        *channel = ch;
    return FMOD_OK;
}

FMOD_RESULT SystemImpl::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = m_Master;
    // Before init and after close the group is null, and the caller gets that null along with the
    // error.
    return m_Master ? FMOD_OK : FMOD_ERR_UNINITIALIZED;
}

// Takes the mutex that MixBlock needs, so mixing stands still until unlockDSP. The same thread
// must unlock, once for each lock.
FMOD_RESULT SystemImpl::lockDSP()
{
    m_Lock.lock();
    return FMOD_OK;
}
FMOD_RESULT SystemImpl::unlockDSP()
{
    m_Lock.unlock();
    return FMOD_OK;
}
FMOD_RESULT SystemImpl::setUserData(void* userdata)
{
    m_UserData = userdata;
    return FMOD_OK;
}
FMOD_RESULT SystemImpl::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return FMOD_OK;
}

// A new zone has the "off" properties, with the room level at -10000, so it adds no reverb of its
// own until setProperties is called.
ReverbImpl::ReverbImpl(SystemImpl* system) : m_System(system), m_Properties(OffReverbProperties()) {}

FMOD_RESULT ReverbImpl::release()
{
    SystemImpl* system = m_System;
    // update walks the zones under the same lock, so it cannot meet this one half removed. close()
    // deletes zones that are still listed, so a zone must not be released after it.
    std::lock_guard<std::recursive_mutex> lock(system->m_Lock);
    auto& zones = system->m_Reverbs;
    zones.erase(std::remove(zones.begin(), zones.end(), this), zones.end());
    KitDelete(this);
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    // NaN is refused as well. Equal distances are allowed and give the zone a hard edge.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (position)
        m_Position = *position;
    m_Min = mindistance;
    m_Max = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (position)
        *position = m_Position;
    if (mindistance)
        *mindistance = m_Min;
    if (maxdistance)
        *maxdistance = m_Max;
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (!properties)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    m_Properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (!properties)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *properties = m_Properties;
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // Heard from the next update on, which is when the reverb unit is switched and set.
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT ReverbImpl::getActive(bool* active)
{
    if (!active)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *active = m_Active;
    return FMOD_OK;
}

// The zone's share at the listener: 1 up to the inner distance, 0 from the outer one on, and a
// straight line between. With 10 and 30, a listener at 25 gets (30 - 25) / 20 = 0.25.
float ReverbImpl::Weight(const FMOD_VECTOR& listener) const
{
    const float dx = listener.x - m_Position.x, dy = listener.y - m_Position.y, dz = listener.z - m_Position.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= m_Min)
        return 1.0f;
    if (d >= m_Max)
        return 0.0f;
    // Reached only when d lies strictly between the two distances, so the divisor is above zero
    // even if a zone may have them equal.
    return (m_Max - d) / (m_Max - m_Min);
}
}  // namespace AudioKit

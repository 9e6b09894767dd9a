/*
 * Owns the audio kit's system and drives all that plays through it. Loading the settings starts
 * the kit, builds a small tree of channel groups and applies volume and 3D scales; each frame then
 * steps mixers, scheduled starts, listeners, sources and reverb zones before the kit itself.
 * Settings fixed at start-up need a restart, in which components drop their kit objects, the
 * system is closed and opened again, and the objects are rebuilt. Pausing and scheduling share one
 * DSP clock that keeps counting across such restarts.
 */
#include "Audio/AudioManager.h"
#include "Audio/AudioScriptingMethods.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioReverbZone.h"
#include "Audio/AudioClip.h"
#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Objects/Transform/Transform.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioKitHooks.h"
#include "Audio/AudioModuleCallbacks.h"
#include "Audio/sound/SoundManager.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Input/TimeManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace AudioKit;

IMPLEMENT_OBJECT_CLASS(AudioManager, "AudioManager", false, false)

namespace
{
const char* const kAudioManagerFile = "Runtime/Audio/AudioManager";
// Reports a failing kit call under this file's name and yields its result, so it can stand inside
// a comparison, as in GetConfiguration. It does not stop the caller; steps that must succeed use
// CheckFMODResult.
#define MANAGER_CHECK(call) FMOD_CHECK_IN(kAudioManagerFile, call)

// The function that creates the kit's system; replaceable, so that another implementation can
// stand in.
AudioKitSystemFactory gSystemFactory = System_Create;

// Upper bounds applied by CheckConsistency; the stream buffer size and the input channel limit
// below go straight to the kit during start-up.
const int kMaxSampleRate = 96000;
const int kMaxDSPBufferSize = 8192;
const int kMaxVirtualVoices = 4095;
const int kMaxRealVoices = 255;
const unsigned kStreamBufferBytes = 64000;
const int kMaxInputChannels = 8;
}  // namespace

// Null restores the kit's own factory. The choice counts the next time a system is created; one
// that exists is kept, even through a restart.
void SetAudioKitSystemFactory(AudioKitSystemFactory factory) { gSystemFactory = factory ? factory : System_Create; }

// The settings start with the same values that Reset gives them, so a change to one default
// belongs in both places. A sample rate or buffer size of 0 means that the kit's own value is
// used.
AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_Volume(1.0f),
      m_RolloffScale(1.0f),
      m_DopplerFactor(1.0f),
      m_SpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_SampleRate(0),
      m_DSPBufferSize(0),
      m_VirtualVoiceCount(512),
      m_RealVoiceCount(32),
      m_DisableAudio(false),
      m_VirtualizeEffects(true),
      m_ConfigurationChangePending(false),
      m_DeviceWasChanged(false),
      m_ResetRequested(false),
      m_CurrentVolume(1.0f),
      m_IsPaused(false),
      m_IsPausedByPlayer(false),
      m_FMODSystem(nullptr),
      m_ChannelGroup_FMODMaster(nullptr),
      m_ChannelGroup_FX_IgnoreVol(nullptr),
      m_ChannelGroup_FX_UseVol(nullptr),
      m_ChannelGroup_NoFX_IgnoreVol(nullptr),
      m_ChannelGroup_NoFX_UseVol(nullptr),
      m_DriverCaps(0),
      m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_ActiveConfiguration{FMOD_SPEAKERMODE_STEREO, 0, 0, 512, 32, false},
      m_LastFMODErrorResult(0),
      m_PausedDSPClockTotal(0),
      m_PauseStartDSPClock(0),
      m_DefaultDSPBufferLength(0),
      m_SoundManager(nullptr),
      m_ConfigurationChangeDepth(0),
      m_MasterDSP(nullptr)
{
    std::memset(m_ActiveOutputDeviceGUID, 0, sizeof(m_ActiveOutputDeviceGUID));
    std::memset(m_PreferredRecordDeviceGUID, 0, sizeof(m_PreferredRecordDeviceGUID));
}

AudioManager::~AudioManager()
{
    // A manager destroyed without its clean-up (tests) still closes the kit.
    if (m_FMODSystem)
    {
        // Components must drop their units and sounds while the system still exists, so closing
        // comes before release.
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    for (PluginEffectEntry* entry : m_PluginEffectDefinitions)
        QORVA_DELETE(entry, kMemAudio);
    m_PluginEffectDefinitions.clear();
}

// Restores the settings only. The running kit, the current volume and the pause clocks stay as
// they are until the settings are applied again.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    std::memset(m_ActiveOutputDeviceGUID, 0, sizeof(m_ActiveOutputDeviceGUID));
    std::memset(m_PreferredRecordDeviceGUID, 0, sizeof(m_PreferredRecordDeviceGUID));
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Values that are not numbers take their defaults before the clamps.
    if (std::isnan(m_Volume))
        m_Volume = 1.0f;
    if (std::isnan(m_RolloffScale))
        m_RolloffScale = 1.0f;
    if (std::isnan(m_DopplerFactor))
        m_DopplerFactor = 1.0f;
    // std::clamp hands a NaN back unchanged because both of its comparisons are false, which is
    // why NaN is replaced beforehand. A volume of 1.5 becomes 1.
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_SpeakerMode = std::clamp(m_SpeakerMode, 1, 7);
    // The lower bound stays 0 for the rate and the buffer size because 0 has a meaning of its own;
    // a rate of 192000 becomes 96000.
    m_SampleRate = std::clamp(m_SampleRate, 0, kMaxSampleRate);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, kMaxDSPBufferSize);
    // At least one voice of each kind remains, since these counts go to the kit as its channel
    // numbers.
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, kMaxVirtualVoices);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, kMaxRealVoices);
}

// Turns a kit result into true or false for steps that must succeed. A failure is logged with the
// caller's text in front and remembered as the last error; a later success does not clear it.
bool AudioManager::CheckFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastFMODErrorResult = result;
    ErrorString(Format("%s%s", message, m_LastErrorString.c_str()));
    return false;
}

// Starts the kit, or starts it again after CloseFMOD. A failure part way can leave a system object
// without its master group, so callers test both m_FMODSystem and m_ChannelGroup_FMODMaster before
// they count on the kit.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    const QorvaStr debugLevel = GetFirstValueForARGV("fmoddebuglevel");
    Debug_SetLevel(debugLevel.empty() ? 0 : (unsigned)std::atoi(debugLevel.c_str()));
    // CloseFMOD keeps the system object, so a restart skips this block and the hooks set here stay
    // in force.
    if (!m_FMODSystem)
    {
        // The kit accepts its memory functions only before it has allocated anything, so they go
        // in ahead of the factory call.
        InstallAudioKitMemoryHooks();
        if (!CheckFMODResult(gSystemFactory(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            // Cleared so that the next attempt creates a system from scratch.
            m_FMODSystem = nullptr;
            return false;
        }
        InstallAudioKitFileHooks(m_FMODSystem);
    }
    unsigned version = 0;
    MANAGER_CHECK(m_FMODSystem->getVersion(&version));
    // The output is opened first, because the groups and units made below need an initialised
    // system.
    if (!InitOutput())
        return false;
    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(kStreamBufferBytes, FMOD_TIMEUNIT_PCMBYTES), "FMOD failed to initialize ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->setCallback(FMODSystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(FMODRolloffCallback), "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup channel groups ... "))
        return false;

    // Filled before the master unit is created, as CreateDSP is given this structure.
    PluginHostInfo& host = GetPluginHostInfo();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned length = 0;
    m_FMODSystem->getDSPBufferSize(&length, nullptr);
    unsigned hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    host.samplerate = (uint32_t)rate;
    host.dspbufferlength = length;
    // The clock comes as two 32-bit halves: hi 1 and lo 5 make 4294967301.
    host.dsptick = ((uint64_t)hi << 32) | lo;

    // The master unit: counts the mixed frames for the plug-ins' host information.
    PluginEffectDefinition master = {};
    master.reserved[0] = 136;
    master.reserved[1] = 64;
    std::snprintf(master.name, sizeof(master.name), "MasterDSP");
    master.process = MasterDSPProcess;
    {
        PluginEffectEntry entry(master);
        m_MasterDSP = entry.CreateDSP(m_FMODSystem, &host, nullptr, nullptr);
    }
    // A missing master unit does not stop the start-up; the mix runs without it.
    if (m_MasterDSP)
        MANAGER_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    const char* const kGroups = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. The global volume is set on the two inner groups, so sounds put
    // directly in an outer one keep their level, while an effect on FX_IgnoreVol covers both FX
    // groups. The first failing step ends the chain.
    if (!CheckFMODResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), kGroups) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kGroups) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), kGroups) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kGroups) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kGroups) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kGroups) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kGroups) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kGroups))
        return false;
    // Runs after the groups are linked, since it looks for its target unit beneath the master.
    RerouteSFXReverb();
    // Stores the requested settings over those InitOutput recorded, including a speaker mode it
    // may have lowered. AwakeFromLoad compares against these; with the lowered mode kept, each
    // load would look like a change and restart the kit.
    m_ActiveConfiguration = {m_SpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount, m_VirtualizeEffects};
    m_SoundManager = QORVA_NEW(SoundManager, kMemAudio)();
    // Zones listed while the sound system was away get their reverbs again.
    for (AudioReverbZone* zone : std::vector<AudioReverbZone*>(m_ReverbZones))
        zone->Init();
    return true;
}

// Chooses driver, speaker mode, buffer size, mixing format and voice counts, then opens the
// output. The kit takes these settings before init, so the order matters.
bool AudioManager::InitOutput()
{
    CheckConsistency();
    int numDrivers = 0;
    if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... "))
        return false;
    // With no sound driver the kit still runs, on an output that plays nothing.
    if (numDrivers == 0 || m_DisableAudio)
        if (!CheckFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE_STEREO;
    if (!CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &driverMode), "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverMode;
    m_ActiveConfiguration = {m_SpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount, m_VirtualizeEffects};
    // Lowers the mode to what the driver offers by comparing the enumerators: a request for 5.1 on
    // a stereo driver becomes stereo. The SRS matrix mode is exempt, as it encodes surround into
    // two channels.
    if (m_DriverSpeakerMode < m_ActiveConfiguration.speakerMode && m_ActiveConfiguration.speakerMode != FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        m_ActiveConfiguration.speakerMode = m_DriverSpeakerMode;
    // The profiler option is looked up, but the kit is always initialised without flags.
    (void)HasARGV("fmodprofiler");
    FMOD_RESULT result = m_FMODSystem->setSpeakerMode((FMOD_SPEAKERMODE)m_ActiveConfiguration.speakerMode);
    if (result != FMOD_OK)
    {
        DebugStringToFile("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.", 0, "",
                          __LINE__, kLogModeWarning);
        // A refused mode is not fatal yet; start-up ends only if stereo is refused too.
        result = m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    }
    if (!CheckFMODResult(result, "FMOD failed to set speaker mode ... "))
        return false;
    // Read once, before a size has been set. Later the kit would report the size set last, and a
    // setting of 0 could no longer return to the original.
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    unsigned length = 0;
    int numBuffers = 0;
    if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(&length, &numBuffers), "FMOD failed to get number of DSP buffers"))
        return false;
    // With a default of 1024, a setting of 0 gives 1024 and a setting of 256 gives 256.
    const unsigned wanted = m_DSPBufferSize != 0 ? (unsigned)m_DSPBufferSize : m_DefaultDSPBufferLength;
    if (!CheckFMODResult(m_FMODSystem->setDSPBufferSize(wanted, numBuffers), "FMOD failed to set DSP Buffer size ... "))
        return false;
    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    // A rate of 0 keeps the kit's own. The sample format and the resampler are passed back as they
    // were read.
    result = m_FMODSystem->setSoftwareFormat(m_SampleRate != 0 ? m_SampleRate : rate, format, 0, kMaxInputChannels, resampler);
    // A rate the kit rejects as invalid falls back to the one it reported, so an unusual setting
    // does not silence the game.
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, kMaxInputChannels, resampler);
    if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    // Real voices are those mixed at once; the virtual count passed to init is the larger pool of
    // channels they are chosen from.
    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
    if (result != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        // Second attempt on the null output, so that the rest of the audio code can still run
        // without sound.
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
    }
    // This result gets a longer explanation for the user. CheckFMODResult returns false here in
    // any case, as the result is not FMOD_OK.
    if (result == FMOD_ERR_OUTPUT_FORMAT)
        return CheckFMODResult(result,
                               "FMOD failed to initialize. This may be because your sound card is configured to give applications exclusive "
                               "access, thus preventing Qorva from using this device. You can change this in Control Panel > Audio Devices "
                               "and Sound Themes > Playback Device > Properties > Options ... ");
    return CheckFMODResult(result, "FMOD failed to initialize ... ");
}

// Moves the kit's reverb units from beside the master group to an input below it, so that their
// output passes through the master's chain like other sound. If a neighbouring unit is missing,
// the graph is left alone.
void AudioManager::RerouteSFXReverb()
{
    if (!m_FMODSystem)
        return;
    m_FMODSystem->update();
    DSP* dspMaster = nullptr;
    MANAGER_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster));
    if (!dspMaster)
        return;
    DSP* dspMasterParent = nullptr;
    MANAGER_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL));
    DSP* dspTarget = nullptr;
    MANAGER_CHECK(dspMaster->getInput(0, &dspTarget, NULL));
    if (!dspMasterParent || !dspTarget)
        return;
    // The target lies two steps down: first input 0 of the master's head unit, then input 0 of
    // that unit.
    MANAGER_CHECK(dspTarget->getInput(0, &dspTarget, NULL));
    if (!dspTarget)
        return;
    int numInputs = 0;
    MANAGER_CHECK(dspMasterParent->getNumInputs(&numInputs));
    for (int n = 0; n < numInputs; ++n)
    {
        DSP* dspToBeRerouted = nullptr;
        MANAGER_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL));
        if (!dspToBeRerouted)
            continue;
        char namebuf[32] = {};
        MANAGER_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
        // Reverb units are recognised by the name the kit gives them; other inputs of the parent
        // keep their place.
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // Cuts the outputs but not the inputs, so what feeds the reverb stays connected while its
        // destination changes.
        MANAGER_CHECK(dspToBeRerouted->disconnectAll(false, true));
        MANAGER_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
    }
}

// Takes down all that was made on the kit, then closes it. The lists are walked as copies, so a
// component may leave a list while it is cleaned up.
void AudioManager::CloseFMOD()
{
    if (!m_FMODSystem)
        return;
    // Components and clips let go of their kit objects first.
    for (AudioSource* source : std::vector<AudioSource*>(AllAudioSources()))
        source->Cleanup();
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->Cleanup();
    DestroyMixerRuntimes();
    // Closing the kit frees every unit and reverb it made: each holder lets go of its own first, the
    // disabled ones and the filters beside no source or listener too (each makes its unit again on
    // demand after the restart).
    {
        dynamic_array<Object*> holders;
        Object::FindObjectsOfType(kClassIDAudioFilter, holders, false);
        for (Object* filter : holders)
            static_cast<AudioFilter*>(filter)->Cleanup();
        holders.clear();
        Object::FindObjectsOfType(kClassIDAudioReverbZone, holders, false);
        for (Object* zone : holders)
            static_cast<AudioReverbZone*>(zone)->Release();
    }
    AudioCustomFilter::ReleaseAllDSPs();
    {
        dynamic_array<Object*> clips;
        Object::FindObjectsOfType(kClassIDAudioClip, clips, false);
        for (Object* clip : clips)
        {
            // Must come before ReleaseSound, as the samples are to be kept from the sound that
            // call gives up.
            static_cast<AudioClip*>(clip)->KeepScriptSamples();
            static_cast<AudioClip*>(clip)->ReleaseSound();
        }
    }
    AudioKit::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol, &m_ChannelGroup_FX_UseVol,
                                         &m_ChannelGroup_NoFX_UseVol};
    for (AudioKit::ChannelGroup** group : groups)
    {
        // A start-up that stopped half way leaves some groups null, hence the test.
        if (*group)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group belongs to the system, so it is forgotten and not released. Its null
    // pointer also marks the kit as not running.
    m_ChannelGroup_FMODMaster = nullptr;
    if (m_SoundManager)
        QORVA_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    // Closes without releasing, which lets InitFMOD open the same object again; the destructor and
    // MainThreadCleanup release it afterwards.
    m_FMODSystem->close();
}

// Restarts the kit with the current settings and rebuilds what depended on it. Afterwards scripts
// are told of the change, even when the start failed.
void AudioManager::ReinitializeFMOD()
{
    if (!m_FMODSystem)
        return;
    // Read before closing, because the kit's count may begin again at zero.
    const uint64_t clockBefore = GetDSPClock();
    CloseFMOD();
    InitFMOD();
    // The pause clocks, the sources' pause marks and the scheduled times are values of the DSP
    // clock: a kit whose clock started again carries on from where it stood.
    if (m_FMODSystem && m_ChannelGroup_FMODMaster)
    {
        const uint64_t clockAfter = GetDSPClock();
        // If the clock read 6000 before (5000 from the kit plus an offset of 1000) and now reads
        // 1000, the offset grows by 5000 and the clock stands at 6000 again.
        if (clockAfter < clockBefore)
            m_KitDSPClockOffset += clockBefore - clockAfter;
    }
    // Clips make their sounds again; sources and listeners take up the new system (their groups and
    // filter units come back on demand); script filters get back the bypass they had.
    {
        dynamic_array<Object*> clips;
        Object::FindObjectsOfType(kClassIDAudioClip, clips, false);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->RestoreFromModifiedList();
    }
    for (AudioSource* source : std::vector<AudioSource*>(AllAudioSources()))
        source->AwakeFromLoad(kDefaultAwakeFromLoad);
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->ApplyFilters();
    // Comes last, once sources and listeners have had the chance to make the script filters' units
    // again.
    AudioCustomFilter::RestoreAllBypassStates();
    m_ConfigurationChangePending = true;
    RaiseConfigurationChanged();
}

// Brings the kit into line with freshly loaded settings: it starts the kit if it is not running,
// restarts it if a start-up setting changed, and otherwise applies the rest in place.
void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
    {
        // Also the retry after an earlier failed start, since the test above looks at both the
        // system and its master group.
        InitFMOD();
        m_IsPaused = false;
        if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
            return;
    }
    const ActiveConfiguration& a = m_ActiveConfiguration;
    // These settings are fixed when the kit starts, so a difference in one of them costs a full
    // restart; effect virtualisation can be switched while running.
    if (a.sampleRate != m_SampleRate || a.dspBufferSize != m_DSPBufferSize || a.speakerMode != m_SpeakerMode ||
        a.virtualVoiceCount != m_VirtualVoiceCount || a.realVoiceCount != m_RealVoiceCount)
    {
        ReinitializeFMOD();
        if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
            return;
    }
    else if (a.virtualizeEffects != m_VirtualizeEffects)
    {
        // Every source switches its units to the new rule at once.
        for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
            source->UpdateDSPActiveState(true);
        m_ActiveConfiguration.virtualizeEffects = m_VirtualizeEffects;
    }
    // Loading the settings replaces a volume set at run time by SetVolume with the stored one.
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol)
        MANAGER_CHECK(m_ChannelGroup_FX_UseVol->setVolume(m_CurrentVolume));
    if (m_ChannelGroup_NoFX_UseVol)
        MANAGER_CHECK(m_ChannelGroup_NoFX_UseVol->setVolume(m_CurrentVolume));
    // The middle argument is the distance factor: one engine unit counts as one metre.
    MANAGER_CHECK(m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

// One frame of audio. Positions and parameters are brought up to date first, and the kit's own
// update comes after them so that it works with this frame's values.
void AudioManager::Update()
{
    if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
        return;
    PluginHostInfo& host = GetPluginHostInfo();
    int rate = 0;
    MANAGER_CHECK(m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    host.samplerate = (uint32_t)rate;
    // Bit 0 is set on each update; bit 1 tells plug-ins that the player is paused.
    host.flags = 1u | (m_IsPausedByPlayer ? 2u : 0u);
    UpdateMixers();
    ProcessScheduledSources();
    // Listeners go before sources, so a source that measures itself against the listener sees this
    // frame's position.
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->Update();
    for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
        source->Update();
    for (AudioReverbZone* zone : std::vector<AudioReverbZone*>(m_ReverbZones))
        zone->Update();
    MANAGER_CHECK(m_FMODSystem->update());
    if (m_ResetRequested)
    {
        // A requested restart waits until the loops above are done. The flag is cleared first, so
        // a request made by a callback during the restart is kept for the next frame.
        m_ResetRequested = false;
        ReinitializeFMOD();
    }
    // Picks up changes that came without a restart here, such as a new output device.
    RaiseConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (!m_FMODSystem)
        return;
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->FixedUpdate();
    for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
        source->FixedUpdate();
}

namespace
{
// Removes each occurrence of the item; an absent one leaves the list as it was.
template<class T> void Unlink(std::vector<T*>& list, const T* item) { list.erase(std::remove(list.begin(), list.end(), item), list.end()); }
// Puts the item at the front without duplicating it: linking c into a, b, c gives c, a, b.
template<class T> void LinkFront(std::vector<T*>& list, T* item)
{
    Unlink(list, item);
    list.insert(list.begin(), item);
}
}  // namespace

void AudioManager::AddSource(AudioSource* source) { LinkFront(m_Sources, source); }

// ---- mixers ----
void AudioManager::AddMixer(AudioMixer* mixer)
{
    // The flag on the mixer stands in for a search of the list, so the list and the flag must
    // change together, here and in RemoveMixer.
    if (!mixer || mixer->IsInManagerList())
        return;
    m_Mixers.push_back(mixer);
    mixer->SetInManagerList(true);
}

void AudioManager::RemoveMixer(AudioMixer* mixer)
{
    Unlink(m_Mixers, mixer);
    if (mixer)
        mixer->SetInManagerList(false);
}

// Unloads the loaded mixers whose output group belongs to the changed mixer, as they were built to
// feed its old state. The list is copied because unloading can lead back here.
void AudioManager::OnMixerChanged(AudioMixer* mixer)
{
    // Each unloaded mixer notifies its own upstream mixers in turn.
    for (AudioMixer* upstream : std::vector<AudioMixer*>(m_Mixers))
    {
        AudioMixerGroup* output = upstream->m_OutputGroup.Dereference();
        if (upstream != mixer && output && output->GetAudioMixer() == mixer && (upstream->GetConstant() || upstream->GetMemory()))
            upstream->Unload();
    }
}

// Null reroutes all active sources; otherwise just those that play into the given mixer.
void AudioManager::RerouteSourcesOfMixer(AudioMixer* mixer)
{
    for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
        if (!mixer || source->GetOutputMixer() == mixer)
            source->UpdateOutputRouting();
}

void AudioManager::UpdateMixers()
{
    const TimeManager* time = GetTimeManagerPtr();
    for (AudioMixer* mixer : std::vector<AudioMixer*>(m_Mixers))
    {
        // Mixers in normal mode follow the game's time; the others take unscaled time and keep
        // moving when the game is slowed or stopped.
        const float delta = !time ? 0.0f : mixer->m_UpdateMode == kMixerUpdateNormal ? time->GetDeltaTime() : (float)time->GetUnscaledDeltaTime();
        mixer->Update(delta);
    }
}

// Searches for mixer objects instead of walking m_Mixers, so a mixer missing from that list gives
// up its runtime as well.
void AudioManager::DestroyMixerRuntimes()
{
    dynamic_array<Object*> mixers;
    Object::FindObjectsOfType(kClassIDAudioMixer, mixers, false);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->DestroyRuntime();
}
// The source must leave both lists, or a pending start would still reach it through
// ProcessScheduledSources.
void AudioManager::RemoveSource(AudioSource* source)
{
    Unlink(m_Sources, source);
    Unlink(m_ScheduledSources, source);
}
// A positive time is a point on the DSP timeline, a negative one a delay from now, and 0 means
// without delay. Scheduling again replaces the earlier time.
void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    source->m_ScheduledStart = time;
    LinkFront(m_ScheduledSources, source);
}
void AudioManager::UnScheduleSource(AudioSource* source) { Unlink(m_ScheduledSources, source); }
bool AudioManager::IsScheduled(const AudioSource* source) const
{
    return std::find(m_ScheduledSources.begin(), m_ScheduledSources.end(), source) != m_ScheduledSources.end();
}
bool AudioManager::IsActiveSource(const AudioSource* source) const
{
    return std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end();
}
void AudioManager::AddAudioListener(AudioListener* listener) { LinkFront(m_Listeners, listener); }
void AudioManager::AddReverbZone(AudioReverbZone* zone) { LinkFront(m_ReverbZones, zone); }
void AudioManager::RemoveReverbZone(AudioReverbZone* zone) { Unlink(m_ReverbZones, zone); }
void AudioManager::RemoveAudioListener(AudioListener* listener) { Unlink(m_Listeners, listener); }

// Returns 1 (fixed step) if the object or one of its ancestors has a Rigidbody, and 2 (every
// frame) otherwise, also for null. Bodies move in fixed steps, so a velocity measured per frame
// would jump between zero and too much.
int AudioManager::GetAutomaticUpdateMode(GameObject* gameObject)
{
    Transform* transform = gameObject ? gameObject->QueryComponentTransform() : nullptr;
    for (; transform; transform = transform->GetParent())
        if (GameObject* go = transform->GetGameObjectPtr())
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (go->GetComponentClassIDAtIndex(i) == kClassIDRigidbody)
                    return 1;
    return 2;
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem)
        MANAGER_CHECK(m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    return rate;
}

// Hands the scheduled sources their start times, moves them to the active list and lets them play.
void AudioManager::ProcessScheduledSources()
{
    if (!m_FMODSystem)
        return;
    const uint64_t now = GetDSPClock();
    const int rate = GetOutputSampleRate();
    // The list is emptied before the loop, so a source scheduled again meanwhile waits for the
    // next call and is not lost.
    std::vector<AudioSource*> scheduled = m_ScheduledSources;
    m_ScheduledSources.clear();
    for (AudioSource* source : scheduled)
    {
        const double t = source->m_ScheduledStart;
        if (t != 0.0)
        {
            const uint64_t ticks = (uint64_t)((double)rate * std::fabs(t));
            // At 48000 Hz a time of 2.0 is 96000 ticks, plus the ticks spent paused, because
            // GetDSPTime subtracts those from what scripts see. A time of -0.5 means 24000 ticks
            // from now.
            const uint64_t start = t > 0.0 ? ticks + m_PausedDSPClockTotal : now + ticks;
            // The kit does not know the offset that GetDSPClock adds after a restart, so the start
            // is converted to the kit's own count before it is split into two halves.
            const uint64_t kitStart = ToKitDSPClock(start);
            if (source->GetMainChannel().IsValid())
                source->GetMainChannel()->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned)(kitStart >> 32), (unsigned)kitStart);
            source->m_HasScheduledStartDelay = true;
        }
        LinkFront(m_Sources, source);
        // The 3D state is refreshed before the pause state, so the source has its place and level
        // when it is allowed to run.
        source->UpdateAll3D();
        source->UpdatePauseState();
    }
}

// Tells engine callbacks and then scripts that the configuration changed. A handler may itself
// change the configuration and so come back here; the depth counter lets two nested levels run and
// refuses the third.
void AudioManager::RaiseConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    ++m_ConfigurationChangeDepth;
    // Both flags are copied or cleared before the handlers run, so a change made inside a handler
    // raises a notice of its own.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangePending = false;
    m_DeviceWasChanged = false;
    if (m_ConfigurationChangeDepth > 2)
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after "
                    "two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device "
                    "changes.");
    else
    {
        GlobalCallbacks::Get().audioConfigurationChangedCallbacks.Invoke();
        if (IsScriptingRuntimeLoaded())
        {
            const AudioScriptingMethods* methods = GetAudioScriptingMethods();
            ScriptingInvocation invocation(methods ? methods->audioConfigurationChanged : ScriptingMethodMono());
            // The managed method may be absent, in which case the engine callbacks alone are told.
            if (!invocation.method.IsNull())
            {
                invocation.arguments.AddBoolean(deviceWasChanged);
                invocation.Invoke();
            }
        }
    }
    --m_ConfigurationChangeDepth;
}

// Voice counts and speaker mode come from the stored configuration, but buffer size and rate are
// asked of the kit, since a setting of 0 says nothing about the real value. Without a system the
// result is all zeros.
AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration c = {};
    if (!m_FMODSystem)
        return c;
    c.speakerMode = m_ActiveConfiguration.speakerMode;
    c.numRealVoices = m_ActiveConfiguration.realVoiceCount;
    c.numVirtualVoices = m_ActiveConfiguration.virtualVoiceCount;
    unsigned length = 0;
    int numBuffers = 0;
    if (MANAGER_CHECK(m_FMODSystem->getDSPBufferSize(&length, &numBuffers)) == FMOD_OK)
        c.dspBufferSize = (int32_t)length;
    int rate = m_ActiveConfiguration.sampleRate;
    if (MANAGER_CHECK(m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL)) == FMOD_OK)
        c.sampleRate = rate;
    return c;
}

// Takes the new settings, clamps them and restarts the kit. The settings remain stored even if the
// restart fails.
bool AudioManager::ResetConfiguration(const AudioConfiguration& configuration)
{
    if (!m_FMODSystem)
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
    ReinitializeFMOD();
    // The system object outlives a failed start, so its existence proves little; an uninitialised
    // kit shows in the result of its update.
    return m_FMODSystem && m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

// Changes the running volume only. The stored setting m_Volume is untouched and returns with the
// next AwakeFromLoad.
void AudioManager::SetVolume(float volume)
{
    if (!m_FMODSystem)
        return;
    if (m_ChannelGroup_FX_UseVol)
        MANAGER_CHECK(m_ChannelGroup_FX_UseVol->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVol)
        MANAGER_CHECK(m_ChannelGroup_NoFX_UseVol->setVolume(volume));
    m_CurrentVolume = volume;
}

// The game's pause and the player's pause are separate flags; sound runs again once both are off.
void AudioManager::SetPause(bool pause)
{
    if (m_IsPaused == pause)
        return;
    m_IsPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetPauseByPlayer(bool pause)
{
    if (m_IsPausedByPlayer == pause)
        return;
    m_IsPausedByPlayer = pause;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (!m_FMODSystem)
        return;
    const uint64_t clock = GetDSPClock();
    if (m_IsPaused || m_IsPausedByPlayer)
    {
        // Zero means no pause is being timed. When the second pause begins inside the first, the
        // earlier start is kept, so overlapping pauses count once: from 1000 to 5000 adds 4000
        // ticks.
        if (m_PauseStartDSPClock == 0)
            m_PauseStartDSPClock = clock;
    }
    else if (m_PauseStartDSPClock != 0)
    {
        // The clock never stands below the pause's start (it is carried across restarts); were it
        // to, the pause would add nothing rather than wrap the total.
        if (clock > m_PauseStartDSPClock)
            m_PausedDSPClockTotal += clock - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
    }
    for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
        source->UpdatePauseState();
}

// The kit's tick count plus the ticks carried over from before restarts. It runs on during a
// pause; GetDSPTime is the clock that stops.
uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned hi = 0, lo = 0;
    MANAGER_CHECK(m_FMODSystem->getDSPClock(&hi, &lo));
    return ((uint64_t)hi << 32) + lo + m_KitDSPClockOffset;
}

// Seconds of unpaused sound. During a pause the clock is held at the pause's start, so the time
// stands still.
double AudioManager::GetDSPTime() const
{
    if (!m_FMODSystem)
        return 0.0;
    // The unpaused ticks; never below zero, so that the time cannot wrap.
    const uint64_t clock = m_PauseStartDSPClock != 0 ? m_PauseStartDSPClock : GetDSPClock();
    // At 48000 Hz, a clock of 96000 with 48000 paused ticks gives 1.0 s.
    const uint64_t ticks = clock > m_PausedDSPClockTotal ? clock - m_PausedDSPClockTotal : 0;
    int rate = 0;
    MANAGER_CHECK(m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    return rate > 0 ? (double)ticks / rate : 0.0;
}

void AudioManager::UpdateListener(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (!m_FMODSystem)
        return;
    // The kit expects forward before up, the reverse of this method's parameters. Index 0 is the
    // one listener in use, so with several listeners the last to report wins.
    MANAGER_CHECK(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

int AudioManager::GetNumOutputDrivers() const
{
    if (!m_FMODSystem)
        return 0;
    int numDrivers = 0;
    if (MANAGER_CHECK(m_FMODSystem->getNumDrivers(&numDrivers)) != FMOD_OK)
        return 0;
    return numDrivers;
}

// Switches to the driver with the given 16-byte id and returns whether it is in use. Null or
// all-zero bytes choose driver 0.
bool AudioManager::SetActiveOutputDevice(const void* guid)
{
    if (!m_FMODSystem)
        return false;
    static const uint8_t kZero[16] = {};
    if (!guid || std::memcmp(guid, kZero, 16) == 0)
    {
        std::memset(m_ActiveOutputDeviceGUID, 0, 16);
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int numDrivers = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID driverGuid;
    // The device is already in use, so no change is announced.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &driverGuid) == FMOD_OK && std::memcmp(&driverGuid, guid, 16) == 0)
        return true;
    for (int i = 0; i < numDrivers; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &driverGuid) != FMOD_OK || std::memcmp(&driverGuid, guid, 16) != 0)
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            // The driver was found but could not be opened, so the previous one is put back.
            m_FMODSystem->setDriver(current);
            return false;
        }
        if (result != FMOD_OK)
            continue;
        // The notice is left pending for the next Update and not raised from inside this call.
        m_ConfigurationChangePending = true;
        m_DeviceWasChanged = true;
        std::memcpy(m_ActiveOutputDeviceGUID, guid, 16);
        return true;
    }
    return false;
}

// Copies the id, so the caller's buffer need not live on; null clears the preference.
void AudioManager::SetPreferredRecordDevice(const void* guid)
{
    if (guid)
        std::memcpy(m_PreferredRecordDeviceGUID, guid, 16);
    else
        std::memset(m_PreferredRecordDeviceGUID, 0, 16);
}

std::vector<PluginEffectEntry*>& AudioManager::GetPluginEffectDefinitions()
{
    // Room is reserved on first use, so adding up to 1024 entries does not move the array.
    if (m_PluginEffectDefinitions.capacity() == 0)
        m_PluginEffectDefinitions.reserve(1024);
    return m_PluginEffectDefinitions;
}

// Finds the spatializer named in the settings. Length and bytes must both match, so neither a
// prefix nor a different case is accepted; null means none is chosen or the plug-in is not there.
PluginEffectEntry* AudioManager::GetSpatializerDefinition() const
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    std::vector<PluginEffectEntry*> spatializers;
    GetSpatializerEffects(spatializers);
    for (PluginEffectEntry* entry : spatializers)
    {
        const char* name = entry->wrapper->m_Definition.name;
        if (std::strlen(name) == m_SpatializerPlugin.size() && std::memcmp(name, m_SpatializerPlugin.c_str(), m_SpatializerPlugin.size()) == 0)
            return entry;
    }
    return nullptr;
}

// Closes the kit while the engine's other objects can still be reached. Pointers and list are
// cleared, so the destructor finds nothing left to do.
void AudioManager::MainThreadCleanup()
{
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // The definitions go after the kit is closed, because units made from them may exist until
    // then.
    for (PluginEffectEntry* entry : m_PluginEffectDefinitions)
        QORVA_DELETE(entry, kMemAudio);
    m_PluginEffectDefinitions.clear();
    m_PluginEffectDefinitions.shrink_to_fit();
    Super::MainThreadCleanup();
}

AudioManager* GetAudioManagerPtr() { return static_cast<AudioManager*>(GetManagerFromContext(kAudioManager)); }
// Dereferences without a test, so it suits only code that runs while the manager exists; elsewhere
// GetAudioManagerPtr and a null check are needed.
AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }

void RegisterAudioManagerClass()
{
    AudioManager::RegisterClassA();
    RegisterTransferRedirects<AudioManager>();
}
#undef MANAGER_CHECK

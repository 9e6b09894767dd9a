// The audio manager's start-up with injected kit failures, its settings, pause and DSP time,
// the configuration-changed notification and the device-change callback.
#include "Audio/AudioModule.h"
#include "Audio/AudioModuleCallbacks.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/Modules/ModuleInterfaces.h"

using namespace AudioKit;
using namespace AudioTest;

// The fixture leaves the audio system stopped, so each test sets the manager's fields and injects
// kit results first and then calls InitFMOD itself. That order matters: start-up reads the
// settings and makes the kit calls that the tests inspect through Kit() and Calls().
class AudioManagerStartup : public AudioManagerFixture
{
};

TEST_F(AudioManagerStartup, BuildsTheChannelGroupGraphOnTheWavWriter)
{
    ASSERT_TRUE(manager->InitFMOD());
    ASSERT_NE(nullptr, manager->GetChannelGroup_FMODMaster());
    ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    // master -> FX_IgnoreVol -> FX_UseVol; master -> NoFX_IgnoreVol -> NoFX_UseVol
    struct Edge
    {
        ChannelGroup* parent;
        ChannelGroup* child;
        const char* name;
    };
    // Each row is checked from the child upwards with getParentGroup, so a group attached at the
    // wrong level fails even when it exists. The name is both the expected group name and the
    // label printed on a parent mismatch.
    const Edge edges[] = {{master, manager->GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol"},
                          {manager->GetChannelGroup_FX_IgnoreVolume(), manager->GetChannelGroup_FX_UseVolume(), "FX_UseVol"},
                          {master, manager->GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol"},
                          {manager->GetChannelGroup_NoFX_IgnoreVolume(), manager->GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol"}};
    for (const Edge& e : edges)
    {
        ChannelGroup* parent = nullptr;
        ASSERT_EQ(FMOD_OK, e.child->getParentGroup(&parent));
        EXPECT_EQ(e.parent, parent) << e.name;
        char name[32];
        e.child->getName(name, sizeof(name));
        EXPECT_STREQ(e.name, name);
    }
    // The master unit sits on the master group and counts mixed frames.
    ASSERT_NE(nullptr, manager->GetMasterDSP());
    // The tick is compared as a difference because start-up may already have mixed blocks. One
    // update must add exactly one 1,024-frame block.
    const uint64_t before = GetPluginHostInfo().dsptick;
    manager->Update();
    EXPECT_EQ(before + 1024, GetPluginHostInfo().dsptick);
    EXPECT_EQ(1, manager->GetNumOutputDrivers());
    EXPECT_EQ(1, Calls().Count("System::setStreamBufferSize"));
    // With a driver present the output type is left alone; setOutput is expected only when there
    // is no device or when the first init is refused.
    EXPECT_EQ(0, Calls().Count("System::setOutput"));
}

TEST_F(AudioManagerStartup, WithoutADriverRunsOnTheNoSoundOutput)
{
    // The device has to be removed before InitFMOD, which picks the output during start-up. A
    // missing driver counts as a normal case: start-up succeeds and no failed kit call is logged.
    UseNoDevice();
    ASSERT_TRUE(manager->InitFMOD());
    ASSERT_EQ(std::vector<int>{FMOD_OUTPUTTYPE_NOSOUND}, Kit()->outputs);
    EXPECT_EQ(0, manager->GetNumOutputDrivers());
    EXPECT_FALSE(Logged("Error executing"));
}

TEST_F(AudioManagerStartup, RefusedSpeakerModeFallsBackToStereoWithTheWarning)
{
    manager->m_SpeakerMode = FMOD_SPEAKERMODE_MONO;
    // Without a count, Inject refuses one call only. The recording therefore holds both the
    // refused mono request and the stereo retry that was accepted, in that order.
    Calls().Inject("System::setSpeakerMode", FMOD_ERR_INVALID_PARAM);
    ASSERT_TRUE(manager->InitFMOD());
    EXPECT_EQ((std::vector<int>{FMOD_SPEAKERMODE_MONO, FMOD_SPEAKERMODE_STEREO}), Kit()->speakerModes);
    EXPECT_TRUE(Logged("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo."));
}

TEST_F(AudioManagerStartup, RequestedSpeakerModeIsLoweredToTheDriversExceptMatrix)
{
    struct Case
    {
        int requested, driver, expected;
    };
    // A 5.1 request on a stereo driver is lowered to stereo. The matrix mode passes through
    // unchanged, and mono stays mono because the driver's mode is an upper limit, not a target.
    for (const Case& c : {Case{FMOD_SPEAKERMODE_5POINT1, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_STEREO},
                          Case{FMOD_SPEAKERMODE_SRS5_1_MATRIX, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_SRS5_1_MATRIX},
                          Case{FMOD_SPEAKERMODE_MONO, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_MONO}})
    {
        // The system from the previous round must be torn down first, so that InitFMOD creates a
        // new one through the factory installed below.
        manager->MainThreadCleanup();
        manager->m_SpeakerMode = c.requested;
        // InitFMOD creates the system itself, so the factory is the place to set the driver's
        // mode: after creation, but before start-up compares it with the requested mode.
        SetAudioKitSystemFactory([](System** system) {
            const FMOD_RESULT result = KitRecording::CreateRecordingSystem(system);
            KitRecording::LastRecordingSystem()->driverSpeakerMode = FMOD_SPEAKERMODE_STEREO;
            return result;
        });
        ASSERT_TRUE(manager->InitFMOD());
        EXPECT_EQ(c.expected, Kit()->speakerModes.back()) << c.requested;
    }
}

TEST_F(AudioManagerStartup, RefusedSampleRateTakesTheReportedRate)
{
    manager->m_SampleRate = 96000;
    // The refused 96000 is followed by a second call with the 48000 the kit reports.
    // GetConfiguration then returns the rate in effect, not the one asked for.
    Calls().Inject("System::setSoftwareFormat", FMOD_ERR_INVALID_PARAM);
    ASSERT_TRUE(manager->InitFMOD());
    EXPECT_EQ((std::vector<int>{96000, 48000}), Kit()->sampleRates);
    EXPECT_EQ(48000, manager->GetConfiguration().sampleRate);
}

TEST_F(AudioManagerStartup, RefusedInitTriesTheNullOutputOnce)
{
    // One refusal makes two init calls: the first fails, the output is switched to no-sound, and
    // the second succeeds, so InitFMOD still returns true.
    Calls().Inject("System::init", FMOD_ERR_OUTPUT_INIT);
    ASSERT_TRUE(manager->InitFMOD());
    EXPECT_TRUE(Logged("FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_EQ(std::vector<int>{FMOD_OUTPUTTYPE_NOSOUND}, Kit()->outputs);
    EXPECT_EQ(2, Calls().Count("System::init"));
}

TEST_F(AudioManagerStartup, ExclusiveAccessFormatFailureNamesTheCause)
{
    // A count of 2 also refuses the retry on the null output, so InitFMOD has nothing left to try
    // and returns false. The result code selects the message: the output-format error gets the
    // long explanation, while the output-init error further down gets the short one.
    Calls().Inject("System::init", FMOD_ERR_OUTPUT_FORMAT, 2);
    EXPECT_FALSE(manager->InitFMOD());
    EXPECT_TRUE(Logged("FMOD failed to initialize. This may be because your sound card is configured to give applications exclusive access, "
                       "thus preventing Qorva from using this device. You can change this in Control Panel > Audio Devices and Sound Themes > "
                       "Playback Device > Properties > Options ... " +
                       std::string(FMOD_ErrorString(FMOD_ERR_OUTPUT_FORMAT))));
    EXPECT_EQ(FMOD_ERR_OUTPUT_FORMAT, manager->GetLastFMODErrorResult());
    Calls().Inject("System::init", FMOD_ERR_OUTPUT_INIT, 2);
    manager->MainThreadCleanup();
    EXPECT_FALSE(manager->InitFMOD());
    EXPECT_TRUE(Logged("FMOD failed to initialize ... " + std::string(FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT))));
}

TEST_F(AudioManagerStartup, SettingsAreClampedBeforeTheKitSeesThem)
{
    // Out-of-range values are written straight to the fields and corrected during InitFMOD: 300
    // real voices become 255, 0 virtual voices become 1, speaker mode 12 becomes 7 and volume 2.0
    // becomes 1.0. A negative sample rate or buffer size becomes 0, which leaves the choice to the
    // kit.
    manager->m_RealVoiceCount = 300;
    manager->m_VirtualVoiceCount = 0;
    manager->m_SampleRate = -5;
    manager->m_DSPBufferSize = -1;
    manager->m_SpeakerMode = 12;
    manager->m_Volume = 2.0f;
    ASSERT_TRUE(manager->InitFMOD());
    EXPECT_EQ(std::vector<int>{255}, Kit()->softwareChannels);
    EXPECT_EQ(std::vector<int>{1}, Kit()->initChannels);
    EXPECT_EQ(std::vector<int>{48000}, Kit()->sampleRates);  // 0 keeps the kit's rate
    EXPECT_EQ(7, manager->m_SpeakerMode);
    EXPECT_EQ(1.0f, manager->m_Volume);
    // The field keeps the 0 that was requested, while GetConfiguration reports the length really
    // in use.
    EXPECT_EQ(0, manager->m_DSPBufferSize);
    EXPECT_EQ(1024, manager->GetConfiguration().dspBufferSize);  // the kit's default length
}

TEST_F(AudioManagerStartup, DisabledAudioMakesEveryEntryANoOp)
{
    // The flag must be set before AwakeFromLoad, which would otherwise start the system. With it
    // set no system is ever created, so Update and SetPause have to cope with a null system and
    // make no kit call.
    manager->m_DisableAudio = true;
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(manager->InitFMOD());
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_EQ(nullptr, Kit());
    manager->Update();
    manager->SetPause(true);
    EXPECT_EQ(0.0, manager->GetDSPTime());
    EXPECT_EQ(0, manager->GetNumOutputDrivers());
    EXPECT_TRUE(Calls().calls.empty());
    // The module interface is created even when audio is disabled, so callers find out through
    // IsAudioDisabled and not through a null interface.
    CreateAudioModuleInterface();
    ASSERT_NE(nullptr, GetIAudio());
    EXPECT_TRUE(GetIAudio()->IsAudioDisabled());
    EXPECT_EQ(0, GetIAudio()->GetNumOutputDrivers());
    DestroyAudioModuleInterface();
    EXPECT_EQ(nullptr, GetIAudio());
}

class AudioManagerRunning : public AudioManagerFixture
{
protected:
    // AwakeFromLoad starts the system, so these tests begin with the group graph in place and one
    // init call already counted. If the assertion fails here, the test body is not run.
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetChannelGroup_FMODMaster());
    }
};

TEST_F(AudioManagerRunning, DSPTimeExcludesPausedTicks)
{
    // The WAV writer mixes one 1,024-frame block per update at 48 kHz (start-up mixed some already).
    const double block = 1024 / 48000.0;
    const double start = manager->GetDSPTime();
    for (int i = 0; i < 3; ++i)
        manager->Update();
    // Three updates add 3 * 1024 / 48000 = 0.064 seconds.
    EXPECT_DOUBLE_EQ(start + 3 * block, manager->GetDSPTime());
    manager->SetPause(true);
    for (int i = 0; i < 5; ++i)
        manager->Update();
    EXPECT_DOUBLE_EQ(start + 3 * block, manager->GetDSPTime());
    // The two pause flags are independent, and time stands still while either is set. Clearing the
    // first one here must not restart the clock.
    manager->SetPauseByPlayer(true);
    manager->SetPause(false);  // still paused by the player
    manager->Update();
    EXPECT_DOUBLE_EQ(start + 3 * block, manager->GetDSPTime());
    manager->SetPauseByPlayer(false);
    // Clearing the last flag must not make time jump by the six blocks that passed while paused.
    // The two updates that follow bring the total to 3 + 2 = 5 blocks.
    EXPECT_DOUBLE_EQ(start + 3 * block, manager->GetDSPTime());
    manager->Update();
    manager->Update();
    EXPECT_DOUBLE_EQ(start + 5 * block, manager->GetDSPTime());
}

TEST_F(AudioManagerRunning, VolumeReachesTheTwoUseVolumeGroupsOnly)
{
    manager->SetVolume(0.25f);
    float volume = 0.0f;
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    // The ignore-volume group is the parent of the use-volume group, so applying the volume here
    // would also quieten sounds meant to be exempt.
    manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
    EXPECT_EQ(0.25f, manager->GetVolume());
}

namespace
{
// The registered callbacks are plain functions without arguments, so their state lives in these
// globals. Each test resets the counter, and sets the manager where it is used, before
// registering.
int gRaises = 0;
AudioManager* gRestarting = nullptr;
// Restarts with an unchanged configuration from inside the notification, so each run causes
// another, nested raise.
void RestartOnChange()
{
    ++gRaises;
    AudioConfiguration configuration = gRestarting->GetConfiguration();
    gRestarting->ResetConfiguration(configuration);
}
void CountRaise() { ++gRaises; }
}  // namespace

TEST_F(AudioManagerRunning, ResetRestartsAndRaisesTheChangeBeforeReturning)
{
    gRaises = 0;
    GlobalCallbacks::Get().audioConfigurationChangedCallbacks.Register(CountRaise);
    AudioConfiguration configuration = manager->GetConfiguration();
    configuration.numRealVoices = 16;
    EXPECT_TRUE(manager->ResetConfiguration(configuration));
    GlobalCallbacks::Get().audioConfigurationChangedCallbacks.Unregister(CountRaise);
    // No Update runs between the reset and this check, so the raise must have come from within
    // ResetConfiguration. The two init calls below are the one from SetUp and the one from the
    // restart.
    EXPECT_EQ(1, gRaises);
    EXPECT_EQ(16, manager->GetConfiguration().numRealVoices);
    EXPECT_EQ(2, Calls().Count("System::init"));
    EXPECT_NE(nullptr, manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioManagerRunning, AHandlerRestartingEachTimeIsStoppedAtTheThirdNestedRaise)
{
    gRaises = 0;
    gRestarting = manager;
    GlobalCallbacks::Get().audioConfigurationChangedCallbacks.Register(RestartOnChange);
    manager->ResetConfiguration(manager->GetConfiguration());
    // The callback list is global and outlives the test, so a handler left registered would run in
    // later tests with a stale manager pointer.
    GlobalCallbacks::Get().audioConfigurationChangedCallbacks.Unregister(RestartOnChange);
    // The outer reset raises once, the handler's reset raises a second time, and the reset inside
    // that one reaches the third raise, which is cut off with the log message. The handler has
    // therefore run twice.
    EXPECT_EQ(2, gRaises);
    EXPECT_TRUE(Logged("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after "
                       "two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device "
                       "changes."));
    EXPECT_NE(nullptr, manager->GetChannelGroup_FMODMaster());
}

TEST_F(AudioManagerRunning, DeviceListChangeReselectsTheDeviceByItsGuid)
{
    // The active device is the WAV writer's one driver: selecting it again works.
    char name[64];
    FMOD_GUID guid;
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->getDriverInfo(0, name, sizeof(name), &guid));
    std::memcpy(manager->m_ActiveOutputDeviceGUID, &guid, 16);
    // The callback only records the change in the two flags; the pending one is cleared by the
    // next Update.
    EXPECT_EQ(FMOD_OK, FMODSystemCallback(manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_TRUE(manager->m_ConfigurationChangePending);
    EXPECT_TRUE(manager->m_DeviceWasChanged);
    manager->Update();
    EXPECT_FALSE(manager->m_ConfigurationChangePending);
    // A device no driver has any more: the warning and a restart at the next update.
    std::memset(manager->m_ActiveOutputDeviceGUID, 0x5a, 16);
    EXPECT_EQ(FMOD_OK, FMODSystemCallback(manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_TRUE(Logged("Default audio device was changed, but the audio system failed to initialize it ("));
    EXPECT_TRUE(manager->m_ResetRequested);
    // Counted just before the update, so the difference shows that it restarts exactly once and
    // then drops the request.
    const int inits = Calls().Count("System::init");
    manager->Update();
    EXPECT_EQ(inits + 1, Calls().Count("System::init"));
    EXPECT_FALSE(manager->m_ResetRequested);
    // Type 7: the second argument decides.
    int something = 0;
    // A non-null pointer is answered with an error and a null one with success.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FMODSystemCallback(manager->GetFMODSystem(), (FMOD_SYSTEM_CALLBACKTYPE)7, nullptr, &something));
    EXPECT_EQ(FMOD_OK, FMODSystemCallback(manager->GetFMODSystem(), (FMOD_SYSTEM_CALLBACKTYPE)7, nullptr, nullptr));
}

TEST_F(AudioManagerRunning, SetActiveOutputDeviceByGuid)
{
    // Null is accepted as a selection, whereas a GUID that matches no driver is refused.
    EXPECT_TRUE(manager->SetActiveOutputDevice(nullptr));
    uint8_t unknown[16];
    std::memset(unknown, 7, sizeof(unknown));
    EXPECT_FALSE(manager->SetActiveOutputDevice(unknown));
    uint8_t preferred[16] = {1, 2, 3};
    manager->SetPreferredRecordDevice(preferred);
    EXPECT_EQ(0, std::memcmp(preferred, manager->m_PreferredRecordDeviceGUID, 16));
    // Null clears the stored GUID, so its first byte goes from 1 back to 0.
    manager->SetPreferredRecordDevice(nullptr);
    EXPECT_EQ(0, manager->m_PreferredRecordDeviceGUID[0]);
}

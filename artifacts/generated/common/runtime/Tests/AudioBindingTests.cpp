// A script drives an audio source and the listener in the hosted runtime: an audio manager of the
// test's own mixes into the WAV writer, one buffer an update, so the host decides how far the
// sound has come between the script's checks.

#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioModule.h"
#include "Audio/AudioScriptingMethods.h"
#include "Audio/AudioSource.h"
#include "Audio/ReverbPresets.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Messages recorded since the last clear. The log outlives a single test, so SetUp empties it, and
// a test that counts per step has to clear it again itself.
std::vector<std::string> gAudioLog;
// Entries go on to the global log callbacks (the managed log callback among them) while the tests
// listen, and the log's listener slot is handed back to them afterwards.
void ForwardAudioLog(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
{
    GlobalCallbacks::Get().logMessageCallbacks.Invoke(message, stackTrace, logType, isMainThread);
}
// Records first and then forwards, so the managed log callback still sees each message while a
// test listens. The log type and stack trace are not kept, so tests can tell messages apart by
// text alone.
void CaptureAudioLog(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
{
    gAudioLog.push_back(message.c_str());
    ForwardAudioLog(message, stackTrace, logType, isMainThread);
}

// Counts the entries that contain the text, not its occurrences: an entry holding it twice counts
// once. A fragment is enough, so a short text may also match unrelated messages.
int CountLogged(const std::string& text)
{
    int count = 0;
    for (const std::string& line : gAudioLog)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Runs a one-parameter method of the script class BindingChecks and hands back the string it
// returns. A null result becomes an empty string, so the caller's comparison fails with readable
// output. The method has to return a string, because the result is cast without a check.
std::string CheckWithText(const char* method, const char* text)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 1));
    EXPECT_TRUE(invocation.method) << method;
    invocation.arguments.AddString(text);
    // An exception the script lets escape fails the test here. Checks that expect one catch it in
    // the script and return its name as text.
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// The integer twin of CheckWithText. The number usually picks which variant of a check the script
// runs.
std::string CheckWithInt(const char* method, int value)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 1));
    EXPECT_TRUE(invocation.method) << method;
    invocation.arguments.AddInt(value);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// Gives each test a live audio manager, a one-second clip and a silent source that the scripts
// drive. Sound advances only through Mix, so a test alternates between running a script check and
// mixing a chosen number of buffers. The state of the source carries over from one check to the
// next within a test.
class AudioSourceBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gAudioLog.clear();
        // Installed before the manager is made, so messages from its start are recorded as well. A
        // test that expects an empty log therefore also covers the start.
        SetLogMessageListener(CaptureAudioLog);
        // The process id keeps test processes that run side by side from writing to the same file.
        m_Wav = (std::filesystem::path(::testing::TempDir()) / ("qorva-audio-bindings-" + std::to_string(getpid()) + ".wav")).string();
        // Both variables are set before the manager exists, so they are in place when its output
        // is opened.
        setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
        setenv("QORVA_AUDIO_WAV_FILE", m_Wav.c_str(), 1);
        // TearDown leaves the manager slot null, so each test expects to find it that way. A
        // manager left behind by an earlier test shows up here.
        ASSERT_EQ(GetManagerFromContext(kAudioManager), nullptr);
        m_Manager = new AudioManager(kMemAudio, kCreateObjectDefault);
        m_Manager->Reset();
        // The manager is registered before it awakes, so code reached from AwakeFromLoad can
        // already find it in the context.
        SetManagerInContext(kAudioManager, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);

        // One second of a 44.1 kHz mono clip made in memory, on a source that waits for the script.
        m_Clip = static_cast<AudioClip*>(Object::Produce(kClassIDAudioClip, 0, kMemAudio, kCreateObjectDefault));
        // 44,100 frames at 44,100 Hz with one channel last exactly one second, so a position of
        // 22,050 frames is 0.5 s.
        ASSERT_TRUE(m_Clip->CreateUserSound("tone", 44100, 1, 44100, false));
        // The list of component names ends with nullptr.
        m_Speaker = &CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
        m_Source = static_cast<AudioSource*>(m_Speaker->QueryComponentExactTypeImplementation(kClassIDAudioSource));
        ASSERT_NE(m_Source, nullptr);
        m_Source->m_PlayOnAwake = false;
        m_Source->SetAudioClip(m_Clip);
    }
    // Takes things down from the user to the used: the source goes before the clip it plays, and
    // both go before the manager whose system plays them. The context slot is emptied before the
    // delete, so a lookup cannot find a dead manager, and the WAV file is removed once its writer
    // is gone.
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Speaker);
        DestroySingleObject(m_Clip);
        m_Manager->MainThreadCleanup();
        SetManagerInContext(kAudioManager, nullptr);
        delete m_Manager;
        unsetenv("QORVA_AUDIO_OUTPUT");
        unsetenv("QORVA_AUDIO_WAV_FILE");
        std::filesystem::remove(m_Wav);
        SetLogMessageListener(ForwardAudioLog);
    }
    // The only clock the tests have, since no time passes for the sound between calls. With blocks
    // of 1,024 frames, four updates are 4,096 frames, or about 93 ms at 44.1 kHz.
    void Mix(int updates)
    {
        for (int i = 0; i < updates; ++i)
            m_Manager->Update();
    }

    std::string m_Wav;
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    GameObject* m_Speaker = nullptr;
    // Belongs to m_Speaker and goes with it, so it is not destroyed separately.
    AudioSource* m_Source = nullptr;
};
}  // namespace

// The script's answers come back as lines of text and are compared whole. The counts and native
// values below depend on the check having run first.
TEST_F(AudioSourceBindings, ScriptsReadAndWriteTheSourcesSettingsAndTheListener)
{
    // After the refused NaN and infinity the pitch still reads 0.5, the value from the "set" line.
    // In these answers "none" means that no exception was thrown.
    const std::vector<std::string> expected = {
        "clip tone 44100 1 44100 1",
        "defaults 1 1 False False False",
        "set 0.25 0.5 True True False",
        "bad pitch 0.5 none NullReferenceException",  // NaN and infinity are dropped before the receiver is looked at
        "volume 1",
        "no clip True",
        "clip again True",
        "removed 0 0 0",
        "listener 0.5 False",
        "listener paused True",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioSourceSettings")), expected);
    // The counts are exact, so a message logged once too often fails the test just as an absent
    // one does.
    EXPECT_EQ(2, CountLogged("Attempt to set pitch to NaN value from script ignored!"));
    EXPECT_EQ(1, CountLogged("Attempt to set pitch to infinite value from script ignored!"));
    EXPECT_EQ(2, CountLogged("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
    EXPECT_EQ(1, CountLogged("maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
    EXPECT_EQ(1, CountLogged("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead."));
    // The script's own answers showed a listener volume of 0.5 and a pause, so the check has to
    // put both back before it returns for these two to hold.
    EXPECT_EQ(1.0f, m_Manager->GetVolume());
    EXPECT_FALSE(m_Manager->GetPause());
}

// Uses two script calls on the same source with mixing in between: the first starts it, and the
// second reads the time and then pauses, resumes, stops and seeks.
TEST_F(AudioSourceBindings, PlayMovesTheTimePauseHoldsItStopEndsIt)
{
    // Play is pending until the manager's next update starts it.
    EXPECT_EQ(RenderingCheck("AudioSourceStart"), "quiet playing 0 0");
    Mix(4);
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("AudioSourceAfterMixing"));
    // Stops the test on a wrong count, because the lines are read by index below.
    ASSERT_EQ(lines.size(), 6u);
    // Samples played so far, and the same position of the 44.1 kHz clip in whole milliseconds.
    int samples = 0;
    float seconds = 0;
    // sscanf returns the number of values it converted, so 2 means that the word matched and both
    // numbers were read.
    ASSERT_EQ(2, sscanf(lines[0].c_str(), "playing %d %f", &samples, &seconds)) << lines[0];
    EXPECT_GT(samples, 0);
    // Below the clip's length, so the readings are taken before the clip has ended.
    EXPECT_LT(samples, 44100);
    // The time is cut to whole milliseconds, not rounded: 4,096 samples are 92.88 ms, which floors
    // to 92 and gives 0.092 s.
    EXPECT_NEAR(seconds, std::floor(samples * 1000.0 / 44100.0) / 1000.0, 1e-6);
    EXPECT_EQ(lines[1], "paused quiet");
    EXPECT_EQ(lines[2], "unpaused playing");
    EXPECT_EQ(lines[3], "stopped quiet");
    EXPECT_EQ(lines[4], "seek 22050 0.5");
    EXPECT_EQ(lines[5], "rewound 0");
}

// Starts the same source in four ways and looks at whether its time has moved after four updates.
// A start that still waits is told from one under way by the sample position, since both report
// "playing".
TEST_F(AudioSourceBindings, DelayedStartsWaitOrStartAtOnce)
{
    struct Row
    {
        // Passed to the script, where it selects the call that starts the source.
        int how;
        const char* name;
        bool moves;  // whether four updates (under 0.1 s) of mixing move the source's time
        // How often this start logs the deprecation message. Only the sample delay given to Play
        // does.
        int warnings;
    };
    // A delay of 44,100 samples is one second, far beyond the four blocks mixed, so that row must
    // still read 0. The two negative times are taken as no delay.
    const Row rows[] = {
        {0, "Play(44100): one second later", false, 1},
        {1, "PlayDelayed(-1): now", true, 0},
        {2, "PlayScheduled(-1): now", true, 0},
        {3, "Play(): now", true, 0},
    };
    for (const Row& row : rows)
    {
        // Cleared for each row, so a warning from the first row is not counted again in the later
        // ones.
        gAudioLog.clear();
        EXPECT_EQ(CheckWithInt("AudioSourceDelayedStart", row.how), "playing") << row.name;
        Mix(4);
        const int samples = std::atoi(RenderingCheck("AudioSourceTimeSamples").c_str());
        // Compares two truth values: a row that should wait needs a position of exactly 0, and a
        // row that starts at once needs one above 0.
        EXPECT_EQ(row.moves, samples > 0) << row.name << ": " << samples;
        EXPECT_EQ(row.warnings, CountLogged("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"))
            << row.name;
    }
}

// A null clip is ignored without an exception, which is the "none" given twice, while a call on a
// destroyed source throws.
TEST_F(AudioSourceBindings, OneShotsPlayUntilStoppedAndANullClipDoesNothing)
{
    const std::vector<std::string> expected = {
        "one shot playing",
        "stopped quiet",
        "null clip none none",
        "destroyed NullReferenceException",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioOneShots")), expected);
}

TEST_F(AudioSourceBindings, TheRemainingSettingsKeepTheirRangesAndTheSpatializerAnswersFalse)
{
    const std::vector<std::string> expected = {
        "listener True True Fixed",
        "curves -1 1 1.1 360",  // pan, blend and reverb mix clamped; the spread's curve holds 400 as 1 turn
        "spread 90",
        "bypass True True True",
        "doppler priority 5 256",
        "priority 0",
        "distances 4 20",
        "max rolloff 4 Linear",
        "spatializer True False False -1",  // no spatializer unit: nothing set, the output untouched
        "virtual group True True",  // a source with nothing playing counts as virtual
        "scheduled False",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioSourceRemainingSettings")), expected);
    // The native side holds what the script set last.
    EXPECT_EQ(m_Source->m_Priority, 0);
    // The script's "distances" line shows 4 and 20, and a later step brings the maximum down to 4.
    // Both ends are therefore equal by the time the native values are read.
    EXPECT_EQ(m_Source->GetMinDistance(), 4.0f);
    EXPECT_EQ(m_Source->GetMaxDistance(), 4.0f);
    EXPECT_FALSE(m_Source->m_IgnoreListenerVolume);
}

TEST_F(AudioSourceBindings, CustomCurvesAreNormalisedAndBadCurvesAreRefused)
{
    // Each key is written as time:value. The "unchanged" line repeats the curve of the "rolloff"
    // line, which shows that a refused curve leaves the stored one alone.
    const std::vector<std::string> expected = {
        "rolloff 0:1 1:0.25",  // the last key moves to distance 1
        "spread 0:0.5",
        "unchanged 0:1 1:0.25",
        "unknown null",
        "null NullReferenceException: ",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioSourceCustomCurves")), expected);
    // An empty curve and an unknown type are refused with a logged message, whereas a null curve
    // throws. Reading an unknown type logs its own message and answers null.
    EXPECT_EQ(1, CountLogged("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."));
    EXPECT_EQ(1, CountLogged("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."));
    EXPECT_EQ(1, CountLogged("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."));
    // Fatal on a mismatch, because the second key is read next.
    ASSERT_EQ(m_Source->GetCustomCurve(kRolloffCustomCurve).GetKeyCount(), 2);
    EXPECT_EQ(m_Source->GetCustomCurve(kRolloffCustomCurve).GetKey(1).time, 1.0f);
}

TEST_F(AudioSourceBindings, SettingsShowTheSystemsConfigurationAndRestartIt)
{
    // The configuration, buffer size and rate are read before the script runs, because the script
    // restarts the system with other values and the first lines of the answer describe the state
    // before that.
    const AudioConfiguration c = m_Manager->GetConfiguration();
    unsigned length = 0;
    int buffers = 0, rate = 0;
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getDSPBufferSize(&length, &buffers));
    // Only the rate is wanted, and a null pointer leaves an output of this call out.
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Indexed by the number of a speaker mode, so the names have to stay in the order of that
    // enumeration.
    const char* const modes[] = {"Raw", "Mono", "Stereo", "Quad", "Surround", "Mode5point1", "Mode7point1", "Prologic"};
    // Four steps restart the system: the reset to 22,050 Hz, the deprecated rate, the buffer size
    // and the speaker mode. That is why the last line counts 4 events.
    const std::vector<std::string> expected = {
        "configuration " + std::string(modes[c.speakerMode]) + " " + std::to_string(length) + " " + std::to_string(rate) + " " +
            std::to_string(c.numRealVoices) + " " + std::to_string(c.numVirtualVoices),
        std::string("modes ") + modes[m_Manager->m_SpeakerMode] + " " + modes[m_Manager->GetSpeakerModeCaps()],
        "rate buffer " + std::to_string(rate) + " " + std::to_string(length) + " True",
        "disabled False",
        "dsp time True",
        "reset True 22050 22050 event 1 False",  // the restart raised the managed event once, no device change
        "deprecated 44100",
        "buffer 512",
        "speakers Mono Mono",
        "events 4",  // one for each restart
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioSettingsAnswers")), expected);
    EXPECT_EQ(1, CountLogged("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                             "AudioSettings.GetConfiguration/AudioSettings.Reset API."));
    EXPECT_EQ(1, CountLogged("SetDSPBufferSize is deprecated"));
    EXPECT_EQ(1, CountLogged("Setting AudioSettings.speakerMode is deprecated"));
    EXPECT_EQ(0, CountLogged("failed"));
    // The reset had put the rate at 22,050. The deprecated setter that ran after it brought it to
    // 44,100, and the later restarts kept it.
    EXPECT_EQ(m_Manager->GetOutputSampleRate(), 44100);
    // The DSP clock in seconds moves by the blocks mixed.
    const double before = std::stod(RenderingCheck("AudioDspTime"));
    Mix(2);
    const double after = std::stod(RenderingCheck("AudioDspTime"));
    // Two blocks of the 512 frames the script chose are 1,024 frames, or about 0.02322 s at 44,100
    // Hz. The clock advances by whole blocks, which allows so narrow a tolerance.
    EXPECT_NEAR(after - before, 2.0 * 512 / 44100.0, 1e-9);
}

TEST_F(AudioSourceBindings, ScriptMadeClipsTakeDataAndReaders)
{
    // The three literals of "bad create" have no commas between them, so they join into one
    // expected line holding three exceptions. A comma added there would change the number of
    // lines. The 20,000 floats of the reader need at least five pieces, as four pieces of 4,096
    // reach only 16,384.
    const std::vector<std::string> expected = {
        "made made 1000 2 8000 Loaded True DecompressOnLoad True False",
        "set True",
        "get True True",
        "offset at end ArgumentException: AudioClip.SetData failed; invalid offsetSamples",
        "offset negative ArgumentException: AudioClip.SetData failed; invalid offsetSamples",
        "empty ArgumentException: AudioClip.SetData failed; invalid data",
        "null NullReferenceException",
        "bad create ArgumentException: Length of created clip must be larger than 0 "
        "ArgumentException: Number of channels in created clip must be greater than 0 "
        "ArgumentException: Frequency in created clip must be greater than 0",
        // 20,000 floats, in pieces of at most 4,096, every one in order.
        "reader True 20000 True 0",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioScriptClips")), expected);
}

// On a streamed clip, setting or getting data is refused by a logged message and not by an
// exception, hence "none none". The sound itself comes from the script's reader once mixing
// begins.
TEST_F(AudioSourceBindings, AStreamedScriptClipPlaysWhatItsReaderWrites)
{
    EXPECT_EQ(RenderingCheck("AudioStreamStart"), "Loaded none none");
    EXPECT_EQ(1, CountLogged("Cannot set data on streamed samples."));
    EXPECT_EQ(1, CountLogged("Cannot get data from streamed samples."));
    Mix(4);
    // Playing, the reader asked for samples, playback started at frame 0, and the reader's constant
    // 0.25 is heard in every sample of the window, through the centred pan's 1/sqrt(2).
    char heard[64];
    // 0.25 divided by the square root of 2 is 0.17678 at five decimals, the same on the left and
    // on the right.
    std::snprintf(heard, sizeof(heard), "True True 0 %.5f %.5f", 0.25 / std::sqrt(2.0), 0.25 / std::sqrt(2.0));
    EXPECT_EQ(RenderingCheck("AudioStreamAfterMixing"), heard);
}

// The clip is made without any sound, so the script's data calls answer False and log the clip's
// name instead of throwing.
TEST_F(AudioSourceBindings, AClipWithoutDataRefusesItsDataCalls)
{
    AudioClip* empty = static_cast<AudioClip*>(Object::Produce(kClassIDAudioClip, 0, kMemAudio, kCreateObjectDefault));
    empty->SetName("empty");
    // The script reaches the clip through the source, so it has to be assigned before the check
    // runs.
    m_Source->SetAudioClip(empty);
    EXPECT_EQ(RenderingCheck("AudioEmptyClip"), "False False Unloaded");
    EXPECT_EQ(1, CountLogged("AudioClip.GetData failed; AudioClip empty contains no data"));
    EXPECT_EQ(1, CountLogged("AudioClip.SetData failed; AudioClip empty contains no data to set"));
    // The source takes the fixture's clip back before the empty one is destroyed, so it does not
    // go on pointing at a dead object.
    m_Source->SetAudioClip(m_Clip);
    DestroySingleObject(empty);
}

TEST_F(AudioSourceBindings, TheListenersQueriesRefuseChannelsTheOutputLacks)
{
    int outputs = 0;
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr));
    // Whether a channel number is refused depends on how many channels the output has, so the
    // expected answers hold for a stereo output only.
    ASSERT_EQ(outputs, 2);
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioListenerBadChannels")),
              (std::vector<std::string>{"ArgumentException: AudioListener.GetOutputDataHelper failed; invalid channel",
                                        "ArgumentException: AudioListener.GetSpectrumDataHelper failed; invalid channel", "none"}));
}

// Does without the fixture, whose SetUp insists on a running sound system. Here the manager exists
// and is registered but has no system, and scripts must still get answers.
TEST(AudioDisabledBindings, ScriptsGetNeutralAnswersAndTheDisabledMessages)
{
    gAudioLog.clear();
    SetLogMessageListener(CaptureAudioLog);
    ASSERT_EQ(GetManagerFromContext(kAudioManager), nullptr);
    AudioManager* manager = new AudioManager(kMemAudio, kCreateObjectDefault);
    manager->Reset();
    // Set after Reset and before AwakeFromLoad, so the manager already has the flag when it starts
    // and makes no system.
    manager->m_DisableAudio = true;
    SetManagerInContext(kAudioManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(manager->GetFMODSystem(), nullptr);
    const std::vector<std::string> expected = {
        "disabled True 0 -1 -1",
        "listener none none",
        "clip Unloaded False",  // a script-made clip that is not ready
        "reset False",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioDisabledAnswers")), expected);
    // Each message names the member that was called, so a count of one per message shows that each
    // query reported itself and none reported twice.
    for (const char* message :
         {"Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.",
          "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.",
          "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
          "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings."})
        EXPECT_EQ(1, CountLogged(message)) << message;
    // The same order as in the fixture: clean up, empty the context slot, then delete.
    manager->MainThreadCleanup();
    SetManagerInContext(kAudioManager, nullptr);
    delete manager;
    SetLogMessageListener(ForwardAudioLog);
}

namespace
{
// Packs names one after the other, each closed by a zero. "Start" and "Muffled" take 6 + 8 = 14
// characters. Nothing else marks where a name begins, so names have to be added in the order of
// the entries they belong to.
void AppendName(dynamic_array<char>& buffer, const char* name)
{
    for (const char* c = name; *c; ++c)
        buffer.push_back(*c);
    buffer.push_back(0);
}

// A mixer of two groups (Master holding Quiet) and the given snapshots, whose values give Quiet's
// volume (parameter 2); "QuietVolume" is exposed.
struct TestMixer
{
    AudioMixer* mixer = nullptr;
    // Holds each object made for the mixer, in the order of creation, which the destructor follows
    // backwards.
    std::vector<Object*> objects;

    // Fills the constant data first, then makes the mixer, its groups and its snapshots and ties
    // them to that data by GUID. It needs at least one snapshot, because the first becomes the
    // start snapshot. Mixers that live at the same time need different values of guidBase, or
    // their GUIDs would coincide.
    TestMixer(const char* name, const std::vector<std::pair<const char*, float>>& snapshots, uint32_t guidBase)
    {
        AudioMixerConstantData d;
        GroupConstant master, quiet;
        // A parent of -1 marks the root. The volume and pitch indices point into the value list of
        // each snapshot, so master uses entries 0 and 1.
        master.parentConstantIndex = -1, master.volumeIndex = 0, master.pitchIndex = 1;
        // The parent is a position in d.groups, so master has to be pushed first to be number 0.
        quiet.parentConstantIndex = 0, quiet.volumeIndex = 2, quiet.pitchIndex = 3;
        d.groups.push_back(master);
        d.groups.push_back(quiet);
        // The second word of the GUID tells the entries of one mixer apart: 1 and 2 are the
        // groups, and snapshots count up from 3.
        d.groupGUIDs.push_back(QorvaGUID(guidBase, 1, 0, 0));
        d.groupGUIDs.push_back(QorvaGUID(guidBase, 2, 0, 0));
        for (size_t i = 0; i < snapshots.size(); ++i)
        {
            SnapshotConstantData c;
            c.nameHash = ComputeStringCRC32(snapshots[i].first);
            // Follows the indices given to the groups: master's volume and pitch, then Quiet's
            // volume and pitch. For "Muffled" at -12 the list is 0, 1, -12, 1.
            c.values = {0.0f, 1.0f, snapshots[i].second, 1.0f};
            d.snapshots.push_back(c);
            d.snapshotGUIDs.push_back(QorvaGUID(guidBase, 3 + static_cast<uint32_t>(i), 0, 0));
            AppendName(d.snapshotNameBuffer, snapshots[i].first);
        }
        AppendName(d.groupNameBuffer, "Master");
        AppendName(d.groupNameBuffer, "Quiet");
        // Hash and index are parallel lists. The exposed name leads to entry 2, Quiet's volume,
        // which is the one value that differs between snapshots.
        d.exposedParameterNames.push_back(ComputeStringCRC32("QuietVolume"));
        d.exposedParameterIndices.push_back(2);
        mixer = Make<AudioMixer>(name);
        mixer->Reset();
        // d ends with this constructor while the mixer goes on using the constant, which is why
        // the constant is built in memory from the mixer's own allocator.
        mixer->SetConstant(BuildAudioMixerConstant(d, mixer->GetAllocator()));
        // A braced list is evaluated from left to right, so Master is recorded before Quiet and is
        // destroyed after it.
        AudioMixerGroup* groups[2] = {Make<AudioMixerGroup>("Master"), Make<AudioMixerGroup>("Quiet")};
        for (int i = 0; i < 2; ++i)
        {
            groups[i]->m_AudioMixer = mixer;
            // The GUID is what connects this object to its entry in the constant, so it has to be
            // the one stored at the same index.
            groups[i]->m_GroupID = d.groupGUIDs[i];
        }
        groups[0]->m_Children.push_back(groups[1]);
        mixer->m_MasterGroup = groups[0];
        for (size_t i = 0; i < snapshots.size(); ++i)
        {
            AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>(snapshots[i].first);
            snapshot->m_AudioMixer = mixer;
            snapshot->m_SnapshotID = d.snapshotGUIDs[i];
            mixer->m_Snapshots.push_back(snapshot);
        }
        // Gives the values that hold before any transition, so Quiet begins at the volume of the
        // first snapshot in the list.
        mixer->m_StartSnapshot = mixer->m_Snapshots[0];
        // Comes last, when groups, snapshots and the start snapshot are all linked, because the
        // mixer awakes from what it finds here.
        mixer->CheckConsistency();
        mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // Walks backwards, so snapshots and groups go before the mixer they point to, which was made
    // first.
    ~TestMixer()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        {
            (*it)->MainThreadCleanup();
            DestroySingleObject(*it);
        }
    }
    // Records the object for destruction as well as naming it. An object made in another way would
    // not be destroyed with the mixer.
    template<class T> T* Make(const char* name)
    {
        T* object = NewObject<T>();
        object->SetName(name);
        objects.push_back(object);
        return object;
    }
    // Master's first and only child, valid once the constructor has linked the groups.
    AudioMixerGroup* Quiet() const { return mixer->m_MasterGroup.Dereference()->m_Children[0].Dereference(); }
};

std::vector<std::string> gRecordedNames;
// Takes the place of the function that registers internal calls: it keeps the name and ignores the
// native address, so nothing is really registered during the test.
void RecordName(const char* name, const void*) { gRecordedNames.push_back(name); }

// Counts up to the closing null pointer, which is not included. A list without one would be read
// past its end.
int TableSize(const char* const* names)
{
    int count = 0;
    while (names[count] != nullptr)
        ++count;
    return count;
}
}  // namespace

const char* const* GetAudioBindingNames();
const char* const* GetAudioMixerBindingNames();
const char* const* GetAudioMixerSnapshotBindingNames();
const char* const* GetAudioMixerGroupBindingNames();
const char* const* GetWebCamBindingNames();
const char* const* GetMovieBindingNames();

// The module registers its tables in order (audio, mixer, snapshot, group, then the webcam's), each
// complete, and each class's names together.
TEST(AudioBindingTables, TheModuleRegistersItsTablesInOrderWithTheirSizes)
{
    // The sum of the first twelve classes listed further down, from AudioSettings with 11 to
    // Microphone with 6.
    EXPECT_EQ(TableSize(GetAudioBindingNames()), 215);
    EXPECT_EQ(TableSize(GetAudioMixerBindingNames()), 10);
    EXPECT_EQ(TableSize(GetAudioMixerSnapshotBindingNames()), 2);
    EXPECT_EQ(TableSize(GetAudioMixerGroupBindingNames()), 1);
    EXPECT_EQ(TableSize(GetMovieBindingNames()), 9);
    gRecordedNames.clear();
    // The registering function is shared by the whole process, so it is kept and put back straight
    // after the one call that is to be recorded.
    const AddInternalCallFunction saved = GetAddInternalCallFunction();
    SetAddInternalCallFunction(RecordName);
    RegisterAudioBindings();
    SetAddInternalCallFunction(saved);
    // The classes in registration order, with the number of names of each.
    std::vector<std::pair<std::string, int>> classes;
    for (const std::string& name : gRecordedNames)
    {
        // The class is what stands before the first "::", with its namespace. A name without "::"
        // would count whole as a class of its own.
        const std::string cls = name.substr(0, name.find("::"));
        // Compares with the previous entry only. A class whose names are split by another class
        // would therefore appear twice in the list and fail the comparison, which is how the
        // grouping is checked.
        if (classes.empty() || classes.back().first != cls)
            classes.push_back({cls, 0});
        ++classes.back().second;
    }
    // The order matters as much as the counts. The webcam's count is taken from its own table, so
    // only its place is checked here.
    const std::vector<std::pair<std::string, int>> expected = {
        {"QorvaEngine.AudioSettings", 11},        {"QorvaEngine.AudioClip", 15},           {"QorvaEngine.AudioListener", 8},
        {"QorvaEngine.AudioSource", 73},          {"QorvaEngine.AudioReverbZone", 34},     {"QorvaEngine.AudioLowPassFilter", 6},
        {"QorvaEngine.AudioHighPassFilter", 4},   {"QorvaEngine.AudioDistortionFilter", 2}, {"QorvaEngine.AudioEchoFilter", 8},
        {"QorvaEngine.AudioChorusFilter", 16},    {"QorvaEngine.AudioReverbFilter", 32},   {"QorvaEngine.Microphone", 6},
        {"QorvaEngine.Audio.AudioMixer", 10},
        {"QorvaEngine.Audio.AudioMixerSnapshot", 2}, {"QorvaEngine.Audio.AudioMixerGroup", 1},
        {"QorvaEngine.WebCamTexture", TableSize(GetWebCamBindingNames())}, {"QorvaEngine.MovieTexture", 9},
    };
    EXPECT_EQ(classes, expected);
}

TEST_F(AudioSourceBindings, ReverbZonesClampTheirFieldsAndTakeTheirPresetsValues)
{
    // Most of the expected hangar line is read from the native preset, so the test compares what
    // the script sees with the table the engine uses. The decay time is written out.
    const AudioKit::FMOD_REVERB_PROPERTIES* hangar = GetReverbPreset(11);
    ASSERT_NE(hangar, nullptr);
    const std::vector<std::string> expected = {
        "defaults Generic 10 15",
        "user 0 30 -10000 0 -300 20 0.1 1000 0.3 -10000 0.05 1000 1000 10 50 0",
        "hangar Hangar " + std::to_string(hangar->Room) + " " + std::to_string(hangar->RoomHF) + " 10.05 " + std::to_string(hangar->Reflections) +
            " " + std::to_string(hangar->Reverb),
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioReverbZoneAnswers")), expected);
}

TEST_F(AudioSourceBindings, FiltersStoreWhatScriptsSetAndSendItToTheirUnits)
{
    const AudioKit::FMOD_REVERB_PROPERTIES* cave = GetReverbPreset(9);
    ASSERT_NE(cave, nullptr);
    // Formats without trailing zeros, as the script's answers do: 0.5 gives "0.5" and not
    // "0.500000". Whole-number fields are converted to float by the caller first.
    auto text = [](float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%g", v);
        return std::string(buffer);
    };
    const std::vector<std::string> expected = {
        "lowpass 1000 2.5 0:0.04502046",  // the cutoff is the curve's one key: (1000 - 10) / 21990
        "curve 0:1 1:0",                   // the curve's last key moves to distance 1
        "empty curve 0:1 1:0 NullReferenceException: ",
        "highpass distortion 800 3 0.75",
        "echo 123 0.25 0.5 0.75 0",  // whole milliseconds; a negative delay is 0
        "chorus 0.1 0.2 0.3 0.4 20 1.5 0.5 0",
        "reverb user -100 -200 -300 4 2 0.7 -400 0.02 100 0.03 90 80 4000 -50 200",
        "reverb cave Cave " + text(static_cast<float>(cave->Room)) + " " + text(static_cast<float>(cave->RoomHF)) + " " + text(cave->DecayTime) + " " +
            text(static_cast<float>(cave->Reflections)) + " " + text(static_cast<float>(cave->Reverb)),
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioFilterAnswers")), expected);
    EXPECT_EQ(1, CountLogged("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element."));
    // What the units were sent: the echo's delay and mixes, the chorus's depth, the distortion level.
    auto parameter = [&](int classID, int index) {
        auto* filter = static_cast<AudioFilter*>(m_Speaker->QueryComponentExactTypeImplementation(classID));
        float value = -1.0f;
        if (filter && filter->GetDSP())
            filter->GetDSP()->getParameter(index, &value, nullptr, 0);
        return value;
    };
    // The script's answers show delays of 123 and 0, so 250 is a later setting. The unit has to
    // follow the last value and not the first.
    EXPECT_EQ(parameter(kClassIDAudioEchoFilter, 0), 250.0f);
    EXPECT_EQ(parameter(kClassIDAudioEchoFilter, 4), 0.75f);
    EXPECT_EQ(parameter(kClassIDAudioChorusFilter, 6), 0.5f);
    EXPECT_EQ(parameter(kClassIDAudioDistortionFilter, 0), 0.75f);
    EXPECT_EQ(parameter(kClassIDAudioHighPassFilter, 0), 800.0f);
    // Has to come after the parameters are read, since the filters can no longer be found on the
    // object once they are removed.
    EXPECT_EQ(RenderingCheck("AudioRemoveFilters"), "removed");
}

TEST_F(AudioSourceBindings, MixersAnswerScriptsAndCheckTheirSnapshotsBeforeTransitions)
{
    // Two mixers with separate GUID ranges, so the script can offer one of them a snapshot that
    // belongs to the other.
    TestMixer mixer("ScriptMixer", {{"Start", -6.0f}, {"Muffled", -12.0f}}, 0x7100);
    TestMixer other("OtherMixer", {{"Elsewhere", -3.0f}}, 0x7200);
    // The source is routed into Quiet before the script runs, because that output is the script's
    // way to the mixer.
    m_Source->SetOutputAudioMixerGroup(PPtr<Object>::FromInstanceID(mixer.Quiet()->GetInstanceID()));
    // In the "exposed" line, -6 is the start snapshot's volume, -20 is the value the script sets,
    // and the second -6 is the snapshot's value again after the setting is cleared. The two False
    // answers belong to the unknown name, which is logged twice.
    const std::vector<std::string> expected = {
        "group Quiet ScriptMixer True",
        "matching [Master Quiet] [Quiet] []",
        "snapshots Start Muffled True True",
        "exposed True -6 True -20 True -6 False False",
        "update UnscaledTime",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioMixerAnswers")), expected);
    EXPECT_EQ(2, CountLogged("Exposed name does not exist: Missing"));
    // The transition to Muffled, at once.
    Mix(2);
    EXPECT_EQ(RenderingCheck("AudioMixerQuietVolume"), "-12 True");
    // A foreign snapshot, a null snapshot and lists of different length are each refused with an
    // exception before a transition begins, so the volume of -12 must survive all three.
    const std::vector<std::string> checks = {
        "ArgumentException: Snapshot 'Elsewhere' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'ScriptMixer'",
        "ArgumentException: null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'ScriptMixer'",
        "ArgumentException: Number of items in name and weight lists don't match!",
        "own output True",
        "other output Quiet",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("AudioMixerTransitionChecks")), checks);
    EXPECT_EQ(1, CountLogged("creates curcular routing"));
    // None of the refused transitions moved anything.
    Mix(2);
    EXPECT_EQ(RenderingCheck("AudioMixerQuietVolume"), "-12 True");
    // Weights 3 and 1 of Start (-6) and Muffled (-12): -7.5; an empty list weighs nothing: 0.
    EXPECT_EQ(CheckWithInt("AudioMixerBlend", 0), "none");
    Mix(1);
    // The weights are divided by their sum: (3 x -6 + 1 x -12) / 4 = -30 / 4 = -7.5.
    EXPECT_EQ(RenderingCheck("AudioMixerQuietVolume"), "-7.5 True");
    EXPECT_EQ(CheckWithInt("AudioMixerBlend", 1), "none");
    Mix(1);
    EXPECT_EQ(RenderingCheck("AudioMixerQuietVolume"), "0 True");
    // The source lives until TearDown, but both mixers end with this function, so the source has
    // to let go of its group first.
    m_Source->SetOutputAudioMixerGroup(PPtr<Object>());
}

namespace
{
// The kit sound format of the clip with that instance id.
AudioKit::FMOD_SOUND_FORMAT RecordingFormat(int instanceID)
{
    // An id that leads to no object, or to one that is not a clip, gives null here, and the
    // function then answers FMOD_SOUND_FORMAT_NONE.
    AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(instanceID));
    AudioKit::FMOD_SOUND_FORMAT format = AudioKit::FMOD_SOUND_FORMAT_NONE;
    SoundHandle::Instance* instance = clip ? clip->m_Sound.GetInstance() : nullptr;
    // A clip's instance holds its sound in one of two places. m_Sound is preferred, and m_FSB is
    // used when it is null.
    AudioKit::Sound* sound = instance ? (instance->m_Sound ? instance->m_Sound : instance->m_FSB) : nullptr;
    if (sound)
        sound->getFormat(nullptr, &format, nullptr, nullptr);
    return format;
}

// sox's 440 Hz sine at half scale, `frames` samples at `rate`, as 16-bit values.
std::vector<int> SoxSine(int rate, int frames)
{
    const std::string path = (std::filesystem::path(::testing::TempDir()) / ("qorva-mic-" + std::to_string(getpid()) + ".raw")).string();
    const std::string command = "sox -D -r " + std::to_string(rate) + " -n -r " + std::to_string(rate) + " -c 1 -b 16 -e signed-integer -L -t raw '" + path + "' synth " +
                                std::to_string(frames) + "s sine 440 vol 0.5";
    EXPECT_EQ(0, std::system(command.c_str()));
    std::vector<int> values;
    if (FILE* in = std::fopen(path.c_str(), "rb"))
    {
        int16_t v;
        // Reads two bytes at a time straight into an int16_t, which suits the little-endian output
        // asked for with -L on a little-endian host.
        while (std::fread(&v, 2, 1, in) == 1)
            values.push_back(v);
        std::fclose(in);
    }
    std::filesystem::remove(path);
    return values;
}

// Turns a script's answer into integers, with True as 1 and False as 0. Another word that is not a
// number becomes 0, so "null" gives a list of one element. That is why callers check the size
// before they use the values.
std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        values.push_back(word == "True" ? 1 : word == "False" ? 0 : std::atoi(word.c_str()));
    return values;
}
}  // namespace

TEST_F(AudioSourceBindings, MicrophonesListTheirDriversAndRecordAtTheirRate)
{
    // Two drivers share a name, and the second is listed as "Desk Mic 1". They differ in format,
    // one 16-bit and one float, while the third names no format at all.
    const std::vector<AudioKit::KitFakeRecordDriver> fakes = {{"Desk Mic", AudioKit::FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 96000},
                                                              {"Desk Mic", AudioKit::FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 8000, 96000},
                                                              {"Bare Mic", 0, 8000, 48000}};
    // The list is passed by address and is local to this test, so the setting goes back to null
    // before the test ends.
    AudioKit::SetKitFakeRecordDrivers(&fakes);
    const std::vector<std::string> expected = {
        "devices [Desk Mic|Desk Mic 1|Bare Mic]",
        "caps 8000 96000",
        "refused True True True",
        "idle False 0",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("MicrophoneAnswers")), expected);
    EXPECT_EQ(1, CountLogged("Length of the recording must be greater than zero (0)"));
    EXPECT_EQ(1, CountLogged("Frequency must be greater than zero (0)"));
    EXPECT_EQ(1, CountLogged("would exceed 4 GiB"));
    int rate = 0;
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));

    // A second at 8 kHz, once: the clip fills by the recording rate's share of each mixed block.
    std::vector<int> start = Numbers(CheckWithText("MicrophoneStart", "Desk_Mic once 1 8000"));
    // A refused start gives a single element, so this has to hold before the parts of the answer
    // are read. Device names are written with underscores because spaces separate the words of the
    // argument.
    ASSERT_EQ(start.size(), 7u);
    EXPECT_EQ(RecordingFormat(start[0]), AudioKit::FMOD_SOUND_FORMAT_PCM16);
    // The first two numbers are left out of the comparison. The first is the clip's instance id,
    // which differs from run to run.
    EXPECT_EQ(std::vector<int>(start.begin() + 2, start.end()), (std::vector<int>{1, 8000, 8000, 1, 0}));
    Mix(4);
    // Four blocks of 1,024 output frames, converted to the recording rate and cut to whole
    // samples: at 44,100 Hz that is 32,768,000 / 44,100 = 743.
    const int heard = 4 * 1024 * 8000 / rate;
    std::vector<int> progress = Numbers(CheckWithText("MicrophoneProgress", "Desk_Mic"));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], heard);
    EXPECT_EQ(progress[1], 1);
    // What it heard: sox's sine, sample for sample (16-bit steps).
    const std::vector<int> sine = SoxSine(8000, 64);
    // The position and the recording flag come first, followed by 64 recorded samples.
    ASSERT_EQ(progress.size(), 2u + 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(progress[2 + i], sine[i], 1) << i;
    // Full after a second of mixing: it stops at the clip's end.
    Mix(8000 * rate / (1024 * 8000) + 2);
    // At 44,100 Hz a second takes a little over 43 blocks. The 45 mixed just now, on top of the
    // first four, go well past the end, yet the position must stay at 8,000.
    progress = Numbers(CheckWithText("MicrophoneProgress", "Desk_Mic"));
    EXPECT_EQ(progress[0], 8000);
    EXPECT_EQ(progress[1], 0);
    EXPECT_EQ(CheckWithText("MicrophoneEnd", "Desk_Mic"), "False 0");

    // The float-only driver records floats and wraps when it loops; one naming no format records 16-bit.
    start = Numbers(CheckWithText("MicrophoneStart", "Desk_Mic_1 loop 1 8000"));
    ASSERT_EQ(start.size(), 7u);
    EXPECT_EQ(RecordingFormat(start[0]), AudioKit::FMOD_SOUND_FORMAT_PCMFLOAT);
    // A little more than one second, so that the position wraps once: at 44,100 Hz this is 43 + 3
    // = 46 blocks.
    const int blocks = 8000 * rate / (1024 * 8000) + 3;
    Mix(blocks);
    progress = Numbers(CheckWithText("MicrophoneProgress", "Desk_Mic_1"));
    // The 46 blocks are 8,544 samples at 8 kHz, and the remainder after one pass of 8,000 is 544.
    // The division comes before the modulo, as the total is cut to whole samples first.
    EXPECT_EQ(progress[0], static_cast<int>(static_cast<int64_t>(blocks) * 1024 * 8000 / rate % 8000));
    // Unlike the recording made once, a looping one is still running after the clip's length has
    // passed.
    EXPECT_EQ(progress[1], 1);
    EXPECT_EQ(CheckWithText("MicrophoneEnd", "Desk_Mic_1"), "False 0");
    start = Numbers(CheckWithText("MicrophoneStart", "Bare_Mic once 1 8000"));
    ASSERT_EQ(start.size(), 7u);
    EXPECT_EQ(RecordingFormat(start[0]), AudioKit::FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(CheckWithText("MicrophoneEnd", "Bare_Mic"), "False 0");
    // An unknown name records from the first driver.
    start = Numbers(CheckWithText("MicrophoneStart", "Nowhere once 1 8000"));
    ASSERT_EQ(start.size(), 7u);
    EXPECT_EQ(RecordingFormat(start[0]), AudioKit::FMOD_SOUND_FORMAT_PCM16);
    // Asking for "Desk_Mic" here, not for the unknown name, ends the recording that was started on
    // the first driver.
    EXPECT_EQ(CheckWithText("MicrophoneEnd", "Desk_Mic"), "False 0");

    // Without the user's microphone authorization nothing is listed or started, silently.
    gAudioLog.clear();
    // Clears the microphone's bit alone and leaves other grants as they are. The state is global,
    // so the bit is set again right after the call.
    GetUserAuthorizationState().grantedModes &= ~static_cast<uint32_t>(kUserAuthorizationMicrophone);
    EXPECT_EQ(CheckWithText("MicrophoneStart", "Desk_Mic once 1 8000"), "null");
    GetUserAuthorizationState().grantedModes |= kUserAuthorizationMicrophone;
    // Holds because the log was cleared just before the refused start, after the messages of the
    // earlier steps.
    EXPECT_TRUE(gAudioLog.empty());
    AudioKit::SetKitFakeRecordDrivers(nullptr);
}

TEST_F(AudioSourceBindings, WithoutRecordingDriversMicrophonesAnswerNothing)
{
    const std::vector<AudioKit::KitFakeRecordDriver> none;
    // An empty list means that there are no drivers, which is not the same as the null pointer
    // that ends the faking below.
    AudioKit::SetKitFakeRecordDrivers(&none);
    EXPECT_EQ(RenderingCheck("MicrophoneWithoutDevices"), "0 True False 0 -7 -7");
    // The log has been recording since SetUp, so neither the manager's start nor the microphone
    // calls may have written anything.
    EXPECT_TRUE(gAudioLog.empty());
    AudioKit::SetKitFakeRecordDrivers(nullptr);
}

TEST_F(AudioSourceBindings, PlaysSampleDelayOf44100StartsOneSecondLater)
{
    int rate = 0;
    unsigned block = 0;
    int buffers = 0;
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(AudioKit::FMOD_OK, m_Manager->GetFMODSystem()->getDSPBufferSize(&block, &buffers));
    // The block size is a divisor in the steps below.
    ASSERT_GT(block, 0u);
    EXPECT_EQ(CheckWithInt("AudioSourceDelayedStart", 0), "playing");
    // Silent through 0.95 s of mixing ...
    const int early = static_cast<int>(0.95 * rate / block);
    // The block count is cut down, so the mix stays short of the mark: at 44,100 Hz with blocks of
    // 1,024 it is 40 blocks, or 0.929 s.
    Mix(early);
    EXPECT_EQ(RenderingCheck("AudioSourceTimeSamples"), "0");
    // ... playing by 1.05 s, from one second after the start (within a block), in the 44.1 kHz clip's samples.
    const int late = static_cast<int>(1.05 * rate / block) + 1;
    // Adds only the blocks still wanting. In the same example the total is 46, so 6 more are
    // mixed.
    Mix(late - early);
    const double played = std::atof(RenderingCheck("AudioSourceTimeSamples").c_str());
    // Frames mixed beyond the first second: 46 x 1,024 - 44,100 = 3,004 in that example.
    const double mixedAfterASecond = static_cast<double>(late) * block - rate;
    EXPECT_GT(played, 0.0);
    // The source cannot have played more than was mixed after the delay ran out. One sample is
    // allowed for rounding.
    EXPECT_LE(played, mixedAfterASecond * 44100.0 / rate + 1.0);
    // Allows the start to fall up to two blocks late, so in the example the position must lie
    // between 956 and 3,005.
    EXPECT_GE(played, (mixedAfterASecond - 2.0 * block) * 44100.0 / rate);
    EXPECT_EQ(1, CountLogged("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
}

// The managed members the audio code calls back into, found once in the engine assembly.
TEST(AudioScriptingMethodsRecord, HoldsItsFourMembersOfTheEngineAssembly)
{
    const AudioScriptingMethods* methods = GetAudioScriptingMethods();
    // These checks are fatal because the names are read through the same pointers below.
    ASSERT_NE(methods, nullptr);
    ASSERT_TRUE(methods->pcmReaderCallback);
    ASSERT_TRUE(methods->pcmSetPositionCallback);
    ASSERT_TRUE(methods->audioConfigurationChanged);
    ASSERT_NE(methods->webCamDevice, nullptr);
    // The members are checked by their exact managed names, so renaming one in the engine assembly
    // has to be matched here.
    EXPECT_STREQ(scripting_method_get_name(methods->pcmReaderCallback), "InvokePCMReaderCallback_Internal");
    EXPECT_STREQ(scripting_method_get_name(methods->pcmSetPositionCallback), "InvokePCMSetPositionCallback_Internal");
    EXPECT_STREQ(scripting_method_get_name(methods->audioConfigurationChanged), "InvokeOnAudioConfigurationChanged");
    EXPECT_STREQ(scripting_class_get_name(scripting_method_get_class(methods->pcmReaderCallback)), "AudioClip");
    EXPECT_STREQ(scripting_class_get_name(scripting_method_get_class(methods->audioConfigurationChanged)), "AudioSettings");
    EXPECT_STREQ(scripting_class_get_name(methods->webCamDevice), "WebCamDevice");
    EXPECT_EQ(GetAudioScriptingMethods(), methods);  // cached
}

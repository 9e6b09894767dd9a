// The system's drivers, settings and sounds: no-sound and WAV outputs, result texts, file hooks,
// the two-part lock, non-blocking opens and the channel callbacks run by update.
#include "Platform/AudioKit/Tests/KitTestSupport.h"
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitWav.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace AudioKit;
using namespace KitTest;

// Each code the kit gives out needs a text of its own; the fallback text marks a code whose entry
// was forgotten. The loop checks only that a text exists, and one full string is compared further
// down.
TEST(KitSystem, ResultTextsAndUnknownCodes)
{
    const FMOD_RESULT listed[] = {FMOD_OK, FMOD_ERR_CHANNEL_ALLOC, FMOD_ERR_FILE_BAD, FMOD_ERR_FILE_COULDNOTSEEK, FMOD_ERR_FILE_EOF,
                                  FMOD_ERR_FILE_NOTFOUND, FMOD_ERR_FORMAT, FMOD_ERR_INTERNAL, FMOD_ERR_INVALID_FLOAT,
                                  FMOD_ERR_INVALID_HANDLE, FMOD_ERR_INVALID_PARAM, FMOD_ERR_INVALID_POSITION, FMOD_ERR_MEMORY,
                                  FMOD_ERR_MEMORY_CANTPOINT, FMOD_ERR_NOTREADY, FMOD_ERR_OUTPUT_FORMAT, FMOD_ERR_OUTPUT_INIT,
                                  FMOD_ERR_SUBSOUNDS, FMOD_ERR_UNINITIALIZED, FMOD_ERR_UNSUPPORTED};
    for (FMOD_RESULT result : listed)
        EXPECT_STRNE("Unknown error.", FMOD_ErrorString(result)) << result;
    // A number that is no result code still yields a readable string, so a caller can print any
    // value it was handed.
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(12345));
    EXPECT_STREQ("File not found.", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND));
}

// The environment variable is set before the system is created, and it stays set in the process
// afterwards. Tests that depend on it therefore set it themselves, directly or through
// MakeWavSystem.
TEST(KitSystem, OutputSettingDecidesTheDrivers)
{
    struct Case
    {
        const char* setting;
        int drivers;
    };
    for (const Case& c : {Case{"none", 0}, Case{"wav", 1}})
    {
        // The last argument makes setenv replace the value left by the previous case or an earlier
        // test.
        setenv("QORVA_AUDIO_OUTPUT", c.setting, 1);
        System* system = nullptr;
        ASSERT_EQ(FMOD_OK, System_Create(&system));
        // Starting at -1 tells a count of zero that was really written from a call that returned
        // FMOD_OK and wrote nothing.
        int count = -1;
        EXPECT_EQ(FMOD_OK, system->getNumDrivers(&count));
        EXPECT_EQ(c.drivers, count) << c.setting;
        if (c.drivers == 0)
        {
            // Without a driver only the no-sound output starts; it runs its own clock.
            EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->init(32, 0, nullptr));
            // The failed init must leave the system uninitialised, because the same object is now
            // switched to another output and started. A system that counted as initialised would
            // answer the next init with FMOD_ERR_INITIALIZED.
            EXPECT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
            // Driver 0 can be asked about here although the count is zero, and each of the result
            // pointers may be null.
            EXPECT_EQ(FMOD_OK, system->getDriverCaps(0, nullptr, nullptr, nullptr));
            EXPECT_EQ(FMOD_OK, system->init(32, 0, nullptr));
            EXPECT_EQ(FMOD_OK, system->update());
        }
        else
        {
            char name[64];
            FMOD_GUID guid, again;
            ASSERT_EQ(FMOD_OK, system->getDriverInfo(0, name, sizeof(name), &guid));
            // The driver's id is computed from its name, so equal names give equal ids from one
            // run to the next. The assignment inside the call only gives the returned value an
            // address for memcmp.
            EXPECT_EQ(0, std::memcmp(&guid, &(again = GuidFromName(name)), sizeof(guid)));
            // With one driver, index 0 is the last valid one and 1 is the first out of range.
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->getDriverInfo(1, name, sizeof(name), &guid));
        }
        system->release();
    }
}

TEST(KitSystem, SettingsBeforeInitOnlyAndRangeChecked)
{
    // MakeWavSystem returns a system that is already initialised, which is why the settings below
    // are refused, as is a second init.
    System* system = MakeWavSystem(ScratchFolder() + "/settings.wav");
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->init(32, 0, nullptr));
    system->release();
    // A second system that is created but not initialised separates the two kinds of refusal: here
    // the moment is right and only the values are wrong.
    System* fresh = nullptr;
    ASSERT_EQ(FMOD_OK, System_Create(&fresh));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, fresh->setSoftwareFormat(1000, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, fresh->setDSPBufferSize(0, 4));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, fresh->setSpeakerMode((FMOD_SPEAKERMODE)9));
    // Mixing needs a started output, so update before init reports an error instead of doing
    // nothing silently.
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, fresh->update());
    fresh->release();
}

namespace
{
// Counts the hook calls. It is global because the hooks are plain functions that cannot see a
// test's locals, so a test clears it before the calls it wants to count.
struct HookLog
{
    int opens = 0, reads = 0, closes = 0;
} gHooks;
// Opens the file and hands back its size and handle. A failed open is counted in opens but gives
// no handle, so no close belongs to it.
FMOD_RESULT HookOpen(const char* name, int, unsigned* size, void** handle, void**)
{
    ++gHooks.opens;
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return FMOD_ERR_FILE_NOTFOUND;
    // The position at the end of the file is its length in bytes.
    std::fseek(file, 0, SEEK_END);
    *size = (unsigned)std::ftell(file);
    // Without going back to the start, the first read would begin at the end and deliver nothing.
    std::fseek(file, 0, SEEK_SET);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT HookClose(void* handle, void*)
{
    ++gHooks.closes;
    std::fclose(static_cast<FILE*>(handle));
    return FMOD_OK;
}
// The count read is stored even when the result is FMOD_ERR_FILE_EOF. Asking for 4096 bytes with
// 100 left stores 100 and returns the end-of-file code, so the caller has to use those bytes
// before it treats the code as the end.
FMOD_RESULT HookRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    ++gHooks.reads;
    *read = (unsigned)std::fread(buffer, 1, size, static_cast<FILE*>(handle));
    // A read that takes exactly the remaining bytes still returns FMOD_OK; only the next one, with
    // 0 bytes, reports the end.
    return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
// Positions count from the start of the file, so the kit can jump without knowing where the last
// read stopped.
FMOD_RESULT HookSeek(void* handle, unsigned position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
}
}  // namespace

TEST(KitSystem, WavFilesOpenThroughTheFileHooksAndLockInTwoParts)
{
    const std::string folder = ScratchFolder();
    const std::string stereo = folder + "/stereo24.wav";
    // 0.1 seconds at 8000 Hz gives 800 frames or 100 ms, and two channels of 24 bits make 6 bytes
    // a frame. The checks below rest on these numbers.
    ASSERT_EQ(0, RunCommand("sox -n -r 8000 -c 2 -b 24 '" + stereo + "' synth 0.1 sine 300 sine 500"));
    System* system = MakeWavSystem(folder + "/hooks.wav");
    // The hooks are installed on a running system and serve the later opens too, so the missing
    // file further down is reported by HookOpen.
    ASSERT_EQ(FMOD_OK, system->setFileSystem(HookOpen, HookClose, HookRead, HookSeek, -1));
    gHooks = {};
    Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(stereo.c_str(), FMOD_CREATESAMPLE | FMOD_2D, nullptr, &sound));
    EXPECT_EQ(1, gHooks.opens);
    // A sample is loaded whole, so its file is closed again by the time createSound returns.
    EXPECT_EQ(1, gHooks.closes);
    // How many reads the file is split into is left to the kit; only that the bytes came through
    // the hook is fixed.
    EXPECT_GE(gHooks.reads, 1);
    FMOD_SOUND_FORMAT format;
    int channels = 0, bits = 0;
    ASSERT_EQ(FMOD_OK, sound->getFormat(nullptr, &format, &channels, &bits));
    EXPECT_EQ(FMOD_SOUND_FORMAT_PCM24, format);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(24, bits);
    unsigned frames = 0, ms = 0;
    ASSERT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, sound->getLength(&ms, FMOD_TIMEUNIT_MS));
    EXPECT_EQ(800u, frames);
    EXPECT_EQ(100u, ms);
    // A region over the end comes in two parts: the tail of the sound, then its start.
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    const unsigned frameBytes = 6;
    // Byte 4740 plus 120 runs past the 4800 bytes of the sound. The first part takes the 60 bytes
    // up to the end, the second the 60 bytes from the start.
    ASSERT_EQ(FMOD_OK, sound->lock(790 * frameBytes, 20 * frameBytes, &p1, &p2, &l1, &l2));
    EXPECT_EQ(10 * frameBytes, l1);
    EXPECT_EQ(10 * frameBytes, l2);
    EXPECT_NE(nullptr, p2);
    // Unlock takes back both pointers and both lengths as lock returned them.
    EXPECT_EQ(FMOD_OK, sound->unlock(p1, p2, l1, l2));
    // Other bytes: not WAVE (format), missing (not found), damaged.
    Sound* other = nullptr;
    const std::string text = folder + "/text.wav";
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a sound file at all", f);
    // Closing flushes the text to disk; before that, createSound could find an empty file.
    std::fclose(f);
    EXPECT_EQ(FMOD_ERR_FORMAT, system->createSound(text.c_str(), FMOD_DEFAULT, nullptr, &other));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, system->createSound((folder + "/missing.wav").c_str(), FMOD_DEFAULT, nullptr, &other));
    // Failed opens must not leave a pointer behind that a caller might later release.
    EXPECT_EQ(nullptr, other);
    system->release();
}

// Every damaged copy starts from the good bytes and changes one thing, so each result can be put
// down to that change.
TEST(KitSystem, WavReaderChecksEveryChunk)
{
    // A valid 16-bit mono header and the same bytes damaged in the ways a file can be.
    std::vector<uint8_t> good = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 2, 0};
    WavInfo info;
    // The data chunk holds 4 bytes and a mono 16-bit frame takes 2, which gives 2 frames.
    ASSERT_EQ(FMOD_OK, ParseWav(good.data(), good.size(), info));
    EXPECT_EQ(2u, info.frames);
    EXPECT_EQ(8000, info.frequency);
    std::vector<uint8_t> longFormat = good;
    // The chunk now claims 255 bytes where only 28 follow its size field.
    longFormat[16] = 0xff;  // format chunk runs past the end
    EXPECT_EQ(FMOD_ERR_FILE_BAD, ParseWav(longFormat.data(), longFormat.size(), info));
    std::vector<uint8_t> noChannels = good;
    // A channel count of zero is a format the kit cannot play, not a damaged file, hence the other
    // result code.
    noChannels[22] = 0;
    EXPECT_EQ(FMOD_ERR_FORMAT, ParseWav(noChannels.data(), noChannels.size(), info));
    // The first 36 bytes end right after the format chunk, so there is no data chunk to find.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 36);
    EXPECT_EQ(FMOD_ERR_FILE_BAD, ParseWav(cut.data(), cut.size(), info));
    std::vector<uint8_t> shortData = good;
    // The size now says 240 bytes while 4 are present. The reader cuts the size down to what
    // exists, so a recording that was broken off still plays.
    shortData[40] = 0xf0;  // data size beyond the bytes: what is there plays
    ASSERT_EQ(FMOD_OK, ParseWav(shortData.data(), shortData.size(), info));
    EXPECT_EQ(2u, info.frames);
    // Eight bytes are too few to hold the WAVE tag, so this counts as another kind of file and not
    // as a damaged WAV.
    EXPECT_EQ(FMOD_ERR_FORMAT, ParseWav(good.data(), 8, info));
}

TEST(KitSystem, NonBlockingOpenLoadsOnTheLoaderThread)
{
    const std::string folder = ScratchFolder();
    const std::string tone = folder + "/tone.wav";
    ASSERT_EQ(0, RunCommand("sox -n -r 16000 -c 1 -b 16 '" + tone + "' synth 0.2 sine 200"));
    System* system = MakeWavSystem(folder + "/nonblocking.wav");
    Sound* sound = nullptr;
    // The call returns a sound object at once, perhaps before the file has been read. Its length
    // and format are asked for only after the state leaves LOADING.
    ASSERT_EQ(FMOD_OK, system->createSound(tone.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, nullptr, &sound));
    ASSERT_NE(nullptr, sound);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    // The wait is bounded: 2000 rounds of 5 ms are about 10 seconds. An error state also ends the
    // loop and then fails the check for READY.
    for (int i = 0; i < 2000 && state == FMOD_OPENSTATE_LOADING; ++i)
    {
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        if (state == FMOD_OPENSTATE_LOADING)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(FMOD_OPENSTATE_READY, state);
    unsigned frames = 0;
    EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    // 0.2 seconds at 16000 Hz.
    EXPECT_EQ(3200u, frames);
    Sound* missing = nullptr;
    // A missing file does not fail this call, because the open happens later on the loader thread.
    ASSERT_EQ(FMOD_OK, system->createSound((folder + "/absent.wav").c_str(), FMOD_NONBLOCKING, nullptr, &missing));
    // Releasing a sound whose open is still queued or running waits for it.
    EXPECT_EQ(FMOD_OK, missing->release());
    system->release();
}

namespace
{
// Keeps the callbacks in the order they ran, so the tests can compare whole sequences and notice
// one that ran twice.
struct CallbackLog
{
    std::vector<int> types;
} gCallbacks;
FMOD_RESULT RecordChannelCallback(Channel*, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void*)
{
    // For a sync point, data1 carries its index as an integer in a pointer. Adding 100 keeps
    // indexes apart from callback types: the first point, index 0, is logged as 100.
    gCallbacks.types.push_back(type == FMOD_CHANNEL_CALLBACKTYPE_SYNCPOINT ? 100 + (int)(intptr_t)data1 : type);
    return FMOD_OK;
}
}  // namespace

TEST(KitSystem, ChannelCallbacksRunInsideUpdateAndStop)
{
    // Each update mixes one block of 256 frames. The 600 frames of the sound thus take three
    // updates: 0 to 255, 256 to 511 with the sync point at 300, and 512 up to the end.
    System* system = MakeWavSystem(ScratchFolder() + "/callbacks.wav", 48000, 256);
    // The sound keeps a pointer to this object as its user data, so the object has to outlive the
    // sound.
    UserSamples samples{std::vector<float>(600, 0.1f)};
    Sound* sound = MakeUserSound(system, samples, 1, 48000);
    int point = -1;
    ASSERT_EQ(FMOD_OK, sound->addSyncPoint(300, FMOD_TIMEUNIT_PCM, "middle", &point));
    gCallbacks = {};
    Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // The channel is already playing, but no frame is mixed before the first update, so no
    // callback is missed.
    channel->setCallback(RecordChannelCallback);
    system->update();  // frames 0..255
    EXPECT_TRUE(gCallbacks.types.empty());
    system->update();  // crosses 300
    EXPECT_EQ(std::vector<int>{100}, gCallbacks.types);
    system->update();  // ends at 600
    EXPECT_EQ((std::vector<int>{100, FMOD_CHANNEL_CALLBACKTYPE_END}), gCallbacks.types);
    int playing = -1;
    system->getChannelsPlaying(&playing);
    // A sound that reached its end gives its channel back without a stop.
    EXPECT_EQ(0, playing);
    // A stop runs the end callback at once.
    Channel* second = nullptr;
    // Started paused, so the end callback can come only from the stop and not from playing.
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &second));
    second->setCallback(RecordChannelCallback);
    gCallbacks = {};
    EXPECT_EQ(FMOD_OK, second->stop());
    EXPECT_EQ(std::vector<int>{FMOD_CHANNEL_CALLBACKTYPE_END}, gCallbacks.types);
    // Backwards from the last frame: frames 599..344, then the block that goes down past 300 (once),
    // then the end at frame 0.
    Channel* backwards = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &backwards));
    backwards->setCallback(RecordChannelCallback);
    // A negative rate plays towards frame 0. It is set while the channel is paused, so no block is
    // mixed forwards first.
    ASSERT_EQ(FMOD_OK, backwards->setFrequency(-48000.0f));
    ASSERT_EQ(FMOD_OK, backwards->setPaused(false));
    gCallbacks = {};
    system->update();
    EXPECT_TRUE(gCallbacks.types.empty());
    // This block covers frames 343 down to 88 and so passes 300.
    system->update();
    EXPECT_EQ(std::vector<int>{100}, gCallbacks.types);
    system->update();
    EXPECT_EQ((std::vector<int>{100, FMOD_CHANNEL_CALLBACKTYPE_END}), gCallbacks.types);
    system->release();
}

// The system is set up by hand because the number of software channels has to be chosen before
// init, which MakeWavSystem already calls.
TEST(KitSystem, VirtualVoicesBeyondTheSoftwareChannels)
{
    setenv("QORVA_AUDIO_OUTPUT", "wav", 1);
    setenv("QORVA_AUDIO_WAV_FILE", (ScratchFolder() + "/voices.wav").c_str(), 1);
    System* system = nullptr;
    ASSERT_EQ(FMOD_OK, System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setSoftwareChannels(1));
    // Two channels can play but only one voice is mixed. The second sound therefore still gets a
    // channel, and the third finds none.
    ASSERT_EQ(FMOD_OK, system->init(2, 0, nullptr));
    UserSamples samples{std::vector<float>(48000, 0.1f)};
    Sound* sound = MakeUserSound(system, samples, 1, 48000);
    Channel *loud = nullptr, *quiet = nullptr, *third = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &quiet));
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &loud));
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, system->playSound(FMOD_CHANNEL_FREE, sound, false, &third));
    // Both channels start equally loud, and the volume alone decides which one becomes virtual.
    // The choice is made in update, so isVirtual is asked after it.
    quiet->setVolume(0.1f);
    system->update();
    bool isVirtual = false;
    EXPECT_EQ(FMOD_OK, quiet->isVirtual(&isVirtual));
    EXPECT_TRUE(isVirtual);
    EXPECT_EQ(FMOD_OK, loud->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    system->release();
}

TEST(KitSystem, ReleasedUnitLeavesItsChainAndItsNeighboursAreJoined)
{
    System* system = MakeWavSystem(ScratchFolder() + "/chain.wav", 48000, 64);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    // A description with nothing but a name makes a unit without callbacks, and one description
    // can serve for several units.
    FMOD_DSP_DESCRIPTION description = {};
    std::snprintf(description.name, sizeof(description.name), "Pass");
    DSP *first = nullptr, *second = nullptr;
    ASSERT_EQ(FMOD_OK, system->createDSP(&description, &first));
    ASSERT_EQ(FMOD_OK, system->createDSP(&description, &second));
    ASSERT_EQ(FMOD_OK, master->addDSP(first, nullptr));
    ASSERT_EQ(FMOD_OK, master->addDSP(second, nullptr));
    DSP* head = nullptr;
    master->getDSPHead(&head);
    DSP* above = nullptr;
    // Output 0 of a unit is the next one on the way to the speakers. The chain runs from the head
    // through first and then second.
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &above, nullptr));
    EXPECT_EQ(first, above);
    // The unit is released while still in the chain, so release itself has to connect the head to
    // second.
    ASSERT_EQ(FMOD_OK, first->release());
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &above, nullptr));
    EXPECT_EQ(second, above);
    // Mixing a block walks the joined chain and would run into a link left to the released unit.
    EXPECT_EQ(FMOD_OK, system->update());
    system->release();  // closing frees the master with its chain
}

// A restart of the system (close and init, as a new audio configuration makes) goes on writing the
// same WAV recording while the format stays; another rate starts the file anew. The header always
// counts the frames that follow it.
TEST(KitSystem, TheWavRecordingGoesOnAcrossARestartInTheSameFormat)
{
    const std::string path = ScratchFolder() + "/restart.wav";
    const unsigned block = 512;
    System* system = MakeWavSystem(path, 48000, block);
    ASSERT_NE(nullptr, system);
    // Reads the file afresh at each call, so it is used only after close or release has finished
    // the recording.
    const auto frames = [&]() {
        const std::vector<char> bytes = ReadBytes(path);
        WavInfo info{};
        EXPECT_EQ(FMOD_OK, ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info));
        // A frame is 4 bytes, two channels of 16 bits. The sum has to equal the file size exactly,
        // so stale header counts and stray bytes both show up.
        EXPECT_EQ(info.dataOffset + size_t(info.frames) * 4, bytes.size()) << "the header counts what follows it";
        return std::pair<unsigned, int>(info.frames, info.frequency);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(FMOD_OK, system->update());
    ASSERT_EQ(FMOD_OK, system->close());
    EXPECT_EQ(std::make_pair(3 * block, 48000), frames());
    // Nothing is set again before this init: rate, format and block length survive close, which is
    // what lets the recording continue.
    ASSERT_EQ(FMOD_OK, system->init(64, 0, nullptr));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(FMOD_OK, system->update());
    ASSERT_EQ(FMOD_OK, system->close());
    // Three blocks from before the restart and two after it: 5 x 512 = 2560 frames.
    EXPECT_EQ(std::make_pair(5 * block, 48000), frames()) << "the blocks before the restart are kept";
    // Another rate: a WAV file holds one format, so the recording starts again.
    ASSERT_EQ(FMOD_OK, system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    ASSERT_EQ(FMOD_OK, system->init(64, 0, nullptr));
    ASSERT_EQ(FMOD_OK, system->update());
    // Release also finishes the file, so no close is needed before reading it.
    system->release();
    EXPECT_EQ(std::make_pair(block, 44100), frames());
}

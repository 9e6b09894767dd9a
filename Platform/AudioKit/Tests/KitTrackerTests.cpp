// Tracker modules: a module from an independent Python writer opens in the kit as the song that
// libopenmpt, driven directly here, renders at the mixer's rate, and plays so through the WAV writer.
#include "Platform/AudioKit/KitTracker.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"
#include "Platform/AudioKit/Tests/TrackerReference.h"

#include <cmath>
#include <cstring>

using namespace AudioKit;

namespace
{
// Runs the Python writer at each call and returns no bytes when that fails, so callers check the
// size before relying on the content.
std::vector<char> WrittenModule() { return TrackerReference::WriteModule(KitTest::ScratchFolder() + "/song.mod"); }
std::vector<float> RenderedByLibopenmpt(const std::vector<char>& bytes, int rate) { return TrackerReference::Render(bytes, rate); }

// With FMOD_OPENMEMORY the name argument is the address of the bytes, and their count has to come
// in info.length. The result code goes out through the pointer, and the returned sound is null
// when the open failed.
Sound* OpenFromMemory(System* system, const std::vector<char>& bytes, FMOD_RESULT* result)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = (unsigned)bytes.size();
    Sound* sound = nullptr;
    *result = system->createSound(bytes.data(), FMOD_SOFTWARE | FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound);
    return sound;
}
}  // namespace

TEST(KitTracker, AModuleOpensAsTheSongLibopenmptRendersAtTheMixersRate)
{
    const std::vector<char> bytes = WrittenModule();
    ASSERT_GT(bytes.size(), 1084u);
    // Two rates show that the song is rendered at the mixer's own rate and not at a fixed one that
    // is resampled later.
    for (int rate : {48000, 44100})
    {
        const std::vector<float> expected = RenderedByLibopenmpt(bytes, rate);
        // The reference holds two floats a frame, so at 48000 Hz this asks for more than 48000
        // floats, which is half a second.
        ASSERT_GT(expected.size(), 2u * rate / 2);  // the song lasts about a second
        const std::string wav = KitTest::ScratchFolder() + "/tracker-" + std::to_string(rate) + ".wav";
        System* system = KitTest::MakeWavSystem(wav, rate);
        ASSERT_NE(nullptr, system);
        FMOD_RESULT result;
        Sound* sound = OpenFromMemory(system, bytes, &result);
        ASSERT_EQ(FMOD_OK, result);
        FMOD_SOUND_TYPE type;
        FMOD_SOUND_FORMAT format;
        int channels = 0, bits = 0;
        ASSERT_EQ(FMOD_OK, sound->getFormat(&type, &format, &channels, &bits));
        EXPECT_EQ(FMOD_SOUND_TYPE_MOD, type);
        EXPECT_EQ(FMOD_SOUND_FORMAT_PCMFLOAT, format);
        EXPECT_EQ(2, channels);
        float frequency = 0;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ((float)rate, frequency);
        unsigned frames = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        // The kit must render the song once and to its end: one frame more or less fails here.
        ASSERT_EQ(expected.size() / 2, frames);
        void *p1, *p2;
        unsigned l1, l2;
        // A frame is 8 bytes, two 4-byte floats. Locking the whole sound from byte 0 never wraps,
        // so the first part holds everything.
        ASSERT_EQ(FMOD_OK, sound->lock(0, frames * 8, &p1, &p2, &l1, &l2));
        ASSERT_EQ(frames * 8, l1);
        // The comparison is bit for bit, with no tolerance, since both sides come from the same
        // renderer with the same settings.
        EXPECT_EQ(0, std::memcmp(expected.data(), p1, l1));
        sound->unlock(p1, p2, l1, l2);

        // Played at unit volume, each mixed block is the song converted to 16 bits.
        Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        // 8 blocks of 1024 frames are 8192 frames, well inside the song at both rates, so its end
        // does not come into the recording.
        for (int block = 0; block < 8; ++block)
            ASSERT_EQ(FMOD_OK, system->update());
        // Releasing the system finishes the WAV file, which has to happen before sox reads it.
        system->release();
        const std::vector<int16_t> written = KitTest::ReadWithSox(wav);
        ASSERT_EQ(8u * 1024 * 2, written.size());
        int worst = 0, loudest = 0;
        for (size_t i = 0; i < written.size(); ++i)
        {
            // Scales to 16 bits, rounds to the nearest integer and clamps: 1.0 becomes 32768 and
            // is held at 32767.
            const int want = (int)std::clamp(std::nearbyint(expected[i] * 32768.0f), -32768.0f, 32767.0f);
            worst = std::max(worst, std::abs(written[i] - want));
            loudest = std::max(loudest, std::abs((int)written[i]));
        }
        // One step of difference is allowed, for rounding in the mixer.
        EXPECT_LE(worst, 1);
        // Guards against a silent match, where a quiet song and an empty recording would agree
        // within one step.
        EXPECT_GT(loudest, 4000);
    }
}

TEST(KitTracker, FormatsOtherBytesAndLimits)
{
    struct Case
    {
        const char* name;
        FMOD_SOUND_TYPE type;
    };
    // The names are matched in lower case only, so "IT" is unknown although "it" is known. A name
    // without a type of its own gives UNKNOWN too.
    const Case cases[] = {{"it", FMOD_SOUND_TYPE_IT}, {"xm", FMOD_SOUND_TYPE_XM}, {"mod", FMOD_SOUND_TYPE_MOD},
                          {"s3m", FMOD_SOUND_TYPE_S3M}, {"669", FMOD_SOUND_TYPE_UNKNOWN}, {"IT", FMOD_SOUND_TYPE_UNKNOWN}};
    for (const Case& c : cases)
        EXPECT_EQ(c.type, TrackerSoundType(c.name)) << c.name;
    EXPECT_EQ(FMOD_SOUND_TYPE_UNKNOWN, TrackerSoundType(nullptr));

    const std::vector<char> bytes = WrittenModule();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_TRUE(LooksLikeTrackerModule(data, bytes.size()));
    const std::vector<uint8_t> noise(4096, 0x5A);
    EXPECT_FALSE(LooksLikeTrackerModule(noise.data(), noise.size()));
    EXPECT_FALSE(LooksLikeTrackerModule(nullptr, 0));
    std::vector<float> stereo;
    FMOD_SOUND_TYPE type;
    // The frame limit of 1u << 20 is 1048576, about 21 seconds at 48000 Hz, so it is the bytes and
    // not the limit that cause this refusal.
    EXPECT_EQ(FMOD_ERR_FORMAT, RenderTrackerModule(noise.data(), noise.size(), 48000, 1u << 20, stereo, type));
    // A song longer than the frames allowed is refused before anything is kept.
    EXPECT_EQ(FMOD_ERR_MEMORY, RenderTrackerModule(data, bytes.size(), 48000, 1000, stereo, type));
    // Nothing has been rendered successfully yet, so this covers both refused calls above.
    EXPECT_TRUE(stereo.empty());
    EXPECT_EQ(FMOD_OK, RenderTrackerModule(data, bytes.size(), 48000, 1u << 20, stereo, type));
    // The same bytes that were refused at 1000 frames now give the full reference render.
    EXPECT_EQ(RenderedByLibopenmpt(bytes, 48000), stereo);

    // Bytes that are no sound of any kind the kit knows make no sound.
    System* system = KitTest::MakeWavSystem(KitTest::ScratchFolder() + "/tracker-bad.wav");
    ASSERT_NE(nullptr, system);
    FMOD_RESULT result;
    std::vector<char> noiseBytes(noise.begin(), noise.end());
    EXPECT_EQ(nullptr, OpenFromMemory(system, noiseBytes, &result));
    // Which error comes back is left open; what counts is that it is an error and that no sound
    // was made.
    EXPECT_NE(FMOD_OK, result);
    system->release();
}

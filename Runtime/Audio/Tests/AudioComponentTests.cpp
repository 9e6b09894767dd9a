// Clips, listeners and sources on the recording decorator over the kit's WAV writer: clip modes,
// stored form (against an independent Python layout), threaded preload, web and script clips, the
// queue; source routing, scheduled starts on their exact DSP frame, pause accounting, playing
// queries, stops, pitch warnings, rolloff laws and the per-channel spatial values.
#include "Audio/AudioClip.h"
#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioFilter.h"
#include "Audio/ReverbPresets.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/Tests/TrackerReference.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <dlfcn.h>

using namespace AudioKit;
using namespace AudioTest;

namespace
{
std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The banks of the kit's bank-reader tests, written once by their Python writer.
const std::string& Banks()
{
    static std::string folder;
    if (folder.empty())
    {
        folder = ScratchPath("banks");
        EXPECT_EQ(0, std::system(("python3 '" + std::string(QORVA_SOURCE_DIR) + "/Platform/AudioKit/Tests/fsb5_writer.py' '" + folder + "'").c_str()));
    }
    return folder;
}

// A resource file that holds a bank after some unrelated bytes, as a game's resource file does.
StreamedResource BankResource(const std::string& bank)
{
    const std::vector<char> bytes = FileBytes(Banks() + "/" + bank + ".fsb");
    const std::string path = ScratchPath(bank + ".resS");
    std::ofstream out(path, std::ios::binary);
    const std::string lead(48, 'Z');
    out << lead;
    out.write(bytes.data(), (std::streamsize)bytes.size());
    StreamedResource resource;
    resource.m_Source = path.c_str();
    resource.m_Offset = lead.size();
    resource.m_Size = bytes.size();
    return resource;
}

class FakeStreamSource : public AudioStreamSource
{
public:
    FakeStreamSource(unsigned expected, unsigned received) : m_Expected(expected), m_Bytes(received)
    {
        for (unsigned i = 0; i < received; ++i)
            m_Bytes[i] = (uint8_t)i;
    }
    explicit FakeStreamSource(const std::vector<char>& bytes) : m_Expected((unsigned)bytes.size()), m_Bytes(bytes.begin(), bytes.end()) {}
    bool IsDone() override { return m_Bytes.size() >= m_Expected; }
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    unsigned GetExpectedSize() override { return m_Expected; }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    unsigned GetSize() override { return (unsigned)m_Bytes.size(); }
    int locks = 0;

private:
    unsigned m_Expected;
    std::vector<uint8_t> m_Bytes;
};

// Writes the object's stored form with the streamed writer; false when writing failed.
bool WriteStoredForm(Object& object, dynamic_array<uint8_t>& data)
{
    MemoryStreamWriter provider(data);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    return writer.GetCachedWriter().FinishWriting();
}

// The object's type tree with its root marked as `version`, as data an older version stored carries;
// gives the version the tree had.
int TypeTreeAsVersion(Object& object, int version, TypeTree& tree)
{
    GenerateTypeTree(object, tree, 0);
    const int current = tree.GetNode(0).m_Version;
    tree.GetNode(0).m_Version = static_cast<int16_t>(version);
    return current;
}

// Reads stored bytes into the object through the safe reader and that type tree; gives where the
// reader stopped.
size_t SafeReadStoredForm(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& data)
{
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

class AudioComponents : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        wav = ScratchPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
        UseWavOutput(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetSoundManager());
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            Destroy(go);
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        AudioManagerFixture::TearDown();
    }
    static void Destroy(GameObject* go) { DestroyWithComponents(go); }
    AudioClip* MakeClip(const std::string& bank, int frequency, int channels, float seconds)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clip->m_Resource = BankResource(bank);
        clip->m_Frequency = frequency;
        clip->m_Channels = channels;
        clip->m_Length = seconds;
        clip->m_BitsPerSample = 16;
        clips.push_back(clip);
        return clip;
    }
    GameObject* MakeObject(const Vector3f& position)
    {
        GameObject* go = NewObject<GameObject>();
        Transform* transform = NewObject<Transform>();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        objects.push_back(go);
        return go;
    }
    AudioSource* MakeSource(AudioClip* clip, const Vector3f& position = Vector3f(0, 0, 0), bool playOnAwake = false)
    {
        GameObject* go = MakeObject(position);
        AudioSource* source = NewObject<AudioSource>();
        source->Reset();
        source->m_PlayOnAwake = playOnAwake;
        source->m_AudioClip = PPtr<AudioClip>(clip);
        go->AddComponentInternal(source);
        go->Activate();
        return source;
    }
    // Closes the kit so that the WAV file is complete, and returns its (left, right) frames.
    std::vector<std::pair<int, int>> StereoFrames()
    {
        for (GameObject* go : objects)
            Destroy(go);
        objects.clear();
        manager->CloseFMOD();
        const std::vector<char> bytes = FileBytes(wav);
        std::vector<std::pair<int, int>> frames;
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
            frames.push_back({(int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8), (int16_t)((uint8_t)bytes[at + 2] | (uint8_t)bytes[at + 3] << 8)});
        return frames;
    }
    // Closes the kit so that the WAV file is complete, and returns its left channel.
    std::vector<int16_t> LeftChannel()
    {
        for (GameObject* go : objects)
            Destroy(go);
        objects.clear();
        manager->CloseFMOD();
        const std::vector<char> bytes = FileBytes(wav);
        std::vector<int16_t> left;
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
            left.push_back((int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8));
        return left;
    }
    ChannelImpl* KitChannelOf(const SoundChannel& channel)
    {
        Channel* c = channel.IsValid() ? channel->GetFMODChannel() : nullptr;
        if (auto* recording = dynamic_cast<KitRecording::RecordingChannel*>(c))
            c = recording->m_Inner;
        return dynamic_cast<ChannelImpl*>(c);
    }
    uint64_t Delay(const SoundChannel& channel, FMOD_DELAYTYPE type)
    {
        unsigned hi = 0, lo = 0;
        channel->getDelay(type, &hi, &lo);
        return (uint64_t)hi << 32 | lo;
    }

    std::string wav;
    std::vector<GameObject*> objects;
    std::vector<AudioClip*> clips;
};
}  // namespace

// ---- clips ----
TEST_F(AudioComponents, ClipModesFollowCompressionLoadTypeLengthAndChannels)
{
    struct Row
    {
        int compression, loadType, channels;
        float length;
        bool tracker, background;
        FMOD_MODE expected;
    };
    const FMOD_MODE base = FMOD_LOOP_NORMAL | FMOD_3D;
    const Row rows[] = {
        {0, kDecompressOnLoad, 2, 2.0f, false, false, base | FMOD_SOFTWARE | FMOD_CREATESAMPLE},
        {1, kStreaming, 2, 0.3f, false, false, base | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE},  // short: in memory
        {1, kCompressedInMemory, 6, 9.0f, false, false, base | FMOD_SOFTWARE | FMOD_CREATESTREAM},   // many channels: streamed
        {0, kCompressedInMemory, 6, 9.0f, false, false, base | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE},
        {4, kDecompressOnLoad, 1, 1.0f, false, false, base | FMOD_HARDWARE | FMOD_CREATESAMPLE},
        {5, kStreaming, 1, 1.0f, false, true, base | FMOD_HARDWARE | FMOD_CREATESTREAM | FMOD_NONBLOCKING},
        {8, kDecompressOnLoad, 1, 1.0f, false, false, base | FMOD_HARDWARE | FMOD_CREATESAMPLE},
        {0, kCompressedInMemory, 2, 1.0f, true, true, base | FMOD_SOFTWARE | 0x4000 | FMOD_CREATECOMPRESSEDSAMPLE},
    };
    for (const Row& row : rows)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clips.push_back(clip);
        clip->m_CompressionFormat = row.compression;
        clip->m_LoadType = row.loadType;
        clip->m_Channels = row.channels;
        clip->m_Length = row.length;
        clip->m_IsTrackerFormat = row.tracker;
        clip->m_LoadInBackground = row.background;
        LogLines().clear();
        EXPECT_EQ(row.expected, clip->CalculateFMODMode()) << row.compression << " " << row.loadType;
        EXPECT_EQ(row.tracker && row.background, Logged("At present background loading of tracked music files is not supported"));
        // Every streamed or per-playback tracker sound plays on an instance of its own.
        const bool ownInstance = (row.expected & FMOD_CREATESTREAM) || (row.tracker && row.loadType == kCompressedInMemory);
        EXPECT_EQ(ownInstance ? (uint32_t)kSoundHandleOnePlaybackPerInstance : 0u, clip->InstanceFlags(row.expected));
    }
}

TEST_F(AudioComponents, ClipStoredFormEqualsTheIndependentLayoutAndReadsBackInBothByteOrders)
{
    AudioClip* clip = NewObject<AudioClip>();
    clips.push_back(clip);
    clip->SetName("Sine");
    clip->m_LoadType = 1;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_IsTrackerFormat = false;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = true;
    clip->m_LoadInBackground = true;
    clip->m_Legacy3D = false;
    clip->m_Resource.m_Source = "sharedassets0.assets.resS";
    clip->m_Resource.m_Offset = 0x100000030ull;
    clip->m_Resource.m_Size = 4321;
    clip->m_CompressionFormat = 7;
    EXPECT_EQ(66150u, clip->GetSampleCount());
    const std::string args = " Sine 1 2 44100 16 1.5 0 3 1 1 0 sharedassets0.assets.resS 4294967344 4321 7";
    const std::string script = "python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/Audio/Tests/clip_bytes.py' ";
    // The writer's bytes are the layout's.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteStoredForm(*clip, bytes));
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        hex += digits;
    }
    EXPECT_EQ(Capture(script + "little" + args), hex + "\n");
    // Both readers give the fields back from the layout's bytes, the swapping one from big-endian words.
    for (bool swapped : {false, true})
    {
        const std::string text = Capture(script + (swapped ? "big" : "little") + args);
        dynamic_array<uint8_t> layout(kMemTempAlloc);
        for (size_t at = 0; at + 1 < text.size(); at += 2)
            layout.push_back((uint8_t)std::stoi(text.substr(at, 2), nullptr, 16));
        AudioClip* read = NewObject<AudioClip>();
        clips.push_back(read);
        MemoryStreamReader provider(layout);
        size_t consumed = 0;
        if (swapped)
        {
            StreamedBinaryRead<true> reader;
            reader.Init(0).BeginRead(&provider, 0, layout.size());
            read->VirtualRedirectTransfer(reader);
            consumed = reader.GetCachedReader().EndRead();
        }
        else
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, layout.size());
            read->VirtualRedirectTransfer(reader);
            consumed = reader.GetCachedReader().EndRead();
        }
        SCOPED_TRACE(swapped ? "swapped" : "native");
        EXPECT_EQ(layout.size(), consumed);
        EXPECT_STREQ("Sine", read->GetName());
        EXPECT_EQ(1, read->m_LoadType);
        EXPECT_EQ(2, read->m_Channels);
        EXPECT_EQ(44100, read->m_Frequency);
        EXPECT_EQ(1.5f, read->m_Length);
        EXPECT_EQ(3, read->m_SubsoundIndex);
        EXPECT_TRUE(read->m_LoadInBackground);
        EXPECT_EQ("sharedassets0.assets.resS", std::string(read->m_Resource.m_Source.c_str()));
        EXPECT_EQ(0x100000030ull, read->m_Resource.m_Offset);
        EXPECT_EQ(4321u, read->m_Resource.m_Size);
        EXPECT_EQ(7, read->m_CompressionFormat);
    }
}

TEST_F(AudioComponents, ThreadedPreloadIsIntegratedInAwakeFromLoadWithTheWritersBytes)
{
    for (int loadType : {kDecompressOnLoad, kCompressedInMemory})
    {
        AudioClip* clip = MakeClip("pcm16_bigendian", 22050, 2, 77.0f / 22050);
        clip->m_LoadType = loadType;
        clip->m_SubsoundIndex = 1;
        std::thread loader([clip] { clip->AwakeFromLoadThreaded(); });
        loader.join();
        ASSERT_NE(nullptr, clip->GetPendingInstance());
        EXPECT_FALSE(clip->m_Sound.IsValid());
        clip->AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(nullptr, clip->GetPendingInstance());
        ASSERT_TRUE(clip->m_Sound.IsValid());
        EXPECT_EQ(SoundHandleShared::kLoaded, clip->GetLoadState());
        EXPECT_TRUE(clip->ReadyToPlay());
        EXPECT_EQ(2, clip->m_Sound->GetNumChannels());
        EXPECT_EQ(77u, clip->m_Sound->GetLengthPCM());
        // The subsound's samples are the writer's, byte-swapped from big-endian.
        const std::vector<char> pcm = FileBytes(Banks() + "/pcm16_bigendian.1.pcm");
        void *p1, *p2;
        unsigned l1, l2;
        Sound* sound = clip->m_Sound.GetInstance()->m_Sound;
        ASSERT_EQ(FMOD_OK, sound->lock(0, (unsigned)pcm.size(), &p1, &p2, &l1, &l2));
        ASSERT_EQ(pcm.size(), l1);
        EXPECT_EQ(0, std::memcmp(pcm.data(), p1, l1));
        sound->unlock(p1, p2, l1, l2);
    }
    // A streamed clip is not preloaded; its first channel loads it.
    AudioClip* streamed = MakeClip("pcm16_v1_names", 44100, 1, 2.0f);
    streamed->m_LoadType = kStreaming;
    streamed->AwakeFromLoadThreaded();
    EXPECT_EQ(nullptr, streamed->GetPendingInstance());
    streamed->AwakeFromLoad(kDidLoadThreaded);
    EXPECT_FALSE(streamed->m_Sound.IsValid());
    SoundChannel channel = streamed->CreateChannel(true);
    EXPECT_TRUE(channel.IsValid());
    EXPECT_TRUE(streamed->m_Sound.IsValid());
}

TEST_F(AudioComponents, WebClipsTellTheirTypeFromTheExtension)
{
    struct Row
    {
        const char* url;
        bool stream;
        int type;
        bool ok;
        const char* message;
    };
    const Row rows[] = {
        {"http://host/song.MP3", false, 0, false, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song.xm", true, 0, false, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
        {"http://host/song.xm", false, 0, true, nullptr},
        {"http://host/data.dat", false, 0, false, "Unable to determine the audio type from the URL (http://host/data.dat) . Please specify the type."},
        {"http://host/data.dat", false, 20, true, nullptr},
        {"http://host/a.ogg", true, 0, true, nullptr},
    };
    for (const Row& row : rows)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clips.push_back(clip);
        LogLines().clear();
        FakeStreamSource* source = new FakeStreamSource(100, 0);
        const bool ok = clip->InitStream(source, row.url, nullptr, row.stream, false, row.type);
        EXPECT_EQ(row.ok, ok) << row.url;
        if (row.message)
        {
            EXPECT_TRUE(Logged(row.message)) << row.url;
        }
        if (!ok)
            delete source;  // the caller's on failure
    }
    // A finished download of a WAVE file opens through the stream-source callbacks.
    const std::string tone = ScratchPath("web.wav");
    ASSERT_EQ(0, std::system(("sox -n -r 48000 -c 1 -b 16 '" + tone + "' synth 0.05 sine 440").c_str()));
    AudioClip* web = NewObject<AudioClip>();
    clips.push_back(web);
    ASSERT_TRUE(web->InitStream(new FakeStreamSource(FileBytes(tone)), "http://host/tone.wav", nullptr, false, false, 0));
    ASSERT_TRUE(web->m_Sound.IsValid());
    EXPECT_EQ(2400u, web->m_Sound->GetLengthPCM());
    EXPECT_TRUE(web->ReadyToPlay());
    // A finished Ogg Vorbis download decodes to what sox reads from the same file.
    const std::string ogg = ScratchPath("web.ogg"), oggRaw = ScratchPath("web.ogg.raw");
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 '" + ogg + "' synth 0.2 sine 440 sine 660").c_str()));
    ASSERT_EQ(0, std::system(("sox '" + ogg + "' -t raw -e signed-integer -b 16 -L '" + oggRaw + "'").c_str()));
    const std::vector<char> decoded = FileBytes(oggRaw);
    AudioClip* vorbis = NewObject<AudioClip>();
    clips.push_back(vorbis);
    ASSERT_TRUE(vorbis->InitStream(new FakeStreamSource(FileBytes(ogg)), "http://host/music.ogg?x=1.ogg", nullptr, false, false, 0));
    ASSERT_TRUE(vorbis->m_Sound.IsValid());
    EXPECT_EQ(2, vorbis->GetChannelCount());
    EXPECT_EQ(44100, vorbis->GetFrequency());
    ASSERT_EQ(decoded.size() / 4, vorbis->m_Sound->GetLengthPCM());
    void *p1, *p2;
    unsigned l1, l2;
    Sound* sound = vorbis->m_Sound.GetInstance()->m_Sound;
    ASSERT_EQ(FMOD_OK, sound->lock(0, (unsigned)decoded.size(), &p1, &p2, &l1, &l2));
    ASSERT_EQ(decoded.size(), l1);
    EXPECT_EQ(0, std::memcmp(decoded.data(), p1, l1));
    sound->unlock(p1, p2, l1, l2);
    const char* extensions[] = {"ogg", "mp2", "mp3", "wav", "it", "xm", "s3m", "mod", "OGG", "flac", ""};
    const int types[] = {14, 13, 13, 20, 10, 21, 17, 12, 14, 0, 0};
    for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); ++i)
    {
        EXPECT_EQ(types[i], GetAudioTypeFromExtension(extensions[i])) << extensions[i];
        EXPECT_EQ(types[i] != 0 && types[i] != 13, IsAudioFormatSupportedByPlatform(extensions[i])) << extensions[i];
    }
}

TEST_F(AudioComponents, TrackerClipsFromAResourceAndFromADownloadPlayTheSongLibopenmptRenders)
{
    const std::vector<char> module = TrackerReference::WriteModule(ScratchPath("song.mod"));
    ASSERT_FALSE(module.empty());
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::vector<float> song = TrackerReference::Render(module, rate);
    ASSERT_FALSE(song.empty());
    const auto expectSong = [&](AudioClip* clip, const char* what) {
        ASSERT_TRUE(clip->m_Sound.IsValid()) << what;
        Sound* sound = clip->m_Sound.GetInstance()->m_Sound;
        FMOD_SOUND_TYPE type;
        int channels = 0;
        sound->getFormat(&type, nullptr, &channels, nullptr);
        EXPECT_EQ(FMOD_SOUND_TYPE_MOD, type) << what;
        EXPECT_EQ(2, channels) << what;
        ASSERT_EQ(song.size() / 2, clip->m_Sound->GetLengthPCM()) << what;
        void *p1, *p2;
        unsigned l1, l2;
        const unsigned bytes = (unsigned)(song.size() * sizeof(float));
        ASSERT_EQ(FMOD_OK, sound->lock(0, bytes, &p1, &p2, &l1, &l2));
        ASSERT_EQ(bytes, l1);
        EXPECT_EQ(0, std::memcmp(song.data(), p1, l1)) << what;
        sound->unlock(p1, p2, l1, l2);
    };
    // A module inside a resource file, preloaded on the loading thread: the bank suggestion is
    // refused and the retry without it finds the module.
    const std::string path = ScratchPath("song.resS");
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(40, 'Z');
        out.write(module.data(), (std::streamsize)module.size());
    }
    AudioClip* clip = NewObject<AudioClip>();
    clips.push_back(clip);
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Resource.m_Offset = 40;
    clip->m_Resource.m_Size = module.size();
    clip->m_IsTrackerFormat = true;
    clip->m_LoadType = kDecompressOnLoad;
    clip->m_Channels = 2;
    clip->m_Frequency = rate;
    clip->m_Length = (float)(song.size() / 2) / rate;
    EXPECT_EQ(FMOD_ACCURATETIME, clip->CalculateFMODMode() & FMOD_ACCURATETIME);
    std::thread loader([clip] { clip->AwakeFromLoadThreaded(); });
    loader.join();
    ASSERT_NE(nullptr, clip->GetPendingInstance());
    clip->AwakeFromLoad(kDidLoadThreaded);
    expectSong(clip, "resource");
    // A finished download of a module opens through the stream-source callbacks.
    AudioClip* web = NewObject<AudioClip>();
    clips.push_back(web);
    ASSERT_TRUE(web->InitStream(new FakeStreamSource(module), "http://host/song.MOD", nullptr, false, false, 0));
    expectSong(web, "download");
    // Played by a 2D source, the song is what the kit mixes.
    AudioSource* source = MakeSource(clip);
    source->Play();
    for (int i = 0; i < 4; ++i)
        manager->Update();
    const std::vector<int16_t> left = LeftChannel();
    int loudest = 0;
    for (int16_t v : left)
        loudest = std::max(loudest, std::abs((int)v));
    EXPECT_GT(loudest, 2000);
}

TEST_F(AudioComponents, CompressedMpegClipsKeepTheirFramesPlayAsDecodedClipsAndRefuseGetData)
{
    // The same MPEG bank as a clip decompressed on load and as one kept compressed in memory, each
    // played by a 2D source for eight blocks, two silent blocks apart: the same samples reach the output.
    const int kPlayed = 8, kApart = 10;
    for (int pass = 0; pass < 2; ++pass)
    {
        const int loadType = pass == 0 ? kDecompressOnLoad : kCompressedInMemory;
        AudioClip* clip = MakeClip("mpeg_2", 44100, 2, 0.3f);
        clip->m_LoadType = loadType;
        clip->m_CompressionFormat = 3;  // compressed data, not a kind the output hardware decodes
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(clip->m_Sound.IsValid()) << loadType;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        clip->m_Sound.GetInstance()->m_Sound->getFormat(nullptr, &format, nullptr, nullptr);
        EXPECT_EQ(pass == 0 ? FMOD_SOUND_FORMAT_PCM16 : FMOD_SOUND_FORMAT_MPEG, format);
        std::vector<float> samples(2 * 1000);
        LogLines().clear();
        EXPECT_EQ(pass == 0, clip->GetData(samples.data(), 1000, 0));
        EXPECT_EQ(pass == 1, Logged("Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will "
                                    "fix this."));
        AudioSource* source = MakeSource(clip);
        source->Play();
        for (int i = 0; i < kPlayed; ++i)
            manager->Update();
        source->Stop(true);
        for (int i = kPlayed; i < kApart; ++i)
            manager->Update();
    }
    const std::vector<int16_t> left = LeftChannel();
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    const size_t length = kPlayed * 1024 - first % 1024;
    // The second starts as far into its block as the first did.
    size_t second = first + length;
    while (second < left.size() && left[second] == 0)
        ++second;
    EXPECT_EQ(first % 1024, second % 1024);
    EXPECT_GE(second, first + kApart * 1024);
    ASSERT_GE(left.size(), second + length);
    int loudest = 0, worst = 0;
    for (size_t k = 0; k < length; ++k)
    {
        loudest = std::max(loudest, std::abs((int)left[first + k]));
        worst = std::max(worst, std::abs(left[first + k] - left[second + k]));
    }
    EXPECT_EQ(0, worst);
    EXPECT_GT(loudest, 5000);
}

TEST_F(AudioComponents, ASourcesOutputDataIsAWholeBlockOfWhatItMixedAndItsSpectrumPeaksAtItsTones)
{
    // The MPEG bank's two tones: 440 Hz on the left, 660 Hz on the right.
    AudioClip* clip = MakeClip("mpeg_2", 44100, 2, 0.3f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    std::vector<float> before(256, -1.0f);
    source->Play();
    for (int i = 0; i < 5; ++i)
        manager->Update();
    std::vector<float> output(1024, -1.0f);
    source->GetOutputData(output.data(), 1024, 0);
    std::vector<float> left(1024), right(1024);
    source->GetSpectrumData(left.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING);
    source->GetSpectrumData(right.data(), 1024, 1, FMOD_DSP_FFT_WINDOW_HANNING);
    // 2,048 samples of 48 kHz: bins of 23.4 Hz.
    EXPECT_EQ(19, std::max_element(left.begin(), left.end()) - left.begin());   // 440 Hz
    EXPECT_EQ(28, std::max_element(right.begin(), right.end()) - right.begin());  // 660 Hz
    // The kit's limits: the values are left as they were and the failure is reported.
    LogLines().clear();
    source->GetOutputData(before.data(), 256, 2);
    EXPECT_EQ(-1.0f, before[0]);
    EXPECT_TRUE(Logged("Error executing m_DryGroup->getWaveData"));
    // Only the source plays: its latest output is one whole block of the written output.
    const std::vector<int16_t> written = LeftChannel();
    std::vector<int16_t> block(1024);
    for (size_t i = 0; i < 1024; ++i)
        block[i] = (int16_t)std::clamp(std::nearbyint(output[i] * 32768.0f), -32768.0f, 32767.0f);
    bool found = false;
    for (size_t at = 0; at + 1024 <= written.size() && !found; at += 1024)
        found = std::equal(block.begin(), block.end(), written.begin() + (ptrdiff_t)at);
    EXPECT_TRUE(found);
    EXPECT_GT(*std::max_element(block.begin(), block.end()), 5000);
    // A source that never played has no groups yet: zeros.
    AudioSource* idle = NewObject<AudioSource>();
    idle->Reset();
    std::vector<float> zeros(64, -1.0f);
    idle->GetOutputData(zeros.data(), 64, 0);
    EXPECT_EQ(std::vector<float>(64, 0.0f), zeros);
    DestroySingleObject(idle);
}

TEST_F(AudioComponents, TheQueueHoldsAtMost65535BytesAndNeedsARunTimeClip)
{
    AudioClip* plain = NewObject<AudioClip>();
    clips.push_back(plain);
    uint8_t byte = 1;
    EXPECT_FALSE(plain->QueueAudioData(&byte, 1));
    EXPECT_TRUE(Logged("Trying to call QueueAudioData on non-legacy AudioClip!"));
    AudioClip* clip = NewObject<AudioClip>();
    clips.push_back(clip);
    ASSERT_TRUE(clip->InitStream(new FakeStreamSource(100, 0), "http://host/a.wav", nullptr, false, false, 0));
    std::vector<uint8_t> data(65535);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7);
    EXPECT_TRUE(clip->QueueAudioData(data.data(), 65535));
    EXPECT_FALSE(clip->QueueAudioData(&byte, 1));
    std::vector<uint8_t> out(65536, 0xEE);
    void* buffer = out.data();
    EXPECT_FALSE(clip->GetQueuedAudioData(&buffer, 65536));  // more than held: nothing taken
    EXPECT_EQ(0xEE, out[0]);
    EXPECT_TRUE(clip->GetQueuedAudioData(&buffer, 1000));
    EXPECT_EQ(0, std::memcmp(data.data(), out.data(), 1000));
    EXPECT_TRUE(clip->GetQueuedAudioData(&buffer, 64535));
    EXPECT_EQ(0, std::memcmp(data.data() + 1000, out.data(), 64535));
    EXPECT_TRUE(clip->QueueAudioData(&byte, 1));
    clip->ClearQueue();
    EXPECT_FALSE(clip->GetQueuedAudioData(&buffer, 1));
}

TEST_F(AudioComponents, AStreamSourceReadOfAPartialDownloadGivesItsBytesAndEndOfFile)
{
    FakeStreamSource source(100, 40);
    unsigned size = 0;
    void* handle = nullptr;
    void* state = nullptr;
    ASSERT_EQ(FMOD_OK, StreamSourceCallbacks::Open(reinterpret_cast<const char*>(&source), 0, &size, &handle, &state));
    EXPECT_EQ(100u, size);
    uint8_t buffer[64] = {};
    unsigned got = 0;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamSourceCallbacks::Read(handle, buffer, 64, &got, state));
    EXPECT_EQ(40u, got);
    EXPECT_EQ(39, buffer[39]);
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, StreamSourceCallbacks::Seek(handle, 50, state));
    EXPECT_EQ(FMOD_OK, StreamSourceCallbacks::Seek(handle, 10, state));
    EXPECT_EQ(FMOD_OK, StreamSourceCallbacks::Read(handle, buffer, 30, &got, state));
    EXPECT_EQ(10, buffer[0]);
    EXPECT_EQ(0, source.locks);
    EXPECT_EQ(FMOD_OK, StreamSourceCallbacks::Close(handle, state));
    FakeStreamSource empty(100, 0);
    EXPECT_EQ(FMOD_ERR_NOTREADY, StreamSourceCallbacks::Open(reinterpret_cast<const char*>(&empty), 0, &size, &handle, &state));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, StreamSourceCallbacks::Open(nullptr, 0, &size, &handle, &state));
}

TEST_F(AudioComponents, AScriptClipOf44100StereoFramesDeclares352800Bytes)
{
    AudioClip* clip = NewObject<AudioClip>();
    clips.push_back(clip);
    ASSERT_TRUE(clip->CreateUserSound("made", 44100, 2, 44100, false));
    ASSERT_TRUE(clip->m_Sound.IsValid());
    unsigned bytes = 0;
    ASSERT_EQ(FMOD_OK, clip->m_Sound.GetInstance()->m_Sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES));
    EXPECT_EQ(352800u, bytes);
    EXPECT_EQ(44100u, clip->GetSampleCount());
    EXPECT_EQ(2, clip->GetChannelCount());
    EXPECT_STREQ("made", clip->GetName());
}

// ---- sources ----
TEST_F(AudioComponents, SourcesRouteThroughTheirGroupsIntoTheFourManagerGroups)
{
    AudioSource* source = MakeSource(nullptr);
    source->SetupGroups();
    struct Row
    {
        bool bypassListener, ignoreVolume;
        ChannelGroup* expected;
    };
    const Row rows[] = {{false, false, manager->GetChannelGroup_FX_UseVolume()},
                        {false, true, manager->GetChannelGroup_FX_IgnoreVolume()},
                        {true, false, manager->GetChannelGroup_NoFX_UseVolume()},
                        {true, true, manager->GetChannelGroup_NoFX_IgnoreVolume()}};
    for (const Row& row : rows)
    {
        source->SetBypassListenerEffects(row.bypassListener);
        source->SetIgnoreListenerVolume(row.ignoreVolume);
        ChannelGroup* parent = nullptr;
        source->GetWetGroup()->getParentGroup(&parent);
        EXPECT_EQ(row.expected, parent);
        source->GetDryGroup()->getParentGroup(&parent);
        EXPECT_EQ(source->GetWetGroup(), parent);
        source->SetBypassEffects(true);
        source->GetDryGroup()->getParentGroup(&parent);
        EXPECT_EQ(row.expected, parent);
        source->SetBypassEffects(false);
    }
}

TEST_F(AudioComponents, PlayScheduledStartsOnItsExactDSPFrame)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 4096.0f / 48000);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    source->SetSpatialBlend(0.0f);
    const uint64_t start = 3000;
    source->Play(start / 48000.0);
    EXPECT_TRUE(source->IsPlaying());
    for (int i = 0; i < 5; ++i)
        manager->Update();
    EXPECT_TRUE(source->m_HasScheduledStartDelay);
    const std::vector<int16_t> left = LeftChannel();
    ASSERT_GT(left.size(), start + 10);
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    EXPECT_EQ(start, first);
    // A mono source in the middle: constant power, 8192 x sqrt(1/2).
    EXPECT_NEAR(5793, left[start], 1);
}

TEST_F(AudioComponents, AListenerPauseMovesScheduledStartAndEndButPauseDoesNot)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 4096.0f / 48000);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    source->Play(20000 / 48000.0);
    manager->Update();
    source->SetScheduledEndTime(30000 / 48000.0);
    const SoundChannel& channel = source->GetMainChannel();
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(20000u, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_START));
    EXPECT_EQ(30000u, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_END));
    // The source's own pause moves nothing.
    source->Pause();
    manager->Update();
    source->UnPause();
    EXPECT_EQ(20000u, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_START));
    // A listener pause of three blocks moves both by the paused ticks.
    const uint64_t before = manager->GetDSPClock();
    manager->SetPause(true);
    for (int i = 0; i < 3; ++i)
        manager->Update();
    const uint64_t span = manager->GetDSPClock() - before;
    manager->SetPause(false);
    EXPECT_EQ(3u * 1024, span);
    EXPECT_EQ(20000u + span, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_START));
    EXPECT_EQ(30000u + span, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_END));
    // A negative time counts as the clock's start (plus the paused ticks).
    source->SetScheduledStartTime(-5.0);
    EXPECT_EQ(span, Delay(channel, FMOD_DELAYTYPE_DSPCLOCK_START));
}

TEST_F(AudioComponents, PlayingQueriesStopsAndOneShots)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 4096.0f / 48000);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_TRUE(source->IsPlaying());  // the start is pending
    EXPECT_TRUE(manager->IsScheduled(source));
    manager->Update();
    EXPECT_FALSE(manager->IsScheduled(source));
    EXPECT_TRUE(manager->IsActiveSource(source));
    EXPECT_TRUE(source->IsPlaying());
    // Pause and resume keep the position; Play on a paused source resumes it.
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    const unsigned at = source->GetTimeSamples();
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(at, source->GetTimeSamples());
    source->PlayOneShot(*clip, 0.5f);
    EXPECT_EQ(1u, source->GetOneShotCount());
    source->Stop(false);
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(1u, source->GetOneShotCount());
    EXPECT_TRUE(source->IsPlaying());  // the one-shot goes on
    EXPECT_TRUE(manager->IsActiveSource(source));
    source->Stop(true);
    manager->Update();
    EXPECT_EQ(0u, source->GetOneShotCount());
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(manager->IsActiveSource(source));
    // A disabled source refuses to play.
    source->SetEnabled(false);
    LogLines().clear();
    source->Play();
    EXPECT_TRUE(Logged("Can not play a disabled audio source"));
}

TEST_F(AudioComponents, SetPitchRefusesInfiniteNaNAndNegativeOnCompressedClips)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    AudioSource* source = MakeSource(clip);
    source->SetPitch(1.5f);
    struct Row
    {
        float pitch;
        const char* warning;
    };
    const Row rows[] = {{INFINITY, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
                        {NAN, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"}};
    for (const Row& row : rows)
    {
        LogLines().clear();
        source->SetPitch(row.pitch);
        EXPECT_TRUE(Logged(row.warning));
        EXPECT_EQ(1.5f, source->GetPitch());
    }
    source->SetPitch(-1.0f);  // uncompressed: allowed
    EXPECT_EQ(-1.0f, source->GetPitch());
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = kCompressedInMemory;
    LogLines().clear();
    source->SetPitch(-2.0f);
    EXPECT_TRUE(Logged("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(-1.0f, source->GetPitch());
}

TEST_F(AudioComponents, RolloffLaws)
{
    AudioSource* source = MakeSource(nullptr);
    source->SetMinDistance(1.0f);
    source->SetMaxDistance(500.0f);
    source->SetRolloffMode(kRolloffLogarithmic);
    EXPECT_FLOAT_EQ(1.0f, source->EvaluateRolloff(0.5f));
    EXPECT_FLOAT_EQ(1.0f, source->EvaluateRolloff(1.0f));
    EXPECT_FLOAT_EQ(0.5f, source->EvaluateRolloff(2.0f));
    manager->m_RolloffScale = 2.0f;
    EXPECT_FLOAT_EQ(1.0f / 3.0f, source->EvaluateRolloff(2.0f));
    manager->m_RolloffScale = 1.0f;
    source->SetRolloffMode(kRolloffLinear);
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(4.0f);
    EXPECT_FLOAT_EQ(0.5f, source->EvaluateRolloff(2.0f));
    EXPECT_FLOAT_EQ(0.0f, source->EvaluateRolloff(9.0f));
    source->m_MinDistance = source->m_MaxDistance = 3.0f;
    EXPECT_FLOAT_EQ(1.0f, source->EvaluateRolloff(7.0f));
    // Custom: the curve over distance / MaxDistance.
    source->m_MinDistance = 0.0f;
    source->m_MaxDistance = 10.0f;
    source->SetRolloffMode(kRolloffCustom);
    AnimationCurve ramp;
    ramp.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, -1.0f, -1.0f));
    ramp.AddKey(AnimationCurve::Keyframe(5.0f, 0.0f, -1.0f, -1.0f));
    source->SetCustomCurve(kRolloffCustomCurve, ramp);  // rescaled to end at 1
    EXPECT_FLOAT_EQ(1.0f, source->GetCustomCurve(kRolloffCustomCurve).GetKey(1).time);
    EXPECT_NEAR(0.5f, source->EvaluateRolloff(5.0f), 1e-5f);
    // A curve whose last key is at time 0 stays as given.
    AnimationCurve flat;
    flat.AddKey(AnimationCurve::Keyframe(-2.0f, 0.25f));
    flat.AddKey(AnimationCurve::Keyframe(0.0f, 0.25f));
    ASSERT_EQ(2, flat.GetKeyCount());
    source->SetCustomCurve(kSpreadCurve, flat);
    ASSERT_EQ(2, source->GetCustomCurve(kSpreadCurve).GetKeyCount());
    EXPECT_EQ(-2.0f, source->GetCustomCurve(kSpreadCurve).GetKey(0).time);
    EXPECT_EQ(0.0f, source->GetCustomCurve(kSpreadCurve).GetKey(1).time);
}

TEST_F(AudioComponents, SpatialValuesReachTheChannel)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    source->Play();
    manager->Update();
    ChannelImpl* kit = KitChannelOf(source->GetMainChannel());
    ASSERT_NE(nullptr, kit);
    source->SetSpread(720.0f);
    EXPECT_EQ(360.0f, source->GetSpread());
    source->SetCustomCurve(kSpreadCurve, [] {
        AnimationCurve c;
        c.AddKey(AnimationCurve::Keyframe(0.0f, 0.5f));
        return c;
    }());
    struct Row
    {
        float mix;
        bool bypass;
        int room;
    };
    const Row rows[] = {{0.0f, false, -10000}, {1.1f, false, 1000}, {1.0f, false, 0}, {0.1f, false, -2000}, {1.1f, true, -10000}};
    for (const Row& row : rows)
    {
        source->SetReverbZoneMix(row.mix);
        source->SetBypassReverbZones(row.bypass);
        source->UpdateAll3D();
        FMOD_REVERB_CHANNELPROPERTIES props = {};
        source->GetMainChannel()->getReverbProperties(&props);
        EXPECT_EQ(row.room, props.Room) << row.mix;
        EXPECT_EQ(180.0f, kit->m_Spread);
    }
    source->SetSpatialBlend(0.25f);
    source->SetStereoPan(-3.0f);
    EXPECT_EQ(-1.0f, source->GetStereoPan());
    EXPECT_EQ(0.25f, kit->m_PanLevel);
    EXPECT_EQ(-1.0f, kit->m_Pan);
}

TEST_F(AudioComponents, AListenersFirstVelocityIsZeroAndItsOrientationReachesTheKit)
{
    GameObject* go = MakeObject(Vector3f(5, 1, -2));
    AudioListener* listener = NewObject<AudioListener>();
    go->AddComponentInternal(listener);
    go->Activate();
    EXPECT_EQ(listener, manager->GetAudioListener());
    Calls().calls.clear();
    listener->DoUpdate();
    auto* recording = dynamic_cast<KitRecording::RecordingSystem*>(manager->GetFMODSystem());
    SystemImpl* kit = dynamic_cast<SystemImpl*>(recording ? recording->m_Inner : manager->GetFMODSystem());
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(5.0f, kit->m_ListenerPos.x);
    EXPECT_EQ(0.0f, kit->m_ListenerVel.x);
    EXPECT_EQ(0.0f, kit->m_ListenerVel.y);
    EXPECT_EQ(1.0f, kit->m_ListenerForward.z);
    EXPECT_EQ(1.0f, kit->m_ListenerUp.y);
    // A source 2 m away measures its distance from the listener's recorded position.
    AudioSource* source = MakeSource(nullptr, Vector3f(3, 1, -2));
    source->SetRolloffMode(kRolloffLinear);
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(4.0f);
    EXPECT_FLOAT_EQ(0.5f, source->GetAttenuation());
}

TEST_F(AudioComponents, OldDataRolloffAndOld2DSoundsStayDry)
{
    AudioSource* source = MakeSource(nullptr);
    source->m_Volume = 1.0f;
    source->m_MaxDistance = 500.0f;
    source->ConvertLegacyRolloff(1.0f, 0.0f, 1.0f);
    const AnimationCurve& curve = source->GetCustomCurve(kRolloffCustomCurve);
    ASSERT_GT(curve.GetKeyCount(), 3);
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(0).value);  // 1 - r is not positive
    for (int k = 1; k < curve.GetKeyCount(); ++k)
    {
        const float d = curve.GetKey(k).time;
        EXPECT_NEAR(std::min(1.0f, 1.0f / d), curve.GetKey(k).value, 1e-6f) << d;
    }
    EXPECT_EQ(500.0f, curve.GetKey(curve.GetKeyCount() - 1).time);
    // Old data with a clip that is not 3D: 2D and dry.
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->m_Legacy3D = false;
    source->m_AudioClip = PPtr<AudioClip>(clip);
    source->SetSpatialBlend(1.0f);
    source->SetReverbZoneMix(1.0f);
    source->m_LoadedOldVersion = true;
    source->CheckConsistency();
    EXPECT_EQ(0.0f, source->GetSpatialBlend());
    EXPECT_EQ(0.0f, source->GetReverbZoneMix());
    clip->m_Legacy3D = true;
    source->SetSpatialBlend(1.0f);
    source->CheckConsistency();
    EXPECT_EQ(1.0f, source->GetSpatialBlend());
}

namespace
{
// The first stored layout of a source, as old data holds it: the behaviour's fields, then a clip,
// the volume limits and a rolloff factor.
struct VersionOneSourceLayout
{
    static const char* GetTypeString() { return "AudioSource"; }
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<AudioClip> clip;
    bool playOnAwake = true;
    float volume = 0.8f, pitch = 1.25f, minVolume = 0.1f, maxVolume = 0.9f, rolloffFactor = 0.5f;
    bool loop = true;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject", 0x10041);
        transfer.Transfer(enabled, "m_Enabled", 0x101);
        transfer.Align();
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};
}  // namespace

TEST_F(AudioComponents, VersionOneDataReadThroughTheSafeReaderBuildsItsRolloffCurve)
{
    VersionOneSourceLayout old;
    TypeTree tree;
    GenerateTypeTreeOf(old, tree, 0);
    ASSERT_EQ(1, tree.GetNode(0).m_Version);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryStreamWriter provider(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        writer.TransferRoot(old);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    AudioSource* read = NewObject<AudioSource>();
    read->Reset();
    read->m_MaxDistance = 40.0f;  // not in the old layout: kept
    read->m_DopplerLevel = 0.25f;
    MemoryStreamReader provider(data);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
    read->VirtualRedirectTransfer(reader);
    // Every field was read (the last one's padding to 4 bytes is all that follows).
    EXPECT_EQ(data.size(), (reader.GetCachedReader().EndRead() + 3) & ~size_t(3));
    EXPECT_TRUE(read->m_PlayOnAwake);
    EXPECT_TRUE(read->m_Loop);
    EXPECT_EQ(0.8f, read->GetVolume());
    EXPECT_EQ(1.25f, read->GetPitch());
    EXPECT_EQ(40.0f, read->m_MaxDistance);
    EXPECT_EQ(0.25f, read->m_DopplerLevel);
    EXPECT_EQ(kRolloffCustom, read->m_RolloffMode);
    EXPECT_TRUE(read->m_LoadedOldVersion);
    // The curve: volume / ((d - 1) r + 1) held within the old limits, in distance units (not rescaled),
    // from 0 to the maximum distance; at 0 the volume / (1 - r).
    const AnimationCurve& curve = read->GetCustomCurve(kRolloffCustomCurve);
    ASSERT_GT(curve.GetKeyCount(), 5);
    const auto law = [](double d) { return std::clamp(0.8 / ((d - 1.0) * 0.5 + 1.0), 0.1, 0.9); };
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.9f, curve.GetKey(0).value);  // 0.8 / 0.5 = 1.6, held at the maximum
    bool sawMinimum = false, sawBetween = false;
    for (int k = 1; k < curve.GetKeyCount(); ++k)
    {
        const float d = curve.GetKey(k).time;
        EXPECT_GT(d, curve.GetKey(k - 1).time);
        EXPECT_NEAR(law(d), curve.GetKey(k).value, 1e-6) << d;
        sawMinimum |= curve.GetKey(k).value == 0.1f;
        sawBetween |= curve.GetKey(k).value > 0.1f && curve.GetKey(k).value < 0.9f;
    }
    EXPECT_EQ(40.0f, curve.GetKey(curve.GetKeyCount() - 1).time);
    EXPECT_TRUE(sawMinimum);
    EXPECT_TRUE(sawBetween);
    DestroySingleObject(read);
}

TEST_F(AudioComponents, LowPassFiltersTakeTheirCutoffFromTheDistanceAndShapeTheSourcesSound)
{
    // Defaults and the cutoff mapping.
    AudioLowPassFilter* loose = NewObject<AudioLowPassFilter>();
    loose->Reset();
    EXPECT_NEAR(10.0f + 21990.0f * 0.22727273f, loose->GetCutoffFrequency(), 1e-3f);
    EXPECT_NEAR(5007.7f, loose->GetCutoffFrequency(), 0.1f);
    EXPECT_EQ(1.0f, loose->GetLowpassResonanceQ());
    loose->SetCutoffFrequency(22000.0f);
    EXPECT_EQ(1.0f, loose->GetCurve().GetKey(0).value);
    EXPECT_EQ(22000.0f, loose->GetCutoffFrequency());
    loose->SetCutoffFrequency(5.0f);
    EXPECT_EQ(0.0f, loose->GetCurve().GetKey(0).value);
    EXPECT_EQ(10.0f, loose->GetCutoffFrequency());
    loose->m_LowpassResonanceQ = 40.0f;
    loose->CheckConsistency();
    EXPECT_EQ(10.0f, loose->GetLowpassResonanceQ());
    AnimationCurve four;
    four.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    four.AddKey(AnimationCurve::Keyframe(4.0f, 0.0f));
    loose->SetCustomLowpassLevelCurve(four);
    EXPECT_EQ(1.0f, loose->GetCurve().GetKey(1).time);
    AnimationCurve atZero;
    atZero.AddKey(AnimationCurve::Keyframe(0.0f, 0.5f));
    atZero.AddKey(AnimationCurve::Keyframe(0.0f, 0.25f));
    loose->SetCustomLowpassLevelCurve(atZero);  // stays unscaled, nothing non-finite
    for (int k = 0; k < loose->GetCurve().GetKeyCount(); ++k)
        EXPECT_TRUE(std::isfinite(loose->GetCurve().GetKey(k).time));
    DestroySingleObject(loose);

    // A listener at the origin; a source 2 m away with MaxDistance 4 and a falling cutoff curve.
    GameObject* ears = MakeObject(Vector3f(0, 0, 0));
    AudioListener* listener = NewObject<AudioListener>();
    ears->AddComponentInternal(listener);
    AudioLowPassFilter* heard = NewObject<AudioLowPassFilter>();
    heard->Reset();
    heard->SetCutoffFrequency(2000.0f);
    ears->AddComponentInternal(heard);
    ears->Activate();
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 4096.0f / 48000);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip, Vector3f(2, 0, 0));
    source->SetSpatialBlend(0.0f);
    source->SetMaxDistance(4.0f);
    GameObject* go = source->GetGameObjectPtr();
    go->Deactivate(kNormalDeactivate);
    AudioLowPassFilter* filter = NewObject<AudioLowPassFilter>();
    filter->Reset();
    AnimationCurve ramp;
    ramp.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, -1.0f, -1.0f));
    ramp.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f, -1.0f, -1.0f));
    filter->SetCustomLowpassLevelCurve(ramp);
    filter->SetLowpassResonanceQ(2.0f);
    go->AddComponentInternal(filter);
    go->Activate();
    ASSERT_NE(nullptr, filter->GetDSP());
    source->Play();
    manager->Update();
    float cutoff = 0, resonance = 0;
    ASSERT_EQ(FMOD_OK, filter->GetDSP()->getParameter(0, &cutoff, nullptr, 0));
    ASSERT_EQ(FMOD_OK, filter->GetDSP()->getParameter(1, &resonance, nullptr, 0));
    EXPECT_NEAR(0.5f * 21990.0f + 10.0f, cutoff, 1.0f);  // the curve at 2 / 4
    EXPECT_EQ(2.0f, resonance);
    ASSERT_NE(nullptr, heard->GetDSP());
    ASSERT_EQ(FMOD_OK, heard->GetDSP()->getParameter(0, &cutoff, nullptr, 0));
    EXPECT_NEAR(2000.0f, cutoff, 0.01f);  // the listener's: its first key
    // A one-key curve of 0 gives 10 Hz at any distance.
    AnimationCurve closed;
    closed.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
    filter->SetCustomLowpassLevelCurve(closed);
    source->GetGameObjectPtr()->QueryComponentTransform()->SetLocalPosition(Vector3f(3.5f, 0, 0));
    manager->Update();
    ASSERT_EQ(FMOD_OK, filter->GetDSP()->getParameter(0, &cutoff, nullptr, 0));
    EXPECT_EQ(10.0f, cutoff);
    // The source's sound goes through both units: its constant level rises slowly from silence
    // behind a 10 Hz cutoff instead of starting at once.
    for (int i = 0; i < 2; ++i)
        manager->Update();
    const std::vector<int16_t> left = LeftChannel();
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    ASSERT_LT(first + 1024, left.size());
    EXPECT_LT(std::abs((int)left[first]), 50);
    EXPECT_GT(std::abs((int)left[first + 1023]), std::abs((int)left[first]));
}

TEST_F(AudioComponents, LowPassCurvesOfOldDataAreRescaledByTheSourcesMaximumDistance)
{
    AudioSource* source = MakeSource(nullptr);
    source->SetMaxDistance(50.0f);
    AudioLowPassFilter* written = NewObject<AudioLowPassFilter>();
    written->Reset();
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    curve.AddKey(AnimationCurve::Keyframe(25.0f, 0.2f));
    written->m_LowpassLevelCustomCurve = curve;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteStoredForm(*written, data));
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        TypeTree tree;
        ASSERT_EQ(3, TypeTreeAsVersion(*written, version, tree));
        AudioLowPassFilter* read = NewObject<AudioLowPassFilter>();
        SafeReadStoredForm(*read, tree, data);
        source->GetGameObjectPtr()->AddComponentInternal(read);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FLOAT_EQ(version == 2 ? 0.5f : 25.0f, read->GetCurve().GetKey(1).time);
        GameObject::RemoveComponentFromGameObjectInternal(*read);
        DestroySingleObject(read);
    }
    DestroySingleObject(written);
}

namespace
{
// A built-in filter class as the tests see it: its fields by pointer, in stored order, with the
// default, range and unit parameter of each.
struct FilterField
{
    const char* name;
    float defaultValue, low, high;
    int parameter;
};
// The names of the top-level stored fields after the behaviour's.
std::vector<std::string> StoredFieldNames(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    std::vector<std::string> names;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Level == 1)
            names.push_back(tree.GetString(tree.GetNode(i).m_NameStrOffset));
    return names;
}
}  // namespace

TEST_F(AudioComponents, BuiltInFiltersDefaultsClampsStoredOrderAndParameters)
{
    // For each class: fields in stored order (the table's), default, range, unit parameter.
    struct Case
    {
        int classID;
        std::vector<FilterField> fields;
    };
    const Case cases[] = {
        {kClassIDAudioHighPassFilter, {{"m_CutoffFrequency", 5000, 10, 22000, 0}, {"m_HighpassResonanceQ", 1, 1, 10, 1}}},
        {kClassIDAudioEchoFilter, {{"m_Delay", 500, 10, 5000, 0}, {"m_DecayRatio", 0.5f, 0, 1, 1}, {"m_WetMix", 1, 0, 1, 4}, {"m_DryMix", 1, 0, 1, 3}}},
        {kClassIDAudioDistortionFilter, {{"m_DistortionLevel", 0.5f, 0, 1, 0}}},
        {kClassIDAudioChorusFilter,
         {{"m_DryMix", 0.5f, 0, 1, 0}, {"m_WetMix1", 0.5f, 0, 1, 1}, {"m_WetMix2", 0.5f, 0, 1, 2}, {"m_WetMix3", 0.5f, 0, 1, 3},
          {"m_Delay", 40, 0.1f, 100, 4}, {"m_Rate", 0.8f, 0, 20, 5}, {"m_Depth", 0.03f, 0, 1, 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        AudioFilter* filter = static_cast<AudioFilter*>(Object::Produce(c.classID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, filter);
        filter->Reset();
        // The fields by name through the safe reader's view: read and written as plain values.
        std::vector<std::string> names;
        for (const FilterField& f : c.fields)
            names.push_back(f.name);
        std::vector<std::string> stored = StoredFieldNames(*filter);
        ASSERT_GE(stored.size(), names.size());
        EXPECT_EQ(names, std::vector<std::string>(stored.end() - (ptrdiff_t)names.size(), stored.end()));
        // Each field, reached through the class's own members.
        auto field = [&](size_t i) -> float {
            switch (c.classID)
            {
            case kClassIDAudioHighPassFilter: { auto* f = static_cast<AudioHighPassFilter*>(filter); return i == 0 ? f->m_CutoffFrequency : f->m_HighpassResonanceQ; }
            case kClassIDAudioEchoFilter: { auto* f = static_cast<AudioEchoFilter*>(filter); const float v[4] = {(float)f->m_Delay, f->m_DecayRatio, f->m_WetMix, f->m_DryMix}; return v[i]; }
            case kClassIDAudioDistortionFilter: return static_cast<AudioDistortionFilter*>(filter)->m_DistortionLevel;
            default: { auto* f = static_cast<AudioChorusFilter*>(filter); const float v[7] = {f->m_DryMix, f->m_WetMix1, f->m_WetMix2, f->m_WetMix3, f->m_Delay, f->m_Rate, f->m_Depth}; return v[i]; }
            }
        };
        auto setAll = [&](float (*pick)(const FilterField&)) {
            switch (c.classID)
            {
            case kClassIDAudioHighPassFilter: { auto* f = static_cast<AudioHighPassFilter*>(filter); f->m_CutoffFrequency = pick(c.fields[0]); f->m_HighpassResonanceQ = pick(c.fields[1]); break; }
            case kClassIDAudioEchoFilter: { auto* f = static_cast<AudioEchoFilter*>(filter); f->m_Delay = (uint32_t)std::max(0.0f, pick(c.fields[0])); f->m_DecayRatio = pick(c.fields[1]); f->m_WetMix = pick(c.fields[2]); f->m_DryMix = pick(c.fields[3]); break; }
            case kClassIDAudioDistortionFilter: static_cast<AudioDistortionFilter*>(filter)->m_DistortionLevel = pick(c.fields[0]); break;
            default: { auto* f = static_cast<AudioChorusFilter*>(filter); float* v[7] = {&f->m_DryMix, &f->m_WetMix1, &f->m_WetMix2, &f->m_WetMix3, &f->m_Delay, &f->m_Rate, &f->m_Depth}; for (int i = 0; i < 7; ++i) *v[i] = pick(c.fields[i]); break; }
            }
        };
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_FLOAT_EQ(c.fields[i].defaultValue, field(i)) << c.fields[i].name;
        setAll([](const FilterField& f) { return f.low - 1.0f; });
        filter->CheckConsistency();
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_FLOAT_EQ(c.fields[i].low, field(i)) << c.fields[i].name;
        setAll([](const FilterField& f) { return f.high * 2.0f + 1.0f; });
        filter->CheckConsistency();
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_FLOAT_EQ(c.fields[i].high, field(i)) << c.fields[i].name;
        // In the scene each field reaches its unit parameter.
        setAll([](const FilterField& f) { return f.low + (f.high - f.low) * 0.25f; });
        GameObject* go = MakeObject(Vector3f(0, 0, 0));
        go->AddComponentInternal(filter);
        go->Activate();
        ASSERT_NE(nullptr, filter->GetDSP());
        for (size_t i = 0; i < c.fields.size(); ++i)
        {
            float sent = -1;
            ASSERT_EQ(FMOD_OK, filter->GetDSP()->getParameter(c.fields[i].parameter, &sent, nullptr, 0));
            EXPECT_NEAR(field(i), sent, 1e-4f) << c.fields[i].name;
        }
        bool bypass = true;
        filter->GetDSP()->getBypass(&bypass);
        EXPECT_FALSE(bypass);
        filter->SetEnabled(false);
        filter->GetDSP()->getBypass(&bypass);
        EXPECT_TRUE(bypass);
    }
    // The echo's lower bound compares the delay as a signed value.
    AudioEchoFilter* echo = NewObject<AudioEchoFilter>();
    echo->m_Delay = 3;
    echo->CheckConsistency();
    EXPECT_EQ(10u, echo->m_Delay);
    echo->m_Delay = 9000;
    echo->CheckConsistency();
    EXPECT_EQ(5000u, echo->m_Delay);
    echo->m_Delay = 0x80000000u;
    echo->CheckConsistency();
    EXPECT_EQ(10u, echo->m_Delay);
    DestroySingleObject(echo);
}

TEST_F(AudioComponents, ReverbPresetsAreTheTableAndSetTheFieldsTheReverbFilterSends)
{
    // The 27 rows as their golden lists them (index, then every field after Instance, flags in hex).
    std::ifstream golden(std::string(QORVA_SOURCE_DIR) + "/Runtime/Audio/Tests/reverb_presets.golden");
    int rows = 0;
    for (std::string line; std::getline(golden, line); ++rows)
    {
        std::istringstream in(line);
        int index;
        double env, envDiff, room, roomHF, roomLF, decay, decayHF, decayLF, refl, reflDelay, reverb, revDelay, modTime, modDepth, hf, lf, diff, dens;
        std::string flags;
        in >> index >> env >> envDiff >> room >> roomHF >> roomLF >> decay >> decayHF >> decayLF >> refl >> reflDelay >> reverb >> revDelay >> modTime >>
            modDepth >> hf >> lf >> diff >> dens >> flags;
        const AudioKit::FMOD_REVERB_PROPERTIES* p = GetReverbPreset(index);
        ASSERT_NE(nullptr, p) << index;
        EXPECT_EQ(0, p->Instance);
        EXPECT_EQ(env, p->Environment) << index;
        EXPECT_FLOAT_EQ(envDiff, p->EnvDiffusion) << index;
        EXPECT_EQ(room, p->Room) << index;
        EXPECT_EQ(roomHF, p->RoomHF) << index;
        EXPECT_EQ(roomLF, p->RoomLF) << index;
        EXPECT_FLOAT_EQ(decay, p->DecayTime) << index;
        EXPECT_FLOAT_EQ(decayHF, p->DecayHFRatio) << index;
        EXPECT_FLOAT_EQ(decayLF, p->DecayLFRatio) << index;
        EXPECT_EQ(refl, p->Reflections) << index;
        EXPECT_FLOAT_EQ(reflDelay, p->ReflectionsDelay) << index;
        EXPECT_EQ(reverb, p->Reverb) << index;
        EXPECT_FLOAT_EQ(revDelay, p->ReverbDelay) << index;
        EXPECT_FLOAT_EQ(modTime, p->ModulationTime) << index;
        EXPECT_FLOAT_EQ(modDepth, p->ModulationDepth) << index;
        EXPECT_FLOAT_EQ(hf, p->HFReference) << index;
        EXPECT_FLOAT_EQ(lf, p->LFReference) << index;
        EXPECT_FLOAT_EQ(diff, p->Diffusion) << index;
        EXPECT_FLOAT_EQ(dens, p->Density) << index;
        EXPECT_EQ(std::stoul(flags, nullptr, 16), p->Flags) << index;
    }
    EXPECT_EQ(27, rows);
    EXPECT_EQ(nullptr, GetReverbPreset(27));
    EXPECT_EQ(nullptr, GetReverbPreset(-1));

    // Preset 1 sends room -1000 and room HF -100 whatever those fields held; the room rolloff is
    // kept and never sent; a preset outside the table is the user's.
    GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioReverbFilter* filter = NewObject<AudioReverbFilter>();
    filter->Reset();
    EXPECT_EQ(27, filter->m_ReverbPreset);
    filter->m_Room = -5;
    filter->m_RoomHF = -7;
    filter->m_RoomRolloff = 10.0f;
    filter->m_DryLevel = -300;
    go->AddComponentInternal(filter);
    go->Activate();
    ASSERT_NE(nullptr, filter->GetDSP());
    filter->SetReverbPreset(1);
    float value = 0;
    filter->GetDSP()->getParameter(1, &value, nullptr, 0);
    EXPECT_EQ(-1000.0f, value);
    filter->GetDSP()->getParameter(2, &value, nullptr, 0);
    EXPECT_EQ(-100.0f, value);
    filter->GetDSP()->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(-300.0f, value);  // the dry level is the field's
    filter->GetDSP()->getParameter(3, &value, nullptr, 0);
    EXPECT_FLOAT_EQ(1.49f, value);
    filter->m_Room = -2;
    filter->Update();
    filter->GetDSP()->getParameter(1, &value, nullptr, 0);
    EXPECT_EQ(-1000.0f, value);  // the preset wins on every update
    filter->CheckConsistency();
    EXPECT_EQ(10.0f, filter->m_RoomRolloff);
    for (int preset : {27, 40, -3})
    {
        filter->SetReverbPreset(preset);
        filter->m_Room = -2500;
        filter->Update();
        filter->GetDSP()->getParameter(1, &value, nullptr, 0);
        EXPECT_EQ(-2500.0f, value) << preset;
    }
    // The stored order.
    const std::vector<std::string> stored = StoredFieldNames(*filter);
    const std::vector<std::string> expected = {"m_DryLevel",  "m_Room",      "m_RoomHF",    "m_RoomRolloff", "m_DecayTime",   "m_DecayHFRatio",
                                               "m_ReflectionsLevel", "m_ReverbLevel", "m_ReverbDelay", "m_Diffusion", "m_Density",
                                               "m_HFReference", "m_RoomLF", "m_LFReference", "m_ReflectionsDelay", "m_ReverbPreset"};
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(stored.end() - (ptrdiff_t)expected.size(), stored.end()));
}

TEST_F(AudioComponents, ResetGivesTheDefaultCurves)
{
    AudioSource* source = MakeSource(nullptr);
    source->Reset();
    const AnimationCurve& rolloff = source->GetCustomCurve(kRolloffCustomCurve);
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(1.0f, rolloff.GetKey(0).value);
    EXPECT_EQ(0.0f, rolloff.GetKey(1).value);
    EXPECT_EQ(0.0f, source->GetSpatialBlend());
    EXPECT_EQ(0.0f, source->GetSpread());
    EXPECT_EQ(1.0f, source->GetReverbZoneMix());
    source->SetMaxDistance(0.5f);  // below MinDistance: MinDistance
    EXPECT_EQ(1.0f, source->GetMaxDistance());
    source->SetMinDistance(9.0f);  // above MaxDistance: kept; the next check raises MaxDistance
    EXPECT_EQ(9.0f, source->GetMinDistance());
    source->CheckConsistency();
    EXPECT_GT(source->GetMaxDistance(), 9.0f);
}

// A stand-in body under the Rigidbody class id: the physics module is not part of this program. In
// a named namespace: the class macros define static members that an unnamed one would warn about.
namespace audiocomponenttests
{
class StandInBody : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(StandInBody, kClassIDRigidbody, Qorva::Component)
public:
    StandInBody(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
IMPLEMENT_OBJECT_CLASS(StandInBody, "Rigidbody", false, true)

}  // namespace audiocomponenttests
using audiocomponenttests::StandInBody;

namespace
{
// Answers one velocity for every body.
class TestPhysics : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody&, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return Vector3f(1, 2, 3); }
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
    void SetCapsuleHeight(Object&, float) override {}
    MonoObject* CreateScriptCollision(CollisionReport&) override { return nullptr; }
    int GetFirstReference(Object&) override { return 0; }
    int GetMeshColliderMesh(MeshCollider&) override { return 0; }
    void* CreateKitMesh(Mesh&, bool, const Matrix4x4f&, int) override { return nullptr; }
    void CookMesh(Mesh&, bool, bool, dynamic_array<uint8_t>&) override {}
    void SetClothSkinnedData(Cloth&, const Vector3f*, const Vector3f*, const void*, size_t, bool) override {}
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const void*) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateKitMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}
};
}  // namespace

TEST_F(AudioComponents, BodiesChooseFixedStepUpdatesAndGiveTheirVelocity)
{
    if (!Object::ClassIDToRTTI(kClassIDRigidbody))
        StandInBody::RegisterClassA();
    // A source on a child of a body updates in fixed steps, with the velocity of its own motion.
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject* parent = MakeObject(Vector3f(0, 0, 0));
    parent->AddComponentInternal(NewObject<StandInBody>());
    parent->Activate();
    AudioSource* child = MakeSource(clip, Vector3f(0, 0, 0));
    child->GetGameObject().QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    EXPECT_EQ(1, AudioManager::GetAutomaticUpdateMode(&child->GetGameObject()));
    EXPECT_EQ(2, AudioManager::GetAutomaticUpdateMode(MakeObject(Vector3f(0, 0, 0))));
    TestPhysics physics;
    SetIPhysics(&physics);
    child->Play();
    manager->Update();
    ASSERT_TRUE(child->GetMainChannel().IsValid());
    ChannelImpl* kit = KitChannelOf(child->GetMainChannel());
    ASSERT_NE(nullptr, kit);
    child->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5, 0, 0));
    manager->Update();  // frame update: not this source's mode
    EXPECT_EQ(0.0f, kit->m_Position.x);
    manager->FixedUpdate();
    EXPECT_EQ(5.0f, kit->m_Position.x);
    EXPECT_NE(1.0f, kit->m_Velocity.x);  // the parent's body does not lend its velocity
    // A body on the source's own object gives the velocity through the physics interface.
    AudioSource* riding = MakeSource(clip, Vector3f(0, 0, 0));
    riding->GetGameObject().AddComponentInternal(NewObject<StandInBody>());
    riding->Play();
    manager->Update();
    manager->FixedUpdate();
    ChannelImpl* ridingKit = KitChannelOf(riding->GetMainChannel());
    ASSERT_NE(nullptr, ridingKit);
    EXPECT_EQ(1.0f, ridingKit->m_Velocity.x);
    EXPECT_EQ(2.0f, ridingKit->m_Velocity.y);
    EXPECT_EQ(3.0f, ridingKit->m_Velocity.z);
    SetIPhysics(nullptr);
}

TEST_F(AudioComponents, VersionTwoCurvesAreRescaledToTheNormalisedDistance)
{
    AudioSource* source = MakeSource(nullptr);
    source->m_MaxDistance = 100.0f;
    AnimationCurve rolloff;
    rolloff.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.0f, -0.01f));
    rolloff.AddKey(AnimationCurve::Keyframe(100.0f, 0.0f, -0.01f, 0.0f));
    source->m_Curves[kRolloffCustomCurve] = rolloff;
    AnimationCurve blend;
    blend.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    blend.AddKey(AnimationCurve::Keyframe(50.0f, 0.0f));
    source->m_Curves[kSpatialBlendCurve] = blend;
    source->m_Curves[kReverbZoneMixCurve] = blend;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteStoredForm(*source, data));
    for (int version : {2, 4})
    {
        SCOPED_TRACE(version);
        TypeTree tree;
        ASSERT_EQ(4, TypeTreeAsVersion(*source, version, tree));
        AudioSource* read = NewObject<AudioSource>();
        EXPECT_EQ(data.size(), SafeReadStoredForm(*read, tree, data));
        const float scale = version == 2 ? 0.01f : 1.0f;
        const AnimationCurve& r = read->GetCustomCurve(kRolloffCustomCurve);
        ASSERT_EQ(2, r.GetKeyCount());
        EXPECT_FLOAT_EQ(100.0f * scale, r.GetKey(1).time);
        EXPECT_FLOAT_EQ(-0.01f / scale, r.GetKey(1).inSlope);
        EXPECT_FLOAT_EQ(50.0f * scale, read->GetCustomCurve(kSpatialBlendCurve).GetKey(1).time);
        // The reverb zone mix curve is not rescaled.
        EXPECT_FLOAT_EQ(50.0f, read->GetCustomCurve(kReverbZoneMixCurve).GetKey(1).time);
        EXPECT_EQ(version != 4, read->m_LoadedOldVersion);
        DestroySingleObject(read);
    }
}

// ---- spatializer plug-ins ----
namespace
{
// The test plug-in's spatializer formula (TestAudioEffectPlugin.c), for a constant mono input of
// `level` played at `volume` under constant-power panning: the fold gives volume x level, placed by
// the source's x in the listener's space.
void SpatializerReference(float level, float volume, float gain, float listenerX, float& left, float& right)
{
    const float pan = std::clamp(listenerX / 4.0f, -1.0f, 1.0f);
    const float m = volume * level;
    left = gain * m * (1.0f - pan) * 0.5f;
    right = gain * m * (1.0f + pan) * 0.5f;
}

template<class F> F PluginFunction(const char* name) { return reinterpret_cast<F>(dlsym(LoadTestEffectPlugin(), name)); }
}  // namespace

TEST_F(AudioComponents, SpatializerUnitsAreMadePerSourceFedTheirMatricesAndShapeTheMixByTheirFormula)
{
    ASSERT_NE(nullptr, LoadTestEffectPlugin());
    auto creates = PluginFunction<int (*)()>("TestSpatializerCreates");
    ASSERT_NE(nullptr, creates);
    manager->m_SpatializerPlugin = "TestSpatializer";
    // The listener at x = 1 faces back (turned half way about y): its local x is the world's -x.
    GameObject* ears = MakeObject(Vector3f(1, 0, 0));
    ears->QueryComponentTransform()->SetLocalRotation(Quaternionf(0, 1, 0, 0));
    ears->AddComponentInternal(NewObject<AudioListener>());
    ears->Activate();
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    const int before = creates();
    AudioSource* source = MakeSource(clip, Vector3f(3, 0, 0));
    AudioSource* other = MakeSource(nullptr, Vector3f(0, 0, 0));
    for (AudioSource* s : {source, other})
    {
        s->SetRolloffMode(kRolloffLinear);
        s->SetMinDistance(0.0f);
        s->SetMaxDistance(4.0f);
        s->SetDopplerLevel(0.0f);
        s->SetSpatialBlend(1.0f);
        EXPECT_EQ(nullptr, s->GetSpatializerDSP());
        EXPECT_FALSE(s->SetSpatializerFloat(0, 2.0f));
        s->SetSpatialize(true);
        ASSERT_NE(nullptr, s->GetSpatializerDSP());
        ASSERT_NE(nullptr, s->GetSpatializerData());
    }
    EXPECT_EQ(before + 2, creates());
    EXPECT_NE(source->GetSpatializerDSP(), other->GetSpatializerDSP());
    // Parameters round-trip per unit; an index the plug-in refuses answers false.
    float value = 0.0f;
    EXPECT_TRUE(other->SetSpatializerFloat(0, 3.0f));
    EXPECT_TRUE(source->GetSpatializerFloat(0, &value));
    EXPECT_EQ(1.0f, value);
    EXPECT_TRUE(other->GetSpatializerFloat(0, &value));
    EXPECT_EQ(3.0f, value);
    EXPECT_FALSE(source->SetSpatializerFloat(7, 1.0f));
    EXPECT_FALSE(source->GetSpatializerFloat(7, &value));

    source->SetSpread(90.0f);
    source->SetStereoPan(0.5f);
    source->Play();
    manager->Update();
    // The source's record: its own matrix, the listener's inverse, the evaluated values.
    const SpatializerData* data = source->GetSpatializerData();
    EXPECT_EQ(3.0f, data->sourcematrix[12]);
    EXPECT_NEAR(1.0f, data->listenermatrix[12], 1e-6f);  // x' = -(x - 1)
    EXPECT_NEAR(-1.0f, data->listenermatrix[0], 1e-6f);
    EXPECT_EQ(1.0f, data->spatialblend);
    EXPECT_EQ(90.0f, data->spread);
    EXPECT_EQ(0.5f, data->stereopan);
    EXPECT_EQ(1.0f, data->reverbzonemix);
    // The kit's own panning stays neutral, and its rolloff leaves the attenuation to the volume.
    ChannelImpl* kit = KitChannelOf(source->GetMainChannel());
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(1.0f, kit->m_PanLevel);
    EXPECT_EQ(180.0f, kit->m_Spread);
    EXPECT_EQ(0.0f, kit->m_Pan);
    EXPECT_EQ(1.0f, kit->m_Level3D);
    manager->Update();
    // The plug-in's distance law answers 0.25 and its gain becomes 3.
    EXPECT_TRUE(source->SetSpatializerFloat(1, 0.25f));
    EXPECT_FLOAT_EQ(0.25f, source->GetAttenuation());
    EXPECT_TRUE(source->SetSpatializerFloat(0, 3.0f));
    manager->Update();
    manager->Update();
    // Spatialize off: the unit goes.
    source->SetSpatialize(false);
    EXPECT_EQ(nullptr, source->GetSpatializerDSP());
    EXPECT_EQ(nullptr, source->GetSpatializerData());
    EXPECT_FALSE(source->SetSpatializerFloat(0, 1.0f));

    const std::vector<std::pair<int, int>> frames = StereoFrames();
    size_t first = 0;
    while (first < frames.size() && frames[first].first == 0)
        ++first;
    ASSERT_LT(first + 3 * 1024, frames.size());
    // Distance 2 of a linear 0 to 4 m: the engine's attenuation 0.5, as the source is fully 3D; the
    // source at listener x = -2.
    float left = 0, right = 0;
    SpatializerReference(8192.0f, 0.5f, 1.0f, -2.0f, left, right);
    EXPECT_NEAR(left, frames[first + 100].first, 1.0f);
    EXPECT_NEAR(right, frames[first + 100].second, 1.0f);
    EXPECT_NEAR(6144.0f * 0.5f, left, 1e-3f);  // 8192 x 0.5 x 0.75
    // After the change: the plug-in's 0.25 and gain 3.
    SpatializerReference(8192.0f, 0.25f, 3.0f, -2.0f, left, right);
    const std::pair<int, int> last = frames[first + 3 * 1024 - 100];
    EXPECT_NEAR(left, last.first, 1.0f);
    EXPECT_NEAR(right, last.second, 1.0f);
}

TEST_F(AudioComponents, SpatializerFailuresWarnAndLeaveTheSourceWithoutAUnit)
{
    ASSERT_NE(nullptr, LoadTestEffectPlugin());
    struct Row
    {
        const char* plugin;
        const char* warning;
    };
    const Row rows[] = {
        {"NoSuchSpatializer", "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
                              "settings, but the associated plugin was not found or initialized properly. Please make sure that the "
                              "selected spatializer is compatible with the target."},
        {"TestGain", "the associated plugin was not found"},  // an effect that is no spatializer
        {"TestSpatializerBroken", "Audio source failed to initialize audio spatializer. Please check that the project audio settings and "
                                  "make sure that the selected spatializer is compatible with the target."},
    };
    for (const Row& row : rows)
    {
        LogLines().clear();
        manager->m_SpatializerPlugin = row.plugin;
        AudioSource* source = MakeSource(nullptr);
        source->SetSpatialize(true);
        source->SetSpatialize(true);  // tried again, and said only once
        int warnings = 0;
        for (const std::string& line : LogLines())
            warnings += line.find("failed to initialize audio spatializer") != std::string::npos;
        EXPECT_TRUE(Logged(row.warning)) << row.plugin;
        EXPECT_EQ(1, warnings) << row.plugin;
        EXPECT_EQ(nullptr, source->GetSpatializerDSP()) << row.plugin;
        float value = 0.0f;
        EXPECT_FALSE(source->GetSpatializerFloat(0, &value)) << row.plugin;
    }
    // No spatializer configured: the kit's own panning, and nothing to say.
    LogLines().clear();
    manager->m_SpatializerPlugin = "";
    AudioSource* plain = MakeSource(nullptr);
    plain->SetSpatialize(true);
    EXPECT_EQ(nullptr, plain->GetSpatializerDSP());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(AudioComponents, VirtualVoicesSwitchTheirUnitsOffAndTheForcedPassFollowsTheSetting)
{
    ASSERT_NE(nullptr, LoadTestEffectPlugin());
    auto processes = PluginFunction<int (*)(const void*)>("TestSpatializerProcesses");
    ASSERT_NE(nullptr, processes);
    // One real voice: the source of the lower priority is virtual while the other plays.
    manager->m_RealVoiceCount = 1;
    manager->m_SpatializerPlugin = "TestSpatializer";
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* loud = MakeSource(clip);
    AudioSource* quiet = MakeSource(clip);
    loud->SetPriority(0);
    quiet->SetPriority(200);
    GameObject* go = quiet->GetGameObjectPtr();
    AudioEchoFilter* echo = NewObject<AudioEchoFilter>();
    echo->Reset();
    go->AddComponentInternal(echo);
    for (AudioSource* s : {loud, quiet})
    {
        s->SetLoop(true);
        s->SetSpatialize(true);
        ASSERT_NE(nullptr, s->GetSpatializerDSP());
        s->Play();
    }
    manager->Update();
    manager->Update();
    ASSERT_TRUE(quiet->IsVirtual());
    ASSERT_FALSE(loud->IsVirtual());
    auto active = [](DSP* dsp) {
        bool on = false;
        EXPECT_EQ(FMOD_OK, dsp->getActive(&on));
        return on;
    };
    EXPECT_FALSE(active(quiet->GetSpatializerDSP()));
    EXPECT_FALSE(active(echo->GetDSP()));
    EXPECT_TRUE(active(loud->GetSpatializerDSP()));
    // The virtual voice's unit does not run; the real one's runs every block.
    const int quietRuns = processes(quiet->GetSpatializerData()), loudRuns = processes(loud->GetSpatializerData());
    manager->Update();
    manager->Update();
    EXPECT_EQ(quietRuns, processes(quiet->GetSpatializerData()));
    EXPECT_EQ(loudRuns + 2, processes(loud->GetSpatializerData()));
    // Effects kept running while virtual: the forced pass switches them on at once.
    manager->m_VirtualizeEffects = false;
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(active(quiet->GetSpatializerDSP()));
    EXPECT_TRUE(active(echo->GetDSP()));
    manager->Update();
    EXPECT_EQ(quietRuns + 1, processes(quiet->GetSpatializerData()));
    // Virtualizing again, and the louder voice stops: the other becomes real and runs its units.
    manager->m_VirtualizeEffects = true;
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(active(quiet->GetSpatializerDSP()));
    loud->Stop(true);
    manager->Update();
    manager->Update();
    EXPECT_FALSE(quiet->IsVirtual());
    EXPECT_TRUE(active(quiet->GetSpatializerDSP()));
    EXPECT_TRUE(active(echo->GetDSP()));
    const int realRuns = processes(quiet->GetSpatializerData());
    manager->Update();
    EXPECT_EQ(realRuns + 1, processes(quiet->GetSpatializerData()));
    // A source that bypasses its effects keeps its filters off.
    quiet->SetBypassEffects(true);
    EXPECT_FALSE(active(echo->GetDSP()));
    EXPECT_TRUE(active(quiet->GetSpatializerDSP()));
}

TEST_F(AudioComponents, EachFailingCallOfTheSpatialUpdateIsReportedUnderItsOwnText)
{
    AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(clip);
    source->SetLoop(true);
    source->Play();
    manager->Update();
    ASSERT_TRUE(source->GetMainChannel().IsValid());
    struct Row
    {
        const char* kitCall;
        const char* text;
    };
    const Row rows[] = {
        {"Channel::set3DAttributes", "Error executing channel->set3DAttributes (&pos, &vel)"},
        {"Channel::set3DPanLevel", "Error executing channel->set3DPanLevel (spatialBlendLevel)"},
        {"Channel::set3DSpread", "Error executing channel->set3DSpread (spread * 360.0f)"},
        {"Channel::setPan", "Error executing channel->setPan (stereoPan)"},
        {"Channel::getReverbProperties", "Error executing channel->getReverbProperties (&props)"},
        {"Channel::setReverbProperties", "Error executing channel->setReverbProperties(&props)"},
    };
    for (const Row& row : rows)
    {
        LogLines().clear();
        Calls().Inject(row.kitCall, FMOD_ERR_INVALID_PARAM);
        source->UpdateAll3D();
        int sourceReports = 0;
        for (const std::string& line : LogLines())
            sourceReports += line.find("Runtime/Audio/AudioSource(") == 0;
        EXPECT_TRUE(Logged(row.text)) << row.kitCall;
        EXPECT_EQ(1, sourceReports) << row.kitCall;  // the one call, under no other text
    }
}

namespace
{
// A looping constant source panned right through a 20 ms echo plays alone for three blocks; then a
// source of higher priority starts on the left and takes the one real voice, and three more blocks
// are mixed. The WAV's stereo frames.
class VirtualVoiceEchoes : public AudioComponents
{
protected:
    std::vector<std::pair<int, int>> Run(bool virtualizeEffects)
    {
        manager->m_RealVoiceCount = 1;
        manager->m_VirtualizeEffects = virtualizeEffects;
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        AudioClip* clip = MakeClip("dc48k", 48000, 1, 1.0f);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        AudioSource* echoed = MakeSource(clip);
        AudioEchoFilter* echo = NewObject<AudioEchoFilter>();
        echo->Reset();
        echo->m_Delay = 20;
        echo->m_DecayRatio = 0.5f;
        echoed->GetGameObjectPtr()->AddComponentInternal(echo);
        echoed->SetSpatialBlend(0.0f);
        echoed->SetStereoPan(1.0f);
        echoed->SetPriority(200);
        echoed->SetLoop(true);
        echoed->Play();
        for (int i = 0; i < 3; ++i)
            manager->Update();
        AudioSource* loud = MakeSource(clip);
        loud->SetSpatialBlend(0.0f);
        loud->SetStereoPan(-1.0f);
        loud->SetPriority(0);
        loud->SetLoop(true);
        loud->Play();
        for (int i = 0; i < 3; ++i)
            manager->Update();
        EXPECT_TRUE(echoed->IsVirtual());
        return StereoFrames();
    }
    // The right channel over the last block before the sound layer lets go (the fourth block after
    // the louder source's start request).
    static int LoudestRightOfLastBlock(const std::vector<std::pair<int, int>>& frames, size_t& leftLevel)
    {
        size_t first = 0;
        while (first < frames.size() && frames[first].first == 0 && frames[first].second == 0)
            ++first;
        const size_t end = std::min(frames.size(), first + 6 * 1024);
        int loudest = 0;
        for (size_t k = end - 1024; k < end; ++k)
            loudest = std::max(loudest, std::abs(frames[k].second));
        leftLevel = (size_t)std::abs(frames[end - 1].first);
        return loudest;
    }
};
}  // namespace

// "Virtualize effects": the voice that lost the real voice stops running its echo, whose tail stops
// at once; without it, the echo keeps sounding the tail of what the voice played while it was real.
TEST_F(VirtualVoiceEchoes, WithEffectsVirtualizedTheVirtualVoicesEchoFallsSilent)
{
    size_t left = 0;
    const std::vector<std::pair<int, int>> frames = Run(true);
    EXPECT_EQ(0, LoudestRightOfLastBlock(frames, left));
    EXPECT_EQ(8192, (int)left);  // the louder source, fully left at constant power
}

TEST_F(VirtualVoiceEchoes, WithoutEffectVirtualizationTheVirtualVoicesEchoTailGoesOn)
{
    size_t left = 0;
    const std::vector<std::pair<int, int>> frames = Run(false);
    EXPECT_GT(LoudestRightOfLastBlock(frames, left), 100);
    EXPECT_EQ(8192, (int)left);
}

// ---- restarting the sound system ----
// A clip a script made (its frames set by SetData) plays again after AudioSettings.Reset's restart,
// and its output equals the same play without the restart within 1 LSB; its frames are those it
// held. Script filters get back the bypass their units had.
TEST_F(AudioComponents, AScriptMadeClipPlaysAgainAfterARestartAndScriptFiltersKeepTheirBypass)
{
    std::vector<float> sine(4800);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float)std::sin(2.0 * M_PI * 1000.0 * (double)i / 48000.0);
    // Plays the clip from its start on a 2D source for four blocks, restarting the sound system
    // first or not, and returns the WAV writer's frames.
    auto play = [&](bool restart, bool& framesKept) {
        AudioClip* clip = NewObject<AudioClip>();
        clips.push_back(clip);
        EXPECT_TRUE(clip->CreateUserSound("made", (int)sine.size(), 1, 48000, false));
        EXPECT_TRUE(clip->SetData(sine.data(), (unsigned)sine.size(), 0));
        AudioSource* source = MakeSource(clip);
        source->SetSpatialBlend(0.0f);
        if (restart)
        {
            EXPECT_TRUE(manager->ResetConfiguration(manager->GetConfiguration()));
        }
        std::vector<float> held(sine.size());
        framesKept = clip->GetData(held.data(), (unsigned)held.size(), 0) && held == sine;
        source->Play();
        for (int i = 0; i < 4; ++i)
            manager->Update();
        EXPECT_TRUE(source->IsPlaying());
        return StereoFrames();
    };
    bool keptWithout = false, keptAfterRestart = false;
    const std::vector<std::pair<int, int>> reference = play(false, keptWithout);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::vector<std::pair<int, int>> restarted = play(true, keptAfterRestart);
    EXPECT_TRUE(keptWithout);
    EXPECT_TRUE(keptAfterRestart);
    // The restart's gap: the WAV writer starts a new file when the system opens again, and the
    // restart mixes one more block of silence before it. The clip starts at a block boundary of
    // each file, a 1 kHz sine at half scale: from its first sound on, both hold the same frames.
    auto firstSound = [](const std::vector<std::pair<int, int>>& frames) {
        size_t at = 0;
        while (at < frames.size() && frames[at].first == 0 && frames[at].second == 0)
            ++at;
        return at;
    };
    const size_t a = firstSound(reference), b = firstSound(restarted);
    ASSERT_LT(a, reference.size());
    ASSERT_LT(b, restarted.size());
    EXPECT_EQ(a % 1024, b % 1024) << "both start at a block's boundary (the sine's first frame is silent)";
    const size_t compared = std::min(reference.size() - a, restarted.size() - b);
    EXPECT_GE(compared, 2048u);
    int worst = 0, loudest = 0;
    for (size_t i = 0; i < compared; ++i)
    {
        const std::pair<int, int>&x = reference[a + i], &y = restarted[b + i];
        worst = std::max({worst, std::abs(x.first - y.first), std::abs(x.second - y.second)});
        loudest = std::max(loudest, std::abs(y.first));
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(loudest, 8000) << "the restarted clip is heard";

    // Two script filters on an active object, one bypassed: after the restart both have units
    // again, with the bypass each had.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject* go = MakeObject(Vector3f(0, 0, 0));
    if (!Object::ClassIDToRTTI(kClassIDMonoBehaviour))
        MonoBehaviour::RegisterClassA();
    MonoBehaviour* owner = NewObject<MonoBehaviour>();
    ASSERT_NE(nullptr, owner);
    go->AddComponentInternal(owner);
    go->Activate();
    AudioCustomFilter bypassed(owner), running(owner);
    ASSERT_NE(nullptr, bypassed.GetDSP());
    ASSERT_NE(nullptr, running.GetDSP());
    ASSERT_EQ(FMOD_OK, bypassed.GetDSP()->setBypass(true));
    ASSERT_EQ(FMOD_OK, running.GetDSP()->setBypass(false));
    ASSERT_TRUE(manager->ResetConfiguration(manager->GetConfiguration()));
    ASSERT_NE(nullptr, bypassed.GetDSP());
    ASSERT_NE(nullptr, running.GetDSP());
    bool state = false;
    EXPECT_EQ(FMOD_OK, bypassed.GetDSP()->getBypass(&state));
    EXPECT_TRUE(state);
    EXPECT_EQ(FMOD_OK, running.GetDSP()->getBypass(&state));
    EXPECT_FALSE(state);
    bypassed.Cleanup();
    running.Cleanup();
}

// A listener pause, then AudioSettings.Reset's restart, on a kit that keeps its DSP clock through
// the restart and on one whose clock starts again at its init: the DSP time stands still through
// the pause, never runs backwards nor wraps through the restart and goes on from its value; a start
// scheduled 0.2 s (and a bit, to a time the double holds exactly) ahead of it lands that many
// frames after a sound started at once beside it.
class AudioRestartClock : public AudioComponents
{
protected:
    void PauseRestartAndSchedule(bool kitClockStartsAgain)
    {
        Calls().clockStartsAtInit = kitClockStartsAgain;
        for (int i = 0; i < 3; ++i)
            manager->Update();
        const double block = 1024 / 48000.0;
        const double before = manager->GetDSPTime();
        manager->SetPause(true);
        for (int i = 0; i < 4; ++i)
            manager->Update();
        EXPECT_DOUBLE_EQ(before, manager->GetDSPTime());
        manager->SetPause(false);
        EXPECT_DOUBLE_EQ(before, manager->GetDSPTime());
        // The paused ticks now outnumber all the ticks a restarted clock has mixed.
        const uint64_t clockAtRestart = manager->GetDSPClock();
        ASSERT_TRUE(manager->ResetConfiguration(manager->GetConfiguration()));
        EXPECT_GE(manager->GetDSPClock(), clockAtRestart) << "the DSP clock never runs backwards";
        const double restarted = manager->GetDSPTime();
        EXPECT_GE(restarted, before);
        EXPECT_LE(restarted, before + 4 * block);
        manager->Update();
        const double now = manager->GetDSPTime();
        EXPECT_DOUBLE_EQ(restarted + block, now);
        // Every clock value is the unpaused ticks plus the paused ones, as scheduled starts take them.
        const uint64_t nowTicks = (uint64_t)std::llround(now * 48000.0);
        EXPECT_EQ(manager->GetDSPClock(), nowTicks + manager->GetPausedDSPClockTotal());

        AudioClip* clip = MakeClip("dc48k", 48000, 1, 4096.0f / 48000);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        AudioSource* marker = MakeSource(clip);
        marker->SetSpatialBlend(0.0f);
        marker->SetStereoPan(-1.0f);
        AudioSource* note = MakeSource(clip);
        note->SetSpatialBlend(0.0f);
        note->SetStereoPan(1.0f);
        // 0.2 s ahead, rounded up to a multiple of 1/64 s (750 frames), which a double holds exactly.
        const uint64_t targetTicks = (nowTicks + 9600 + 749) / 750 * 750;
        marker->Play();
        note->Play((double)(targetTicks / 750) / 64.0);
        for (int i = 0; i < 14; ++i)
            manager->Update();
        const std::vector<std::pair<int, int>> frames = StereoFrames();
        size_t markerStart = 0, noteStart = 0;
        while (markerStart < frames.size() && frames[markerStart].first == 0)
            ++markerStart;
        while (noteStart < frames.size() && frames[noteStart].second == 0)
            ++noteStart;
        ASSERT_LT(markerStart, frames.size()) << "the sound started at once is heard";
        ASSERT_LT(noteStart, frames.size()) << "the scheduled sound is heard";
        EXPECT_EQ(targetTicks - nowTicks, noteStart - markerStart) << "the scheduled start lands on its frame";
        EXPECT_EQ(8192, frames[noteStart].second);
    }
};

TEST_F(AudioRestartClock, OnAKitThatKeepsItsClockTheDSPTimeGoesOnAndAScheduledStartLandsOnItsFrame)
{
    PauseRestartAndSchedule(false);
}

TEST_F(AudioRestartClock, OnAKitWhoseClockStartsAgainTheDSPTimeGoesOnAndAScheduledStartLandsOnItsFrame)
{
    PauseRestartAndSchedule(true);
}

// A script filter that had no unit when the system closed (nothing saved for it) gets one again after
// the restart, bypassed exactly while its behaviour is disabled; one that had a unit keeps its state.
TEST_F(AudioComponents, AScriptFilterWithNothingSavedIsBypassedAfterARestartExactlyWhileItsBehaviourIsDisabled)
{
    if (!Object::ClassIDToRTTI(kClassIDMonoBehaviour))
        MonoBehaviour::RegisterClassA();
    struct Row
    {
        bool enabled;
        bool hadUnit;
        bool bypassBefore;  // the unit's bypass when it had one
        bool expected;
    };
    const Row rows[] = {
        {true, false, false, false},
        {false, false, false, true},
        {false, true, false, false},  // saved: the unit ran although its behaviour was disabled
        {true, true, true, true},     // saved: bypassed although enabled
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string("enabled ") + (row.enabled ? "yes" : "no") + ", had a unit " + (row.hadUnit ? "yes" : "no"));
        GameObject* go = MakeObject(Vector3f(0, 0, 0));
        MonoBehaviour* owner = NewObject<MonoBehaviour>();
        ASSERT_NE(nullptr, owner);
        go->AddComponentInternal(owner);
        go->Activate();
        owner->SetEnabled(row.enabled);
        AudioCustomFilter filter(owner);
        ASSERT_NE(nullptr, filter.GetDSP());
        if (row.hadUnit)
            ASSERT_EQ(FMOD_OK, filter.GetDSP()->setBypass(row.bypassBefore));
        else
            filter.Cleanup();  // no unit: nothing to save when the system closes
        ASSERT_TRUE(manager->ResetConfiguration(manager->GetConfiguration()));
        ASSERT_NE(nullptr, filter.GetDSP());
        bool bypass = !row.expected;
        EXPECT_EQ(FMOD_OK, filter.GetDSP()->getBypass(&bypass));
        EXPECT_EQ(row.expected, bypass);
        filter.Cleanup();
    }
    for (const std::string& line : LogLines())
        EXPECT_EQ(std::string::npos, line.find("Error executing")) << line;
}

// A clip decompressed on load (the MPEG bank's two tones, 44.1 kHz) at pitch -1 on a 2D source plays
// its decoded frames (read back with GetData) from the last to the first, resampled to the 48 kHz output: each output frame
// against the frame the cursor stands on going down by 44,100 / 48,000 a frame, interpolated with the
// next one as the mixer does, computed here from the clip's own data; then silence.
TEST_F(AudioComponents, ADecompressedClipAtPitchMinusOnePlaysItsFramesBackwards)
{
    AudioClip* clip = MakeClip("mpeg_2", 44100, 2, 0.3f);
    clip->m_LoadType = kDecompressOnLoad;
    clip->m_CompressionFormat = 3;
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The decoded sound's own length (whole MPEG frames), which runs past the clip's 0.3 s.
    ASSERT_TRUE(clip->m_Sound.IsValid());
    const unsigned frames = clip->m_Sound->GetLengthPCM();
    ASSERT_GE(frames, clip->GetSampleCount());
    std::vector<float> data((size_t)frames * 2);
    ASSERT_TRUE(clip->GetData(data.data(), frames, 0));
    AudioSource* source = MakeSource(clip);
    source->SetSpatialBlend(0.0f);
    LogLines().clear();
    source->SetPitch(-1.0f);
    EXPECT_EQ(-1.0f, source->GetPitch());
    EXPECT_FALSE(Logged("Attempt to set pitch to a negative value"));
    // The WAV writer's file starts with the system: its frame n is DSP tick n.
    const uint64_t start = manager->GetDSPClock();
    source->Play();
    const int blocks = (int)(frames * 48000.0 / 44100.0 / 1024) + 3;
    for (int i = 0; i < blocks; ++i)
        manager->Update();
    const std::vector<std::pair<int, int>> written = StereoFrames();
    ASSERT_GE(written.size(), start + (size_t)blocks * 1024);
    const double step = 44100.0 / 48000.0;
    double cursor = frames - 1;
    size_t played = 0;
    for (size_t n = start; n < start + (size_t)blocks * 1024; ++n)
    {
        int expected[2] = {0, 0};
        if (cursor >= 0.0)
        {
            const size_t i = (size_t)cursor;
            const float frac = (float)(cursor - (double)i);
            const size_t next = i + 1 < frames ? i + 1 : i;
            for (int c = 0; c < 2; ++c)
            {
                const float a = data[2 * i + c], b = data[2 * next + c];
                expected[c] = (int)std::nearbyint((frac == 0.0f ? a : a + (b - a) * frac) * 32768.0f);
            }
            cursor -= step;
            ++played;
        }
        ASSERT_NEAR(expected[0], written[n].first, 1) << "output frame " << n - start;
        ASSERT_NEAR(expected[1], written[n].second, 1) << "output frame " << n - start;
    }
    EXPECT_EQ((size_t)std::floor((frames - 1) / step) + 1, played);
}

/*
 * Generates the audio games' sound data, wraps it in banks or a tracker module, and writes the
 * clips, sources, listener and effects that play it. After the Set functions have chosen the
 * games, AddClip appends the data to the resource file and makes the clips, AttachListener equips
 * the camera, DeclareSceneObjects makes the other objects and gives out local ids, and
 * AddSceneObjects fills them in and writes them. These steps share file-level pointers, several of
 * them null when their game is off, so they must run in this order.
 */
#include "DemoAudio.h"
#include "DemoKit.h"
#include "DemoAudioScript.h"
#include "DemoAudioVorbis.h"
#include "DemoMovie.h"

#include "DemoFileWriter.h"
#include "DemoMixer.h"

#include "Serialization/SerializeSharedTypes.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioReverbZone.h"
#include "Audio/AudioSource.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

// The spatializer game must be chosen before this call. The fields are set after Reset so that it
// cannot overwrite them.
AudioManager* NewDemoAudioManager(bool disableAudio)
{
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    audio->m_DisableAudio = disableAudio;
    if (demoaudio::IsSpatializerGame())
        audio->m_SpatializerPlugin = "TestSpatializer";
    return audio;
}

namespace demoaudio
{
namespace
{
bool gAudioGame = false;
bool gFilterGame = false;
bool gTrackerGame = false;
bool gOutputGame = false;
bool gLowPassGame = false;
bool gEffectsGame = false;
bool gReverbZoneGame = false;
bool gSpatializerGame = false;
AudioReverbZone* gZone = nullptr;  // the reverb-zone game's, on the camera beside the listener
AudioEchoFilter* gEcho = nullptr;        // the effects game's, on the 2D source
AudioHighPassFilter* gHighPass = nullptr;  // and on the 3D source
// Doubles as the MPEG game's switch: an empty path means the game is off.
std::string gMpegFrames;  // the MPEG game's frames file
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kFilterScriptLocalID = 910;  // in the managers' assets
const int64_t kProbeScriptLocalID = 911;
MonoScript* gFilterScript = nullptr;
MonoScript* gProbeScript = nullptr;  // the output game's
MonoBehaviour* gProbe = nullptr;
// Made at different times: the first in AttachListener, since it must be on the camera before the
// listener, the second in DeclareSceneObjects.
MonoBehaviour* gFilters[2] = {nullptr, nullptr};  // on the camera, on the 3D source
AudioSource* gCameraSource = nullptr;              // a clipless source beside the listener's filter
const int64_t kClipLocalID = 9900;  // in the shared assets
const int64_t kSongLocalID = 9901;
const int64_t kMpegLocalID = 9902;
const int64_t kNoiseLocalID = 9903;
const int64_t kFirstSceneLocalID = 9500;
AudioClip* gClip = nullptr;
AudioClip* gSong = nullptr;  // the tracker game's module
AudioClip* gMpeg = nullptr;  // the MPEG game's clip, kept compressed
AudioClip* gNoise = nullptr;  // the low-pass game's noise
AudioLowPassFilter* gLowPass = nullptr;
AudioListener* gListener = nullptr;

// Entry 0 of gSources is the 2D source and entry 1 the 3D one; AddSceneObjects picks the settings
// by that index.
struct SourceNode
{
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    AudioSource* source = nullptr;
};
SourceNode gSources[2];

// Appends the low byte first, whatever the host's byte order: 48000 is 0xBB80 and becomes 80 BB 00
// 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}
}  // namespace

bool IsAudioGame()
{
    return gAudioGame || gSpatializerGame || gFilterGame || gTrackerGame || gOutputGame || gLowPassGame || gEffectsGame || gReverbZoneGame || !gMpegFrames.empty() ||
           IsVorbisGame() || IsMovieGame();
}
void SetReverbZoneGame(bool reverbZoneGame) { gReverbZoneGame = reverbZoneGame; }
void SetSpatializerGame(bool spatializerGame) { gSpatializerGame = spatializerGame; }
bool IsSpatializerGame() { return gSpatializerGame; }

// Returns true without touching the disk when the game is off, so a caller need not ask first.
bool CopySpatializerPlugin(const std::string& dataFolder, const char* pluginFile)
{
    if (!gSpatializerGame)
        return true;
    std::error_code error;
    const std::filesystem::path plugins = std::filesystem::path(dataFolder) / "Plugins";
    std::filesystem::create_directories(plugins, error);
    std::filesystem::copy_file(pluginFile, plugins / (std::string(kSpatializerPluginName) + ".so"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        std::fprintf(stderr, "DemoGame: could not copy the spatializer plug-in '%s' into '%s': %s\n", pluginFile, plugins.c_str(),
                     error.message().c_str());
    return !error;
}
void SetEffectsGame(bool effectsGame) { gEffectsGame = effectsGame; }
void SetLowPassGame(bool lowPassGame) { gLowPassGame = lowPassGame; }
bool UsesScripts() { return gFilterGame || gOutputGame; }
void SetOutputGame(bool outputGame) { gOutputGame = outputGame; }
void SetAudioGame(bool audioGame) { gAudioGame = audioGame; }
bool IsFilterGame() { return gFilterGame; }
void SetFilterGame(bool filterGame) { gFilterGame = filterGame; }
bool IsTrackerGame() { return gTrackerGame; }
void SetMpegGame(const std::string& framesFile) { gMpegFrames = framesFile; }
void SetTrackerGame(bool trackerGame) { gTrackerGame = trackerGame; }

void AddFilterScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gFilterGame)
        gFilterScript = demokit::AddManagerScript("DemoHalfVolume", kFilterScriptLocalID, preload, managerAssets);
    if (gOutputGame)
        gProbeScript = demokit::AddManagerScript(ProbeScriptName(), kProbeScriptLocalID, preload, managerAssets);
}

void AddFilterRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    // Goes by the pointers and not by the game switches, so it lists exactly what AddFilterScript
    // made and must run after it.
    if (gFilterScript)
    {
        demokit::ListRuntimeScript(mono, managers, *gFilterScript, kManagerAssetsFile, kFilterScriptLocalID);
    }
    if (gProbeScript)
    {
        demokit::ListRuntimeScript(mono, managers, *gProbeScript, kManagerAssetsFile, kProbeScriptLocalID);
    }
}

namespace
{
MonoBehaviour* NewFilter(GameObject& go)
{
    MonoBehaviour* filter = demokit::AddBehaviour(go, *gFilterScript);
    return filter;
}
}  // namespace

namespace
{
// A bank of one sample (a header of 60 bytes, one sample header word, no names, then the data).
std::vector<uint8_t> MakeBank(const std::vector<uint8_t>& data, uint32_t mode, uint64_t frequencyIndex, uint64_t stereo, uint64_t frames)
{
    // The letters and eight 32-bit fields make 36 bytes, which the resize below pads to 60. With
    // the 8-byte sample header the data starts at byte 68, so a bank is 68 bytes longer than its
    // data.
    std::vector<uint8_t> bank = {'F', 'S', 'B', '5'};
    Put32(bank, 1);                   // version
    Put32(bank, 1);                   // samples
    Put32(bank, 8);                   // sample headers
    Put32(bank, 0);                   // name table
    Put32(bank, (uint32_t)data.size());
    Put32(bank, mode);
    Put32(bank, 0);                   // Vorbis layout
    Put32(bank, 0);                   // flags
    bank.resize(60, 0);               // bank value and identity: zero
    // Frequency index from bit 1, stereo flag at bit 5, data offset from bit 7, frame count from
    // bit 34, which leaves 30 bits for the count. Index 9 with 48000 mono frames gives 0x12 in the
    // low half and 48000 * 4 = 0x2EE00 in the high half, stored as 12 00 00 00 00 EE 02 00.
    const uint64_t word = (frequencyIndex << 1) | (stereo << 5) | (0ull << 7) | (frames << 34);  // data offset 0
    for (int i = 0; i < 8; ++i)
        bank.push_back((uint8_t)(word >> (8 * i)));
    bank.insert(bank.end(), data.begin(), data.end());
    return bank;
}
}  // namespace

std::vector<uint8_t> MakeSineBank()
{
    std::vector<uint8_t> data;
    for (int n = 0; n < kSineFrames; ++n)
    {
        // Clamped after rounding, because an amplitude of 1 would peak at 32768, one more than 16
        // bits can hold.
        const double s = std::nearbyint(kSineAmplitude * 32768.0 * std::sin(2.0 * M_PI * kSineFrequency * n / kSineRate));
        const int16_t v = (int16_t)std::max(-32768.0, std::min(32767.0, s));
        // Low byte first; the detour through uint16_t keeps a negative value's bit pattern, so -2
        // (0xFFFE) becomes FE FF.
        data.push_back((uint8_t)v);
        data.push_back((uint8_t)((uint16_t)v >> 8));
    }
    return MakeBank(data, 2, 9, 0, kSineFrames);  // 16-bit PCM, 48 kHz, mono
}

// Walks from header to header, since a frame's length follows from its own header, and refuses a
// stream it cannot follow to the exact end. On false, channels and frequency may already have been
// changed.
bool MakeMpegBank(const std::vector<uint8_t>& frames, std::vector<uint8_t>& bank, int& channels, int& frequency, unsigned& length)
{
    // MPEG-1 Layer III frames, one after another: their headers give the count, rate and channels.
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    // The zeros here and in the bit rates stand for indices without a usable value. The check
    // below refuses them, which also keeps a zero rate out of the division.
    static const int kRates[4] = {44100, 48000, 32000, 0};
    size_t at = 0;
    unsigned count = 0;
    channels = 0;
    frequency = 0;
    while (at + 4 <= frames.size())
    {
        // Headers are big-endian. In FF FB 90 00 the top 11 bits are the sync pattern, version 3
        // is MPEG-1, layer 1 is Layer III, bit rate index 9 is 128 kbit/s, rate index 0 is 44100
        // Hz and mode 0 is stereo.
        const uint32_t h = (uint32_t)frames[at] << 24 | (uint32_t)frames[at + 1] << 16 | (uint32_t)frames[at + 2] << 8 | frames[at + 3];
        const int bitrate = kBitrates[(h >> 12) & 15] * 1000, rate = kRates[(h >> 10) & 3];
        if ((h >> 21) != 0x7FF || ((h >> 19) & 3) != 3 || ((h >> 17) & 3) != 1 || bitrate == 0 || rate == 0)
            return false;
        if (frequency != 0 && rate != frequency)
            return false;
        frequency = rate;
        channels = ((h >> 6) & 3) == 3 ? 1 : 2;
        // The frame's length in bytes, header included, plus the padding bit: 144 * 128000 / 44100
        // rounds down to 417, or 418 with padding.
        at += (size_t)(144 * bitrate / rate) + ((h >> 9) & 1);
        ++count;
    }
    // Catches empty input, a last frame cut short (`at` is past the end) and a tail of one to
    // three bytes (`at` is before it). 32000 Hz passes the loop but is refused here, as just two
    // rates have an index below.
    if (count == 0 || at != frames.size() || (frequency != 48000 && frequency != 44100))
        return false;
    // An MPEG-1 Layer III frame holds 1152 samples per channel: 100 frames make 115200, or 2.4 s
    // at 48000 Hz.
    length = count * 1152;
    bank = MakeBank(frames, 11, frequency == 48000 ? 9 : 8, channels == 2 ? 1 : 0, length);
    return true;
}

// Lays the module out in the order a player reads it: title, sample headers, order table, tag,
// pattern, sample data. The part before the pattern is 20 + 31 * 30 + 2 + 128 + 4 = 1084 bytes,
// the pattern 64 * 4 * 4 = 1024 and the samples 48, in all 2156.
std::vector<uint8_t> MakeTrackerModule()
{
    // Sample 1: a sine of 32 samples; sample 2: a square of 16; both looped whole at volume 48.
    std::vector<uint8_t> samples[2];
    for (int n = 0; n < 32; ++n)
        samples[0].push_back((uint8_t)(int8_t)std::lround(100.0 * std::sin(2.0 * M_PI * n / 32)));
    for (int n = 0; n < 16; ++n)
        samples[1].push_back((uint8_t)(int8_t)(n < 8 ? 90 : -90));
    std::vector<uint8_t> mod(20, 0);
    // Copied into a field of 20 bytes, so the text must not grow beyond that; its 18 characters
    // leave two zeros.
    const char title[] = "qorva tracker test";
    std::copy(title, title + sizeof(title) - 1, mod.begin());
    // Unlike the bank, a module stores 16-bit values high byte first.
    const auto put16 = [&](unsigned v) {
        mod.push_back((uint8_t)(v >> 8));
        mod.push_back((uint8_t)v);
    };
    for (int i = 0; i < 31; ++i)
    {
        std::vector<uint8_t> name(22, 0);
        if (i < 2)
            name[0] = 't', name[1] = 'o', name[2] = 'n', name[3] = 'e', name[4] = ' ', name[5] = (uint8_t)('0' + i);
        mod.insert(mod.end(), name.begin(), name.end());
        // Lengths count 16-bit words: 32 bytes are 16 words and 16 bytes are 8, so a sample needs
        // an even number of bytes.
        const unsigned words = i < 2 ? (unsigned)samples[i].size() / 2 : 0;
        put16(words);
        mod.push_back(0);                  // finetune
        mod.push_back(i < 2 ? 48 : 0);     // volume
        put16(0);                          // loop start
        // Looping over the whole length turns a single short wave into a steady tone; a loop of
        // one word is the format's way to say no loop.
        put16(i < 2 ? words : 1);          // loop length
    }
    mod.push_back(1);    // song length: one pattern
    mod.push_back(127);
    // The order table's 128 positions all name pattern 0, the one pattern written.
    mod.resize(mod.size() + 128, 0);
    mod.push_back('M'), mod.push_back('.'), mod.push_back('K'), mod.push_back('.');
    // One pattern: notes on every channel at row 0, on channels 0 and 2 at row 4, a break at row 7.
    const unsigned periods[4] = {428, 340, 285, 214};  // C-2, E-2, G-2, C-3
    const int sampleOf[4] = {1, 2, 1, 2};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c)
        {
            unsigned period = 0, sample = 0, effect = 0, param = 0;
            if (r == 0 || (r == 4 && c % 2 == 0))
            {
                period = periods[(c + r) % 4];
                sample = (unsigned)sampleOf[(c + r) % 4];
            }
            else if (r == 7 && c == 0)
                effect = 0xD;
            // The sample number is split: its high bits share a byte with the top of the period,
            // its low bits with the effect. Period 428 (0x1AC) with sample 1 gives 01 AC 10 00;
            // the break gives 00 00 0D 00.
            mod.push_back((uint8_t)((sample & 0xF0) | (period >> 8)));
            mod.push_back((uint8_t)period);
            mod.push_back((uint8_t)(((sample & 0x0F) << 4) | effect));
            mod.push_back((uint8_t)param);
        }
    // The module stores no offsets: a player adds up the lengths in the headers, so the data must
    // follow in the headers' order.
    for (const std::vector<uint8_t>& data : samples)
        mod.insert(mod.end(), data.begin(), data.end());
    return mod;
}

namespace
{
// Returns in `offset` where the bytes begin, so several clips can share one file whatever it
// already holds. On false the offset means nothing.
bool AppendToResource(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t& offset)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // In append mode the position may still read as 0 before the first write, so it is moved to
    // the end before it is asked for.
    out.seekp(0, std::ios::end);
    offset = (uint64_t)out.tellp();
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)out;
}
}  // namespace

// Each block made here is appended before its clip is, since the clip records the block's offset
// and size. The sine is made in each game, because DeclareSceneObjects uses gClip untested. After
// a false return, blocks and clips already added stay.
bool AddClip(PreloadData& preload, DemoFileWriter& sharedAssets, const std::string& folder, const char* resourceFile)
{
    const std::vector<uint8_t> bank = MakeSineBank();
    const std::string path = folder + "/" + resourceFile;
    uint64_t offset = 0;
    if (!AppendToResource(path, bank, offset))
        return false;
    gClip = NewObject<AudioClip>();
    gClip->SetName("DemoSine");
    gClip->m_LoadType = kDecompressOnLoad;
    gClip->m_Channels = 1;
    gClip->m_Frequency = kSineRate;
    gClip->m_BitsPerSample = 16;
    gClip->m_Length = (float)kSineFrames / kSineRate;
    gClip->m_PreloadAudioData = true;
    gClip->m_Resource.m_Source = resourceFile;
    gClip->m_Resource.m_Offset = offset;
    gClip->m_Resource.m_Size = bank.size();
    gClip->m_CompressionFormat = 0;
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gClip->GetInstanceID()));
    sharedAssets.Add(*gClip, kClipLocalID);
    if (!gMpegFrames.empty())
    {
        // The MPEG game's bank of the frames given, its clip kept compressed in memory.
        std::ifstream in(gMpegFrames, std::ios::binary);
        // A file that cannot be opened reads as no bytes, which MakeMpegBank refuses, so a wrong
        // path ends in false.
        const std::vector<uint8_t> frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> mpegBank;
        int channels = 0, frequency = 0;
        unsigned length = 0;
        if (!MakeMpegBank(frames, mpegBank, channels, frequency, length) || !AppendToResource(path, mpegBank, offset))
            return false;
        gMpeg = NewObject<AudioClip>();
        gMpeg->SetName("DemoMpeg");
        gMpeg->m_LoadType = kCompressedInMemory;
        gMpeg->m_Channels = channels;
        gMpeg->m_Frequency = frequency;
        gMpeg->m_BitsPerSample = 16;
        gMpeg->m_Length = (float)length / frequency;
        gMpeg->m_PreloadAudioData = true;
        gMpeg->m_Resource.m_Source = resourceFile;
        gMpeg->m_Resource.m_Offset = offset;
        gMpeg->m_Resource.m_Size = mpegBank.size();
        gMpeg->m_CompressionFormat = 3;
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gMpeg->GetInstanceID()));
        sharedAssets.Add(*gMpeg, kMpegLocalID);
    }
    if (!AddVorbisClip(preload, sharedAssets, path, resourceFile) || !AddMovieAssets(preload, sharedAssets))
        return false;
    if (gLowPassGame)
    {
        // The low-pass game's noise: a second of 16-bit values of a fixed sequence, at about half scale.
        std::vector<uint8_t> data;
        uint32_t seed = 61;
        for (int n = 0; n < kSineRate; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            // Takes the upper 16 bits, since the low bits of such a generator repeat after short
            // periods, centres them on zero and halves them: -16384 to 16383. The first step gives
            // seed 1115440248, upper half 17020, less 32768 is -15748, halved -7874.
            const int16_t v = (int16_t)((int32_t)(seed >> 16) - 32768) / 2;
            data.push_back((uint8_t)v);
            data.push_back((uint8_t)((uint16_t)v >> 8));
        }
        const std::vector<uint8_t> noiseBank = MakeBank(data, 2, 9, 0, kSineRate);
        if (!AppendToResource(path, noiseBank, offset))
            return false;
        gNoise = NewObject<AudioClip>();
        gNoise->SetName("DemoNoise");
        gNoise->m_LoadType = kDecompressOnLoad;
        gNoise->m_Channels = 1;
        gNoise->m_Frequency = kSineRate;
        gNoise->m_BitsPerSample = 16;
        gNoise->m_Length = 1.0f;
        gNoise->m_PreloadAudioData = true;
        gNoise->m_Resource.m_Source = resourceFile;
        gNoise->m_Resource.m_Offset = offset;
        gNoise->m_Resource.m_Size = noiseBank.size();
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gNoise->GetInstanceID()));
        sharedAssets.Add(*gNoise, kNoiseLocalID);
        demomixer::AddMixer(preload, sharedAssets);
    }
    if (!gTrackerGame)
        return true;
    // The tracker game's module follows the bank in the same resource file.
    const std::vector<uint8_t> module = MakeTrackerModule();
    if (!AppendToResource(path, module, offset))
        return false;
    gSong = NewObject<AudioClip>();
    gSong->SetName("DemoSong");
    gSong->m_LoadType = kDecompressOnLoad;
    gSong->m_Channels = 2;
    gSong->m_Frequency = kSineRate;
    gSong->m_BitsPerSample = 16;
    // The 8 rows up to the break, at the format's default of 6 ticks a row and 20 ms a tick: 8 * 6
    // * 0.02 = 0.96 s.
    gSong->m_Length = 0.96f;
    // The resource holds the module itself, with no bank around it, so the clip has to say so.
    gSong->m_IsTrackerFormat = true;
    gSong->m_PreloadAudioData = true;
    gSong->m_Resource.m_Source = resourceFile;
    gSong->m_Resource.m_Offset = offset;
    gSong->m_Resource.m_Size = module.size();
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gSong->GetInstanceID()));
    sharedAssets.Add(*gSong, kSongLocalID);
    return true;
}

void AttachListener(GameObject& camera)
{
    // The listener's filter comes first on the camera, so that it is there when the listener wakes.
    if (gFilterGame)
        gFilters[0] = NewFilter(camera);
    gListener = NewObject<AudioListener>();
    GameObject::AddComponentInternal(camera, gListener);
    AttachMovieQuad(camera);
    // The reverb-zone game's zone surrounds the listener: the generic preset, 5 to 10 m.
    if (gReverbZoneGame)
    {
        gZone = NewObject<AudioReverbZone>();
        gZone->Reset();
        gZone->m_MinDistance = 5.0f;
        gZone->m_MaxDistance = 10.0f;
        GameObject::AddComponentInternal(camera, gZone);
    }
    // A source without a clip on the same object would play the script filter, which the listener
    // holds already: it says so and plays nothing.
    if (gFilterGame)
    {
        gCameraSource = NewObject<AudioSource>();
        GameObject::AddComponentInternal(camera, gCameraSource);
        gCameraSource->Reset();
    }
}

// Gives the audio objects their ids before they are written, so that references between them
// resolve whichever comes first. AddSceneObjects counts from the same start in the same sequence:
// listener 9500, 2D node 9501 to 9503, 3D node 9504 to 9506, then the chosen games' objects from
// 9507. A new object must take the same place in both methods.
void DeclareSceneObjects(DemoFileWriter& scene, const char* sharedAssetsFile)
{
    scene.DeclareExternalObject(gClip->GetInstanceID(), sharedAssetsFile, kClipLocalID);
    if (gSong)
        scene.DeclareExternalObject(gSong->GetInstanceID(), sharedAssetsFile, kSongLocalID);
    if (gMpeg)
        scene.DeclareExternalObject(gMpeg->GetInstanceID(), sharedAssetsFile, kMpegLocalID);
    DeclareVorbisClip(scene, sharedAssetsFile);
    DeclareMovieObjects(scene, sharedAssetsFile);
    if (gNoise)
        scene.DeclareExternalObject(gNoise->GetInstanceID(), sharedAssetsFile, kNoiseLocalID);
    demomixer::DeclareSceneObjects(scene, sharedAssetsFile);
    int64_t id = kFirstSceneLocalID;
    scene.DeclareLocalObject(gListener->GetInstanceID(), id++);
    for (SourceNode& node : gSources)
    {
        node.gameObject = NewObject<GameObject>();
        node.transform = NewObject<Transform>();
        node.source = NewObject<AudioSource>();
        scene.DeclareLocalObject(node.gameObject->GetInstanceID(), id++);
        scene.DeclareLocalObject(node.transform->GetInstanceID(), id++);
        scene.DeclareLocalObject(node.source->GetInstanceID(), id++);
    }
    if (gLowPassGame)
    {
        gLowPass = NewObject<AudioLowPassFilter>();
        scene.DeclareLocalObject(gLowPass->GetInstanceID(), id++);
    }
    if (gEffectsGame)
    {
        gEcho = NewObject<AudioEchoFilter>();
        gHighPass = NewObject<AudioHighPassFilter>();
        scene.DeclareLocalObject(gEcho->GetInstanceID(), id++);
        scene.DeclareLocalObject(gHighPass->GetInstanceID(), id++);
    }
    if (gOutputGame)
    {
        scene.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
        gProbe = NewObject<MonoBehaviour>();
        scene.DeclareLocalObject(gProbe->GetInstanceID(), id++);
    }
    if (gFilterGame)
    {
        scene.DeclareExternalObject(gFilterScript->GetInstanceID(), kManagerAssetsFile, kFilterScriptLocalID);
        gFilters[1] = NewObject<MonoBehaviour>();
        scene.DeclareLocalObject(gFilters[0]->GetInstanceID(), id++);
        scene.DeclareLocalObject(gFilters[1]->GetInstanceID(), id++);
        scene.DeclareLocalObject(gCameraSource->GetInstanceID(), id++);
    }
    if (gZone)
        scene.DeclareLocalObject(gZone->GetInstanceID(), id++);
}

// Effects and scripts are attached inside the loop, before their game object is added to the
// scene, but are added themselves after it, where their ids come in the sequence.
void AddSceneObjects(DemoFileWriter& scene, const float cameraPosition[3])
{
    int64_t id = kFirstSceneLocalID;
    scene.Add(*gListener, id++);
    const char* names[2] = {"Audio 2D Right", "Audio 3D Left"};
    for (int i = 0; i < 2; ++i)
    {
        SourceNode& node = gSources[i];
        node.gameObject->SetName(names[i]);
        node.gameObject->SetActiveBitInternal(true);
        GameObject::AddComponentInternal(*node.gameObject, node.transform);
        if (gFilterGame && i == 1)
        {
            GameObject::AddComponentInternal(*node.gameObject, gFilters[1]);
            gFilters[1]->SetScript(PPtr<MonoScript>::FromInstanceID(gFilterScript->GetInstanceID()));
        }
        GameObject::AddComponentInternal(*node.gameObject, node.source);
        AudioSource& source = *node.source;
        source.Reset();
        // The sine is the default, and a game's own clip replaces it below. The last one to apply
        // wins: on the 3D source MPEG, Vorbis, movie, then the low-pass noise.
        source.m_AudioClip = PPtr<AudioClip>(gClip);
        source.m_PlayOnAwake = true;
        if (i == 0)
        {
            // 2D, panned fully right, at half volume, beside the listener (the tracker game's song).
            if (gSong)
                source.m_AudioClip = PPtr<AudioClip>(gSong);
            node.transform->SetLocalPosition(Vector3f(cameraPosition[0], cameraPosition[1], cameraPosition[2]));
            source.m_Volume = 0.5f;
            source.m_Pan2D = 1.0f;
            source.SetSpatialBlend(0.0f);
            // The effects game's echo: 20 ms, decay 0.5, dry 1, wet 0.5.
            if (gEcho)
            {
                gEcho->Reset();
                gEcho->m_Delay = 20;
                gEcho->m_DecayRatio = 0.5f;
                gEcho->m_DryMix = 1.0f;
                gEcho->m_WetMix = 0.5f;
                GameObject::AddComponentInternal(*node.gameObject, gEcho);
            }
        }
        else
        {
            // 3D, 2 m along the listener's left (the camera only pitches, so its left is world -x);
            // the MPEG game's compressed clip.
            if (gMpeg)
                source.m_AudioClip = PPtr<AudioClip>(gMpeg);
            if (AudioClip* vorbis = VorbisClip())
                source.m_AudioClip = PPtr<AudioClip>(vorbis);
            if (AudioClip* movie = MovieClip())
                source.m_AudioClip = PPtr<AudioClip>(movie);
            // The low-pass game's noise through a low-pass filter whose cutoff falls from 22 kHz at
            // the listener to 10 Hz at the maximum distance: 11,005 Hz at 2 of 4 m.
            // The effects game's high-pass: 1 kHz, Q 1.
            if (gHighPass)
            {
                gHighPass->Reset();
                gHighPass->m_CutoffFrequency = 1000.0f;
                gHighPass->m_HighpassResonanceQ = 1.0f;
                GameObject::AddComponentInternal(*node.gameObject, gHighPass);
            }
            if (gLowPass)
            {
                // The noise and the mixer group exist here because AddClip makes both under the
                // same switch that makes gLowPass.
                source.m_AudioClip = PPtr<AudioClip>(gNoise);
                source.m_OutputAudioMixerGroup = PPtr<Object>::FromInstanceID(demomixer::GetOutputGroupInstanceID());
                gLowPass->Reset();
                AnimationCurve ramp;
                // The slopes equal the line's own, -1, so the cubic between the keys is straight
                // and the level is 1 - t. Time is the distance over the maximum: 2 of 4 m is 0.5,
                // a level of 0.5.
                ramp.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, -1.0f, -1.0f));
                ramp.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f, -1.0f, -1.0f));
                gLowPass->SetCustomLowpassLevelCurve(ramp);
                gLowPass->m_LowpassResonanceQ = 1.0f;
                GameObject::AddComponentInternal(*node.gameObject, gLowPass);
            }
            node.transform->SetLocalPosition(Vector3f(cameraPosition[0] - 2.0f, cameraPosition[1], cameraPosition[2]));
            source.m_Volume = 1.0f;
            source.SetSpatialBlend(1.0f);
            // Linear rolloff over 0 to 4 m leaves 1 - 2 / 4 = 0.5 at the source's 2 m, the same
            // factor as the 2D source's volume.
            source.m_RolloffMode = kRolloffLinear;
            source.m_MinDistance = 0.0f;
            source.m_MaxDistance = 4.0f;
            source.m_DopplerLevel = 0.0f;
            source.m_Spatialize = gSpatializerGame;
        }
        if (gProbe && i == 0)
        {
            GameObject::AddComponentInternal(*node.gameObject, gProbe);
            gProbe->SetScript(PPtr<MonoScript>::FromInstanceID(gProbeScript->GetInstanceID()));
        }
        scene.Add(*node.gameObject, id++);
        scene.Add(*node.transform, id++);
        scene.Add(*node.source, id++);
    }
    if (gLowPass)
        scene.Add(*gLowPass, id++);
    // The echo and the high-pass are made together, so testing one stands for both.
    if (gEcho)
    {
        scene.Add(*gEcho, id++);
        scene.Add(*gHighPass, id++);
    }
    if (gProbe)
    {
        // Read before AddScriptType adds the entry, so that it is the index the new type receives.
        const int16_t scriptType = scene.NextScriptTypeIndex();
        if (scene.AddScriptType(gProbeScript->GetInstanceID(), ProbeScriptName()))
            scene.AddScriptComponent(*gProbe, id++, scriptType);
    }
    if (gFilterGame)
    {
        // Both filters run the same script, so one type entry and one index serve the two.
        const int16_t scriptType = scene.NextScriptTypeIndex();
        if (scene.AddScriptType(gFilterScript->GetInstanceID(), "DemoHalfVolume"))
            for (MonoBehaviour* filter : gFilters)
                scene.AddScriptComponent(*filter, id++, scriptType);
        scene.Add(*gCameraSource, id++);
    }
    if (gZone)
        scene.Add(*gZone, id++);
    // The movie's objects take no id from the counter above.
    AddMovieObjects(scene);
}
}  // namespace demoaudio

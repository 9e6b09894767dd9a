/*
 * Repacks an Ogg Vorbis file as an FSB5 bank of one sample and adds it to the demo's shared assets
 * as a clip. AddVorbisClip reads the file named through SetVorbisGame, has MakeVorbisBank split it
 * into packets and build the bank, appends that to the resource file and keeps the new clip in
 * gVorbis. DeclareVorbisClip refers to the clip from a scene by the same local ID, so it has an
 * effect only after AddVorbisClip succeeded.
 */
#include "DemoAudioVorbis.h"

#include "DemoFileWriter.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Audio/AudioClip.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Platform/AudioKit/KitFsbVorbis.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace demoaudio
{
namespace
{
std::string gOggFile;
AudioClip* gVorbis = nullptr;
const int64_t kVorbisLocalID = 9904;  // in the shared assets

// Writes the low byte first on any host, 0x1234 as 34 12; the wider writers build on this order.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, (uint32_t)v);
    Put32(out, (uint32_t)(v >> 32));
}

// The packets of an Ogg file's single logical stream, and the last page's granule position.
bool OggPackets(const std::vector<uint8_t>& ogg, std::vector<std::vector<uint8_t>>& packets, uint64_t& granule)
{
    // Lives outside the page loop, so a packet that runs over a page's end is joined with its rest
    // from the next page.
    std::vector<uint8_t> current;
    for (size_t at = 0; at < ogg.size();)
    {
        if (ogg.size() - at < 27 || std::memcmp(&ogg[at], "OggS", 4) != 0)
            return false;
        // Restarted on each page, so the caller ends up with the last page's value.
        granule = 0;
        for (int b = 0; b < 8; ++b)
            granule |= (uint64_t)ogg[at + 6 + b] << (8 * b);
        const size_t segments = ogg[at + 26];
        size_t body = at + 27 + segments;
        if (body > ogg.size())
            return false;
        for (size_t s = 0; s < segments; ++s)
        {
            const size_t lacing = ogg[at + 27 + s];
            if (body + lacing > ogg.size())
                return false;
            current.insert(current.end(), ogg.begin() + (long)body, ogg.begin() + (long)(body + lacing));
            body += lacing;
            // A segment of 255 bytes means the packet goes on; a shorter one ends it. 600 bytes
            // are laced 255, 255, 90, and 510 bytes 255, 255, 0.
            if (lacing < 255)
            {
                packets.push_back(current);
                current.clear();
            }
        }
        at = body;
    }
    // Vorbis starts with three header packets, so a fourth is the first audio.
    return packets.size() > 3;
}
}  // namespace

void SetVorbisGame(const std::string& oggFile) { gOggFile = oggFile; }
bool IsVorbisGame() { return !gOggFile.empty(); }
AudioClip* VorbisClip() { return gVorbis; }

bool MakeVorbisBank(const std::vector<uint8_t>& ogg, std::vector<uint8_t>& bank, int& channels, int& frequency, unsigned& length)
{
    std::vector<std::vector<uint8_t>> packets;
    uint64_t granule = 0;
    if (!OggPackets(ogg, packets, granule))
        return false;
    const std::vector<uint8_t>& ident = packets[0];
    // Byte 28 holds both block sizes as powers of two: 0xB8 is 256 and 2048 samples. Streams with
    // other sizes are refused.
    if (ident.size() < 30 || ident[0] != 1 || ident[28] != 0xB8)
        return false;
    channels = ident[11];
    frequency = (int)(ident[12] | ident[13] << 8 | ident[14] << 16 | (uint32_t)ident[15] << 24);
    const int rateCode = frequency == 48000 ? 9 : frequency == 44100 ? 8 : frequency == 32000 ? 7 : -1;
    if ((channels != 1 && channels != 2) || rateCode < 0)
        return false;
    // In Vorbis the last granule position counts the stream's frames per channel.
    length = (unsigned)granule;
    // The setup by its CRC when the kit knows it (the newer layout), else inline (the older one).
    const std::vector<uint8_t>& setup = packets[2];
    const uint32_t id = (uint32_t)crc32(0, setup.data(), (uInt)setup.size());
    std::vector<uint8_t> known;
    // A known CRC is not enough: the setup is left out of the bank only if the kit rebuilds it
    // byte for byte.
    const bool newer = AudioKit::BuildFsbVorbisSetupPacket(id, known) && known == setup;
    std::vector<uint8_t> data;
    for (size_t p = 3; p < packets.size(); ++p)
    {
        if (packets[p].size() > AudioKit::kFsbVorbisMaxPacket)
            return false;
        if (newer)
            Put16(data, (uint32_t)packets[p].size());
        else
        {
            Put32(data, (uint32_t)packets[p].size());
            // The older layout puts 16 zero bytes between length and packet, so 100 bytes take up
            // 120; the newer takes 102.
            data.resize(data.size() + 16, 0);
        }
        data.insert(data.end(), packets[p].begin(), packets[p].end());
    }
    // One Vorbis chunk (type 11), with no seek-table entries: seeks scan from the first packet.
    std::vector<uint8_t> chunk;
    if (newer)
    {
        Put32(chunk, id);
        Put32(chunk, 0);
    }
    else
    {
        Put32(chunk, 0);
        Put32(chunk, id);
        Put32(chunk, 0);
        Put32(chunk, (uint32_t)setup.size());
        chunk.insert(chunk.end(), setup.begin(), setup.end());
    }
    // The sample's 8-byte mode word, the 4-byte chunk word and the chunk: 20 bytes in the newer
    // layout.
    const uint32_t headersSize = 8 + 4 + (uint32_t)chunk.size();
    bank = {'F', 'S', 'B', '5'};
    Put32(bank, 1);  // version
    Put32(bank, 1);  // samples
    Put32(bank, headersSize);
    Put32(bank, 0);  // name table
    Put32(bank, (uint32_t)data.size());
    Put32(bank, 15);  // Vorbis
    Put32(bank, newer ? 1 : 0);
    Put32(bank, 0);  // flags
    // 36 bytes are written so far; zeros fill the header up to its fixed 60.
    bank.resize(60, 0);
    // Bit 0 announces a chunk, then come rate code, channels and, from bit 34, the length. The low
    // bits for 48000 Hz stereo are 1 + 18 + 32 = 51.
    Put64(bank, 1ull | (uint64_t)rateCode << 1 | (uint64_t)(channels - 1) << 5 | (uint64_t)length << 34);
    Put32(bank, (uint32_t)chunk.size() << 1 | 11u << 25);
    bank.insert(bank.end(), chunk.begin(), chunk.end());
    bank.insert(bank.end(), data.begin(), data.end());
    return true;
}

bool AddVorbisClip(PreloadData& preload, DemoFileWriter& sharedAssets, const std::string& resourcePath, const char* resourceFile)
{
    // No file given means nothing to add, which counts as success; a file that can't be read
    // yields no packets and fails below.
    if (gOggFile.empty())
        return true;
    std::ifstream in(gOggFile, std::ios::binary);
    const std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bank;
    int channels = 0, frequency = 0;
    unsigned length = 0;
    if (!MakeVorbisBank(ogg, bank, channels, frequency, length))
        return false;
    std::ofstream out(resourcePath, std::ios::binary | std::ios::app);
    // The end before writing is the bank's offset, as other banks may already lie in the file.
    out.seekp(0, std::ios::end);
    const uint64_t offset = (uint64_t)out.tellp();
    out.write(reinterpret_cast<const char*>(bank.data()), (std::streamsize)bank.size());
    // Leaving here keeps gVorbis null, so DeclareVorbisClip declares nothing.
    if (!out)
        return false;
    gVorbis = NewObject<AudioClip>();
    gVorbis->SetName("DemoVorbis");
    gVorbis->m_LoadType = kDecompressOnLoad;
    gVorbis->m_Channels = channels;
    gVorbis->m_Frequency = frequency;
    gVorbis->m_BitsPerSample = 16;
    gVorbis->m_Length = (float)length / frequency;
    gVorbis->m_PreloadAudioData = true;
    gVorbis->m_Resource.m_Source = resourceFile;
    gVorbis->m_Resource.m_Offset = offset;
    gVorbis->m_Resource.m_Size = bank.size();
    gVorbis->m_CompressionFormat = 1;  // Vorbis
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gVorbis->GetInstanceID()));
    sharedAssets.Add(*gVorbis, kVorbisLocalID);
    return true;
}

void DeclareVorbisClip(DemoFileWriter& scene, const char* sharedAssetsFile)
{
    if (gVorbis)
        scene.DeclareExternalObject(gVorbis->GetInstanceID(), sharedAssetsFile, kVorbisLocalID);
}
}  // namespace demoaudio

// Sounds: creation from files (through the file hooks), memory, raw PCM and PCM read callbacks;
// non-blocking opens on the loader thread; sample access with a two-part lock.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitOgg.h"
#include "Platform/AudioKit/KitTracker.h"
#include "Platform/AudioKit/KitWav.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
namespace
{
// Files above this size are refused instead of read into memory.
const size_t kMaxSoundFileBytes = 512u << 20;
// Used when an FMOD_OPENUSER creation info leaves decodebuffersize at zero. It sizes a stream's
// window, or each piece of the one-time fill of a sample made from a read callback.
const unsigned kDefaultDecodeFrames = 4096;

// Zero means the format has no fixed sample width here, as with FMOD_SOUND_FORMAT_MPEG. LoadSound
// turns that into FMOD_ERR_FORMAT before it divides by a frame size.
int BitsOf(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 8;
    case FMOD_SOUND_FORMAT_PCM16: return 16;
    case FMOD_SOUND_FORMAT_PCM24: return 24;
    case FMOD_SOUND_FORMAT_PCM32: return 32;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 32;
    default: return 0;
    }
}

// Holds a file's bytes while LoadSound parses them and frees them on every return path, so
// whatever a sound keeps must be copied out. It is filled by reference; a copy of the block would
// free the same memory twice.
struct ByteBlock
{
    uint8_t* data = nullptr;
    size_t size = 0;
    ~ByteBlock() { KitFree(data, FMOD_MEMORY_STREAM_FILE); }
};

// Reads the file (or the part of it that the creation info names) through the user callbacks of
// the creation info, else the system's file hooks, else the C library.
FMOD_RESULT ReadFileBytes(SystemImpl& system, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, ByteBlock& out)
{
    // The system's hooks run with a null userdata, unless open puts something there.
    FMOD_FILE_OPENCALLBACK open = system.m_FileOpen;
    FMOD_FILE_CLOSECALLBACK close = system.m_FileClose;
    FMOD_FILE_READCALLBACK read = system.m_FileRead;
    FMOD_FILE_SEEKCALLBACK seek = system.m_FileSeek;
    void* userdata = nullptr;
    // The four callbacks change together, and only when both open and read are given, so the
    // system's hooks are never mixed with the caller's. The caller's close and seek may still be
    // null, which the code below allows for.
    if (exinfo && exinfo->useropen && exinfo->userread)
    {
        open = exinfo->useropen;
        close = exinfo->userclose;
        read = exinfo->userread;
        seek = exinfo->userseek;
        userdata = exinfo->userdata;
    }
    // 64-bit offsets and lengths when given; the 32-bit fields otherwise.
    const uint64_t offset = !exinfo ? 0 : exinfo->fileoffset64 ? exinfo->fileoffset64 : exinfo->fileoffset;
    // Zero means everything from the offset to the end of the file.
    const uint64_t length = !exinfo ? 0 : exinfo->length64 ? exinfo->length64 : exinfo->length;
    if (!open || !read)
    {
        if (!name)
            return FMOD_ERR_INVALID_PARAM;
        FILE* file = std::fopen(name, "rb");
        if (!file)
            return FMOD_ERR_FILE_NOTFOUND;
        fseeko(file, 0, SEEK_END);
        const off_t fileSize = ftello(file);
        // The sign is tested first, since a negative size would become huge in the unsigned
        // comparison. An offset equal to the file size passes and yields an empty block.
        if (fileSize < 0 || (uint64_t)fileSize < offset || fseeko(file, (off_t)offset, SEEK_SET) != 0)
        {
            std::fclose(file);
            return FMOD_ERR_FILE_COULDNOTSEEK;
        }
        // For a file of 1,000 bytes and an offset of 200, 800 bytes remain; a length of 300 cuts
        // that to 300, while a length of 5,000 leaves it at 800.
        size_t want = (size_t)fileSize - offset;
        if (length > 0 && length < want)
            want = length;
        // The limit is on the part wanted, not on the whole file, so a short section of a very
        // large file still loads.
        if (want > kMaxSoundFileBytes)
        {
            std::fclose(file);
            return FMOD_ERR_MEMORY;
        }
        // At least one byte is asked for, so that a null result means a failed allocation and not
        // an empty file.
        out.data = static_cast<uint8_t*>(KitAlloc(want ? want : 1, FMOD_MEMORY_STREAM_FILE));
        if (!out.data)
        {
            std::fclose(file);
            return FMOD_ERR_MEMORY;
        }
        out.size = std::fread(out.data, 1, want, file);
        std::fclose(file);
        // Here a short read is an error, whereas the callback path below accepts one.
        return out.size == want ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }
    unsigned fileSize = 0;
    void* handle = nullptr;
    // The address of userdata is passed, so open may replace the pointer that read, seek and close
    // receive afterwards.
    FMOD_RESULT result = open(name, 0, &fileSize, &handle, &userdata);
    if (result != FMOD_OK)
        return result;
    // The file callbacks seek with 32-bit positions.
    if (offset > fileSize || offset > 0xFFFFFFFFu)
    {
        if (close)
            close(handle, userdata);
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    size_t want = (size_t)(fileSize - offset);
    if (length > 0 && length < want)
        want = (size_t)length;
    // From here on errors are kept in result instead of returned, so that every path reaches the
    // close at the end.
    if (want > kMaxSoundFileBytes)
        result = FMOD_ERR_MEMORY;
    // A missing seek callback matters only when the wanted part does not begin at the start of the
    // file.
    if (result == FMOD_OK && offset > 0)
        result = seek ? seek(handle, (unsigned)offset, userdata) : FMOD_ERR_FILE_COULDNOTSEEK;
    if (result == FMOD_OK)
    {
        out.data = static_cast<uint8_t*>(KitAlloc(want ? want : 1, FMOD_MEMORY_STREAM_FILE));
        if (!out.data)
            result = FMOD_ERR_MEMORY;
    }
    // Reads ask for at most 1 MiB at a time: 2.5 MiB takes at least three calls, of 1, 1 and 0.5
    // MiB, and more when the callback delivers less than asked.
    while (result == FMOD_OK && out.size < want)
    {
        unsigned got = 0;
        const unsigned ask = (unsigned)std::min<size_t>(want - out.size, 1u << 20);
        const FMOD_RESULT r = read(handle, out.data + out.size, ask, &got, userdata);
        // A callback that reports more than it was asked for must not push size past the
        // allocation.
        if (got > ask)
            got = ask;
        // Bytes are counted before the result is looked at, because a callback may deliver the
        // last ones together with FMOD_ERR_FILE_EOF.
        out.size += got;
        // An early end is not a failure: the block is then shorter than want, and size tells the
        // parsers how much there is. Stopping at zero bytes also keeps a callback that makes no
        // progress from looping forever.
        if (r == FMOD_ERR_FILE_EOF || (r == FMOD_OK && got == 0))
            break;
        if (r != FMOD_OK)
            result = r;
    }
    if (close)
        close(handle, userdata);
    return result;
}
}  // namespace

SoundImpl::SoundImpl(SystemImpl* system, FMOD_MODE mode) : m_System(system), m_Mode(mode) {}

// release() empties m_SubSounds before it deletes the sound, so this loop matters for a sound
// deleted without it. Deleting a sample directly does not touch its parent's list, so the list
// stays unchanged during the walk.
SoundImpl::~SoundImpl()
{
    // A bank that failed half-way still owns the samples it made.
    for (SoundImpl* sub : m_SubSounds)
        KitDelete(sub);
    KitFree(m_Data, FMOD_MEMORY_SAMPLEDATA);
    KitFree(m_StreamWindow, FMOD_MEMORY_STREAM_DECODE);
}

// A file decoded whole at open (Ogg Vorbis, tracker modules) becomes the sound's sample data.
static FMOD_RESULT TakeDecodedSamples(SoundImpl& sound, FMOD_SOUND_TYPE type, FMOD_SOUND_FORMAT format, int channels, int frequency,
                                      const void* samples, size_t bytes, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    sound.m_Type = type;
    sound.m_Format = format;
    // Channels and bits are set before the frame size is asked for below.
    sound.m_Channels = channels;
    sound.m_Bits = BitsOf(format);
    sound.m_Frequency = (float)frequency;
    // 16-bit stereo takes 4 bytes a frame, so 400,000 bytes give 100,000 frames.
    sound.m_LengthFrames = (unsigned)(bytes / sound.BytesPerFrame());
    sound.m_DataBytes = bytes;
    sound.m_Data = static_cast<uint8_t*>(KitAlloc(bytes ? bytes : 1, FMOD_MEMORY_SAMPLEDATA));
    if (!sound.m_Data)
        return FMOD_ERR_MEMORY;
    // An empty vector's data pointer may be null, which memcpy must not be given even for zero
    // bytes.
    if (bytes)
        std::memcpy(sound.m_Data, samples, bytes);
    // The creation info's user data is taken for sounds opened from files, not from memory; the
    // bank, raw and WAVE paths keep the same rule.
    if (exinfo && (sound.m_Mode & FMOD_OPENMEMORY) == 0)
        sound.m_UserData = exinfo->userdata;
    sound.m_LoopStart = 0;
    // The loop end is the last frame played, not one past it: 100 frames loop over 0 to 99. An
    // empty sound gets 0, as subtracting from zero would wrap to the largest unsigned value.
    sound.m_LoopEnd = sound.m_LengthFrames > 0 ? sound.m_LengthFrames - 1 : 0;
    return FMOD_OK;
}

// Fills a sound made with only its system and mode. FMOD_OPENUSER describes the samples itself;
// otherwise the bytes are fetched and tried as an FSB5 bank, Ogg Vorbis, a tracker module and at
// last WAVE, while FMOD_OPENRAW skips every detection. A failure returns at once and may leave
// fields and buffers set, which the sound's destructor frees.
FMOD_RESULT SystemImpl::LoadSound(SoundImpl* sound, const std::string& name, const FMOD_CREATESOUNDEXINFO* exinfo, const void* memory)
{
    const FMOD_MODE mode = sound->m_Mode;
    if (mode & FMOD_OPENUSER)
    {
        // These checks also keep the frame size from being zero in the division below.
        if (!exinfo || exinfo->numchannels < 1 || exinfo->numchannels > 32 || exinfo->defaultfrequency <= 0)
            return FMOD_ERR_INVALID_PARAM;
        const int bits = BitsOf(exinfo->format);
        if (bits == 0)
            return FMOD_ERR_FORMAT;
        sound->m_Type = FMOD_SOUND_TYPE_USER;
        sound->m_Format = exinfo->format;
        sound->m_Channels = exinfo->numchannels;
        sound->m_Bits = bits;
        sound->m_Frequency = (float)exinfo->defaultfrequency;
        sound->m_ReadCallback = exinfo->pcmreadcallback;
        sound->m_SetPositionCallback = exinfo->pcmsetposcallback;
        sound->m_UserData = exinfo->userdata;
        const unsigned frameBytes = (unsigned)sound->BytesPerFrame();
        // The creation info gives the length in bytes: 176,400 bytes of 16-bit stereo are 44,100
        // frames. 0xFFFFFFFF stands for a stream with no known end and must stay as it is, since
        // other methods compare against it.
        sound->m_LengthFrames = exinfo->length == 0xFFFFFFFFu ? 0xFFFFFFFFu : exinfo->length / frameBytes;
        sound->m_DecodeFrames = exinfo->decodebuffersize ? exinfo->decodebuffersize : kDefaultDecodeFrames;
        // The cap bounds the window: at 32 channels of 32 bits a frame takes 128 bytes, so
        // 1,048,576 frames come to 128 MiB.
        if (sound->m_DecodeFrames > (1u << 20))
            sound->m_DecodeFrames = 1u << 20;
        // A stream reads nothing at open; FillStreamWindow calls the reader when frames are
        // needed.
        if (sound->IsUserStream())
        {
            sound->m_StreamWindow = static_cast<uint8_t*>(KitAlloc((size_t)sound->m_DecodeFrames * frameBytes, FMOD_MEMORY_STREAM_DECODE));
            if (!sound->m_StreamWindow)
                return FMOD_ERR_MEMORY;
        }
        else
        {
            // A sample is allocated whole, so it needs a length that is known and not zero.
            if (sound->m_LengthFrames == 0xFFFFFFFFu || sound->m_LengthFrames == 0)
                return FMOD_ERR_INVALID_PARAM;
            // Widened before multiplying, so that the size limit is tested against the true
            // product.
            sound->m_DataBytes = (size_t)sound->m_LengthFrames * frameBytes;
            if (sound->m_DataBytes > kMaxSoundFileBytes)
                return FMOD_ERR_MEMORY;
            sound->m_Data = static_cast<uint8_t*>(KitAlloc(sound->m_DataBytes, FMOD_MEMORY_SAMPLEDATA));
            if (!sound->m_Data)
                return FMOD_ERR_MEMORY;
            // Silence is what remains when there is no read callback, or when the callback leaves
            // part of its buffer unwritten.
            std::memset(sound->m_Data, 0, sound->m_DataBytes);
            // A sample made from a read callback is filled once, one decode buffer at a time.
            if (sound->m_ReadCallback)
            {
                // With 4,096 frames of 4 bytes a chunk is 16,384 bytes, so a sound of 40,000 bytes
                // is filled by calls for 16,384, 16,384 and 7,232.
                const size_t chunk = (size_t)sound->m_DecodeFrames * frameBytes;
                for (size_t at = 0; at < sound->m_DataBytes; at += chunk)
                    sound->m_ReadCallback(sound, sound->m_Data + at, (unsigned)std::min(chunk, sound->m_DataBytes - at));
            }
        }
    }
    else
    {
        // Stays empty for FMOD_OPENMEMORY, where data points into the caller's memory. Either way
        // data is only borrowed, so each branch below copies or decodes what the sound keeps.
        ByteBlock bytes;
        const uint8_t* data;
        size_t size;
        if (mode & FMOD_OPENMEMORY)
        {
            // A memory block carries no size of its own, so the creation info has to give one.
            if (!memory || !exinfo || exinfo->length == 0)
                return FMOD_ERR_INVALID_PARAM;
            data = static_cast<const uint8_t*>(memory) + exinfo->fileoffset;
            // The length counts from the offset on, not from the start of the block.
            size = exinfo->length;
        }
        else
        {
            // When a file is opened, memory is not sample data but, if set, the file's name, and
            // it takes precedence over the string.
            const char* fileName = memory ? static_cast<const char*>(memory) : name.c_str();
            const FMOD_RESULT result = ReadFileBytes(*this, fileName, exinfo, bytes);
            if (result != FMOD_OK)
                return result;
            data = bytes.data;
            size = bytes.size;
        }
        // Only a WAVE file moves this past its header; raw samples begin at the first byte.
        size_t dataOffset = 0;
        const bool bankMagic = size >= 4 && std::memcmp(data, "FSB5", 4) == 0;
        const bool bankSuggested = exinfo && exinfo->suggestedsoundtype == FMOD_SOUND_TYPE_FSB;
        if (!(mode & FMOD_OPENRAW) && (bankMagic || bankSuggested))
        {
            // A suggested bank that is none: the caller may retry without the suggestion.
            if (!bankMagic)
                return FMOD_ERR_FORMAT;
            const FMOD_RESULT result = LoadBank(sound, data, size, exinfo);
            // Only the bank itself gets the user data; its samples are left without any.
            if (result == FMOD_OK && exinfo && (mode & FMOD_OPENMEMORY) == 0)
                sound->m_UserData = exinfo->userdata;
            return result;
        }
        if (!(mode & FMOD_OPENRAW) && LooksLikeOgg(data, size))
        {
            std::vector<int16_t> pcm;
            int channels = 0, frequency = 0;
            const FMOD_RESULT result = DecodeOggVorbis(data, size, kMaxSoundFileBytes, pcm, channels, frequency);
            if (result != FMOD_OK)
                return result;
            return TakeDecodedSamples(*sound, FMOD_SOUND_TYPE_OGGVORBIS, FMOD_SOUND_FORMAT_PCM16, channels, frequency, pcm.data(),
                                      pcm.size() * sizeof(int16_t), exinfo);
        }
        // Tracker modules play as the song rendered once at the mixer's rate (a WAVE file is never one).
        const bool waveMagic = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
        if (!(mode & FMOD_OPENRAW) && !waveMagic && LooksLikeTrackerModule(data, size))
        {
            std::vector<float> stereo;
            FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
            // The size limit is passed as a count of stereo float frames: 512 MiB / 8 bytes =
            // 67,108,864.
            const FMOD_RESULT result = RenderTrackerModule(data, size, m_SampleRate, kMaxSoundFileBytes / (2 * sizeof(float)), stereo, type);
            if (result != FMOD_OK)
                return result;
            return TakeDecodedSamples(*sound, type, FMOD_SOUND_FORMAT_PCMFLOAT, 2, m_SampleRate, stereo.data(), stereo.size() * sizeof(float),
                                      exinfo);
        }
        if (mode & FMOD_OPENRAW)
        {
            // Raw bytes do not describe themselves, so channels, rate and format must come from
            // the creation info.
            if (!exinfo || exinfo->numchannels < 1 || exinfo->numchannels > 32 || exinfo->defaultfrequency <= 0)
                return FMOD_ERR_INVALID_PARAM;
            const int bits = BitsOf(exinfo->format);
            if (bits == 0)
                return FMOD_ERR_FORMAT;
            sound->m_Type = FMOD_SOUND_TYPE_RAW;
            sound->m_Format = exinfo->format;
            sound->m_Channels = exinfo->numchannels;
            sound->m_Bits = bits;
            sound->m_Frequency = (float)exinfo->defaultfrequency;
            // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames, and
            // the last 2 bytes are not copied.
            sound->m_LengthFrames = (unsigned)(size / sound->BytesPerFrame());
        }
        else
        {
            WavInfo info;
            const FMOD_RESULT result = ParseWav(data, size, info);
            if (result != FMOD_OK)
                return result;
            sound->m_Type = FMOD_SOUND_TYPE_WAV;
            sound->m_Format = info.format;
            sound->m_Channels = info.channels;
            sound->m_Bits = info.bits;
            sound->m_Frequency = (float)info.frequency;
            sound->m_LengthFrames = info.frames;
            dataOffset = info.dataOffset;
        }
        // Computed back from whole frames, so it can be smaller than the bytes that were read.
        sound->m_DataBytes = (size_t)sound->m_LengthFrames * sound->BytesPerFrame();
        sound->m_Data = static_cast<uint8_t*>(KitAlloc(sound->m_DataBytes ? sound->m_DataBytes : 1, FMOD_MEMORY_SAMPLEDATA));
        if (!sound->m_Data)
            return FMOD_ERR_MEMORY;
        // For a WAVE file both the offset and the frame count come from ParseWav, and together
        // they must lie within size.
        std::memcpy(sound->m_Data, data + dataOffset, sound->m_DataBytes);
        // 8-bit WAVE samples are unsigned; the kit's 8-bit format is signed.
        if (sound->m_Type == FMOD_SOUND_TYPE_WAV && sound->m_Format == FMOD_SOUND_FORMAT_PCM8)
            for (size_t i = 0; i < sound->m_DataBytes; ++i)
                sound->m_Data[i] ^= 0x80;
        if (exinfo && (mode & FMOD_OPENMEMORY) == 0)
            sound->m_UserData = exinfo->userdata;
    }
    // Reached by user, raw and WAVE sounds; banks and files decoded whole have returned above with
    // their own loop points.
    sound->m_LoopStart = 0;
    sound->m_LoopEnd = sound->m_LengthFrames > 0 ? sound->m_LengthFrames - 1 : 0;
    return FMOD_OK;
}

// A compressed MPEG sample: its stored frames as they are in the bank, mixed through a voice.
static FMOD_RESULT KeepCompressedFrames(SoundImpl& sub, const Fsb5Reader& reader, int subsound, const uint8_t* bank, size_t bankSize)
{
    uint64_t offset = 0, length = 0;
    // Comparing with what is left after the offset avoids a sum that could wrap. In a bank of
    // 1,000 bytes, offset 900 and length 200 fail because only 100 bytes remain; the offset is
    // tested first so that the subtraction cannot go below zero.
    if (!reader.GetFsb5SampleBytes(subsound, offset, length) || offset > bankSize || length > bankSize - offset)
        return FMOD_ERR_FILE_BAD;
    // BitsOf gives 0 for this format, which is why the bits are set by hand below.
    sub.m_Format = FMOD_SOUND_FORMAT_MPEG;
    sub.m_Bits = 16;  // positions in bytes count the decoded 16-bit frames
    // These are stored, compressed bytes, so for such a sample m_DataBytes is not the frame count
    // times the frame size.
    sub.m_DataBytes = (size_t)length;
    sub.m_Data = static_cast<uint8_t*>(KitAlloc(length ? (size_t)length : 1, FMOD_MEMORY_SAMPLEDATA));
    if (!sub.m_Data)
        return FMOD_ERR_MEMORY;
    if (length)
        std::memcpy(sub.m_Data, bank + offset, (size_t)length);
    return FMOD_OK;
}

// Makes one child sound per sample of the bank, all through a single reader over the bytes in
// memory. The parent holds no samples itself. A failure returns with the children made so far
// still in m_SubSounds, where the parent's destructor finds them.
FMOD_RESULT SystemImpl::LoadBank(SoundImpl* sound, const uint8_t* data, size_t size, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    Fsb5MemoryFile file(data, size);
    Fsb5Reader reader;
    FMOD_CREATESOUNDEXINFO info;
    // The reader is always handed a creation info, zeroed when the caller gave none.
    if (exinfo)
        info = *exinfo;
    else
        std::memset(&info, 0, sizeof(info));
    // MPEG samples opened as compressed samples keep their frames and decode as they play; the
    // kit decodes every other kind at open.
    const bool mpegBank = size >= 28 && (data[24] | data[25] << 8 | data[26] << 16 | (uint32_t)data[27] << 24) == kFsb5ModeMPEG;
    // The bank's mode is taken straight from its header bytes because the answer decides the flags
    // that OpenFsb5 is called with. A stream is decoded at open even if it also asks for
    // compressed samples.
    const bool keepMpeg = mpegBank && (sound->m_Mode & FMOD_CREATECOMPRESSEDSAMPLE) && !(sound->m_Mode & FMOD_CREATESTREAM);
    const FMOD_MODE mode = keepMpeg ? sound->m_Mode : sound->m_Mode & ~FMOD_CREATECOMPRESSEDSAMPLE;
    FMOD_RESULT result = reader.OpenFsb5(&file, mode, &info, m_MaxInputChannels);
    if (result != FMOD_OK)
        return result;
    sound->m_Type = FMOD_SOUND_TYPE_FSB;
    for (int s = 0; s < reader.GetSubsoundCount(); ++s)
    {
        CodecWaveFormat format;
        result = reader.DecodeFsb5SampleHeader(s, &format);
        if (result != FMOD_OK)
            return result;
        std::vector<Fsb5SyncPoint> points;
        result = reader.AddFsb5SyncPoints(s, false, points);
        if (result != FMOD_OK)
            return result;
        SoundImpl* sub = KitNew<SoundImpl>(this, sound->m_Mode);
        if (!sub)
            return FMOD_ERR_MEMORY;
        sub->m_Parent = sound;
        // Listed before any step that can fail, so that an early return leaves the sample owned by
        // its parent.
        sound->m_SubSounds.push_back(sub);
        sub->m_Type = FMOD_SOUND_TYPE_FSB;
        // Codes other than 1 and 5 become 16-bit, compressed samples included, and the decode
        // buffer is sized to match.
        sub->m_Format = format.format == 1 ? FMOD_SOUND_FORMAT_PCM8 : format.format == 5 ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_PCM16;
        sub->m_Channels = format.channels;
        sub->m_Bits = BitsOf(sub->m_Format);
        sub->m_Frequency = (float)format.frequency;
        // The frames the stored bytes can hold bound the length the header claims.
        const uint64_t ch = (uint64_t)format.channels;
        uint64_t capacity = 0;
        switch (reader.GetHeader().mode)
        {
        // Each channel's 36 bytes hold 64 samples: 7,200 bytes of stereo are 100 blocks, or 6,400
        // frames. Incomplete blocks are rounded away.
        case kFsb5ModeIMAADPCM: capacity = format.lengthbytes / (36 * ch) * 64; break;
        // Here 16 bytes per channel hold 28 samples, so 1,600 mono bytes allow 2,800 frames.
        case kFsb5ModeVAG: capacity = format.lengthbytes / (16 * ch) * 28; break;
        // An MPEG frame of 1,152 samples takes at least 24 bytes.
        case kFsb5ModeMPEG: capacity = (format.lengthbytes / 24 + 1) * 1152; break;
        // A Vorbis packet of at least one byte behind its 2-byte prefix makes at most 1,024 samples.
        case kFsb5ModeVorbis: capacity = ((uint64_t)format.lengthbytes / 3 + 1) * 1024; break;
        // Uncompressed samples: 16-bit stereo takes 2 * 16 / 8 = 4 bytes a frame, so 4,000 bytes
        // allow 1,000 frames.
        default: capacity = format.lengthbytes / (ch * sub->m_Bits / 8); break;
        }
        // A header claiming 1,000,000 frames over bytes that can hold 6,400 yields 6,400, which
        // keeps the allocation below in proportion to the bank.
        sub->m_LengthFrames = (unsigned)std::min<uint64_t>(format.lengthpcm, capacity);
        if (keepMpeg)
        {
            result = KeepCompressedFrames(*sub, reader, s, data, size);
            if (result != FMOD_OK)
                return result;
        }
        else
        {
            sub->m_DataBytes = (size_t)sub->m_LengthFrames * sub->BytesPerFrame();
            // Still needed after the bound above, since compressed bytes can expand a great deal:
            // by that estimate 3 Vorbis bytes allow over a thousand samples.
            if (sub->m_DataBytes > kMaxSoundFileBytes)
                return FMOD_ERR_MEMORY;
            sub->m_Data = static_cast<uint8_t*>(KitAlloc(sub->m_DataBytes ? sub->m_DataBytes : 1, FMOD_MEMORY_SAMPLEDATA));
            if (!sub->m_Data)
                return FMOD_ERR_MEMORY;
            // If decoding ends early, the rest of the sample stays silent.
            std::memset(sub->m_Data, 0, sub->m_DataBytes ? sub->m_DataBytes : 1);
            // The reader is shared by all the samples, so it is placed at the start of this one
            // before reading.
            result = reader.SetFsb5Position(s, 0, FMOD_TIMEUNIT_PCM);
            if (result != FMOD_OK)
                return result;
            for (size_t at = 0; at < sub->m_DataBytes;)
            {
                unsigned produced = 0;
                const unsigned ask = (unsigned)std::min<size_t>(sub->m_DataBytes - at, 1u << 16);
                result = reader.ReadFsb5(sub->m_Data + at, ask, &produced);
                if (result != FMOD_OK)
                    return result;
                // Nothing produced means the stored data has ended; without this test the loop
                // would never finish.
                if (produced == 0)
                    break;
                at += produced;
            }
        }
        // Loop points are held to the last frame, because the length may have been cut above: with
        // 1,000 frames, a loop end of 1,500 becomes 999. An empty sample gets 0.
        sub->m_LoopStart = std::min(format.loopstart, sub->m_LengthFrames ? sub->m_LengthFrames - 1 : 0);
        sub->m_LoopEnd = std::min(format.loopend, sub->m_LengthFrames ? sub->m_LengthFrames - 1 : 0);
        // Keeps the start from lying after the end, the order setLoopPoints also insists on.
        if (sub->m_LoopStart > sub->m_LoopEnd)
            sub->m_LoopStart = 0;
        // Points beyond the shortened length are dropped, matching the bound in addSyncPoint.
        for (const Fsb5SyncPoint& point : points)
            if (point.position < sub->m_LengthFrames)
                sub->m_SyncPoints.push_back(point.position);
    }
    return FMOD_OK;
}

// Makes the window hold the given frame, calling the reader only if it does not yet; false means
// no samples can be had. A start of ~0 marks an empty window. Frame 0 on an empty window, or the
// frame right after the current window, counts as sequential and causes no position callback.
bool SoundImpl::FillStreamWindow(uint64_t frame)
{
    // A window of 4,096 frames starting at 4,096 covers 4,096 to 8,191, so frame 8,192 needs a
    // refill.
    if (m_StreamWindowStart != ~0ull && frame >= m_StreamWindowStart && frame < m_StreamWindowStart + StreamWindowFrames(m_StreamWindowStart))
        return true;
    if (!m_ReadCallback || !m_StreamWindow)
        return false;
    // The reader is never asked for frames past the stream's end.
    const unsigned frames = StreamWindowFrames(frame);
    if (frames == 0)
        return false;
    // Reads are sequential; a jump first tells the reader where to go.
    if (m_StreamWindowStart == ~0ull ? frame != 0 : frame != m_StreamWindowStart + StreamWindowFrames(m_StreamWindowStart))
        if (m_SetPositionCallback)
            m_SetPositionCallback(this, 0, (unsigned)frame, FMOD_TIMEUNIT_PCM);
    const size_t bytes = (size_t)frames * BytesPerFrame();
    // Cleared first, so that a reader that fills only part of the window leaves silence and not
    // the previous window's samples.
    std::memset(m_StreamWindow, 0, bytes);
    m_ReadCallback(this, m_StreamWindow, (unsigned)bytes);
    // Changed only now, because the test for a jump needs the old window's start.
    m_StreamWindowStart = frame;
    return true;
}

// Drops the window and sends the reader back to the start. The position callback has to be made
// here: on an empty window FillStreamWindow takes frame 0 as sequential and would read on from
// wherever the reader stood.
void SoundImpl::RewindStream()
{
    m_StreamWindowStart = ~0ull;
    if (m_SetPositionCallback)
        m_SetPositionCallback(this, 0, 0, FMOD_TIMEUNIT_PCM);
}

FMOD_RESULT SoundImpl::release()
{
    // Copied because the sound is deleted while the guard on the system's lock is still held, and
    // the guard unlocks after that.
    SystemImpl* system = m_System;
    // A recording writes into this sound's samples, so it must end before they are freed.
    system->StopRecordingsOf(this);
    {
        // A sound still loading is taken off the queue, or waited for.
        std::unique_lock<std::mutex> loader(system->m_LoaderLock);
        // Erasing invalidates the iterator, hence the break right after it.
        for (auto it = system->m_LoadQueue.begin(); it != system->m_LoadQueue.end(); ++it)
            if (it->sound == this)
            {
                system->m_LoadQueue.erase(it);
                break;
            }
        // The wait gives up the loader's lock while it sleeps and ends once the loader is no
        // longer working on this sound.
        system->m_LoaderWake.wait(loader, [&] { return system->m_LoaderCurrent != this; });
    }
    std::lock_guard<std::recursive_mutex> lock(system->m_Lock);
    // A bank's samples go with it; a sample released alone leaves its bank's list.
    for (SoundImpl* sub : std::vector<SoundImpl*>(m_SubSounds))
        sub->release();
    // A sample has to leave its parent's list, or the parent's destructor would delete it a second
    // time. This erase is also why the loop above walks a copy of the list.
    if (m_Parent)
    {
        auto& siblings = m_Parent->m_SubSounds;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Gathered first, so that the system's channel list is not being walked while FinishChannel
    // runs.
    std::vector<ChannelImpl*> players;
    for (ChannelImpl* ch : system->m_Channels)
        if (ch->m_Sound == this && !ch->m_Ended)
            players.push_back(ch);
    for (ChannelImpl* ch : players)
        system->FinishChannel(ch, true);
    // Samples of a bank are not added to this list by LoadBank; erasing a sound that is not there
    // changes nothing.
    auto& list = system->m_Sounds;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    KitDelete(this);
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::getSystemObject(System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    *system = m_System;
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    if (!ptr1 || !ptr2 || !len1 || !len2)
        return FMOD_ERR_INVALID_PARAM;
    // Tested before the data is touched, since a sound that is still opening may not have its
    // samples yet.
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    std::lock_guard<std::recursive_mutex> guard(m_System->m_Lock);
    // Only a sound that holds its samples in memory, and is not a stream, can hand out pointers to
    // them.
    if (!m_Data || (m_Mode & FMOD_CREATESTREAM))
        return FMOD_ERR_MEMORY_CANTPOINT;
    if (offset >= m_DataBytes || length == 0)
        return FMOD_ERR_INVALID_PARAM;
    // At most the whole sound is handed out, so the two parts never overlap. With 1,000 bytes,
    // offset 800 and length 500, the first part is bytes 800 to 999 and the second is the 300
    // bytes from the start.
    if (length > m_DataBytes)
        length = (unsigned)m_DataBytes;
    // A region past the end continues at the start of the sound.
    *ptr1 = m_Data + offset;
    *len1 = (unsigned)std::min<size_t>(length, m_DataBytes - offset);
    *len2 = length - *len1;
    *ptr2 = *len2 ? m_Data : nullptr;
    // A flag, not a count: after two locks, one unlock clears it.
    m_Locked = true;
    return FMOD_OK;
}

// The caller wrote straight into the samples, so there is nothing to copy back. Apart from the
// test for a null first pointer, the arguments are ignored.
FMOD_RESULT SoundImpl::unlock(void* ptr1, void*, unsigned int, unsigned int)
{
    std::lock_guard<std::recursive_mutex> guard(m_System->m_Lock);
    if (!m_Locked || !ptr1)
        return FMOD_ERR_INVALID_PARAM;
    m_Locked = false;
    return FMOD_OK;
}

// Volume, pan and priority are fixed answers. The values are written even when the sound is not
// ready, so the result has to be checked before the frequency is relied on.
FMOD_RESULT SoundImpl::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency)
        *frequency = m_Frequency;
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return m_OpenState.load() == FMOD_OPENSTATE_READY ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// Rounds down: 500 ms at 44,100 Hz is 22,050 frames, and bytes that do not fill a frame are
// dropped. A unit other than milliseconds or bytes is taken as frames already.
unsigned SoundImpl::ToFrames(unsigned value, FMOD_TIMEUNIT unit) const
{
    if (unit == FMOD_TIMEUNIT_MS)
        return (unsigned)((double)value * m_Frequency / 1000.0);
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return BytesPerFrame() ? value / BytesPerFrame() : 0;
    return value;
}

// The reverse of ToFrames, also rounding down, so a round trip can lose a unit: 1 ms at 44,100 Hz
// becomes 44 frames, which convert back to 0 ms.
unsigned SoundImpl::FromFrames(unsigned frames, FMOD_TIMEUNIT unit) const
{
    if (unit == FMOD_TIMEUNIT_MS)
        return m_Frequency > 0.0f ? (unsigned)((double)frames * 1000.0 / m_Frequency) : 0;
    // Two billion frames of 4 bytes would be 8,000,000,000 bytes, more than the result can hold,
    // so the answer stops at 0xFFFFFFFF.
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return (unsigned)std::min<uint64_t>((uint64_t)frames * BytesPerFrame(), 0xFFFFFFFFu);
    return frames;
}

FMOD_RESULT SoundImpl::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (!length)
        return FMOD_ERR_INVALID_PARAM;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    // Refused here because FromFrames would pass an unknown unit through as frames. A stream
    // without a known end reports 0xFFFFFFFF in each accepted unit.
    if (lengthtype != FMOD_TIMEUNIT_PCM && lengthtype != FMOD_TIMEUNIT_MS && lengthtype != FMOD_TIMEUNIT_PCMBYTES)
        return FMOD_ERR_FORMAT;
    *length = m_LengthFrames == 0xFFFFFFFFu ? 0xFFFFFFFFu : FromFrames(m_LengthFrames, lengthtype);
    return FMOD_OK;
}

// An MPEG sample kept compressed reports the MPEG format together with 16 bits, the width of its
// decoded frames.
FMOD_RESULT SoundImpl::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (type)
        *type = m_Type;
    if (format)
        *format = m_Format;
    if (channels)
        *channels = m_Channels;
    if (bits)
        *bits = m_Bits;
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::getNumSubSounds(int* numsubsounds)
{
    if (!numsubsounds)
        return FMOD_ERR_INVALID_PARAM;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    *numsubsounds = (int)m_SubSounds.size();
    return FMOD_OK;
}

// The result is cleared before the state and index are tested, so those failures leave the caller
// with null. The returned sample still belongs to its bank and goes when the bank is released.
FMOD_RESULT SoundImpl::getSubSound(int index, Sound** subsound)
{
    if (!subsound)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (index < 0 || (size_t)index >= m_SubSounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = m_SubSounds[index];
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    // Read once, so that all the answers describe the same moment even if the loader changes the
    // state meanwhile.
    const int state = m_OpenState.load();
    if (openstate)
        *openstate = (FMOD_OPENSTATE)state;
    // No partial progress is given: the figure jumps from 0 to 100 when the sound is ready.
    if (percentbuffered)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    if (diskbusy)
        *diskbusy = state == FMOD_OPENSTATE_LOADING;
    // After a failed open this hands back the stored reason, where the getters that need a ready
    // sound say only FMOD_ERR_NOTREADY.
    return state == FMOD_OPENSTATE_ERROR ? m_OpenResult : FMOD_OK;
}

FMOD_RESULT SoundImpl::getMode(FMOD_MODE* mode)
{
    if (!mode)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Mode;
    return FMOD_OK;
}

// Loop flags and 2D/3D flags are two separate groups, each replaced only if the new mode names one
// of its members. A 3D sound with a normal loop given FMOD_LOOP_OFF stays 3D and stops looping;
// flags outside both groups are ignored.
FMOD_RESULT SoundImpl::setMode(FMOD_MODE mode)
{
    std::lock_guard<std::recursive_mutex> guard(m_System->m_Lock);
    const FMOD_MODE changeable = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI | FMOD_2D | FMOD_3D;
    if (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI))
        m_Mode &= ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI);
    if (mode & (FMOD_2D | FMOD_3D))
        m_Mode &= ~(FMOD_2D | FMOD_3D);
    m_Mode |= mode & changeable;
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    std::lock_guard<std::recursive_mutex> guard(m_System->m_Lock);
    const unsigned start = ToFrames(loopstart, loopstarttype);
    const unsigned end = ToFrames(loopend, loopendtype);
    // The end is the last frame of the loop, so it must be below the length, and equal points make
    // a loop of one frame. Both points are tested before either is stored, so a refusal changes
    // nothing.
    if (start > end || (m_LengthFrames != 0xFFFFFFFFu && end >= m_LengthFrames))
        return FMOD_ERR_INVALID_PARAM;
    m_LoopStart = start;
    m_LoopEnd = end;
    return FMOD_OK;
}

// Each point is converted in its own unit and rounded down, so milliseconds may come back smaller
// than they were set.
FMOD_RESULT SoundImpl::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype)
{
    if (loopstart)
        *loopstart = FromFrames(m_LoopStart, loopstarttype);
    if (loopend)
        *loopend = FromFrames(m_LoopEnd, loopendtype);
    return FMOD_OK;
}

// Points are kept in the order they were added, not sorted by position, and the index returned is
// the place in that order. The name is not stored.
FMOD_RESULT SoundImpl::addSyncPoint(unsigned int offset, FMOD_TIMEUNIT offsettype, const char*, int* index)
{
    std::lock_guard<std::recursive_mutex> guard(m_System->m_Lock);
    const unsigned frame = ToFrames(offset, offsettype);
    if (m_LengthFrames != 0xFFFFFFFFu && frame >= m_LengthFrames)
        return FMOD_ERR_INVALID_POSITION;
    m_SyncPoints.push_back(frame);
    if (index)
        *index = (int)m_SyncPoints.size() - 1;
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::getNumSyncPoints(int* numsyncpoints)
{
    if (!numsyncpoints)
        return FMOD_ERR_INVALID_PARAM;
    *numsyncpoints = (int)m_SyncPoints.size();
    return FMOD_OK;
}

// Replaces whatever LoadSound took from the creation info. The pointer is only kept and handed
// back; the sound's destructor does not free it.
FMOD_RESULT SoundImpl::setUserData(void* userdata)
{
    m_UserData = userdata;
    return FMOD_OK;
}

FMOD_RESULT SoundImpl::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return FMOD_OK;
}
}  // namespace AudioKit

#include "Platform/AudioKit/KitOgg.h"

#include "Platform/AudioKit/KitCodecLibraries.h"
#include "Platform/AudioKit/KitSpeakers.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
namespace
{
struct MemoryStream
{
    const uint8_t* bytes;
    size_t size;
    size_t at;
};
size_t ReadBytes(void* out, size_t size, size_t count, void* user)
{
    MemoryStream* s = static_cast<MemoryStream*>(user);
    const size_t want = size * count;
    const size_t n = std::min(want, s->size - s->at);
    std::memcpy(out, s->bytes + s->at, n);
    s->at += n;
    return size ? n / size : 0;
}
int SeekBytes(void* user, ogg_int64_t offset, int whence)
{
    MemoryStream* s = static_cast<MemoryStream*>(user);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)s->at : (int64_t)s->size;
    const int64_t to = base + offset;
    if (to < 0 || to > (int64_t)s->size)
        return -1;
    s->at = (size_t)to;
    return 0;
}
long TellBytes(void* user) { return (long)static_cast<MemoryStream*>(user)->at; }
}  // namespace

bool LooksLikeOgg(const uint8_t* bytes, size_t size) { return size >= 4 && std::memcmp(bytes, "OggS", 4) == 0; }

FMOD_RESULT DecodeOggVorbis(const uint8_t* bytes, size_t size, size_t maxBytes, std::vector<int16_t>& samples, int& channels, int& frequency)
{
    // Without the decoder's library the stream cannot be read, as if it were damaged.
    const KitVorbisFileFunctions* ogg = KitVorbisFile();
    if (!ogg)
        return FMOD_ERR_FORMAT;
    MemoryStream stream{bytes, size, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
    std::memset(&file, 0, sizeof(file));
    if (ogg->ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
    {
        // What a failed open kept (a partly read stream) is freed too.
        ogg->ov_clear(&file);
        return FMOD_ERR_FORMAT;
    }
    vorbis_info* info = ogg->ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > 32 || info->rate <= 0)
    {
        ogg->ov_clear(&file);
        return FMOD_ERR_FILE_BAD;
    }
    channels = info->channels;
    frequency = (int)info->rate;
    samples.clear();
    char buffer[8192];
    int section = 0;
    for (;;)
    {
        const long got = ogg->ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &section);
        if (got == OV_HOLE)
            continue;  // a gap in the data: decoding goes on after it
        if (got <= 0)
            break;
        // A stream whose channel layout changes between sections is read with its first layout.
        if ((samples.size() + (size_t)got / 2) * 2 > maxBytes)
        {
            ogg->ov_clear(&file);
            return FMOD_ERR_MEMORY;
        }
        const int16_t* pcm = reinterpret_cast<const int16_t*>(buffer);
        samples.insert(samples.end(), pcm, pcm + got / 2);
    }
    ogg->ov_clear(&file);
    samples.resize(samples.size() / channels * channels);
    // Vorbis order into the kit's (the centre after both fronts, the low frequency channel after it).
    if (channels >= 3 && channels <= 8)
    {
        int16_t frame[8];
        for (size_t at = 0; at < samples.size(); at += (size_t)channels)
        {
            std::copy(samples.begin() + (ptrdiff_t)at, samples.begin() + (ptrdiff_t)at + channels, frame);
            for (int c = 0; c < channels; ++c)
                samples[at + c] = frame[VorbisChannelOf(channels, c)];
        }
    }
    return FMOD_OK;
}
}  // namespace AudioKit

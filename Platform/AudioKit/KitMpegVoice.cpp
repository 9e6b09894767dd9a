#include "Platform/AudioKit/KitMpegVoice.h"

#include "Platform/AudioKit/KitFsb5.h"

#include "Platform/AudioKit/KitCodecLibraries.h"

#include <algorithm>

namespace AudioKit
{
MpegVoice::~MpegVoice() { Stop(); }

bool MpegVoice::Start(const uint8_t* frames, size_t bytes, int channels, int frequency, unsigned lengthFrames)
{
    Stop();
    if (channels < 1 || channels > 2)
        return false;
    m_Data = frames;
    m_Bytes = bytes;
    m_Channels = channels;
    m_Frequency = frequency;
    m_Length = lengthFrames;
    return Restart();
}

void MpegVoice::Stop()
{
    if (m_Decoder)
        KitMpg123()->mpg123_delete(m_Decoder);
    m_Decoder = nullptr;
    m_Window.clear();
    m_WindowStart = 0;
    m_Exhausted = false;
}

bool MpegVoice::Restart()
{
    if (m_Decoder)
        KitMpg123()->mpg123_delete(m_Decoder);
    m_Window.clear();
    m_WindowStart = 0;
    m_Exhausted = false;
    m_Decoder = NewMpegFeedDecoder(m_Channels, m_Frequency);
    if (!m_Decoder)
        return false;
    // The stored frames are handed over whole; the decoder takes what it needs as it goes.
    if (m_Bytes > 0 && KitMpg123()->mpg123_feed(m_Decoder, m_Data, m_Bytes) != MPG123_OK)
        m_Exhausted = true;
    return true;
}

const int16_t* MpegVoice::Frames(uint64_t first, uint64_t last)
{
    if (m_Channels <= 0 || last < first || last >= m_Length)
        return nullptr;
    const size_t channels = (size_t)m_Channels;
    if (first < m_WindowStart && !Restart())
        return nullptr;
    if (!m_Decoder)
        return nullptr;
    const size_t kChunkFrames = 1152 * 2;
    int16_t chunk[kChunkFrames * 2];  // two channels at most
    const size_t request = kChunkFrames * channels * sizeof(int16_t);
    for (;;)
    {
        // Frames before `first` are not needed again (until a seek or loop starts over).
        const uint64_t held = m_Window.size() / channels;
        if (first > m_WindowStart)
        {
            const uint64_t drop = std::min<uint64_t>(first - m_WindowStart, held);
            m_Window.erase(m_Window.begin(), m_Window.begin() + (ptrdiff_t)(drop * channels));
            m_WindowStart += drop;
        }
        if (m_WindowStart + m_Window.size() / channels > last)
            break;
        if (m_Exhausted)
        {
            // What the data does not decode to is silence, up to the sample's length.
            if (m_WindowStart < first)
                m_WindowStart = first;
            m_Window.resize((size_t)(last + 1 - m_WindowStart) * channels, 0);
            break;
        }
        size_t got = 0;
        const int status = KitMpg123()->mpg123_read(m_Decoder, chunk, request, &got);
        if (got > 0)
            m_Window.insert(m_Window.end(), chunk, chunk + got / 2);
        if (status == MPG123_NEW_FORMAT || (status == MPG123_OK && got > 0))
            continue;
        // Out of data (or a damaged frame): the sample ends here.
        m_Exhausted = true;
    }
    return m_Window.data() + (size_t)(first - m_WindowStart) * channels;
}
}  // namespace AudioKit

#include "Audio/Video/MoviePlayback.h"

#include "Audio/AudioClip.h"
#include "Audio/Video/BaseVideoTexture.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/Downloads/WWW.h"
#include "Input/TimeManager.h"
#include "Platform/AudioKit/KitCodecLibraries.h"
#include "Platform/AudioKit/KitSpeakers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
double DefaultClock()
{
    TimeManager& time = GetTimeManager();
    return time.GetCaptureFramerate() > 0 ? time.GetCurTime() : time.GetRealtimeSinceStartup();
}
MoviePlayback::Clock gClock = DefaultClock;

// The first Vorbis comment "<key>=<value>" (the key compared case-sensitively): its value, or null.
const char* QueryVorbisComment(const vorbis_comment& comments, const char* key)
{
    const size_t length = std::strlen(key);
    for (int i = 0; i < comments.comments; ++i)
    {
        const char* entry = comments.user_comments[i];
        if (entry != nullptr && comments.comment_lengths[i] > (int)length && std::strncmp(entry, key, length) == 0 && entry[length] == '=')
            return entry + length + 1;
    }
    return nullptr;
}
}  // namespace

void MoviePlayback::SetClock(Clock clock) { gClock = clock ? clock : DefaultClock; }
double MoviePlayback::Now() { return gClock(); }

MoviePlayback::MoviePlayback()
{
    std::memset(&m_Sync, 0, sizeof(m_Sync));
    std::memset(&m_Page, 0, sizeof(m_Page));
    std::memset(&m_TheoraStream, 0, sizeof(m_TheoraStream));
    std::memset(&m_VorbisStream, 0, sizeof(m_VorbisStream));
    std::memset(&m_TheoraInfo, 0, sizeof(m_TheoraInfo));
    std::memset(&m_TheoraComment, 0, sizeof(m_TheoraComment));
    std::memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    std::memset(&m_VorbisInfo, 0, sizeof(m_VorbisInfo));
    std::memset(&m_VorbisComment, 0, sizeof(m_VorbisComment));
    std::memset(&m_VorbisDsp, 0, sizeof(m_VorbisDsp));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
    m_AudioBuffer = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemAudio, kAudioBufferSize, 16));
    // The decoders' libraries open with the first movie; without them no movie loads.
    m_CodecsOpen = AudioKit::KitOgg() != nullptr && AudioKit::KitTheora() != nullptr && AudioKit::KitVorbis() != nullptr;
    if (m_CodecsOpen)
        AudioKit::KitOgg()->ogg_sync_init(&m_Sync);
}

MoviePlayback::~MoviePlayback()
{
    Cleanup();
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr && m_AudioClip->GetLegacyData()->movie == this)
        m_AudioClip->GetLegacyData()->movie = nullptr;
    QORVA_FREE(kMemAudio, m_AudioBuffer);
    if (m_CodecsOpen)
        AudioKit::KitOgg()->ogg_sync_clear(&m_Sync);
    if (m_Download != nullptr)
        m_Download->Release();
    ReleaseChannel();
}

void MoviePlayback::ReleaseChannel()
{
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel.Release();
}

void MoviePlayback::Cleanup()
{
    if (!m_Loaded)
        return;
    if (m_HasAudio)
    {
        AudioKit::KitVorbis()->vorbis_block_clear(&m_VorbisBlock);
        AudioKit::KitVorbis()->vorbis_dsp_clear(&m_VorbisDsp);
    }
    if (m_VorbisFound)
        AudioKit::KitOgg()->ogg_stream_clear(&m_VorbisStream);
    if (m_HasVideo)
        AudioKit::KitTheora()->theora_clear(&m_TheoraState);
    if (m_TheoraFound)
        AudioKit::KitOgg()->ogg_stream_clear(&m_TheoraStream);
    AudioKit::KitVorbis()->vorbis_comment_clear(&m_VorbisComment);
    AudioKit::KitVorbis()->vorbis_info_clear(&m_VorbisInfo);
    AudioKit::KitTheora()->theora_comment_clear(&m_TheoraComment);
    AudioKit::KitTheora()->theora_info_clear(&m_TheoraInfo);
    m_Loaded = m_HasAudio = m_HasVideo = m_TheoraFound = m_VorbisFound = false;
    m_TheoraHeaders = m_VorbisHeaders = 0;
}

int MoviePlayback::ReadPageData()
{
    const int bytes = std::min(kChunkSize, m_Size - m_ReadPosition);
    if (bytes <= 0 || m_Data == nullptr)
        return 0;
    char* buffer = AudioKit::KitOgg()->ogg_sync_buffer(&m_Sync, kChunkSize);
    std::memcpy(buffer, m_Data + m_ReadPosition, (size_t)bytes);
    AudioKit::KitOgg()->ogg_sync_wrote(&m_Sync, bytes);
    m_ReadPosition += bytes;
    return bytes;
}

void MoviePlayback::QueuePage(ogg_page* page)
{
    // Each stream takes only the pages of its own serial number.
    if (m_TheoraFound)
        AudioKit::KitOgg()->ogg_stream_pagein(&m_TheoraStream, page);
    if (m_VorbisFound)
        AudioKit::KitOgg()->ogg_stream_pagein(&m_VorbisStream, page);
}

bool MoviePlayback::FindStreams()
{
    m_ReadPosition = 0;
    for (;;)
    {
        const bool wasAtEnd = m_ReadPosition >= m_Size;
        ReadPageData();
        if (wasAtEnd)
            return false;
        while (AudioKit::KitOgg()->ogg_sync_pageout(&m_Sync, &m_Page) > 0)
        {
            if (!AudioKit::KitOgg()->ogg_page_bos(&m_Page))
            {
                // The first page that starts no stream belongs to the streams found.
                QueuePage(&m_Page);
                return true;
            }
            ogg_stream_state test;
            AudioKit::KitOgg()->ogg_stream_init(&test, AudioKit::KitOgg()->ogg_page_serialno(&m_Page));
            AudioKit::KitOgg()->ogg_stream_pagein(&test, &m_Page);
            ogg_packet packet, extra;
            if (AudioKit::KitOgg()->ogg_stream_packetout(&test, &packet) != 1 || AudioKit::KitOgg()->ogg_stream_packetout(&test, &extra) != 0)
            {
                AudioKit::KitOgg()->ogg_stream_clear(&test);
                return false;
            }
            if (!m_TheoraFound && AudioKit::KitTheora()->theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                std::memcpy(&m_TheoraStream, &test, sizeof(test));
                m_TheoraFound = true;
                m_TheoraHeaders = 1;
            }
            else if (!m_VorbisFound && AudioKit::KitVorbis()->vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                std::memcpy(&m_VorbisStream, &test, sizeof(test));
                m_VorbisFound = true;
                m_VorbisHeaders = 1;
            }
            else
                AudioKit::KitOgg()->ogg_stream_clear(&test);
        }
    }
}

bool MoviePlayback::ReadHeaders()
{
    ogg_packet packet;
    while ((m_TheoraFound && m_TheoraHeaders < 3) || (m_VorbisFound && m_VorbisHeaders < 3))
    {
        while (m_TheoraFound && m_TheoraHeaders < 3)
        {
            const int got = AudioKit::KitOgg()->ogg_stream_packetout(&m_TheoraStream, &packet);
            if (got == 0)
                break;
            if (got < 0 || AudioKit::KitTheora()->theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) < 0)
            {
                printf_console("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++m_TheoraHeaders;
        }
        while (m_VorbisFound && m_VorbisHeaders < 3)
        {
            const int got = AudioKit::KitOgg()->ogg_stream_packetout(&m_VorbisStream, &packet);
            if (got == 0)
                break;
            if (got < 0 || AudioKit::KitVorbis()->vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) < 0)
            {
                printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++m_VorbisHeaders;
        }
        if (AudioKit::KitOgg()->ogg_sync_pageout(&m_Sync, &m_Page) > 0)
            QueuePage(&m_Page);
        else if (ReadPageData() == 0)
        {
            std::fprintf(stderr, "End of file while searching for codec headers.\n");
            return false;
        }
    }
    return true;
}

void MoviePlayback::ResetPlaybackState()
{
    m_Started = m_FrameReady = m_AudioBufferReady = false;
    m_AudioFill = 0;
    m_AudioGranule = -1;
    m_FrameTime = 0.0;
    m_EndOfData = false;
    m_LastMovieTime = 0.0;
    m_AudioDecodeTime = 0.0;
    m_Draining = false;
    m_DrainEndFrame = 0;
    m_AudioPad = 0;
    m_SoundEndHandedOver = false;
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, int size)
{
    Cleanup();
    if (data == nullptr)
    {
        ErrorString("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    if (!m_CodecsOpen)
        return false;
    // The page reader starts empty for every load.
    AudioKit::KitOgg()->ogg_sync_reset(&m_Sync);
    AudioKit::KitTheora()->theora_info_init(&m_TheoraInfo);
    AudioKit::KitTheora()->theora_comment_init(&m_TheoraComment);
    AudioKit::KitVorbis()->vorbis_info_init(&m_VorbisInfo);
    AudioKit::KitVorbis()->vorbis_comment_init(&m_VorbisComment);
    m_Loaded = true;
    m_Data = data;
    m_Size = std::max(size, 0);
    if (!FindStreams() || !ReadHeaders())
    {
        Cleanup();
        return false;
    }
    // The pages read with the headers go to their streams now: a short movie may have been read
    // whole already, and the end of its data must not come before its packets are decoded.
    while (AudioKit::KitOgg()->ogg_sync_pageout(&m_Sync, &m_Page) > 0)
        QueuePage(&m_Page);
    if (m_TheoraFound)
    {
        AudioKit::KitTheora()->theora_decode_init(&m_TheoraState, &m_TheoraInfo);
        char key[] = "DURATION";
        if (const char* value = AudioKit::KitTheora()->theora_comment_query(&m_TheoraComment, key, 0))
            std::sscanf(value, "%f", &m_Duration);
        m_HasVideo = true;
    }
    else
    {
        AudioKit::KitTheora()->theora_info_clear(&m_TheoraInfo);
        AudioKit::KitTheora()->theora_comment_clear(&m_TheoraComment);
    }
    if (m_VorbisFound)
    {
        AudioKit::KitVorbis()->vorbis_synthesis_init(&m_VorbisDsp, &m_VorbisInfo);
        AudioKit::KitVorbis()->vorbis_block_init(&m_VorbisDsp, &m_VorbisBlock);
        if (const char* value = QueryVorbisComment(m_VorbisComment, "DURATION"))
            std::sscanf(value, "%f", &m_Duration);
        m_HasAudio = true;
        const int frame = 2 * std::max(m_VorbisInfo.channels, 1);
        m_AudioBufferUsed = frame * (kAudioBufferSize / frame);
    }
    else
    {
        AudioKit::KitVorbis()->vorbis_info_clear(&m_VorbisInfo);
        AudioKit::KitVorbis()->vorbis_comment_clear(&m_VorbisComment);
        m_AudioBufferUsed = 0;
    }
    ResetPlaybackState();
    if (m_AudioClip != nullptr && m_HasAudio && m_VorbisInfo.channels >= 1 && !m_AudioClip->ReadyToPlay())
    {
        m_AudioClip->InitStream(nullptr, nullptr, this, false, false, 0);
        return m_AudioClip->ReadyToPlay();
    }
    return true;
}

bool MoviePlayback::LoadFromStream(WWW* download)
{
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    if (download == nullptr)
        return false;
    // Fewer bytes than one audio buffer wait for more, unless no more are coming: a whole movie that
    // small loads as it is. (Asked before the data lock, which the transfer's own state does not need.)
    const bool complete = download->IsDone();
    download->LockPartialData();
    if (download->GetPartialSize() < (size_t)kAudioBufferSize && !complete)
    {
        download->UnlockPartialData();
        return false;
    }
    const bool loaded = LoadMovieData(download->GetPartialData(), (int)download->GetPartialSize());
    download->UnlockPartialData();
    return loaded;
}

void MoviePlayback::Rewind()
{
    Cleanup();
    if (m_CodecsOpen)
        AudioKit::KitOgg()->ogg_sync_reset(&m_Sync);
    if (m_Download != nullptr)
    {
        m_Download->LockPartialData();
        m_Data = m_Download->GetPartialData();
        m_Size = (int)m_Download->GetPartialSize();
    }
    LoadMovieData(m_Data, m_Size);
    if (m_Download != nullptr)
        m_Download->UnlockPartialData();
    m_StartTime = Now();
}

int MoviePlayback::GetMovieWidth() const { return m_HasVideo ? (int)m_TheoraInfo.frame_width : 0; }
int MoviePlayback::GetMovieHeight() const { return m_HasVideo ? (int)m_TheoraInfo.frame_height : 0; }
int MoviePlayback::GetMovieAudioRate() const { return m_HasAudio ? (int)m_VorbisInfo.rate : 0; }
int MoviePlayback::GetMovieAudioChannelCount() const { return m_HasAudio ? m_VorbisInfo.channels : 0; }

float MoviePlayback::GetMovieBitrate() const
{
    float bits = 0.0f;
    if (m_HasVideo)
        bits += m_TheoraInfo.target_bitrate != 0 ? (float)m_TheoraInfo.target_bitrate : 500000.0f;
    if (m_HasAudio)
        bits += m_VorbisInfo.bitrate_nominal > 0 ? (float)m_VorbisInfo.bitrate_nominal : (float)m_VorbisInfo.bitrate_upper;
    return bits;
}

double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    const double now = Now();
    double t;
    if (m_HasAudio && audioPlaying)
    {
        if (!m_Started)
            return 0.0;
        const double rate = (double)m_VorbisInfo.rate;
        t = (now - m_StartTime) - m_AudioDecodeTime + std::max(0.0, (double)m_AudioGranule / rate) -
            65536.0 / (2.0 * m_VorbisInfo.channels * rate);
    }
    else
    {
        // Before the start there is no origin yet: the movie is at its beginning (read against a
        // stale origin, the stall rule moved it on and the first frames were skipped as late).
        if (!m_Started)
            return 0.0;
        t = now - m_StartTime;
        // A stall (or a clock behind the movie) moves the origin: the movie goes on 0.1 s later.
        // The bounds have a tolerance: right after the origin moved, now - start comes out a
        // rounding step off the stored time, which is no stall.
        if (t > m_LastMovieTime + 0.1 + kClockTolerance || t < m_LastMovieTime - kClockTolerance)
        {
            m_StartTime += t - m_LastMovieTime - 0.1;
            t = m_LastMovieTime + 0.1;
        }
    }
    m_LastMovieTime = t;
    return t;
}

double MoviePlayback::FrameDuration() const
{
    return m_TheoraInfo.fps_numerator > 0 ? (double)m_TheoraInfo.fps_denominator / m_TheoraInfo.fps_numerator : 0.0;
}

bool MoviePlayback::AudioIsPlaying()
{
    bool playing = false;
    if (m_Channel.IsValid())
        m_Channel->isPlaying(&playing);
    return playing;
}

unsigned MoviePlayback::SoundReadFrames() const
{
    return AudioClip::MovieReadFrames(std::max(m_VorbisInfo.channels, 1), (unsigned)m_AudioBufferUsed);
}

void MoviePlayback::FlushLastAudio()
{
    // What the end of the stream left decoded goes to the clip as it is; a looping or still-arriving
    // movie goes on with its next samples right after it. A movie that ends here follows it with
    // silence up to the end of the kit's last read: the kit takes the clip's queue one whole read
    // at a time (4,096 frames, 2,048 for seven and eight channels: 8,192 to 49,152 bytes, no whole
    // number of buffers beyond two channels), and a rest shorter than one read would never be
    // heard. Reads take whole reads out of the queue, so the rest is what it holds plus this
    // hand-over, modulo one read, whenever the kit reads.
    const bool ends = !m_Loop && (m_Download == nullptr || m_Download->IsDone());
    m_AudioPad = 0;
    if (ends && m_AudioClip != nullptr)
    {
        const uint64_t read = (uint64_t)SoundReadFrames() * 2u * (uint64_t)std::max(m_VorbisInfo.channels, 1);
        const uint64_t rest = ((uint64_t)m_AudioClip->GetQueuedAudioSize() + (uint64_t)m_AudioFill) % read;
        m_AudioPad = rest == 0 ? 0 : (int)(read - rest);
        m_SoundEndHandedOver = true;
    }
    m_AudioBufferReady = m_AudioFill > 0 || m_AudioPad > 0;
}

bool MoviePlayback::HandOverSound()
{
    // The decoded bytes, then the silence that completes the last read, each as the clip's queue
    // takes it (a full queue takes the rest in a later update).
    if (m_AudioFill > 0)
    {
        if (!m_AudioClip->QueueAudioData(m_AudioBuffer, (uint32_t)m_AudioFill))
            return false;
        m_AudioFill = 0;
    }
    while (m_AudioPad > 0)
    {
        const int bytes = std::min(m_AudioPad, m_AudioBufferUsed);
        std::memset(m_AudioBuffer, 0, (size_t)bytes);
        if (!m_AudioClip->QueueAudioData(m_AudioBuffer, (uint32_t)bytes))
            return false;
        m_AudioPad -= bytes;
    }
    m_AudioBufferReady = false;
    return true;
}

bool MoviePlayback::DecodeUntilFrame()
{
    if (m_Data == nullptr || (!m_HasAudio && !m_HasVideo))
        return false;
    const bool audioPlaying = AudioIsPlaying();
    ogg_packet packet;
    // A stream with no packet left while all the data has been read can give nothing more in this
    // frame: nothing waits for it (the clock does not move inside a frame under a capture frame rate,
    // and on the real clock such a wait only burns the frame).
    bool soundAtEnd = false, videoAtEnd = false;
    for (;;)
    {
        // Sound into the hand-over buffer.
        while (m_HasAudio && audioPlaying && !m_AudioBufferReady)
        {
            float** pcm = nullptr;
            const int ready = AudioKit::KitVorbis()->vorbis_synthesis_pcmout(&m_VorbisDsp, &pcm);
            if (ready > 0)
            {
                const int channels = m_VorbisInfo.channels;
                const int frames = std::min(ready, (m_AudioBufferUsed - m_AudioFill) / 2 / channels);
                int16_t* out = reinterpret_cast<int16_t*>(m_AudioBuffer + m_AudioFill);
                // Each channel into the kit's place for its speaker (Vorbis orders them otherwise).
                for (int c = 0; c < channels; ++c)
                    for (int f = 0; f < frames; ++f)
                    {
                        const int v = (int)std::floor(pcm[AudioKit::VorbisChannelOf(channels, c)][f] * 32767.0f + 0.5f);
                        out[f * channels + c] = (int16_t)std::clamp(v, -32768, 32767);
                    }
                AudioKit::KitVorbis()->vorbis_synthesis_read(&m_VorbisDsp, frames);
                m_AudioFill += 2 * channels * frames;
                if (m_AudioFill >= m_AudioBufferUsed)
                    m_AudioBufferReady = true;
                if (m_VorbisDsp.granulepos >= 0)
                    m_AudioGranule = m_VorbisDsp.granulepos + frames - ready;
                else
                    m_AudioGranule += frames;
                m_AudioDecodeTime = Now() - m_StartTime;
            }
            else
            {
                if (AudioKit::KitOgg()->ogg_stream_packetout(&m_VorbisStream, &packet) <= 0)
                {
                    soundAtEnd = m_ReadPosition >= m_Size;
                    // Once at the end of the stream: the rest of a buffer, and for a movie that ends
                    // the silence after it, even when the stream ended on a whole buffer.
                    if (soundAtEnd && (m_AudioFill > 0 || !m_SoundEndHandedOver))
                        FlushLastAudio();
                    break;
                }
                soundAtEnd = false;
                if (AudioKit::KitVorbis()->vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                    AudioKit::KitVorbis()->vorbis_synthesis_blockin(&m_VorbisDsp, &m_VorbisBlock);
            }
        }
        // The next frame not already late.
        while (m_HasVideo && !m_FrameReady)
        {
            if (AudioKit::KitOgg()->ogg_stream_packetout(&m_TheoraStream, &packet) <= 0)
            {
                videoAtEnd = m_ReadPosition >= m_Size;
                break;
            }
            videoAtEnd = false;
            const int decoded = AudioKit::KitTheora()->theora_decode_packetin(&m_TheoraState, &packet);
            m_FrameTime = AudioKit::KitTheora()->theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            // A frame is shown once the movie reaches its time (libtheora's granule time, where the
            // frame's own time ends), and is late only once the next frame's time has come too:
            // judged against its own time alone, the frame to show next counted as late whenever an
            // update fell inside its time, and a movie at the game's frame rate lost every other
            // frame.
            if (decoded == 0 && m_FrameTime + FrameDuration() > GetMovieTime(audioPlaying))
                m_FrameReady = true;
        }
        const bool soundDecoding = !m_AudioBufferReady && m_HasAudio && audioPlaying && !soundAtEnd;
        if (!m_FrameReady && (!m_AudioBufferReady || !audioPlaying) && m_ReadPosition >= m_Size)
        {
            m_EndOfData = true;
            return false;
        }
        if ((!m_FrameReady && m_HasVideo) || soundDecoding)
        {
            ReadPageData();
            while (AudioKit::KitOgg()->ogg_sync_pageout(&m_Sync, &m_Page) > 0)
            {
                QueuePage(&m_Page);
                m_EndOfData = false;
            }
        }
        if (m_Started)
        {
            if (m_AudioBufferReady && audioPlaying && m_AudioClip != nullptr)
                HandOverSound();
            if (m_FrameReady && GetMovieTime(audioPlaying) >= m_FrameTime)
            {
                yuv_buffer yuv;
                if (m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr && AudioKit::KitTheora()->theora_decode_YUVout(&m_TheoraState, &yuv) == 0)
                {
                    YUVFrame frame = {yuv.y, yuv.u, yuv.v, yuv.y_stride, yuv.uv_stride, (int)m_TheoraInfo.frame_width,
                                      (int)m_TheoraInfo.frame_height, (int)m_TheoraInfo.offset_x, (int)m_TheoraInfo.offset_y,
                                      yuv.y_width, yuv.y_height, yuv.uv_width, yuv.uv_height};
                    m_Texture->ConvertYUVFrame(frame);
                }
                m_FrameReady = false;
                return true;
            }
            // A frame whose time has not come, a sound buffer the clip's full queue refuses, or a
            // stream at its end: the next frame goes on from here.
            const bool stillDecoding =
                (!m_AudioBufferReady && m_HasAudio && audioPlaying && !soundAtEnd) || (!m_FrameReady && m_HasVideo && !videoAtEnd);
            if (!stillDecoding)
                return false;
        }
        else if (((m_FrameReady || !m_HasVideo) && (!m_HasAudio || !audioPlaying || m_AudioBufferReady || soundAtEnd)) ||
                 m_ReadPosition >= m_Size)
        {
            // The clock's origin: what it read before the start (against the old origin) is no
            // movie time, and left stored it would count as the clock running behind.
            m_Started = true;
            m_StartTime = Now();
            m_LastMovieTime = 0.0;
        }
    }
}

bool MoviePlayback::SoundStillPlaysOut()
{
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr || !AudioIsPlaying())
        return false;
    // The queue before the position: a read the kit makes between the two then only moves the
    // position on (read the other way round, the position of the window before the last read and a
    // queue without it ended the sound one read early).
    const uint32_t queued = clip->GetQueuedAudioSize();
    unsigned position = 0;
    if (m_Channel->GetPositionPCM(&position) != 0)
        return false;
    // Bounded: a channel that is no longer read (paused, virtual, a stopped device) ends the
    // movie after a second without progress, or 300 updates where the clock stands still.
    const double now = Now();
    if (position != m_DrainLastPosition)
    {
        m_DrainLastPosition = position;
        m_DrainProgressTime = now;
        m_DrainStalledUpdates = 0;
    }
    else if (now - m_DrainProgressTime > 1.0 || ++m_DrainStalledUpdates > 300)
        return false;
    const int channels = std::max(m_VorbisInfo.channels, 1);
    const uint64_t readFrames = SoundReadFrames();
    if (queued >= readFrames * 2u * (uint64_t)channels)
        return true;
    // The queue's last whole read is in the kit's window now; the sound ends with that window.
    if (m_DrainEndFrame == 0)
        m_DrainEndFrame = ((uint64_t)position / readFrames + 1) * readFrames;
    return position < m_DrainEndFrame;
}

void MoviePlayback::StopAtEnd()
{
    m_Draining = false;
    m_Playing = false;
    ReleaseChannel();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
}

bool MoviePlayback::Update()
{
    if (!m_Loaded)
        return false;
    bool shown = false;
    if (!m_Playing)
        return false;
    if (m_Draining)
    {
        // The pictures have ended; the sound the clip still holds plays out before the movie stops.
        if (!SoundStillPlaysOut())
            StopAtEnd();
        return false;
    }
    if (m_Download != nullptr)
    {
        // The download may still grow: its bytes are read only under its lock.
        m_Download->LockPartialData();
        m_Data = m_Download->GetPartialData();
        m_Size = (int)m_Download->GetPartialSize();
    }
    shown = DecodeUntilFrame() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool end = m_EndOfData;
    if (m_Download != nullptr)
    {
        m_Download->UnlockPartialData();
        end = end && m_Download->IsDone();
    }
    if (end)
    {
        if (m_Loop)
            Rewind();
        else if (m_HasAudio && m_AudioClip != nullptr && AudioIsPlaying())
        {
            // Even with the queue empty: its last read may still be in the kit's window.
            m_Draining = true;
            m_DrainEndFrame = 0;
            m_DrainLastPosition = ~0u;
            m_DrainProgressTime = Now();
            m_DrainStalledUpdates = 0;
        }
        else
            StopAtEnd();
    }
    return shown;
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_Channel.IsValid())
    {
        m_Channel->m_Paused = false;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_Channel.IsValid())
    {
        m_Channel->m_Paused = true;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_Playing = false;
    m_Draining = false;
    ReleaseChannel();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    Rewind();
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_Channel = channel;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(m_Loop);
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

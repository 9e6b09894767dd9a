#pragma once
// Ogg movie playback: the pages of an Ogg file (in memory, or growing in a download) are split into
// one Theora video stream and at most one Vorbis sound stream; frames are decoded in time into the
// texture's picture, and the sound into 16-bit PCM handed to the movie's AudioClip whole buffers at
// a time, whose sound the kit pulls through the clip's queue. The movie clock follows the sound
// while it plays, else real time (a stall of the game costs at most 0.1 s of the movie). A frame's
// update never waits for time to pass or for a stream at its end; a movie that ends hands its last
// partial buffer to the clip, with silence up to the end of the kit's last read of the clip's
// queue, and plays out what the clip holds before it stops. libogg, libtheora
// (its first-generation decoding calls) and libvorbis do the decoding. Main thread only.
#include "Audio/sound/SoundChannel.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class WWW;

class MoviePlayback
{
public:
    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Loads a whole Ogg file (kept by the caller while the movie uses it); false when its streams or
    // headers cannot be read (the movie is then not loaded).
    bool LoadMovieData(const uint8_t* data, int size);
    // Loads from a download once 16,384 bytes of it have arrived; keeps a reference to it.
    bool LoadFromStream(WWW* download);
    void Rewind();
    // The per-frame step while playing: true when a new frame reached the texture's picture.
    bool Update();
    bool DecodeUntilFrame();
    double GetMovieTime(bool audioPlaying);
    void Cleanup();

    void Play();
    void Pause();
    void Stop();
    void SetLoop(bool loop);
    // The channel the movie clip's source plays the sound on (the movie keeps a reference).
    void SetAudioChannel(const SoundChannel& channel);
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    // Called by a clip that goes away while this movie names it.
    void ClearAudioClip() { m_AudioClip = nullptr; }
    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }

    bool IsLoaded() const { return m_Loaded; }
    bool IsPlaying() const { return m_Playing; }
    // The pictures have ended and the sound the clip still holds plays out (the movie still plays).
    bool IsPlayingOutSound() const { return m_Draining; }
    bool GetLoop() const { return m_Loop; }
    bool HasVideo() const { return m_HasVideo; }
    bool HasAudio() const { return m_HasAudio; }
    float GetMovieDuration() const { return m_Duration; }
    void SetEstimatedDuration(float seconds) { m_Duration = seconds; }
    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioRate() const;
    int GetMovieAudioChannelCount() const;
    float GetMovieBitrate() const;
    // The bytes of one hand-over of sound: whole frames of 2 x channels bytes within 16,384.
    int GetAudioBufferUsedSize() const { return m_AudioBufferUsed; }

    // The clock the movie runs on: by default Time.time while a capture frame rate is set, else the
    // real time since start-up. Tests give their own.
    typedef double (*Clock)();
    static void SetClock(Clock clock);
    static double Now();

    // How far now - start may stray from the stored movie time before it counts as a stall.
    static constexpr double kClockTolerance = 1e-6;
    static constexpr int kAudioBufferSize = 16384;
    static constexpr int kChunkSize = 4096;

private:
    bool FindStreams();
    bool ReadHeaders();
    int ReadPageData();
    void QueuePage(ogg_page* page);
    void ResetPlaybackState();
    bool AudioIsPlaying();
    void ReleaseChannel();
    void FlushLastAudio();
    bool HandOverSound();
    unsigned SoundReadFrames() const;
    double FrameDuration() const;
    bool SoundStillPlaysOut();
    void StopAtEnd();
    WWW* m_Download = nullptr;

    const uint8_t* m_Data = nullptr;
    int m_Size = 0;
    int m_ReadPosition = 0;
    ogg_sync_state m_Sync;
    ogg_page m_Page;
    ogg_stream_state m_TheoraStream;
    ogg_stream_state m_VorbisStream;
    bool m_TheoraFound = false;
    bool m_VorbisFound = false;
    int m_TheoraHeaders = 0;
    int m_VorbisHeaders = 0;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDsp;
    vorbis_block m_VorbisBlock;

    bool m_HasVideo = false;
    bool m_HasAudio = false;
    bool m_Loaded = false;
    bool m_CodecsOpen = false;  // libogg, libtheora and libvorbis could be opened
    bool m_Playing = false;
    bool m_Loop = false;
    float m_Duration = -1.0f;

    uint8_t* m_AudioBuffer = nullptr;
    int m_AudioBufferUsed = 0;
    int m_AudioFill = 0;
    bool m_AudioBufferReady = false;
    int64_t m_AudioGranule = -1;
    double m_AudioDecodeTime = 0.0;
    // Silence still to queue after the last decoded bytes of a movie that ends (bytes).
    int m_AudioPad = 0;
    // The end of the stream's sound was handed over (once per load).
    bool m_SoundEndHandedOver = false;

    bool m_Started = false;
    double m_StartTime = 0.0;
    double m_LastMovieTime = 0.0;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;
    bool m_EndOfData = false;
    // After the last picture of a movie that does not loop: its queued sound still plays.
    bool m_Draining = false;
    uint64_t m_DrainEndFrame = 0;
    unsigned m_DrainLastPosition = 0;
    double m_DrainProgressTime = 0.0;
    int m_DrainStalledUpdates = 0;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    SoundChannel m_Channel;
};

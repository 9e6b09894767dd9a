#pragma once
// A texture whose picture is the current frame of an Ogg movie (Theora video, maybe with Vorbis
// sound): the movie's bytes are serialized with it (m_MovieData) or come from a download; its
// MoviePlayback decodes frames into the picture in time and the sound into m_AudioClip.
#include "Audio/Video/BaseVideoTexture.h"
#include "Audio/Video/MoviePlayback.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/TransferPPtr.h"

class AudioClip;
class WWW;

class MovieTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture)
public:
    MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MovieTexture() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    // Loads the movie from the download, else from m_MovieData; sizes the picture to it.
    void LoadMovie();
    bool ReadyToPlay();
    // Feeds the texture from a download: a new clip for its sound.
    void InitStream(WWW* download);

    void SetMovieData(const uint8_t* data, size_t size);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    float GetMovieDuration() const { return m_Movie.GetMovieDuration(); }
    AudioClip* GetMovieAudioClip() const;
    // The clip the movie's sound plays from once the texture wakes.
    void SetMovieAudioClip(AudioClip* clip);
    MoviePlayback& GetMoviePlayback() { return m_Movie; }

private:
    bool m_Loop = false;
    PPtr<AudioClip> m_AudioClip;
    dynamic_array<uint8_t> m_MovieData;
    int32_t m_MovieColorSpace = 0;
    MoviePlayback m_Movie;
    WWW* m_Download = nullptr;
};

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
    transfer.Transfer(m_AudioClip, "m_AudioClip", 0x10);
    transfer.Transfer(m_MovieData, "m_MovieData", kMetaHidden);
    transfer.Align();
    transfer.Transfer(m_MovieColorSpace, "m_ColorSpace", kMetaHidden);
    if (transfer.IsReading())
    {
        SetStoredColorSpaceNoDirtyNoApply(m_MovieColorSpace);
        m_Movie.SetLoop(m_Loop);
    }
}

// Registers BaseVideoTexture and MovieTexture (id 152) with their transfers.
void RegisterMovieTextureClass();

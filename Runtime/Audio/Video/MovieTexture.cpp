/*
 * Joins a MoviePlayback to an engine texture: bytes from a retained download or from the
 * serialized array go to the playback, whose stream sizes the picture memory. Loading is tried on
 * waking and again by Play and ReadyToPlay while nothing is loaded, so a download with too few
 * bytes so far is simply retried. After that the per-frame Update uploads the picture when the
 * playback reports a new frame.
 */
#include "Audio/Video/MovieTexture.h"

#include "Audio/AudioClip.h"
#include "GameManagers/Downloads/WWW.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(MovieTexture, "MovieTexture", false, false)

MovieTexture::MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode), m_MovieData(kMemTexture)
{
    m_TextureSettings.m_WrapMode = 1;  // clamp
    m_Movie.SetMovieTexture(this);
}

MovieTexture::~MovieTexture()
{
    // Balances the Retain in InitStream; the playback holds a reference of its own.
    if (m_Download != nullptr)
        m_Download->Release();
}

// Copies the caller's bytes. A loaded movie keeps reading from this array, so fill it before
// loading.
void MovieTexture::SetMovieData(const uint8_t* data, size_t size) { m_MovieData.assign(data, data + size); }

AudioClip* MovieTexture::GetMovieAudioClip() const { return m_AudioClip; }

void MovieTexture::SetMovieAudioClip(AudioClip* clip) { m_AudioClip = clip; }

void MovieTexture::SetLoop(bool loop)
{
    // Kept twice: m_Loop is the serialized value, the playback's copy is the one it acts on.
    m_Loop = loop;
    m_Movie.SetLoop(loop);
}

void MovieTexture::LoadMovie()
{
    // A texture made for a download wakes before it is given the download: nothing to load yet.
    if (m_Download != nullptr)
        m_Movie.LoadFromStream(m_Download);
    else if (!m_MovieData.empty())
        m_Movie.LoadMovieData(m_MovieData.data(), (int)m_MovieData.size());
    if (m_Movie.HasVideo() || m_Movie.HasAudio())
        InitVideoMemory(m_Movie.GetMovieWidth(), m_Movie.GetMovieHeight());
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioClip* clip = m_AudioClip)
        m_Movie.SetAudioClip(clip);
    LoadMovie();
}

void MovieTexture::Play()
{
    if (!m_Movie.IsLoaded())
        LoadMovie();
    if (m_Movie.IsLoaded())
    {
        m_Movie.Play();
        m_Playing = true;
    }
}

void MovieTexture::Pause()
{
    if (!m_Movie.IsLoaded())
        return;
    m_Movie.Pause();
    m_Playing = false;
}

void MovieTexture::Stop()
{
    if (!m_Movie.IsLoaded())
        return;
    m_Movie.Stop();
    m_Playing = false;
    // The movie starts over: the texture shows no picture of the run that was stopped (played
    // again, it stays black until the first frame's time, as at the first play).
    ClearPicture();
}

bool MovieTexture::IsPlaying() const { return m_Movie.IsLoaded() && m_Movie.IsPlaying(); }

void MovieTexture::Update()
{
    if (m_Movie.IsLoaded() && m_Movie.Update())
        UploadTextureData();
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (!m_Movie.IsLoaded())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!m_Movie.IsLoaded())
        return;
    // With a picture buffer of the right size only the device texture has to be made again, as
    // after UnloadFromGfxDevice; otherwise the buffer is rebuilt too. Both paths then need the
    // upload to fill the texture.
    if (GetImageBuffer() != nullptr && GetDataWidth() == m_Movie.GetMovieWidth() && GetDataHeight() == m_Movie.GetMovieHeight())
        CreateGfxTexture();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_Movie.GetMovieWidth(), m_Movie.GetMovieHeight());
    }
    UploadTextureData();
}

bool MovieTexture::ReadyToPlay()
{
    if (!m_Movie.IsLoaded())
        LoadMovie();
    if (!m_Movie.IsLoaded())
        return false;
    if (m_Download == nullptr)
        return true;
    if (m_Movie.GetMovieDuration() <= 0.0f)
    {
        // The duration estimated from the bytes so far and the stream's bit rate; no estimate while
        // the download reports no progress yet.
        m_Download->LockPartialData();
        const float progress = m_Download->GetProgress();
        if (progress > 0.0f)
        {
            // For example, 500,000 bytes at progress 0.25 give a total of 2,000,000; at 800,000
            // bits per second (100,000 bytes) that is 20 seconds.
            const int total = (int)((float)m_Download->GetPartialSize() / progress);
            const float bitrate = m_Movie.GetMovieBitrate();
            if (bitrate > 0.0f)
                m_Movie.SetEstimatedDuration((float)total / (bitrate * 0.125f));
        }
        m_Download->UnlockPartialData();
    }
    // A 20-second movie is ready once less than 22 seconds of download remain. Without an estimate
    // the duration is still -1, so the limit is negative and no ETA of zero or more passes.
    return m_Download->GetETA() < 1.1 * m_Movie.GetMovieDuration();
}

// Loads nothing itself: the next LoadMovie reads from the download, which takes precedence over
// m_MovieData.
void MovieTexture::InitStream(WWW* download)
{
    // Retain comes before Release so that passing the current download again cannot drop its last
    // reference.
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    if (download != nullptr)
    {
        AudioClip* clip = NewObject<AudioClip>(kMemBaseObject, kCreateObjectDefault);
        clip->Reset();
        m_AudioClip = clip;
    }
    else
        m_AudioClip = nullptr;
    if (AudioClip* clip = m_AudioClip)
        m_Movie.SetAudioClip(clip);
}

namespace
{
void RegisterMovieTextureClassItself()
{
    BaseVideoTexture::RegisterClassA();
    MovieTexture::RegisterClassA();
    RegisterTransferRedirects<MovieTexture>();
}
}  // namespace

void RegisterMovieTextureClass()
{
    RegisterInitializeClassCallback(kClassIDMovieTexture, RegisterMovieTextureClassItself, nullptr, nullptr, nullptr);
}

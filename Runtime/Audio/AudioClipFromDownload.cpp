#include "Audio/AudioClipFromDownload.h"

#include "Audio/AudioClip.h"
#include "GameManagers/Downloads/WWW.h"
#include "Objects/BaseClasses/Object.h"

#include <cmath>
#include <cstdint>

namespace
{
unsigned ClampToUnsigned(double n)
{
    if (!(n > 0))
        return 0;
    return n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(n);
}

// The clip's source of bytes: the download's partial data, read in place under its lock. The clip
// owns the adapter; the adapter holds a reference on the download and, when it goes, takes the clip
// off the download again.
class DownloadAudioStream : public AudioStreamSource
{
public:
    explicit DownloadAudioStream(WWW& download) : m_Download(download) { m_Download.Retain(); }
    ~DownloadAudioStream() override
    {
        m_Download.SetAudioClip(nullptr);
        m_Download.Release();
    }
    bool IsDone() override { return m_Download.IsDone(); }
    void Lock() override { m_Download.LockPartialData(); }
    void Unlock() override { m_Download.UnlockPartialData(); }
    // The size the whole download will have, from what has arrived and how far along it is (what has
    // arrived while no progress is known yet, since there is nothing to divide by).
    unsigned GetExpectedSize() override
    {
        const double arrived = static_cast<double>(m_Download.GetPartialSize());
        const double progress = m_Download.GetProgress();
        if (!(progress > 0))
            return ClampToUnsigned(arrived);
        return ClampToUnsigned(std::floor(arrived / progress));
    }
    const uint8_t* GetData() override { return m_Download.GetPartialData(); }
    unsigned GetSize() override { return ClampToUnsigned(static_cast<double>(m_Download.GetPartialSize())); }

private:
    WWW& m_Download;
};
}  // namespace

AudioClip* CreateAudioClipFedFromDownload(WWW& download, bool stream, bool compressed, int audioType)
{
    AudioClip* clip = NewObject<AudioClip>(kMemBaseObject, kCreateObjectDefault);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    download.SetAudioClip(clip);
    // Plain new: the clip deletes its source with delete.
    DownloadAudioStream* source = new DownloadAudioStream(download);
    if (!clip->InitStream(source, download.GetUrl().c_str(), nullptr, stream, compressed, audioType))
    {
        delete source;
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

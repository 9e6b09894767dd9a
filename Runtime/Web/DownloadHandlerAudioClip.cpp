/*
 * Turns a downloaded body into an AudioClip that reads the handler's bytes in place. The clip gets
 * a stream source that forwards its lock, size and data calls to the handler and keeps the handler
 * alive. The handler remembers the clip by instance ID only.
 */
#include "Web/DownloadHandlerAudioClip.h"

#include "Audio/AudioClip.h"
#include "Objects/BaseClasses/Object.h"

namespace
{
// The clip's source of bytes: the handler's, read in place under its lock. The clip owns it (and
// deletes it); the source holds a reference on the handler.
class DownloadHandlerAudioStream : public AudioStreamSource
{
public:
    explicit DownloadHandlerAudioStream(DownloadHandlerAudioClip& handler) : m_Handler(handler) { m_Handler.Retain(); }
    ~DownloadHandlerAudioStream() override { m_Handler.Release(); }
    bool IsDone() override { return m_Handler.IsDone(); }
    void Lock() override { m_Handler.LockData(); }
    void Unlock() override { m_Handler.UnlockData(); }
    unsigned GetExpectedSize() override { return Clamp(m_Handler.GetExpectedLength()); }
    const uint8_t* GetData() override { return m_Handler.GetData(); }
    unsigned GetSize() override { return Clamp(m_Handler.GetDataLength()); }

private:
    // The stream interface speaks in 32-bit sizes; a larger length is capped at the maximum, where
    // a plain cast would wrap to a small number.
    static unsigned Clamp(size_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (unsigned)n; }
    DownloadHandlerAudioClip& m_Handler;
};
}  // namespace

AudioClip* DownloadHandlerAudioClip::GetAudioClip()
{
    // The ID is looked up on each call, so a clip destroyed in the meantime is replaced by a new
    // one.
    if (m_ClipInstanceID != 0)
        if (AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(m_ClipInstanceID)))
            return clip;
    AudioClip* clip = NewObject<AudioClip>(kMemWebRequest);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    DownloadHandlerAudioStream* stream = new DownloadHandlerAudioStream(*this);
    if (!clip->InitStream(stream, m_Url.c_str(), nullptr, false, false, m_AudioType))
    {
        // On failure the source is deleted here, which also gives back the reference it took on
        // the handler.
        delete stream;
        DestroySingleObject(clip);
        return nullptr;
    }
    m_ClipInstanceID = clip->GetInstanceID();
    return clip;
}

#include "Web/DownloadHandlerTexture.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Threads/Thread.h"
#include "Textures/ImageDecoding.h"

void DownloadHandlerTexture::OnCompleteContent()
{
    if (m_Texture != nullptr || GetDataLength() == 0)
        return;
    // The job thread is the only writer, and the body is complete: the bytes stay in place.
    JobFence registration;
    Texture2D* texture = nullptr;
    ScheduleTextureFromMemoryImage(registration, GetData(), GetDataLength(), m_NonReadable, texture);
    // Waits without helping: a waiting thread runs other queued jobs of the engine's queue, and those
    // may call into the managed runtime, which this worker thread is not attached to.
    while (!IsFenceDone(registration))
        Thread::Sleep(0.001);
    ClearFenceWithoutSync(registration);
    m_Texture = texture;
    if (texture != nullptr)
        SetDone();
}

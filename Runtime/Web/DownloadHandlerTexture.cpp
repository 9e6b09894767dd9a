#include "Web/DownloadHandlerTexture.h"

#include "Foundation/Jobs/JobFence.h"
#include "Textures/ImageDecoding.h"

void DownloadHandlerTexture::OnCompleteContent()
{
    if (m_Texture != nullptr || GetDataLength() == 0)
        return;
    // The job thread is the only writer, and the body is complete: the bytes stay in place.
    JobFence registration;
    Texture2D* texture = nullptr;
    ScheduleTextureFromMemoryImage(registration, GetData(), GetDataLength(), m_NonReadable, texture);
    SyncFence(registration);
    m_Texture = texture;
    if (texture != nullptr)
        SetDone();
}

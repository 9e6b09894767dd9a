#pragma once
// The download handler whose body becomes an AudioClip: kept like the buffer handler's, and read by
// the clip through a stream source over the handler while it may still be arriving.

#include "Foundation/Strings/QorvaString.h"
#include "Web/DownloadHandler.h"

class AudioClip;

class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
public:
    DownloadHandlerAudioClip(const char* url, int32_t audioType) : m_Url(url), m_AudioType(audioType) {}

    // Main thread: the clip, made on the first call that succeeds and the same one afterwards; null
    // when it cannot be made (the next call tries again).
    AudioClip* GetAudioClip();

private:
    QorvaStr m_Url;
    int32_t m_AudioType;
    int m_ClipInstanceID = 0;
};

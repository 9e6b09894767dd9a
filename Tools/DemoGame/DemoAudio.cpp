#include "DemoAudio.h"

#include "Audio/AudioManager.h"

AudioManager* NewDemoAudioManager(bool disableAudio)
{
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    audio->m_DisableAudio = disableAudio;
    return audio;
}

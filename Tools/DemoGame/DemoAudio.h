#pragma once
// The demo's audio settings: the project's AudioManager in "globalgamemanagers" (slot 3).
#include "Audio/AudioManager.h"

// The defaults; "--audio-disabled" games set "m_DisableAudio".
AudioManager* NewDemoAudioManager(bool disableAudio);

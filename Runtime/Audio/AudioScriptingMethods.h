#pragma once
// The managed members the audio code calls back into, looked up by name in the engine assembly on
// first use and cached: again after every assembly load, forgotten before every reload.
#include "Mono/ScriptingAPI.h"

struct AudioScriptingMethods
{
    ScriptingMethodMono pcmReaderCallback;       // AudioClip.InvokePCMReaderCallback_Internal (float[])
    ScriptingMethodMono pcmSetPositionCallback;  // AudioClip.InvokePCMSetPositionCallback_Internal (int)
    ScriptingMethodMono audioConfigurationChanged;  // AudioSettings.InvokeOnAudioConfigurationChanged (bool)
    MonoClass* webCamDevice;                      // the WebCamDevice value type
};

// The cached record; null without a managed runtime.
const AudioScriptingMethods* GetAudioScriptingMethods();

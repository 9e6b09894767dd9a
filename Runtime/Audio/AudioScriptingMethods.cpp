/*
 * Keeps one heap record of managed method and class handles and hands out a pointer to it. The
 * getter fills the record the first time the scripting runtime is loaded, then registers the fill
 * and release functions as class cache callbacks, so the record can also be refilled or dropped
 * between two getter calls.
 */
#include "Audio/AudioScriptingMethods.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingRuntime.h"

namespace
{
AudioScriptingMethods* gMethods = nullptr;
bool gCallbacksRegistered = false;

const char* const kAssembly = "QorvaEngine.dll";
const char* const kNamespace = "QorvaEngine";

void FillAudioScriptingMethods()
{
    if (!gMethods)
        gMethods = QORVA_NEW(AudioScriptingMethods, kMemScriptManager)();
    gMethods->pcmReaderCallback = FindScriptingMethodOrLog(kAssembly, kNamespace, "AudioClip", "InvokePCMReaderCallback_Internal");
    gMethods->pcmSetPositionCallback = FindScriptingMethodOrLog(kAssembly, kNamespace, "AudioClip", "InvokePCMSetPositionCallback_Internal");
    gMethods->audioConfigurationChanged = FindScriptingMethodOrLog(kAssembly, kNamespace, "AudioSettings", "InvokeOnAudioConfigurationChanged");
    gMethods->webCamDevice = FindScriptingClassNested(kAssembly, kNamespace, "WebCamDevice");
}

void ReleaseAudioScriptingMethods()
{
    QORVA_DELETE(gMethods, kMemScriptManager);
    gMethods = nullptr;
}
}  // namespace

const AudioScriptingMethods* GetAudioScriptingMethods()
{
    if (!gMethods)
    {
        if (!IsScriptingRuntimeLoaded())
            return nullptr;
        FillAudioScriptingMethods();
        // The flag outlives the record: after a release the next getter call fills a new record
        // but must not register the callbacks again.
        if (!gCallbacksRegistered)
        {
            gCallbacksRegistered = true;
            RegisterScriptingClassCacheCallbacks(FillAudioScriptingMethods, ReleaseAudioScriptingMethods);
        }
    }
    return gMethods;
}

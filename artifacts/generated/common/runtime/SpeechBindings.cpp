// QorvaEngine.Windows.Speech: the support test, the phrase recognition system, phrase recognizers
// and the dictation recognizer. The creating calls raise the engine's texts; a recognizer pointer
// the native side never handed out (null, or cleared by the managed side after a Destroy) is
// refused by every later call. The first call connects the engine's speech events to the scripts.

#include "BindingSupport.h"
#include "Input/Speech/SpeechRecognition.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The text is copied before the raise: raising leaves the binding without running destructors.
[[noreturn]] void RaiseSpeechText(QorvaStr& text)
{
    char message[512];
    std::strncpy(message, text.c_str(), sizeof(message) - 1);
    message[sizeof(message) - 1] = 0;
    text = QorvaStr();
    text.shrink_to_fit();
    Scripting::RaiseEngineException("%s", message);
}

MonoString* StringOfUtf16(const char16_t* text, uint32_t length)
{
    std::u16string copy(text, length);
    return scripting_string_new_utf16(reinterpret_cast<const uint16_t*>(copy.c_str()));
}

// The calls into scripts: methods of the engine assembly's speech classes, looked up once.
SpeechGCHandle ScriptNewWeakHandle(void* object) { return scripting_gchandle_weak_new(static_cast<MonoObject*>(object)); }
SpeechGCHandle ScriptStrongFromWeak(SpeechGCHandle weak)
{
    MonoObject* target = scripting_gchandle_get_target(weak);
    return target != nullptr ? scripting_gchandle_new(target) : kNoSpeechGCHandle;
}
void ScriptFreeHandle(SpeechGCHandle handle) { scripting_gchandle_free(handle); }

void InvokeLogged(ScriptingInvocation& invocation)
{
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void ScriptSystemError(int32_t code)
{
    ScriptingInvocation invocation(GetCommonScriptingClasses().phraseRecognitionSystemInvokeErrorEvent);
    invocation.arguments.AddEnum(code);
    InvokeLogged(invocation);
}

void ScriptSystemStatusChanged(int32_t status)
{
    ScriptingInvocation invocation(GetCommonScriptingClasses().phraseRecognitionSystemInvokeStatusChangedEvent);
    invocation.arguments.AddEnum(status);
    InvokeLogged(invocation);
}

void* ScriptMarshalSemanticMeaning(const char16_t* const* keys, const char16_t* const* values, const int32_t* counts, int32_t keyCount)
{
    ScriptingInvocation invocation(GetCommonScriptingClasses().marshalSemanticMeaning);
    invocation.arguments.AddIntPtr(const_cast<char16_t**>(keys));
    invocation.arguments.AddIntPtr(const_cast<char16_t**>(values));
    invocation.arguments.AddIntPtr(const_cast<int32_t*>(counts));
    invocation.arguments.AddInt(keyCount);
    MonoObject* exception = nullptr;
    return invocation.Invoke(&exception);
}

void ScriptPhraseRecognized(SpeechGCHandle target, const char16_t* text, uint32_t length, int32_t confidence, void* meanings, int64_t start,
                            int64_t duration)
{
    MonoObject* object = scripting_gchandle_get_target(target);
    if (object == nullptr)
        return;
    ScriptingInvocation invocation(object, GetCommonScriptingClasses().invokePhraseRecognizedEvent);
    invocation.arguments.AddString(StringOfUtf16(text, length));
    invocation.arguments.AddEnum(confidence);
    invocation.arguments.AddArray(static_cast<MonoArray*>(meanings));
    invocation.arguments.AddInt64(start);
    invocation.arguments.AddInt64(duration);
    InvokeLogged(invocation);
}

void ScriptDictationCompleted(SpeechGCHandle target, int32_t cause)
{
    if (MonoObject* object = scripting_gchandle_get_target(target))
    {
        ScriptingInvocation invocation(object, GetCommonScriptingClasses().dictationRecognizerInvokeCompletedEvent);
        invocation.arguments.AddEnum(cause);
        InvokeLogged(invocation);
    }
}

void ScriptDictationError(SpeechGCHandle target, const char* message, int32_t hresult)
{
    if (MonoObject* object = scripting_gchandle_get_target(target))
    {
        ScriptingInvocation invocation(object, GetCommonScriptingClasses().dictationRecognizerInvokeErrorEvent);
        invocation.arguments.AddString(message);
        invocation.arguments.AddInt(hresult);
        InvokeLogged(invocation);
    }
}

void ScriptDictationHypothesis(SpeechGCHandle target, const char16_t* text, uint32_t length)
{
    if (MonoObject* object = scripting_gchandle_get_target(target))
    {
        ScriptingInvocation invocation(object, GetCommonScriptingClasses().dictationRecognizerInvokeHypothesisGeneratedEvent);
        invocation.arguments.AddString(StringOfUtf16(text, length));
        InvokeLogged(invocation);
    }
}

void ScriptDictationResult(SpeechGCHandle target, const char16_t* text, uint32_t length, int32_t confidence)
{
    if (MonoObject* object = scripting_gchandle_get_target(target))
    {
        ScriptingInvocation invocation(object, GetCommonScriptingClasses().dictationRecognizerInvokeResultGeneratedEvent);
        invocation.arguments.AddString(StringOfUtf16(text, length));
        invocation.arguments.AddEnum(confidence);
        InvokeLogged(invocation);
    }
}

const SpeechScriptServices kMonoSpeechServices = {
    ScriptNewWeakHandle,     ScriptStrongFromWeak,      ScriptFreeHandle,        ScriptSystemError,
    ScriptSystemStatusChanged, ScriptMarshalSemanticMeaning, ScriptPhraseRecognized, ScriptDictationCompleted,
    ScriptDictationError,    ScriptDictationHypothesis, ScriptDictationResult,
};

// The scripts' side is reached once a script touches speech.
void ConnectSpeechToScripts()
{
    if (GetSpeechScriptServices() == nullptr)
        SetSpeechScriptServices(&kMonoSpeechServices);
}

std::u16string Utf16Of(MonoString* text)
{
    if (text == nullptr)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(scripting_string_chars(text)), static_cast<size_t>(scripting_string_length(text)));
}
}  // namespace

uint8_t PhraseRecognitionSystem_get_isSupported() { return IsSpeechRecognitionSupported() ? 1 : 0; }
int32_t PhraseRecognitionSystem_get_Status() { return GetPhraseRecognitionSystem().GetStatus(); }

void PhraseRecognitionSystem_Restart()
{
    ConnectSpeechToScripts();
    QorvaStr error = GetPhraseRecognitionSystem().Start();
    if (!error.empty())
        RaiseSpeechText(error);
}

void PhraseRecognitionSystem_Shutdown()
{
    ConnectSpeechToScripts();
    GetPhraseRecognitionSystem().Shutdown();
}

void PhraseRecognizer_INTERNAL_CALL_CreateFromKeywords(MonoObject* self, MonoArray* keywords, int32_t minimumConfidence, void** value)
{
    ConnectSpeechToScripts();
    QorvaStr error;
    PhraseRecognizer* recognizer = nullptr;
    {
        // The keyword copies are gone before a failure raises: raising skips this frame's destructors.
        std::vector<std::u16string> texts;
        const int64_t count = scripting_array_length_or_zero(keywords);
        for (int64_t i = 0; i < count; ++i)
            texts.push_back(Utf16Of(static_cast<MonoString*>(scripting_array_get_pointer(keywords, static_cast<size_t>(i)))));
        recognizer = PhraseRecognizer::CreateFromKeywords(self, texts, minimumConfidence, error);
    }
    if (!error.empty())
        RaiseSpeechText(error);
    *value = recognizer;
}

void PhraseRecognizer_INTERNAL_CALL_CreateFromGrammarFile(MonoObject* self, MonoString* grammarFilePath, int32_t minimumConfidence, void** value)
{
    ConnectSpeechToScripts();
    QorvaStr error;
    PhraseRecognizer* recognizer = PhraseRecognizer::CreateFromGrammarFile(self, Utf16Of(grammarFilePath), minimumConfidence, error);
    if (!error.empty())
        RaiseSpeechText(error);
    *value = recognizer;
}

// A recognizer pointer is one the creating call handed out; the managed side clears it when it
// asks for the destruction, and null is refused here.
void PhraseRecognizer_Start_Internal(void* recognizer)
{
    if (recognizer == nullptr)
        return;
    QorvaStr error = static_cast<PhraseRecognizer*>(recognizer)->Start();
    if (!error.empty())
        RaiseSpeechText(error);
}

void PhraseRecognizer_Stop_Internal(void* recognizer)
{
    if (recognizer != nullptr)
        static_cast<PhraseRecognizer*>(recognizer)->Stop();
}

uint8_t PhraseRecognizer_IsRunning_Internal(void* recognizer)
{
    return recognizer != nullptr && static_cast<PhraseRecognizer*>(recognizer)->IsRunning() ? 1 : 0;
}

void PhraseRecognizer_Destroy(void* recognizer)
{
    if (recognizer != nullptr)
        static_cast<PhraseRecognizer*>(recognizer)->Destroy();
}

void PhraseRecognizer_DestroyThreaded(void* recognizer)
{
    if (recognizer != nullptr)
        static_cast<PhraseRecognizer*>(recognizer)->DestroyThreaded();
}

void DictationRecognizer_INTERNAL_CALL_Create(MonoObject* self, int32_t minimumConfidence, int32_t topic, void** value)
{
    ConnectSpeechToScripts();
    QorvaStr error;
    if (!IsSpeechRecognitionSupported())
        error = kSpeechNotSupportedText;
    DictationRecognizer* recognizer = error.empty() ? CreateDictationRecognizer(self, minimumConfidence, topic, error) : nullptr;
    if (!error.empty())
    {
        ReleaseDictationRecognizer(recognizer);
        RaiseSpeechText(error);
    }
    *value = recognizer;
}

void DictationRecognizer_Start(void* recognizer)
{
    if (recognizer == nullptr)
        return;
    QorvaStr error = StartDictationRecognizer(static_cast<DictationRecognizer*>(recognizer));
    if (!error.empty())
        RaiseSpeechText(error);
}

void DictationRecognizer_Stop(void* recognizer)
{
    if (recognizer != nullptr)
        StopDictationRecognizer(static_cast<DictationRecognizer*>(recognizer));
}

void DictationRecognizer_Destroy(void* recognizer)
{
    if (recognizer != nullptr)
        DestroyDictationRecognizer(static_cast<DictationRecognizer*>(recognizer));
}

void DictationRecognizer_DestroyThreaded(void* recognizer)
{
    if (recognizer != nullptr)
        DestroyDictationRecognizerThreaded(static_cast<DictationRecognizer*>(recognizer));
}

int32_t DictationRecognizer_GetStatus(void* recognizer)
{
    return recognizer != nullptr ? GetDictationRecognizerStatus(static_cast<DictationRecognizer*>(recognizer)) : kSpeechStopped;
}

float DictationRecognizer_GetAutoSilenceTimeoutSeconds(void* recognizer)
{
    return recognizer != nullptr ? GetDictationAutoSilenceTimeoutSeconds(static_cast<DictationRecognizer*>(recognizer)) : 0.0f;
}

void DictationRecognizer_SetAutoSilenceTimeoutSeconds(void* recognizer, float seconds)
{
    if (recognizer != nullptr)
        SetDictationAutoSilenceTimeoutSeconds(static_cast<DictationRecognizer*>(recognizer), seconds);
}

float DictationRecognizer_GetInitialSilenceTimeoutSeconds(void* recognizer)
{
    return recognizer != nullptr ? GetDictationInitialSilenceTimeoutSeconds(static_cast<DictationRecognizer*>(recognizer)) : 0.0f;
}

void DictationRecognizer_SetInitialSilenceTimeoutSeconds(void* recognizer, float seconds)
{
    if (recognizer != nullptr)
        SetDictationInitialSilenceTimeoutSeconds(static_cast<DictationRecognizer*>(recognizer), seconds);
}

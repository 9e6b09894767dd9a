// QorvaEngine.Windows.Speech: the support test, the phrase recognition system and the creating
// calls raise the engine's texts; a recognizer pointer the native side never handed out (null, or
// cleared by the managed side after a Destroy) is refused by every later call.

#include "BindingSupport.h"
#include "Input/Speech/SpeechRecognition.h"

#include <cstring>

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
}  // namespace

uint8_t PhraseRecognitionSystem_get_isSupported() { return IsSpeechRecognitionSupported() ? 1 : 0; }
int32_t PhraseRecognitionSystem_get_Status() { return GetPhraseRecognitionSystem().GetStatus(); }

void PhraseRecognitionSystem_Restart()
{
    QorvaStr error = GetPhraseRecognitionSystem().Start();
    if (!error.empty())
        RaiseSpeechText(error);
}

void PhraseRecognitionSystem_Shutdown() { GetPhraseRecognitionSystem().Shutdown(); }

void PhraseRecognizer_INTERNAL_CALL_CreateFromKeywords(MonoObject*, MonoArray* keywords, int32_t minimumConfidence, void** value)
{
    QorvaStr error;
    void* recognizer = CreatePhraseRecognizerFromKeywords(static_cast<int>(scripting_array_length_or_zero(keywords)), minimumConfidence, error);
    if (!error.empty())
        RaiseSpeechText(error);
    *value = recognizer;
}

void PhraseRecognizer_INTERNAL_CALL_CreateFromGrammarFile(MonoObject*, MonoString* grammarFilePath, int32_t minimumConfidence, void** value)
{
    QorvaStr error;
    void* recognizer = CreatePhraseRecognizerFromGrammarFile(Utf8Of(grammarFilePath), minimumConfidence, error);
    if (!error.empty())
        RaiseSpeechText(error);
    *value = recognizer;
}

// No recognizer is ever handed out on a platform without speech recognition: every call on one
// meets a null pointer and does nothing.
void PhraseRecognizer_Start_Internal(void*) {}
void PhraseRecognizer_Stop_Internal(void*) {}
uint8_t PhraseRecognizer_IsRunning_Internal(void*) { return 0; }
void PhraseRecognizer_Destroy(void*) {}
void PhraseRecognizer_DestroyThreaded(void*) {}

void DictationRecognizer_INTERNAL_CALL_Create(MonoObject*, int32_t minimumConfidence, int32_t topic, void** value)
{
    QorvaStr error;
    if (!IsSpeechRecognitionSupported())
        error = kSpeechNotSupportedText;
    void* recognizer = error.empty() ? CreateDictationRecognizer(minimumConfidence, topic, error) : nullptr;
    if (!error.empty())
        RaiseSpeechText(error);
    *value = recognizer;
}

void DictationRecognizer_Start(void*) {}
void DictationRecognizer_Stop(void*) {}
void DictationRecognizer_Destroy(void*) {}
void DictationRecognizer_DestroyThreaded(void*) {}
int32_t DictationRecognizer_GetStatus(void*) { return kSpeechFailed; }
float DictationRecognizer_GetAutoSilenceTimeoutSeconds(void*) { return 0.0f; }
void DictationRecognizer_SetAutoSilenceTimeoutSeconds(void*, float) {}
float DictationRecognizer_GetInitialSilenceTimeoutSeconds(void*) { return 0.0f; }
void DictationRecognizer_SetInitialSilenceTimeoutSeconds(void*, float) {}

#include "Input/Speech/SpeechRecognition.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Platform/Windows/WinRuntime.h"

#include <cstring>

const GUID IID_ISpeechRecognizer2 = {0x63C9BAF1, 0x91E3, 0x4EA4, {0x86, 0xA1, 0x7C, 0x38, 0x67, 0xD0, 0x84, 0xA6}};
const char* const kSpeechNotSupportedText = "Speech recognition is not supported on this machine.";

namespace
{
// The recognizers themselves (sessions, constraints, events) are not part of this player: on a
// system whose runtime has speech recognition they answer as unsupported, and say so once.
void NoteRecognizersNotBuilt()
{
    static bool noted = false;
    if (!noted)
        printf_console("Speech recognition: the runtime answers, but this player has no recognizers; treated as unsupported.\n");
    noted = true;
}

bool gSupportTested = false;
bool gSupported = false;

// Activation of a runtime class by its name, through a string reference over the literal.
HRESULT ActivateByName(const char16_t* name, IInspectable** instance)
{
    uint32_t length = 0;
    while (name[length] != 0)
        ++length;
    HSTRING_HEADER header{};
    HSTRING classId = nullptr;
    HRESULT result = WinRTCreateStringReference(name, length, &header, &classId);
    if (result < 0)
        return result;
    return WinRTActivateInstance(classId, instance);
}

HRESULT FactoryByName(const char16_t* name, void** factory)
{
    uint32_t length = 0;
    while (name[length] != 0)
        ++length;
    HSTRING_HEADER header{};
    HSTRING classId = nullptr;
    HRESULT result = WinRTCreateStringReference(name, length, &header, &classId);
    if (result < 0)
        return result;
    return WinRTGetActivationFactory(classId, nullptr, factory);
}
}  // namespace

bool IsSpeechRecognitionSupported()
{
    if (gSupportTested)
        return gSupported;
    gSupportTested = true;
    IInspectable* recognizer = nullptr;
    if (ActivateByName(u"Windows.Media.SpeechRecognition.SpeechRecognizer", &recognizer) < 0 || recognizer == nullptr)
        return gSupported = false;
    void* second = nullptr;
    const bool answers = recognizer->lpVtbl->QueryInterface(recognizer, &IID_ISpeechRecognizer2, &second) >= 0 && second != nullptr;
    if (second != nullptr)
        static_cast<IInspectable*>(second)->lpVtbl->Release(static_cast<IInspectable*>(second));
    recognizer->lpVtbl->Release(recognizer);
    return gSupported = answers;
}

void ResetSpeechRecognitionSupportCache()
{
    gSupportTested = false;
    gSupported = false;
}

QorvaStr PhraseRecognitionSystem::Start()
{
    if (m_Status == kSpeechRunning)
        return QorvaStr();
    if (m_Status == kSpeechFailed)
        Shutdown();
    if (!IsSpeechRecognitionSupported())
        return kSpeechNotSupportedText;
    NoteRecognizersNotBuilt();
    return kSpeechNotSupportedText;
}

void PhraseRecognitionSystem::Shutdown() { m_Status = kSpeechStopped; }

PhraseRecognitionSystem& GetPhraseRecognitionSystem()
{
    static PhraseRecognitionSystem system;
    return system;
}

void* CreatePhraseRecognizerFromKeywords(int, int, QorvaStr& errorText)
{
    errorText.clear();
    if (!IsSpeechRecognitionSupported())
    {
        errorText = kSpeechNotSupportedText;
        return nullptr;
    }
    void* factory = nullptr;
    if (FactoryByName(u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint", &factory) < 0 || factory == nullptr)
        return nullptr;
    NoteRecognizersNotBuilt();
    errorText = kSpeechNotSupportedText;
    return nullptr;
}

void* CreatePhraseRecognizerFromGrammarFile(const QorvaStr&, int, QorvaStr& errorText)
{
    errorText.clear();
    void* factory = nullptr;
    if (FactoryByName(u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint", &factory) < 0 || factory == nullptr)
        return nullptr;
    NoteRecognizersNotBuilt();
    errorText = kSpeechNotSupportedText;
    return nullptr;
}

void* CreateDictationRecognizer(int, int, QorvaStr& errorText)
{
    errorText.clear();
    IInspectable* recognizer = nullptr;
    const HRESULT result = ActivateByName(u"Windows.Media.SpeechRecognition.SpeechRecognizer", &recognizer);
    if (result < 0 || recognizer == nullptr)
    {
        errorText = result == REGDB_E_CLASSNOTREG
                        ? QorvaStr(kSpeechNotSupportedText)
                        : Format("Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x%X)", static_cast<unsigned>(result));
        return nullptr;
    }
    recognizer->lpVtbl->Release(recognizer);
    NoteRecognizersNotBuilt();
    errorText = kSpeechNotSupportedText;
    return nullptr;
}

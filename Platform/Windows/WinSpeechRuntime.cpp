#include "Platform/Windows/WinSpeechRuntime.h"

// IUnknown's and IAgileObject's identifiers are the COM ones; the others are this layer's own.
const GUID IID_IUnknown_WinRT = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IAgileObject_WinRT = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

#define QORVA_SPEECH_IID(name, n) const GUID name = {0x5EEC0000u + (n), 0x51A0, 0x4E11, {0x9A, 0x3C, 0x51, 0x7E, 0x00, 0x00, 0x00, (n)}}
QORVA_SPEECH_IID(IID_ISpeechRecognizer, 1);
QORVA_SPEECH_IID(IID_ISpeechRecognitionConstraint, 2);
QORVA_SPEECH_IID(IID_ISpeechRecognitionResult2, 3);
QORVA_SPEECH_IID(IID_ISemanticPropertyIterable, 4);
QORVA_SPEECH_IID(IID_IAsyncInfo, 5);
QORVA_SPEECH_IID(IID_IStringIterable, 6);
QORVA_SPEECH_IID(IID_IStringVector, 7);
QORVA_SPEECH_IID(IID_IStringVectorView, 8);
QORVA_SPEECH_IID(IID_IStringIterator, 9);
QORVA_SPEECH_IID(IID_IAsyncActionCompletedHandler, 10);
QORVA_SPEECH_IID(IID_ISpeechCompileCompletedHandler, 11);
QORVA_SPEECH_IID(IID_ISessionCompletedHandler, 12);
QORVA_SPEECH_IID(IID_IResultGeneratedHandler, 13);
QORVA_SPEECH_IID(IID_IHypothesisGeneratedHandler, 14);
QORVA_SPEECH_IID(IID_IStorageFileCompletedHandler, 15);
QORVA_SPEECH_IID(IID_ISpeechRecognitionListConstraintFactory, 16);
QORVA_SPEECH_IID(IID_ISpeechRecognitionTopicConstraintFactory, 17);
QORVA_SPEECH_IID(IID_ISpeechRecognitionGrammarFileConstraintFactory, 18);
QORVA_SPEECH_IID(IID_IStorageFileStatics, 19);
#undef QORVA_SPEECH_IID

namespace
{
HRESULT ClassName(const char16_t* name, HSTRING_HEADER& header, HSTRING& classId)
{
    uint32_t length = 0;
    while (name[length] != 0)
        ++length;
    classId = nullptr;
    return WinRTCreateStringReference(name, length, &header, &classId);
}
}  // namespace

HRESULT WinRTActivateByName(const char16_t* className, WinRTUnknown** instance)
{
    *instance = nullptr;
    HSTRING_HEADER header{};
    HSTRING classId;
    HRESULT result = ClassName(className, header, classId);
    if (result < 0)
        return result;
    IInspectable* inspectable = nullptr;
    result = WinRTActivateInstance(classId, &inspectable);
    // An IInspectable's first three slots are IUnknown's.
    *instance = result >= 0 ? reinterpret_cast<WinRTUnknown*>(inspectable) : nullptr;
    return result;
}

HRESULT WinRTFactoryByName(const char16_t* className, const GUID& iid, void** factory)
{
    *factory = nullptr;
    HSTRING_HEADER header{};
    HSTRING classId;
    const HRESULT result = ClassName(className, header, classId);
    if (result < 0)
        return result;
    return WinRTGetActivationFactory(classId, &iid, factory);
}

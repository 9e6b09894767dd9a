#pragma once
// The speech recognition runtime classes as the engine calls them: each interface holds only the
// calls the engine makes, behind the three IUnknown slots (QueryInterface, AddRef, Release, in the
// slots IInspectableVtbl gives them, so an IInspectable from RoActivateInstance is one of these).
// Objects are reached by RoActivateInstance / RoGetActivationFactory (WinRuntime.h) and
// QueryInterface with the identifiers below; completions and events may arrive on any thread.
// Nothing implements these on Linux: without the runtime the activations fail and speech is
// unsupported; tests register a runtime of their own.

#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinRuntime.h"

#include <atomic>
#include <cstdint>

struct WinRTUnknown
{
    virtual HRESULT QueryInterface(const GUID* iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

// A platform-style object over its interfaces: one atomic reference count starting at 1 (the object
// deletes itself when it reaches 0) and QueryInterface answering what Find answers, with a reference.
template <class... Interfaces>
class WinRTObject : public Interfaces...
{
public:
    HRESULT QueryInterface(const GUID* iid, void** object) override;
    uint32_t AddRef() override { return ++m_RefCount; }
    uint32_t Release() override
    {
        const uint32_t left = --m_RefCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~WinRTObject() = default;
    // The interface for the identifier (IUnknown: always the same pointer), or null.
    virtual void* Find(const GUID* iid) = 0;

private:
    std::atomic<uint32_t> m_RefCount{1};
};

inline bool SameIID(const GUID* a, const GUID& b)
{
    return a->Data1 == b.Data1 && a->Data2 == b.Data2 && a->Data3 == b.Data3 &&
           *reinterpret_cast<const uint64_t*>(a->Data4) == *reinterpret_cast<const uint64_t*>(b.Data4);
}

enum : HRESULT
{
    E_NOINTERFACE_WINRT = static_cast<HRESULT>(0x80004002),
    E_FAIL_WINRT = static_cast<HRESULT>(0x80004005),
    E_BOUNDS_WINRT = static_cast<HRESULT>(0x8000000B),
    E_NOTIMPL_WINRT = static_cast<HRESULT>(0x80004001),
};

// AsyncStatus: 1 completed; anything else is not.
enum : int32_t
{
    kAsyncStarted = 0,
    kAsyncCompleted = 1,
    kAsyncCanceled = 2,
    kAsyncError = 3,
};

struct ISpeechRecognitionConstraint;
struct ISpeechRecognitionResult;
struct ISpeechRecognizer;
struct ISpeechContinuousRecognitionSession;

// Asynchronous actions (start, stop, pause) and their completion handler.
struct IAsyncAction;
struct IAsyncActionCompletedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(IAsyncAction* action, int32_t status) = 0;
};
struct IAsyncAction : WinRTUnknown
{
    virtual HRESULT put_Completed(IAsyncActionCompletedHandler* handler) = 0;
    virtual HRESULT GetResults() = 0;
};
// The error of a finished asynchronous call (answered by every asynchronous object).
struct IAsyncInfo : WinRTUnknown
{
    virtual HRESULT get_ErrorCode(HRESULT* code) = 0;
};

// Compiling the constraints.
struct ISpeechRecognitionCompilationResult : WinRTUnknown
{
    virtual HRESULT get_Status(int32_t* status) = 0;
};
struct ISpeechCompileOperation;
struct ISpeechCompileCompletedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(ISpeechCompileOperation* operation, int32_t status) = 0;
};
struct ISpeechCompileOperation : WinRTUnknown
{
    virtual HRESULT put_Completed(ISpeechCompileCompletedHandler* handler) = 0;
    virtual HRESULT GetResults(ISpeechRecognitionCompilationResult** result) = 0;
};

// Strings: a vector view and an iterable of HSTRINGs (the engine's keyword list implements these).
struct IStringIterator : WinRTUnknown
{
    virtual HRESULT get_Current(HSTRING* current) = 0;
    virtual HRESULT get_HasCurrent(bool* hasCurrent) = 0;
    virtual HRESULT MoveNext(bool* hasCurrent) = 0;
};
struct IStringIterable : WinRTUnknown
{
    virtual HRESULT First(IStringIterator** first) = 0;
};
struct IStringVectorView : WinRTUnknown
{
    virtual HRESULT GetAt(uint32_t index, HSTRING* item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) = 0;
};
struct IStringVector : WinRTUnknown
{
    virtual HRESULT GetAt(uint32_t index, HSTRING* item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT SetAt(uint32_t index, HSTRING item) = 0;
    virtual HRESULT InsertAt(uint32_t index, HSTRING item) = 0;
    virtual HRESULT RemoveAt(uint32_t index) = 0;
    virtual HRESULT Append(HSTRING item) = 0;
    virtual HRESULT RemoveAtEnd() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) = 0;
};

// The recognizer's constraint list.
struct ISpeechConstraintList : WinRTUnknown
{
    virtual HRESULT Clear() = 0;
    virtual HRESULT Append(ISpeechRecognitionConstraint* constraint) = 0;
};
struct ISpeechRecognitionConstraint : WinRTUnknown
{
    virtual HRESULT put_IsEnabled(bool enabled) = 0;
};

// Semantic interpretation: a map view from key strings to vector views of strings, iterable as pairs.
struct ISemanticProperty : WinRTUnknown
{
    virtual HRESULT get_Key(HSTRING* key) = 0;
    virtual HRESULT get_Value(IStringVectorView** values) = 0;
};
struct ISemanticPropertyIterator : WinRTUnknown
{
    virtual HRESULT get_Current(ISemanticProperty** current) = 0;
    virtual HRESULT get_HasCurrent(bool* hasCurrent) = 0;
    virtual HRESULT MoveNext(bool* hasCurrent) = 0;
};
struct ISemanticPropertyIterable : WinRTUnknown
{
    virtual HRESULT First(ISemanticPropertyIterator** first) = 0;
};
struct ISemanticProperties : WinRTUnknown
{
    virtual HRESULT get_Size(uint32_t* size) = 0;
};
struct ISpeechRecognitionSemanticInterpretation : WinRTUnknown
{
    virtual HRESULT get_Properties(ISemanticProperties** properties) = 0;
};

// Results.
struct ISpeechRecognitionResultList : WinRTUnknown
{
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT GetAt(uint32_t index, ISpeechRecognitionResult** result) = 0;
};
struct ISpeechRecognitionResult : WinRTUnknown
{
    virtual HRESULT get_Text(HSTRING* text) = 0;
    virtual HRESULT get_Confidence(int32_t* confidence) = 0;
    virtual HRESULT get_SemanticInterpretation(ISpeechRecognitionSemanticInterpretation** interpretation) = 0;
    virtual HRESULT GetAlternates(uint32_t maxAlternates, ISpeechRecognitionResultList** alternates) = 0;
    virtual HRESULT get_Constraint(ISpeechRecognitionConstraint** constraint) = 0;
};
// Times are DateTime / TimeSpan counts of 100 ns.
struct ISpeechRecognitionResult2 : WinRTUnknown
{
    virtual HRESULT get_PhraseStartTime(int64_t* start) = 0;
    virtual HRESULT get_PhraseDuration(int64_t* duration) = 0;
};

// Session events.
struct ISessionCompletedArgs : WinRTUnknown
{
    virtual HRESULT get_Status(int32_t* status) = 0;
};
struct ISessionCompletedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(ISpeechContinuousRecognitionSession* session, ISessionCompletedArgs* args) = 0;
};
struct IResultGeneratedArgs : WinRTUnknown
{
    virtual HRESULT get_Result(ISpeechRecognitionResult** result) = 0;
};
struct IResultGeneratedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(ISpeechContinuousRecognitionSession* session, IResultGeneratedArgs* args) = 0;
};
struct ISpeechRecognitionHypothesis : WinRTUnknown
{
    virtual HRESULT get_Text(HSTRING* text) = 0;
};
struct IHypothesisGeneratedArgs : WinRTUnknown
{
    virtual HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** hypothesis) = 0;
};
struct IHypothesisGeneratedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(ISpeechRecognizer* recognizer, IHypothesisGeneratedArgs* args) = 0;
};

struct ISpeechContinuousRecognitionSession : WinRTUnknown
{
    virtual HRESULT get_AutoStopSilenceTimeout(int64_t* ticks) = 0;
    virtual HRESULT put_AutoStopSilenceTimeout(int64_t ticks) = 0;
    virtual HRESULT StartAsync(IAsyncAction** action) = 0;
    virtual HRESULT StopAsync(IAsyncAction** action) = 0;
    virtual HRESULT PauseAsync(IAsyncAction** action) = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT add_Completed(ISessionCompletedHandler* handler, int64_t* token) = 0;
    virtual HRESULT remove_Completed(int64_t token) = 0;
    virtual HRESULT add_ResultGenerated(IResultGeneratedHandler* handler, int64_t* token) = 0;
    virtual HRESULT remove_ResultGenerated(int64_t token) = 0;
};

struct ISpeechRecognizerTimeouts : WinRTUnknown
{
    virtual HRESULT get_InitialSilenceTimeout(int64_t* ticks) = 0;
    virtual HRESULT put_InitialSilenceTimeout(int64_t ticks) = 0;
};

struct ISpeechRecognizer : WinRTUnknown
{
    virtual HRESULT get_Constraints(ISpeechConstraintList** constraints) = 0;
    virtual HRESULT get_Timeouts(ISpeechRecognizerTimeouts** timeouts) = 0;
    virtual HRESULT CompileConstraintsAsync(ISpeechCompileOperation** operation) = 0;
};
struct ISpeechRecognizer2 : WinRTUnknown
{
    virtual HRESULT get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session) = 0;
    virtual HRESULT add_HypothesisGenerated(IHypothesisGeneratedHandler* handler, int64_t* token) = 0;
    virtual HRESULT remove_HypothesisGenerated(int64_t token) = 0;
};

// Constraint factories and the storage file lookup.
struct ISpeechRecognitionListConstraintFactory : WinRTUnknown
{
    virtual HRESULT Create(IStringIterable* commands, WinRTUnknown** constraint) = 0;
};
struct ISpeechRecognitionTopicConstraintFactory : WinRTUnknown
{
    virtual HRESULT Create(int32_t scenario, HSTRING topicHint, WinRTUnknown** constraint) = 0;
};
struct ISpeechRecognitionGrammarFileConstraintFactory : WinRTUnknown
{
    virtual HRESULT Create(WinRTUnknown* file, WinRTUnknown** constraint) = 0;
};
struct IStorageFileOperation;
struct IStorageFileCompletedHandler : WinRTUnknown
{
    virtual HRESULT Invoke(IStorageFileOperation* operation, int32_t status) = 0;
};
struct IStorageFileOperation : WinRTUnknown
{
    virtual HRESULT put_Completed(IStorageFileCompletedHandler* handler) = 0;
    virtual HRESULT GetResults(WinRTUnknown** file) = 0;
};
struct IStorageFileStatics : WinRTUnknown
{
    virtual HRESULT GetFileFromPathAsync(HSTRING path, IStorageFileOperation** operation) = 0;
};

// The interface identifiers the engine asks for.
extern const GUID IID_IUnknown_WinRT;
extern const GUID IID_IAgileObject_WinRT;
extern const GUID IID_ISpeechRecognizer;  // ISpeechRecognizer2 is IID_ISpeechRecognizer2 (SpeechRecognition.h)
extern const GUID IID_ISpeechRecognitionConstraint;
extern const GUID IID_ISpeechRecognitionResult2;
extern const GUID IID_ISemanticPropertyIterable;
extern const GUID IID_IAsyncInfo;
extern const GUID IID_IStringIterable;
extern const GUID IID_IStringVector;
extern const GUID IID_IStringVectorView;
extern const GUID IID_IStringIterator;
extern const GUID IID_IAsyncActionCompletedHandler;
extern const GUID IID_ISpeechCompileCompletedHandler;
extern const GUID IID_ISessionCompletedHandler;
extern const GUID IID_IResultGeneratedHandler;
extern const GUID IID_IHypothesisGeneratedHandler;
extern const GUID IID_IStorageFileCompletedHandler;
extern const GUID IID_ISpeechRecognitionListConstraintFactory;
extern const GUID IID_ISpeechRecognitionTopicConstraintFactory;
extern const GUID IID_ISpeechRecognitionGrammarFileConstraintFactory;
extern const GUID IID_IStorageFileStatics;

template <class... Interfaces>
HRESULT WinRTObject<Interfaces...>::QueryInterface(const GUID* iid, void** object)
{
    *object = Find(iid);
    if (*object == nullptr)
        return E_NOINTERFACE_WINRT;
    AddRef();
    return 0;
}

// Calls QueryInterface and casts.
template <class T>
HRESULT QueryAs(WinRTUnknown* object, const GUID& iid, T** out)
{
    *out = nullptr;
    if (object == nullptr)
        return E_NOINTERFACE_WINRT;
    void* found = nullptr;
    const HRESULT result = object->QueryInterface(&iid, &found);
    *out = result >= 0 ? static_cast<T*>(found) : nullptr;
    return result;
}

// Releases and clears a reference.
template <class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// "Windows.Media.SpeechRecognition.SpeechRecognizer" and the other class names, as string
// references over their literals.
HRESULT WinRTActivateByName(const char16_t* className, WinRTUnknown** instance);
HRESULT WinRTFactoryByName(const char16_t* className, const GUID& iid, void** factory);

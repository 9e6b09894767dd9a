/*
 * Listens for spoken phrases through one Windows speech recognizer and hands matches to scripts.
 * PhraseRecognitionSystem owns the recognizer and its continuous session, and each
 * PhraseRecognizer contributes one constraint, built from keywords or a grammar file. Session
 * changes run as actions of a serial queue; platform threads post their completions as events, and
 * the main-thread handlers choose the next action from m_ConstraintsDirty, m_RunningRecognizers
 * and m_SessionStopped. A list changed while the session listens leads to pause, compile and
 * resume. A generation number, raised at each start, keeps events of an earlier session from
 * acting on the current one.
 */
#include "Input/Speech/SpeechRecognition.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

const GUID IID_ISpeechRecognizer2 = {0x63C9BAF1, 0x91E3, 0x4EA4, {0x86, 0xA1, 0x7C, 0x38, 0x67, 0xD0, 0x84, 0xA6}};
const char* const kSpeechNotSupportedText = "Speech recognition is not supported on this machine.";

namespace
{
const char16_t kSpeechRecognizerClass[] = u"Windows.Media.SpeechRecognition.SpeechRecognizer";
const char16_t kListConstraintClass[] = u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint";
const char16_t kGrammarConstraintClass[] = u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint";
const char16_t kStorageFileClass[] = u"Windows.Storage.StorageFile";

// 61 lower-case letters that form no word: no speech matches the system's own keyword.
const char16_t kPlaceholderPhrase[] = u"qzxvbnqwpkjhgfdstrzxcvbnmqwpzxkjvbqzxwvkjqpzxvbmnqzxwkvjqpzxv";
static_assert(sizeof(kPlaceholderPhrase) / sizeof(char16_t) == 62, "the placeholder phrase has 61 letters");

bool gSupportTested = false;
bool gSupported = false;

// The formats passed in print one %X, which needs an unsigned argument; the failure E_FAIL,
// negative as an HRESULT, then shows as 0x80004005.
QorvaStr HResultText(const char* format, HRESULT result) { return Format(format, static_cast<unsigned>(result)); }

void LogSpeechError(const QorvaStr& text) { DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError); }

// ---------------------------------------------------------------------------------------------
// HStringVector: the keyword list handed to the platform. Every stored string is a duplicate the
// vector owns; reading hands out duplicates.

class HStringVector : public WinRTObject<IStringVector, IStringVectorView, IStringIterable>
{
public:
    // IUnknown is answered with the IStringVector base each time, so the object has one COM
    // identity. The three interfaces are separate bases, which is also why code that counts
    // references on the vector casts to IStringVector first.
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IStringVector) || SameIID(iid, IID_IAgileObject_WinRT))
            return static_cast<IStringVector*>(this);
        if (SameIID(iid, IID_IStringVectorView))
            return static_cast<IStringVectorView*>(this);
        return SameIID(iid, IID_IStringIterable) ? static_cast<IStringIterable*>(this) : nullptr;
    }
    HRESULT GetAt(uint32_t index, HSTRING* item) override
    {
        *item = nullptr;
        if (index >= m_Items.size())
            return E_BOUNDS_WINRT;
        return WinRTDuplicateString(m_Items[index], item);
    }
    HRESULT get_Size(uint32_t* size) override
    {
        *size = static_cast<uint32_t>(m_Items.size());
        return 0;
    }
    HRESULT SetAt(uint32_t index, HSTRING item) override
    {
        if (index >= m_Items.size())
            return E_BOUNDS_WINRT;
        // Duplicates before deleting, so a failed copy leaves the old item in place and passing in
        // the stored string itself works too.
        HSTRING copy = nullptr;
        const HRESULT result = WinRTDuplicateString(item, &copy);
        if (result < 0)
            return result;
        WinRTDeleteString(m_Items[index]);
        m_Items[index] = copy;
        return 0;
    }
    HRESULT InsertAt(uint32_t index, HSTRING item) override
    {
        // An index equal to the size is valid and appends: with two items, 2 inserts at the end
        // and 3 is out of bounds.
        if (index > m_Items.size())
            return E_BOUNDS_WINRT;
        HSTRING copy = nullptr;
        const HRESULT result = WinRTDuplicateString(item, &copy);
        if (result < 0)
            return result;
        m_Items.insert(m_Items.begin() + index, copy);
        return 0;
    }
    HRESULT RemoveAt(uint32_t index) override
    {
        if (index >= m_Items.size())
            return E_FAIL_WINRT;
        WinRTDeleteString(m_Items[index]);
        m_Items.erase(m_Items.begin() + index);
        return 0;
    }
    HRESULT Append(HSTRING item) override { return InsertAt(static_cast<uint32_t>(m_Items.size()), item); }
    HRESULT RemoveAtEnd() override { return m_Items.empty() ? E_FAIL_WINRT : RemoveAt(static_cast<uint32_t>(m_Items.size() - 1)); }
    HRESULT Clear() override
    {
        for (HSTRING item : m_Items)
            WinRTDeleteString(item);
        m_Items.clear();
        return 0;
    }
    HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) override
    {
        *actual = 0;
        // Starting exactly at the end is allowed and yields zero items. If a duplicate fails
        // midway, actual still counts the strings already handed out, which the caller owns.
        if (start > m_Items.size())
            return E_BOUNDS_WINRT;
        for (uint32_t i = start; i < m_Items.size() && *actual < capacity; ++i)
        {
            const HRESULT result = WinRTDuplicateString(m_Items[i], &items[*actual]);
            if (result < 0)
                return result;
            ++*actual;
        }
        return 0;
    }
    HRESULT First(IStringIterator** first) override;
    void Reserve(size_t count) { m_Items.reserve(count); }

private:
    ~HStringVector() override { Clear(); }

    std::vector<HSTRING> m_Items;
};

// Walks the live vector rather than a copy, so changes to it show during the walk. Its reference
// keeps the vector alive until the iterator is gone. With two items the index goes 0, 1, 2 and
// stays at 2, where get_Current fails with the bounds error.
class HStringVectorIterator : public WinRTObject<IStringIterator>
{
public:
    explicit HStringVectorIterator(HStringVector* vector) : m_Vector(vector) { static_cast<IStringVector*>(m_Vector)->AddRef(); }
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IStringIterator) || SameIID(iid, IID_IAgileObject_WinRT) ? this : nullptr;
    }
    HRESULT get_Current(HSTRING* current) override { return static_cast<IStringVector*>(m_Vector)->GetAt(m_Index, current); }
    HRESULT get_HasCurrent(bool* hasCurrent) override
    {
        uint32_t size = 0;
        static_cast<IStringVector*>(m_Vector)->get_Size(&size);
        *hasCurrent = m_Index < size;
        return 0;
    }
    HRESULT MoveNext(bool* hasCurrent) override
    {
        uint32_t size = 0;
        static_cast<IStringVector*>(m_Vector)->get_Size(&size);
        if (m_Index < size)
            ++m_Index;
        *hasCurrent = m_Index < size;
        return 0;
    }

private:
    ~HStringVectorIterator() override { static_cast<IStringVector*>(m_Vector)->Release(); }

    HStringVector* m_Vector;
    uint32_t m_Index = 0;
};

HRESULT HStringVector::First(IStringIterator** first)
{
    *first = new HStringVectorIterator(this);
    return 0;
}

// Waits on the main thread for the platform's asynchronous file lookup.
class AsyncOperationWaiter : public WinRTObject<IStorageFileCompletedHandler>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IStorageFileCompletedHandler) || SameIID(iid, IID_IAgileObject_WinRT) ? this
                                                                                                                                             : nullptr;
    }
    HRESULT Invoke(IStorageFileOperation* operation, int32_t status) override
    {
        WinRTUnknown* file = nullptr;
        HRESULT result;
        // Success and failure both end in m_Result. A status other than completed is turned into
        // the operation's own error code, and a code that reads as success is replaced with a
        // failure, so Wait cannot answer success without a completed lookup.
        if (status == kAsyncCompleted)
            result = operation->GetResults(&file);
        else
        {
            IAsyncInfo* info = nullptr;
            result = QueryAs(operation, IID_IAsyncInfo, &info);
            if (result >= 0)
            {
                HRESULT code = 0;
                result = info->get_ErrorCode(&code);
                if (result >= 0)
                    result = code;
                info->Release();
            }
            if (result >= 0)
                result = E_FAIL_WINRT;  // not completed, yet no error: still a failure
        }
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_File = file;
            m_Result = result;
            m_Signalled = true;
        }
        m_Event.notify_all();
        return 0;
    }
    // The lookup's answer; the file with its reference on success.
    HRESULT Wait(WinRTUnknown** file)
    {
        // The predicate covers a completion that arrives before the wait begins as well as
        // spurious wake-ups.
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Event.wait(guard, [this] { return m_Signalled; });
        *file = nullptr;
        if (m_Result < 0)
        {
            ReleaseAndClear(m_File);
            return m_Result;
        }
        *file = m_File;
        m_File = nullptr;
        return 0;
    }

private:
    ~AsyncOperationWaiter() override { ReleaseAndClear(m_File); }

    std::mutex m_Lock;
    std::condition_variable m_Event;
    bool m_Signalled = false;
    WinRTUnknown* m_File = nullptr;
    HRESULT m_Result = 0;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// The support test

bool IsSpeechRecognitionSupported()
{
    // The first call decides and later calls return the cached answer. Support means both that the
    // recognizer class activates and that it answers ISpeechRecognizer2, the interface Start takes
    // the session from.
    if (gSupportTested)
        return gSupported;
    gSupportTested = true;
    WinRTUnknown* recognizer = nullptr;
    if (WinRTActivateByName(kSpeechRecognizerClass, &recognizer) < 0 || recognizer == nullptr)
        return gSupported = false;
    WinRTUnknown* second = nullptr;
    const bool answers = QueryAs(recognizer, IID_ISpeechRecognizer2, &second) >= 0 && second != nullptr;
    ReleaseAndClear(second);
    recognizer->Release();
    return gSupported = answers;
}

void ResetSpeechRecognitionSupportCache()
{
    gSupportTested = false;
    gSupported = false;
}

// Translates platform result statuses into the error codes scripts receive. 0 to 4 stay as they
// are, 7, 9 and 10 close up to 6, 7 and 8, and the rest, including 5, 6 and 8, become 9, the code
// also reported when a platform call itself fails.
int MapResultStatusToError(int resultStatus)
{
    switch (resultStatus)
    {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 7: return 6;
    case 9: return 7;
    case 10: return 8;
    default: return 9;
    }
}

// ---------------------------------------------------------------------------------------------
// PhraseSessionCallbacks: the system's callback object of one generation. Platform threads call it;
// it only reads its arguments, signals completion and posts events.

class PhraseSessionCallbacks
    : public WinRTObject<IAsyncActionCompletedHandler, ISpeechCompileCompletedHandler, ISessionCompletedHandler, IResultGeneratedHandler>
{
public:
    // The system pointer needs no reference: the single system object is never deleted, so a late
    // platform callback still finds it.
    PhraseSessionCallbacks(PhraseRecognitionSystem* system, int32_t generation) : m_System(system), m_Generation(generation) {}

    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IAsyncActionCompletedHandler) || SameIID(iid, IID_IAgileObject_WinRT))
            return static_cast<IAsyncActionCompletedHandler*>(this);
        if (SameIID(iid, IID_ISpeechCompileCompletedHandler))
            return static_cast<ISpeechCompileCompletedHandler*>(this);
        if (SameIID(iid, IID_ISessionCompletedHandler))
            return static_cast<ISessionCompletedHandler*>(this);
        return SameIID(iid, IID_IResultGeneratedHandler) ? static_cast<IResultGeneratedHandler*>(this) : nullptr;
    }

    // Start, stop and pause completed.
    HRESULT Invoke(IAsyncAction* action, int32_t) override
    {
        const HRESULT result = action->GetResults();
        // Signals before posting, because a main thread blocked in Close sees only the flag and
        // cannot handle the event.
        SignalWhenCurrent();
        const SystemValuePayload payload{m_Generation, result};
        PostSpeechEvent(kSystemActionCompletedEvent, &payload, sizeof(payload));
        return 0;
    }
    // The compilation completed.
    HRESULT Invoke(ISpeechCompileOperation* operation, int32_t status) override
    {
        // Starts at 6 so that a missing or unreadable result counts as a failure:
        // OnCompilationCompleted takes any nonzero value as one, and 6 maps to error 9.
        int32_t compilation = 6;
        ISpeechRecognitionCompilationResult* result = nullptr;
        if (status == kAsyncCompleted && operation->GetResults(&result) >= 0 && result != nullptr)
        {
            int32_t value = 6;
            if (result->get_Status(&value) >= 0)
                compilation = value;
        }
        ReleaseAndClear(result);
        SignalWhenCurrent();
        const SystemValuePayload payload{m_Generation, compilation};
        PostSpeechEvent(kSystemCompilationCompletedEvent, &payload, sizeof(payload));
        return 0;
    }
    // The session ended.
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, ISessionCompletedArgs* args) override
    {
        // An unreadable status becomes 6, which OnSessionCompleted reports as a failure. No
        // completion is signalled, since the end of a session is not the end of a queued action.
        int32_t status = 6;
        if (args == nullptr || args->get_Status(&status) < 0)
            status = 6;
        const SystemValuePayload payload{m_Generation, status};
        PostSpeechEvent(kSystemSessionCompletedEvent, &payload, sizeof(payload));
        return 0;
    }
    // A result: the event holds one reference on it until its cleanup.
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, IResultGeneratedArgs* args) override
    {
        ISpeechRecognitionResult* result = nullptr;
        if (args != nullptr && args->get_Result(&result) >= 0 && result != nullptr)
        {
            // get_Result gave one reference for this method and this adds a second for the event.
            // If posting fails the second is dropped at once, since no cleanup would run; the
            // first is released either way.
            result->AddRef();
            const SystemResultPayload payload{m_Generation, 0, result};
            if (!PostSpeechEvent(kSystemResultGeneratedEvent, &payload, sizeof(payload)))
                result->Release();
            result->Release();
        }
        return 0;
    }

private:
    ~PhraseSessionCallbacks() override = default;
    // A callback of an older session must not set the flag, or Close could take it for the end of
    // the current session's action.
    void SignalWhenCurrent()
    {
        if (m_System->GetGeneration() == m_Generation)
            m_System->GetActions().SignalCompletion();
    }

    PhraseRecognitionSystem* m_System;
    int32_t m_Generation;
};

// ---------------------------------------------------------------------------------------------
// PhraseRecognitionSystem

PhraseRecognitionSystem::PhraseRecognitionSystem()
    : m_ActionHandler(kSystemActionCompletedEvent, &PhraseRecognitionSystem::OnActionCompleted),
      m_CompilationHandler(kSystemCompilationCompletedEvent, &PhraseRecognitionSystem::OnCompilationCompleted),
      m_SessionHandler(kSystemSessionCompletedEvent, &PhraseRecognitionSystem::OnSessionCompleted),
      m_ResultHandler(kSystemResultGeneratedEvent, &PhraseRecognitionSystem::OnResultGenerated), m_Actions(this)
{
}

PhraseRecognitionSystem& GetPhraseRecognitionSystem()
{
    static PhraseRecognitionSystem* system = new PhraseRecognitionSystem();
    return *system;
}

// Stores the status before telling scripts, so a script that looks back at the system from the
// call sees the new value. Scripts are told on each call, even when the value is unchanged.
void PhraseRecognitionSystem::SetStatus(int status)
{
    m_Status = status;
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
        services->SystemStatusChanged(status);
}

// Reports the error, then the failed status. Nothing is torn down here: queued actions other than
// StopSession see the status and complete without doing their work, and a later Start calls
// Shutdown first.
void PhraseRecognitionSystem::Fail(int code)
{
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
        services->SystemError(code);
    SetStatus(kSpeechFailed);
}

void PhraseRecognitionSystem::FailWithResultStatus(int resultStatus) { Fail(MapResultStatusToError(resultStatus)); }

// Only two refusals come back as text: no support, and a dictation session in progress. Platform
// failures go through Fail(9) and return an empty string, so an empty answer does not prove that
// the system runs.
QorvaStr PhraseRecognitionSystem::Start()
{
    if (m_Status == kSpeechRunning)
        return QorvaStr();
    if (!IsSpeechRecognitionSupported())
        return kSpeechNotSupportedText;
    for (DictationRecognizer* dictation : m_DictationRecognizers)
        if (GetDictationRecognizerStatus(dictation) == kSpeechRunning)
            return "Cannot start speech recognition system while a dictation recognition session is in progress!";
    if (m_Status == kSpeechFailed)
        Shutdown();

    WinRTUnknown* instance = nullptr;
    if (WinRTActivateByName(kSpeechRecognizerClass, &instance) < 0 || instance == nullptr)
    {
        Fail(9);
        return QorvaStr();
    }
    ReleaseAndClear(m_Recognizer);
    const HRESULT first = QueryAs(instance, IID_ISpeechRecognizer, &m_Recognizer);
    ISpeechRecognizer2* second = nullptr;
    // Each query adds its own reference, so the activation reference can go right after. When the
    // first query fails the second is skipped and takes over its error.
    const HRESULT secondResult = first >= 0 ? QueryAs(instance, IID_ISpeechRecognizer2, &second) : first;
    instance->Release();
    if (first < 0 || secondResult < 0)
    {
        ReleaseAndClear(second);
        Fail(9);
        return QorvaStr();
    }
    ReleaseAndClear(m_Session);
    const HRESULT sessionResult = second->get_ContinuousRecognitionSession(&m_Session);
    second->Release();
    if (sessionResult < 0 || m_Session == nullptr)
    {
        Fail(9);
        return QorvaStr();
    }
    // Raised before the new callbacks exist. If the last run had generation 3, this one gets 4,
    // and events still in the queue with 3 no longer match in the handlers.
    const int32_t generation = m_Generation.load() + 1;
    m_Generation.store(generation, std::memory_order_release);
    if (m_Callbacks != nullptr)
        static_cast<IAsyncActionCompletedHandler*>(m_Callbacks)->Release();
    m_Callbacks = new PhraseSessionCallbacks(this, generation);
    // After a shutdown the queue is closed; without this the actions enqueued below would not
    // start.
    m_Actions.Reset();
    if (m_Session->add_Completed(m_Callbacks, &m_CompletedToken) < 0 ||
        m_Session->add_ResultGenerated(m_Callbacks, &m_ResultToken) < 0)
    {
        Fail(9);
        return QorvaStr();
    }
    // Recognizers kept over a shutdown are not in the new recognizer's constraint list yet, so
    // they count as a pending change.
    m_ConstraintsDirty = !m_Recognizers.empty();
    m_ActionHandler.Register(this);
    m_CompilationHandler.Register(this);
    m_SessionHandler.Register(this);
    m_ResultHandler.Register(this);
    SetStatus(kSpeechRunning);
    m_SessionStopped = true;

    QorvaStr placeholderError;
    // Creating the placeholder queues CompileConstraints, which becomes current at once; starting
    // it raises the running count but queues nothing while that compile is in progress.
    // OnCompilationCompleted then finds a count above 0 and a stopped session, and queues
    // StartSession. The running placeholder also keeps the count from reaching 0 when scripts stop
    // their last recognizer, so the session goes on.
    PhraseRecognizer* placeholder = PhraseRecognizer::CreateFromKeywords(nullptr, {kPlaceholderPhrase}, 0, placeholderError);
    if (placeholder != nullptr)
    {
        m_Placeholder = placeholder;
        placeholder->Start();
    }
    else
        Fail(9);
    return QorvaStr();
}

// Takes the system back to stopped in an order that matters: event handlers go first so that
// nothing reacts during teardown, the platform callbacks next, and the session only after
// StopSession had its turn, because that action uses both m_Session and m_Callbacks.
void PhraseRecognitionSystem::Shutdown()
{
    m_ActionHandler.Unregister();
    m_CompilationHandler.Unregister();
    m_SessionHandler.Unregister();
    m_ResultHandler.Unregister();
    if (m_Session != nullptr)
    {
        if (m_ResultToken != 0)
            m_Session->remove_ResultGenerated(m_ResultToken);
        m_ResultToken = 0;
        if (m_CompletedToken != 0)
            m_Session->remove_Completed(m_CompletedToken);
        m_CompletedToken = 0;
        // A stopped session only needs a wait for the action in progress. A live one runs
        // StopSession after that wait; false means its completion is not waited for, so the
        // members below are released while the platform may still be stopping.
        if (m_SessionStopped)
            m_Actions.Close();
        else
            m_Actions.RunNow(&PhraseRecognitionSystem::StopSession, false);
    }
    if (m_Callbacks != nullptr)
        static_cast<IAsyncActionCompletedHandler*>(m_Callbacks)->Release();
    m_Callbacks = nullptr;
    ReleaseAndClear(m_Session);
    ReleaseAndClear(m_Recognizer);
    // Set before the placeholder goes: Destroy calls OnRecognizerStopped and RemoveRecognizer,
    // which queue actions only while the status is running.
    SetStatus(kSpeechStopped);
    if (PhraseRecognizer* placeholder = m_Placeholder)
    {
        placeholder->Destroy();
        m_Placeholder = nullptr;
    }
}

// Schedules a recompile after the constraint list changed. With an action in progress only the
// dirty flag is set, for the completion handlers to act on. With an idle queue a stopped session
// compiles directly, while a live one with running recognizers is paused first; the pause handler
// then queues the compile.
void PhraseRecognitionSystem::QueueAfterListChange()
{
    if (m_Status != kSpeechRunning)
        return;
    m_ConstraintsDirty = true;
    if (m_Actions.Current() != nullptr)
        return;
    if (m_RunningRecognizers <= 0 || m_SessionStopped)
        m_Actions.Enqueue(&PhraseRecognitionSystem::CompileConstraints);
    else
        m_Actions.Enqueue(&PhraseRecognitionSystem::PauseSession);
}

void PhraseRecognitionSystem::AddRecognizer(PhraseRecognizer* recognizer)
{
    m_Recognizers.push_back(recognizer);
    QueueAfterListChange();
}

// The last entry fills the gap, so the order is not kept: [A, B, C] without A becomes [C, B].
void PhraseRecognitionSystem::RemoveRecognizer(PhraseRecognizer* recognizer)
{
    std::vector<PhraseRecognizer*>::iterator it = std::find(m_Recognizers.begin(), m_Recognizers.end(), recognizer);
    if (it != m_Recognizers.end())
    {
        *it = m_Recognizers.back();
        m_Recognizers.pop_back();
    }
    if (recognizer == m_Placeholder)
        m_Placeholder = nullptr;
    QueueAfterListChange();
}

// Only the step from 0 to 1 queues an action, and only when none is in progress. When the call to
// Start here succeeded, the placeholder has already taken the count to 1, so the caller's
// recognizer makes it 2 and nothing more is queued.
QorvaStr PhraseRecognitionSystem::OnRecognizerStarted()
{
    if (m_Status == kSpeechStopped)
    {
        QorvaStr error = Start();
        if (!error.empty())
            return error;
    }
    ++m_RunningRecognizers;
    if (m_Status == kSpeechRunning && m_Actions.Current() == nullptr && m_RunningRecognizers == 1)
        m_Actions.Enqueue(m_SessionStopped ? &PhraseRecognitionSystem::StartSession : &PhraseRecognitionSystem::ResumeSession);
    return QorvaStr();
}

void PhraseRecognitionSystem::OnRecognizerStopped()
{
    --m_RunningRecognizers;
    if (m_Status == kSpeechRunning && m_Actions.Current() == nullptr && m_RunningRecognizers == 0 && !m_SessionStopped)
        m_Actions.Enqueue(&PhraseRecognitionSystem::StopSession);
}

void PhraseRecognitionSystem::AddDictationRecognizer(DictationRecognizer* recognizer) { m_DictationRecognizers.push_back(recognizer); }

void PhraseRecognitionSystem::RemoveDictationRecognizer(DictationRecognizer* recognizer)
{
    std::vector<DictationRecognizer*>::iterator it = std::find(m_DictationRecognizers.begin(), m_DictationRecognizers.end(), recognizer);
    if (it != m_DictationRecognizers.end())
    {
        *it = m_DictationRecognizers.back();
        m_DictationRecognizers.pop_back();
    }
}

// Session actions: each issues its platform call and registers the completion handler, or
// completes at once when there is nothing to do; a failing call reports code 9 and completes.

void PhraseRecognitionSystem::StartSession(void* self)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    // An action can wait in the queue while the status changes, so the status is checked again
    // when it runs. Completing at once keeps the queue moving.
    if (system.m_Status != kSpeechRunning)
        return system.m_Actions.CompleteCurrent();
    IAsyncAction* action = nullptr;
    // The tests run left to right, so put_Completed is reached only with a valid action. Fail
    // comes before CompleteCurrent because the latter may start the next queued action, which must
    // see the failed status.
    if (system.m_Session->StartAsync(&action) < 0 || action == nullptr || action->put_Completed(system.m_Callbacks) < 0)
    {
        ReleaseAndClear(action);
        system.Fail(9);
        return system.m_Actions.CompleteCurrent();
    }
    action->Release();
}

void PhraseRecognitionSystem::CompileConstraints(void* self)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    if (system.m_Status != kSpeechRunning)
        return system.m_Actions.CompleteCurrent();
    ISpeechConstraintList* list = nullptr;
    // Rebuilds the platform list from scratch, and the first failure stops the loop. Disabled
    // constraints are included too, so starting or stopping a recognizer later needs no compile.
    bool failed = system.m_Recognizer->get_Constraints(&list) < 0 || list == nullptr || list->Clear() < 0;
    for (size_t i = 0; !failed && i < system.m_Recognizers.size(); ++i)
        failed = list->Append(system.m_Recognizers[i]->GetConstraint()) < 0;
    ReleaseAndClear(list);
    // Cleared before the compile starts: a recognizer added while it runs sets the flag again, and
    // OnCompilationCompleted queues another pass.
    system.m_ConstraintsDirty = false;
    ISpeechCompileOperation* operation = nullptr;
    if (failed || system.m_Recognizer->CompileConstraintsAsync(&operation) < 0 || operation == nullptr ||
        operation->put_Completed(system.m_Callbacks) < 0)
    {
        ReleaseAndClear(operation);
        system.Fail(9);
        return system.m_Actions.CompleteCurrent();
    }
    operation->Release();
}

// Unlike the other actions this one does not look at the status, because Shutdown also runs it
// after a failure, when a session may still be live.
void PhraseRecognitionSystem::StopSession(void* self)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    IAsyncAction* action = nullptr;
    if (system.m_Session == nullptr || system.m_Session->StopAsync(&action) < 0 || action == nullptr ||
        action->put_Completed(system.m_Callbacks) < 0)
    {
        ReleaseAndClear(action);
        system.Fail(9);
        return system.m_Actions.CompleteCurrent();
    }
    action->Release();
}

void PhraseRecognitionSystem::PauseSession(void* self)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    if (system.m_Status != kSpeechRunning || system.m_SessionStopped)
        return system.m_Actions.CompleteCurrent();
    IAsyncAction* action = nullptr;
    if (system.m_Session->PauseAsync(&action) < 0 || action == nullptr || action->put_Completed(system.m_Callbacks) < 0)
    {
        ReleaseAndClear(action);
        system.Fail(9);
        return system.m_Actions.CompleteCurrent();
    }
    action->Release();
}

// Resume is the one synchronous session call, so no completion event follows and the action
// completes itself, on failure as well.
void PhraseRecognitionSystem::ResumeSession(void* self)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    if (system.m_Status == kSpeechRunning && system.m_Session->Resume() < 0)
        system.Fail(9);
    system.m_Actions.CompleteCurrent();
}

// Event handlers (main thread); events of another generation change nothing.

void PhraseRecognitionSystem::OnActionCompleted(void* self, const void* payload)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    SystemValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.generation != system.GetGeneration())
        return;
    if (event.value < 0)
    {
        if (system.m_Status != kSpeechFailed)
            system.Fail(9);
        return system.m_Actions.CompleteCurrent();
    }
    // Current must be read before CompleteCurrent, which replaces it. The follow-up is enqueued
    // while the finished action still holds the queue, so it waits until CompleteCurrent at the
    // end starts it.
    const SerialActionQueue::Action current = system.m_Actions.Current();
    const bool dirty = system.m_ConstraintsDirty;
    const int running = system.m_RunningRecognizers;
    if (current == &PhraseRecognitionSystem::StartSession)
    {
        system.m_SessionStopped = false;
        // A list that changed during the start has to be compiled again, and the session is halted
        // for that: pause, compile, resume when recognizers run; stop, then compile when none
        // does.
        if (dirty)
            system.m_Actions.Enqueue(running != 0 ? &PhraseRecognitionSystem::PauseSession : &PhraseRecognitionSystem::StopSession);
    }
    else if (current == &PhraseRecognitionSystem::PauseSession)
    {
        // A pending compile comes first, and its own handler decides what follows. Without one,
        // the pause ends in a stop when no recognizer runs and in a resume otherwise, or in a
        // start if the session ended during the pause.
        if (dirty)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::CompileConstraints);
        else if (running <= 0)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::StopSession);
        else if (system.m_SessionStopped)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::StartSession);
        else
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::ResumeSession);
    }
    else if (current == &PhraseRecognitionSystem::StopSession)
    {
        // The dirty flag wins over a restart, so the session does not start with an old constraint
        // list; OnCompilationCompleted restarts it if recognizers run.
        system.m_SessionStopped = true;
        if (dirty)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::CompileConstraints);
        else if (running > 0)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::StartSession);
    }
    system.m_Actions.CompleteCurrent();
}

void PhraseRecognitionSystem::OnCompilationCompleted(void* self, const void* payload)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    SystemValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.generation != system.GetGeneration())
        return;
    // After a failure the compile result no longer matters, yet the action must still be completed
    // or the queue would stay blocked.
    if (system.m_Status == kSpeechFailed)
        return system.m_Actions.CompleteCurrent();
    if (event.value != 0)
    {
        system.FailWithResultStatus(event.value);
        return system.m_Actions.CompleteCurrent();
    }
    // A change made during the compile needs another one before anything listens. Otherwise
    // running recognizers get a start or a resume, depending on whether the session was stopped or
    // only paused, and a paused session without any is stopped.
    if (system.m_ConstraintsDirty)
        system.m_Actions.Enqueue(&PhraseRecognitionSystem::CompileConstraints);
    else if (system.m_RunningRecognizers > 0)
        system.m_Actions.Enqueue(system.m_SessionStopped ? &PhraseRecognitionSystem::StartSession : &PhraseRecognitionSystem::ResumeSession);
    else if (!system.m_SessionStopped)
        system.m_Actions.Enqueue(&PhraseRecognitionSystem::StopSession);
    system.m_Actions.CompleteCurrent();
}

// Reacts to the end of a session, whether it came by itself or through StopSession. It never
// completes the queue's current action, because that is the task of the action's own completion
// event.
void PhraseRecognitionSystem::OnSessionCompleted(void* self, const void* payload)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    SystemValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.generation != system.GetGeneration() || system.m_Status == kSpeechFailed)
        return;
    // These three values do not count as errors. With an idle queue and recognizers still running
    // the session is started again; during an action only the stopped flag is set, and that
    // action's handler picks the next step.
    if (event.value == 0 || event.value == 5 || event.value == 8)
    {
        if (system.m_Actions.Current() == nullptr && system.m_RunningRecognizers != 0)
            system.m_Actions.Enqueue(&PhraseRecognitionSystem::StartSession);
        else
            system.m_SessionStopped = true;
        return;
    }
    // Any other value is a failure: 7, for example, reaches scripts as error 6 followed by the
    // failed status.
    system.m_SessionStopped = true;
    system.FailWithResultStatus(event.value);
}

// COM guarantees one IUnknown pointer per object, while other interface pointers to it may differ,
// so both constraints are compared through IUnknown. False can mean no match or a recognizer that
// refused the result.
bool PhraseRecognitionSystem::Deliver(ISpeechRecognitionConstraint* constraint, ISpeechRecognitionResult* result)
{
    WinRTUnknown* identity = nullptr;
    if (QueryAs(constraint, IID_IUnknown_WinRT, &identity) < 0)
        return false;
    bool delivered = false;
    for (PhraseRecognizer* recognizer : m_Recognizers)
    {
        WinRTUnknown* other = nullptr;
        const bool same = QueryAs(recognizer->GetConstraint(), IID_IUnknown_WinRT, &other) >= 0 && other == identity;
        ReleaseAndClear(other);
        if (same)
        {
            delivered = recognizer->DeliverResult(result);
            // Stopping at the match also ends the walk over m_Recognizers before changes a script
            // makes to the list during DeliverResult could disturb it.
            break;
        }
    }
    identity->Release();
    return delivered;
}

void PhraseRecognitionSystem::OnResultGenerated(void* self, const void* payload)
{
    PhraseRecognitionSystem& system = *static_cast<PhraseRecognitionSystem*>(self);
    SystemResultPayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.generation != system.GetGeneration() || event.result == nullptr)
        return;
    // No reference is taken or released on the result here; the event's own lasts until its
    // cleanup handler runs.
    ISpeechRecognitionResult* result = static_cast<ISpeechRecognitionResult*>(static_cast<WinRTUnknown*>(event.result));
    ISpeechRecognitionConstraint* constraint = nullptr;
    if (result->get_Constraint(&constraint) < 0)
        return system.Fail(9);
    if (constraint == nullptr)
        return;
    // True means a script was called. A refused best result is not the end: alternates, up to 32
    // of them requested, are tried in the order given until one is delivered.
    const bool delivered = system.Deliver(constraint, result);
    constraint->Release();
    if (delivered)
        return;
    ISpeechRecognitionResultList* alternates = nullptr;
    uint32_t count = 0;
    if (result->GetAlternates(32, &alternates) < 0 || alternates == nullptr || alternates->get_Size(&count) < 0)
    {
        ReleaseAndClear(alternates);
        return system.Fail(9);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ISpeechRecognitionResult* alternate = nullptr;
        ISpeechRecognitionConstraint* alternateConstraint = nullptr;
        if (alternates->GetAt(i, &alternate) < 0 || alternate == nullptr || alternate->get_Constraint(&alternateConstraint) < 0)
        {
            ReleaseAndClear(alternate);
            system.Fail(9);
            break;
        }
        if (alternateConstraint == nullptr)
        {
            alternate->Release();
            break;
        }
        const bool found = system.Deliver(alternateConstraint, alternate);
        alternateConstraint->Release();
        alternate->Release();
        if (found)
            break;
    }
    alternates->Release();
}

// ---------------------------------------------------------------------------------------------
// PhraseRecognizer

namespace
{
void DestroyRequestedPhraseRecognizer(void*, const void* payload)
{
    DestroyRequestPayload request;
    std::memcpy(&request, payload, sizeof(request));
    static_cast<PhraseRecognizer*>(request.recognizer)->Destroy();
}

// Disables a new constraint and answers it as ISpeechRecognitionConstraint (with its reference).
ISpeechRecognitionConstraint* AsDisabledConstraint(WinRTUnknown* created, const char* castText, QorvaStr& errorText)
{
    ISpeechRecognitionConstraint* constraint = nullptr;
    HRESULT result = QueryAs(created, IID_ISpeechRecognitionConstraint, &constraint);
    if (result < 0 || constraint == nullptr)
    {
        errorText = HResultText(castText, result);
        return nullptr;
    }
    // A new recognizer must not produce results before Start enables it, so a constraint that
    // cannot be disabled is refused.
    result = constraint->put_IsEnabled(false);
    if (result < 0)
    {
        errorText = HResultText("Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x%X)", result);
        constraint->Release();
        return nullptr;
    }
    return constraint;
}
}  // namespace

// The weak handle lets the managed object be collected while this recognizer exists. The
// constraint gets a reference of its own, so the factory methods still release theirs.
PhraseRecognizer::PhraseRecognizer(ISpeechRecognitionConstraint* constraint, void* managedObject, int minimumConfidence)
    : m_Constraint(constraint), m_ManagedObject(SpeechNewWeakHandle(managedObject)), m_MinimumConfidence(minimumConfidence)
{
    m_Constraint->AddRef();
}

PhraseRecognizer* PhraseRecognizer::Construct(ISpeechRecognitionConstraint* constraint, void* managedObject, int minimumConfidence)
{
    PhraseRecognizer* recognizer = new PhraseRecognizer(constraint, managedObject, minimumConfidence);
    GetPhraseRecognitionSystem().AddRecognizer(recognizer);
    static SpeechEventHandler* destroyHandler = nullptr;
    if (destroyHandler == nullptr)
    {
        destroyHandler = new SpeechEventHandler(kPhraseRecognizerDestroyRequestEvent, &DestroyRequestedPhraseRecognizer);
        destroyHandler->Register(nullptr);
    }
    return recognizer;
}

// Works through one chain of tests: the first failing step decides the outcome, and all paths meet
// at the releases below. Construct takes its own reference on the constraint, so everything
// created here is released on success too.
PhraseRecognizer* PhraseRecognizer::CreateFromKeywords(void* managedObject, const std::vector<std::u16string>& keywords, int minimumConfidence,
                                                       QorvaStr& errorText)
{
    errorText.clear();
    HStringVector* vector = new HStringVector();
    vector->Reserve(keywords.size());
    for (const std::u16string& keyword : keywords)
    {
        // The length is counted up to the first NUL.
        uint32_t length = 0;
        // A keyword holding "go", a NUL and more text gives length 2. The size test ends the count
        // when there is no NUL inside.
        while (length < keyword.size() && keyword[length] != 0)
            ++length;
        HSTRING_HEADER header{};
        HSTRING reference = nullptr;
        // The string reference points into the keyword and uses the header on this stack frame;
        // Append stores a duplicate, so neither has to last beyond this pass. A keyword that
        // yields no reference is left out.
        if (WinRTCreateStringReference(keyword.c_str(), length, &header, &reference) >= 0)
            static_cast<IStringVector*>(vector)->Append(reference);
    }
    PhraseRecognizer* recognizer = nullptr;
    ISpeechRecognitionListConstraintFactory* factory = nullptr;
    WinRTUnknown* created = nullptr;
    HRESULT result;
    if (!IsSpeechRecognitionSupported())
        errorText = kSpeechNotSupportedText;
    else if (WinRTFactoryByName(kListConstraintClass, IID_ISpeechRecognitionListConstraintFactory, reinterpret_cast<void**>(&factory)) < 0 ||
             factory == nullptr)
        ;  // no list constraints on this system: null without a text
    else if ((result = factory->Create(static_cast<IStringIterable*>(vector), &created)) < 0 || created == nullptr)
        errorText = HResultText("Failed to create SpeechRecognitionListConstraint (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    else if (ISpeechRecognitionConstraint* constraint = AsDisabledConstraint(
                 created, "Failed to cast ISpeechRecognitionListConstraint to ISpeechRecognitionConstraint (hr = 0x%X)", errorText))
    {
        recognizer = Construct(constraint, managedObject, minimumConfidence);
        constraint->Release();
    }
    ReleaseAndClear(created);
    ReleaseAndClear(factory);
    static_cast<IStringVector*>(vector)->Release();
    return recognizer;
}

// Blocks the calling thread until the platform has looked up the file. A missing grammar
// constraint factory gives null without a text; every later failure writes one.
PhraseRecognizer* PhraseRecognizer::CreateFromGrammarFile(void* managedObject, const std::u16string& path, int minimumConfidence, QorvaStr& errorText)
{
    errorText.clear();
    ISpeechRecognitionGrammarFileConstraintFactory* factory = nullptr;
    if (WinRTFactoryByName(kGrammarConstraintClass, IID_ISpeechRecognitionGrammarFileConstraintFactory, reinterpret_cast<void**>(&factory)) < 0 ||
        factory == nullptr)
        return nullptr;
    PhraseRecognizer* recognizer = nullptr;
    IStorageFileStatics* files = nullptr;
    IStorageFileOperation* lookup = nullptr;
    WinRTUnknown* file = nullptr;
    WinRTUnknown* created = nullptr;
    HRESULT result = WinRTFactoryByName(kStorageFileClass, IID_IStorageFileStatics, reinterpret_cast<void**>(&files));
    if (result < 0 || files == nullptr)
        errorText = HResultText("Failed get activation factory of Windows.Storage.StorageFile (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    else
    {
        // The path up to its first NUL, with the NUL.
        std::u16string copy(path.c_str());
        HSTRING_HEADER header{};
        HSTRING reference = nullptr;
        result = WinRTCreateStringReference(copy.c_str(), static_cast<uint32_t>(copy.size()), &header, &reference);
        if (result >= 0)
            result = files->GetFileFromPathAsync(reference, &lookup);
        if (result < 0 || lookup == nullptr)
            errorText = HResultText("Failed to start getting storage file from path (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
        else
        {
            AsyncOperationWaiter* waiter = new AsyncOperationWaiter();
            // Wait is entered only when the handler was registered, since otherwise nothing would
            // ever signal it.
            result = lookup->put_Completed(waiter);
            if (result >= 0)
                result = waiter->Wait(&file);
            waiter->Release();
            if (result < 0 || file == nullptr)
                errorText = HResultText("Failed to get storage file from path (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
            else if ((result = factory->Create(file, &created)) < 0 || created == nullptr)
                errorText = HResultText("Failed to create SpeechRecognitionGrammarFileConstraint (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
            else if (ISpeechRecognitionConstraint* constraint = AsDisabledConstraint(
                         created, "Failed to cast ISpeechRecognitionGrammarFileConstraint to ISpeechRecognitionConstraint (hr = 0x%X)", errorText))
            {
                recognizer = Construct(constraint, managedObject, minimumConfidence);
                constraint->Release();
            }
        }
    }
    ReleaseAndClear(created);
    ReleaseAndClear(file);
    ReleaseAndClear(lookup);
    ReleaseAndClear(files);
    factory->Release();
    return recognizer;
}

QorvaStr PhraseRecognizer::Start()
{
    // Counting a second start would leave the running count above 0 after one Stop.
    if (m_Running)
    {
        DebugStringToFile("Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running.", 0, "", __LINE__,
                          kLogModeWarning);
        return QorvaStr();
    }
    // The constraint is enabled before the system is told, so a session started by this call finds
    // it enabled. A failure here is only logged, and the caller gets an empty string.
    const HRESULT result = m_Constraint->put_IsEnabled(true);
    if (result < 0)
    {
        LogSpeechError(HResultText("Failed to enable PhraseRecognizer constraint (hr = 0x%X)", result));
        return QorvaStr();
    }
    m_Running = true;
    return GetPhraseRecognitionSystem().OnRecognizerStarted();
}

void PhraseRecognizer::Stop()
{
    if (!m_Running)
    {
        DebugStringToFile("Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running.", 0, "", __LINE__,
                          kLogModeWarning);
        return;
    }
    const HRESULT result = m_Constraint->put_IsEnabled(false);
    // m_Running stays true when the constraint could not be disabled, so the count still includes
    // this recognizer.
    if (result < 0)
    {
        LogSpeechError(HResultText("Failed to disable PhraseRecognizer constraint (hr = 0x%X)", result));
        return;
    }
    m_Running = false;
    GetPhraseRecognitionSystem().OnRecognizerStopped();
}

// The recognizer must not be used after this call, which deletes it. The count drops before the
// list changes: if the session has to stop, StopSession is already current when RemoveRecognizer
// marks the list dirty, and the compile follows it.
void PhraseRecognizer::Destroy()
{
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    if (m_Running)
    {
        m_Running = false;
        system.OnRecognizerStopped();
    }
    system.RemoveRecognizer(this);
    SpeechFreeHandle(m_ManagedObject);
    m_ManagedObject = kNoSpeechGCHandle;
    ReleaseAndClear(m_Constraint);
    delete this;
}

// Moves the destruction to the main thread. The strong handle keeps the managed object alive until
// the event's cleanup frees it; when nothing could be posted no cleanup runs, so it is freed here.
void PhraseRecognizer::DestroyThreaded()
{
    const DestroyRequestPayload request{this, SpeechNewStrongHandleFromWeak(m_ManagedObject)};
    if (!PostSpeechEvent(kPhraseRecognizerDestroyRequestEvent, &request, sizeof(request)))
        SpeechFreeHandle(request.strongHandle);
}

namespace
{
// The semantic meanings of a result: null when it has no properties or they cannot be read.
void* MarshalSemanticMeanings(ISpeechRecognitionSemanticInterpretation* interpretation)
{
    // Flattens the properties for one script call. Key A with values x and y and key B with value
    // z give keys {A, B}, counts {2, 1} and values {x, y, z}, from which the receiver can split
    // the values again.
    const SpeechScriptServices* services = GetSpeechScriptServices();
    ISemanticProperties* properties = nullptr;
    uint32_t size = 0;
    if (services == nullptr || interpretation->get_Properties(&properties) < 0 || properties == nullptr ||
        properties->get_Size(&size) < 0 || size == 0)
    {
        ReleaseAndClear(properties);
        return nullptr;
    }
    ISemanticPropertyIterable* iterable = nullptr;
    ISemanticPropertyIterator* iterator = nullptr;
    if (QueryAs(properties, IID_ISemanticPropertyIterable, &iterable) < 0 || iterable->First(&iterator) < 0 || iterator == nullptr)
    {
        ReleaseAndClear(iterable);
        properties->Release();
        return nullptr;
    }
    std::vector<HSTRING> keys, values;
    std::vector<const char16_t*> keyTexts;
    std::vector<int32_t> counts;
    keys.reserve(size);
    keyTexts.reserve(size);
    counts.reserve(size);
    bool has = false;
    while (iterator->get_HasCurrent(&has) >= 0 && has)
    {
        ISemanticProperty* pair = nullptr;
        HSTRING key = nullptr;
        IStringVectorView* view = nullptr;
        uint32_t n = 0, got = 0;
        bool ok = iterator->get_Current(&pair) >= 0 && pair != nullptr && pair->get_Key(&key) >= 0 && pair->get_Value(&view) >= 0 &&
                  view != nullptr && view->get_Size(&n) >= 0;
        if (ok)
        {
            const size_t before = values.size();
            // Room is made for n strings and then cut back to the number received, so counts and
            // values stay in step.
            values.resize(before + n);
            ok = view->GetMany(0, n, values.data() + before, &got) >= 0;
            values.resize(before + (ok ? got : 0));
        }
        ReleaseAndClear(view);
        ReleaseAndClear(pair);
        if (!ok)
        {
            if (key != nullptr)
                WinRTDeleteString(key);
            break;
        }
        uint32_t length;
        // The text pointer refers to the key's own buffer, so the key strings are deleted only
        // after MarshalSemanticMeaning has returned.
        keyTexts.push_back(SpeechStringText(key, length));
        keys.push_back(key);
        counts.push_back(static_cast<int32_t>(got));
        if (iterator->MoveNext(&has) < 0)
            break;
    }
    void* meanings = nullptr;
    if (!keys.empty())
    {
        std::vector<const char16_t*> valueTexts;
        valueTexts.reserve(values.size());
        for (HSTRING value : values)
        {
            uint32_t length;
            valueTexts.push_back(SpeechStringText(value, length));
        }
        meanings = services->MarshalSemanticMeaning(keyTexts.data(), valueTexts.data(), counts.data(), static_cast<int32_t>(keys.size()));
    }
    for (HSTRING key : keys)
        WinRTDeleteString(key);
    for (HSTRING value : values)
        WinRTDeleteString(value);
    iterator->Release();
    iterable->Release();
    properties->Release();
    return meanings;
}
}  // namespace

// Hands one result to the script object. True comes back only when the script call was made; a
// failing read is logged and gives false, which lets OnResultGenerated go on to the alternates.
bool PhraseRecognizer::DeliverResult(ISpeechRecognitionResult* result)
{
    int32_t confidence = 0;
    HRESULT hr = result->get_Confidence(&confidence);
    if (hr < 0)
    {
        LogSpeechError(HResultText("Failed to get confidence from ISpeechRecognitionResult (hr = 0x%X)", hr));
        return false;
    }
    // Smaller numbers are the better ones here: with a minimum of 1, results of 0 and 1 pass and 2
    // is refused. The placeholder uses 0.
    if (confidence > m_MinimumConfidence)
        return false;
    HSTRING text = nullptr;
    ISpeechRecognitionSemanticInterpretation* interpretation = nullptr;
    ISpeechRecognitionResult2* second = nullptr;
    int64_t start = 0, duration = 0;
    bool delivered = false;
    if ((hr = result->get_Text(&text)) < 0)
        LogSpeechError(HResultText("Failed to get text from ISpeechRecognitionResult (hr = 0x%X)", hr));
    else if ((hr = result->get_SemanticInterpretation(&interpretation)) < 0)
        LogSpeechError(HResultText("Failed to get semantic interpretation from ISpeechRecognitionResult (hr = 0x%X)", hr));
    else if ((hr = QueryAs(result, IID_ISpeechRecognitionResult2, &second)) < 0)
        LogSpeechError(HResultText("Failed to cast ISpeechRecognitionResult to ISpeechRecognitionResult2 (hr = 0x%X)", hr));
    else if ((hr = second->get_PhraseStartTime(&start)) < 0)
        LogSpeechError(HResultText("Failed to get phrase start time from ISpeechRecognitionResult2 (hr = 0x%X)", hr));
    else if ((hr = second->get_PhraseDuration(&duration)) < 0)
        LogSpeechError(HResultText("Failed to get phrase duration from ISpeechRecognitionResult2 (hr = 0x%X)", hr));
    else if (m_ManagedObject != kNoSpeechGCHandle)
    {
        if (const SpeechScriptServices* services = GetSpeechScriptServices())
        {
            void* meanings = interpretation != nullptr ? MarshalSemanticMeanings(interpretation) : nullptr;
            uint32_t length;
            const char16_t* chars = SpeechStringText(text, length);
            services->PhraseRecognized(m_ManagedObject, chars, length, confidence, meanings, start, duration);
            delivered = true;
        }
    }
    ReleaseAndClear(second);
    ReleaseAndClear(interpretation);
    if (text != nullptr)
        WinRTDeleteString(text);
    return delivered;
}

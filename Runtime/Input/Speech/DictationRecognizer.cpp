// The dictation recognizer: its own platform recognizer with one topic constraint and its own
// continuous session; hypotheses, results, the session's end and failures reach the script.

#include "Input/Speech/SpeechRecognition.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char16_t kDictationRecognizerClass[] = u"Windows.Media.SpeechRecognition.SpeechRecognizer";
const char16_t kTopicConstraintClass[] = u"Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint";

QorvaStr DictationHResultText(const char* format, HRESULT result) { return Format(format, static_cast<unsigned>(result)); }
}  // namespace

class DictationCallbacks;

// One dictation session and its state. Platform calls go out through actions queued on m_Actions;
// the answers come back to DictationCallbacks, which posts them as events, and the static On...
// handlers change m_Status and call the script when those events are dispatched. The object is
// reference counted: the creator holds one reference and the callback object another, so Destroy
// or Unregister must let the callback object go before the count can reach zero.
class DictationRecognizer
{
public:
    DictationRecognizer(void* managedObject, int minimumConfidence);
    void AddRef() { ++m_Count; }
    void Release()
    {
        if (--m_Count == 0)
            delete this;
    }
    bool Create(int topic, QorvaStr& errorText);
    void Unregister();
    QorvaStr Start();
    void Stop();
    void Destroy();
    void DestroyThreaded();
    int GetStatus() const { return m_Status; }
    float GetAutoSilenceTimeoutSeconds();
    void SetAutoSilenceTimeoutSeconds(float seconds);
    float GetInitialSilenceTimeoutSeconds();
    void SetInitialSilenceTimeoutSeconds(float seconds);

    // Any thread: true for a success code; else logs "<message> [<HRESULT's text>]", posts the
    // dictation error event and answers false.
    bool SucceededOrReport(HRESULT result, const char* format, ...);
    void ReportDictationFailure(const char* message);
    SerialActionQueue& GetActions() { return m_Actions; }

private:
    ~DictationRecognizer();
    static void CompileAction(void* self);
    static void StartSessionAction(void* self);
    static void StopSessionAction(void* self);
    static void OnResult(void* self, const void* payload);
    static void OnHypothesis(void* self, const void* payload);
    static void OnSessionCompleted(void* self, const void* payload);
    static void OnError(void* self, const void* payload);
    static void OnCompilationCompleted(void* self, const void* payload);
    static void OnActionCompleted(void* self, const void* payload);
    void RegisterEventHandlers();
    void RemoveEventHandlers();

    // Starts at 1 for the creator. Atomic because the callback object drops its reference wherever
    // the platform releases it last.
    std::atomic<int32_t> m_Count{1};
    ISpeechRecognizer* m_Recognizer = nullptr;
    ISpeechRecognizer2* m_Recognizer2 = nullptr;
    ISpeechContinuousRecognitionSession* m_Session = nullptr;
    ISpeechRecognizerTimeouts* m_Timeouts = nullptr;
    // Owned through one reference, and it refers back to this object. The cycle is broken by hand
    // in Destroy and Unregister.
    DictationCallbacks* m_Callbacks = nullptr;
    SerialActionQueue m_Actions;
    int m_MinimumConfidence;
    // A weak handle, so the recognizer does not keep its script object alive. Destroy sets it to
    // kNoSpeechGCHandle, which the handlers that call the script test first.
    SpeechGCHandle m_ManagedObject;
    int m_Status = kSpeechStopped;
    // Registration tokens of the three platform events; 0 means not registered, so teardown skips
    // that event.
    int64_t m_HypothesisToken = 0, m_ResultToken = 0, m_CompletedToken = 0;
    SpeechEventHandler m_Handlers[6];
};

// The platform callback object: one per recognizer, holding a reference on it.
class DictationCallbacks : public WinRTObject<IResultGeneratedHandler, ISessionCompletedHandler, IHypothesisGeneratedHandler,
                                              ISpeechCompileCompletedHandler, IAsyncActionCompletedHandler>
{
public:
    // The reference keeps the owner valid for callbacks that arrive while the platform still holds
    // this object, even after Destroy.
    explicit DictationCallbacks(DictationRecognizer* owner) : m_Owner(owner) { m_Owner->AddRef(); }
    void* Find(const GUID* iid) override
    {
        // Each interface base has its own address inside the object, so every id needs its own
        // cast. IUnknown must give the same pointer on each query, as COM compares identity by it.
        // IAgileObject is only a marker that the object may be called from any thread, so any base
        // will do.
        if (SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IResultGeneratedHandler) || SameIID(iid, IID_IAgileObject_WinRT))
            return static_cast<IResultGeneratedHandler*>(this);
        if (SameIID(iid, IID_ISessionCompletedHandler))
            return static_cast<ISessionCompletedHandler*>(this);
        if (SameIID(iid, IID_IHypothesisGeneratedHandler))
            return static_cast<IHypothesisGeneratedHandler*>(this);
        if (SameIID(iid, IID_ISpeechCompileCompletedHandler))
            return static_cast<ISpeechCompileCompletedHandler*>(this);
        return SameIID(iid, IID_IAsyncActionCompletedHandler) ? static_cast<IAsyncActionCompletedHandler*>(this) : nullptr;
    }
    // A result: its text and confidence; nothing is posted when a read fails.
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, IResultGeneratedArgs* args) override
    {
        ISpeechRecognitionResult* result = nullptr;
        HSTRING text = nullptr;
        int32_t confidence = 0;
        if (args != nullptr && args->get_Result(&result) >= 0 && result != nullptr && result->get_Text(&text) >= 0 &&
            result->get_Confidence(&confidence) >= 0)
        {
            const DictationTextPayload payload{m_Owner, text, confidence, 0};
            // A successful post hands the string to the event. Clearing the local keeps the
            // deletion below for the case where the post failed or a read stopped half-way.
            if (PostSpeechEvent(kDictationResultEvent, &payload, sizeof(payload)))
                text = nullptr;
        }
        if (text != nullptr)
            WinRTDeleteString(text);
        ReleaseAndClear(result);
        return 0;
    }
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, ISessionCompletedArgs* args) override
    {
        int32_t status = 0;
        // Missing arguments are turned into a failure code, so they take the same reporting path
        // as a failed read.
        const HRESULT read = args != nullptr ? args->get_Status(&status) : E_FAIL_WINRT;
        if (!m_Owner->SucceededOrReport(read, "ERROR:  unable to retrieve speech recognition status!"))
            return 0;
        const DictationValuePayload payload{m_Owner, status, 0};
        PostSpeechEvent(kDictationSessionCompletedEvent, &payload, sizeof(payload));
        return 0;
    }
    HRESULT Invoke(ISpeechRecognizer*, IHypothesisGeneratedArgs* args) override
    {
        ISpeechRecognitionHypothesis* hypothesis = nullptr;
        HSTRING text = nullptr;
        const HRESULT read = args != nullptr ? args->get_Hypothesis(&hypothesis) : E_FAIL_WINRT;
        // The order of the && matters: get_Text is evaluated only once the hypothesis was
        // retrieved. Unlike a failed read of a result, a failure here is reported as a dictation
        // error.
        if (m_Owner->SucceededOrReport(read, "ERROR:  unexpected error retrieving hypothesis!") &&
            m_Owner->SucceededOrReport(hypothesis->get_Text(&text), "ERROR:  unexpected error retrieving hypothesis text!"))
        {
            // A hypothesis carries no confidence. The field is 0, and OnHypothesis does not filter
            // by it.
            const DictationTextPayload payload{m_Owner, text, 0, 0};
            if (PostSpeechEvent(kDictationHypothesisEvent, &payload, sizeof(payload)))
                text = nullptr;
        }
        if (text != nullptr)
            WinRTDeleteString(text);
        ReleaseAndClear(hypothesis);
        return 0;
    }
    HRESULT Invoke(ISpeechCompileOperation*, int32_t status) override
    {
        // The queue is told of the completion directly, whatever the status. The next action waits
        // for OnCompilationCompleted, which handles the event posted below.
        m_Owner->GetActions().SignalCompletion();
        // The status is reduced to 1 for completed and 0 for anything else, such as an error or a
        // cancellation; OnCompilationCompleted tests for 0.
        const DictationValuePayload payload{m_Owner, status == kAsyncCompleted ? 1 : 0, 0};
        PostSpeechEvent(kDictationCompilationCompletedEvent, &payload, sizeof(payload));
        return 0;
    }
    HRESULT Invoke(IAsyncAction*, int32_t status) override
    {
        // Serves both the start and the stop of the session. The callback does not tell them
        // apart: OnActionCompleted finds out from the queue's current action. Here the raw status
        // is passed on.
        m_Owner->GetActions().SignalCompletion();
        const DictationValuePayload payload{m_Owner, status, 0};
        PostSpeechEvent(kDictationActionCompletedEvent, &payload, sizeof(payload));
        return 0;
    }

private:
    ~DictationCallbacks() override { m_Owner->Release(); }

    DictationRecognizer* m_Owner;
};

namespace
{
// Handles the request posted by DestroyThreaded. This handler belongs to no recognizer, so its
// self is unused and the object to destroy comes from the payload.
void DestroyRequestedDictation(void*, const void* payload)
{
    DestroyRequestPayload request;
    std::memcpy(&request, payload, sizeof(request));
    static_cast<DictationRecognizer*>(request.recognizer)->Destroy();
}

// Cause and status after a session ended, by the platform's result status.
void CompletionOf(int resultStatus, int& cause, int& status)
{
    // The cause goes to the script and the status into m_Status. The status decides whether the
    // recognizer can be used again: after 5 or 7 it is stopped and Start works, after 4, 9 or 10
    // it is failed and Start does nothing. A value not listed counts as failed with cause 7.
    switch (resultStatus)
    {
    case 0: cause = 0; status = kSpeechStopped; break;
    case 4: cause = 1; status = kSpeechFailed; break;
    case 5: cause = 2; status = kSpeechStopped; break;
    case 7: cause = 3; status = kSpeechStopped; break;
    case 9: cause = 5; status = kSpeechFailed; break;
    case 10: cause = 6; status = kSpeechFailed; break;
    default: cause = 7; status = kSpeechFailed; break;
    }
}

// Ticks of 100 ns; a time beyond what the tick count holds is held at its ends, and not a number is 0.
int64_t SecondsToTicks(float seconds)
{
    // For example, 5 seconds become 50,000,000 ticks.
    const float ticks = seconds * 10.0f * 1000.0f * 1000.0f;
    // Only not-a-number differs from itself.
    if (ticks != ticks)
        return 0;
    // The limit lies a little below INT64_MAX, about 9.223e18, because converting a float outside
    // the integer's range is undefined behaviour. Infinities end up here and in the next test.
    if (ticks >= 9.2e18f)
        return INT64_MAX;
    if (ticks <= -9.2e18f)
        return INT64_MIN;
    return static_cast<int64_t>(ticks);
}
float TicksToSeconds(int64_t ticks) { return static_cast<float>(ticks) / 10000000.0f; }
}  // namespace

// Only stores values and prepares the handlers. They receive nothing until Create registers them,
// so an object whose creation fails never handles an event.
DictationRecognizer::DictationRecognizer(void* managedObject, int minimumConfidence)
    : m_Actions(this), m_MinimumConfidence(minimumConfidence), m_ManagedObject(SpeechNewWeakHandle(managedObject)),
      m_Handlers{{kDictationResultEvent, &DictationRecognizer::OnResult},
                 {kDictationHypothesisEvent, &DictationRecognizer::OnHypothesis},
                 {kDictationSessionCompletedEvent, &DictationRecognizer::OnSessionCompleted},
                 {kDictationErrorEvent, &DictationRecognizer::OnError},
                 {kDictationCompilationCompletedEvent, &DictationRecognizer::OnCompilationCompleted},
                 {kDictationActionCompletedEvent, &DictationRecognizer::OnActionCompleted}}
{
}

DictationRecognizer::~DictationRecognizer()
{
    // The handlers hold this object as their self, so they are taken off before anything else
    // goes. After Destroy this is a repeat, but a failed creation arrives here without it.
    RemoveEventHandlers();
    ReleaseAndClear(m_Session);
    ReleaseAndClear(m_Timeouts);
    ReleaseAndClear(m_Recognizer2);
    ReleaseAndClear(m_Recognizer);
    SpeechFreeHandle(m_ManagedObject);
}

// Builds everything the recognizer needs, in order of dependency, and queues the compilation last.
// On failure it answers false with errorText set and leaves what was made so far in the members;
// the caller must then call Unregister and Release, as CreateDictationRecognizer does.
bool DictationRecognizer::Create(int topic, QorvaStr& errorText)
{
    errorText.clear();
    WinRTUnknown* instance = nullptr;
    HRESULT result = WinRTActivateByName(kDictationRecognizerClass, &instance);
    if (result < 0 || instance == nullptr)
    {
        errorText = result == REGDB_E_CLASSNOTREG
                        ? QorvaStr(kSpeechNotSupportedText)
                        : DictationHResultText("Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x%X)", result);
        return false;
    }
    result = QueryAs(instance, IID_ISpeechRecognizer, &m_Recognizer);
    // The second query is skipped when the first failed, and its code is carried over. The two
    // failures are told apart below: a missing ISpeechRecognizer2 means that this system does not
    // support dictation.
    const HRESULT second = result >= 0 ? QueryAs(instance, IID_ISpeechRecognizer2, &m_Recognizer2) : result;
    // Both queries hold references of their own, so the activation reference can go, whatever they
    // answered.
    instance->Release();
    if (result < 0)
        return errorText = DictationHResultText("Failed to cast IInspectable to ISpeechRecognizer (hr = 0x%X)", result), false;
    if (second < 0)
        return errorText = kSpeechNotSupportedText, false;
    if ((result = m_Recognizer2->get_ContinuousRecognitionSession(&m_Session)) < 0 || m_Session == nullptr)
        return errorText = DictationHResultText("Failed to get continuous recognition session from ISpeechRecognizer2 (hr = 0x%X)", result), false;
    // Must exist before the three registrations below, and takes a reference on this recognizer.
    // From here on, a failure needs Unregister to undo it.
    m_Callbacks = new DictationCallbacks(this);
    if ((result = m_Recognizer2->add_HypothesisGenerated(m_Callbacks, &m_HypothesisToken)) < 0)
        return errorText = DictationHResultText("Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x%X)", result), false;
    if ((result = m_Session->add_ResultGenerated(m_Callbacks, &m_ResultToken)) < 0)
        return errorText = DictationHResultText("Failed to register ISpeechContinuousRecognitionSession::ResultGenerated callback (hr = 0x%X)", result), false;
    if ((result = m_Session->add_Completed(m_Callbacks, &m_CompletedToken)) < 0)
        return errorText = DictationHResultText("Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x%X)", result), false;
    // The chain stops at the first step that fails, and a non-empty errorText is its failure mark.
    // The local pointers are therefore released in one place below, whichever step was reached.
    // Where a call succeeds but yields null, E_FAIL_WINRT is reported in place of the success
    // code.
    ISpeechRecognitionTopicConstraintFactory* factory = nullptr;
    WinRTUnknown* created = nullptr;
    ISpeechRecognitionConstraint* constraint = nullptr;
    ISpeechConstraintList* list = nullptr;
    if ((result = WinRTFactoryByName(kTopicConstraintClass, IID_ISpeechRecognitionTopicConstraintFactory, reinterpret_cast<void**>(&factory))) < 0 ||
        factory == nullptr)
        errorText = DictationHResultText("Failed to get ISpeechRecognitionTopicConstraintFactory (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    else if ((result = factory->Create(topic, nullptr, &created)) < 0 || created == nullptr)
        errorText = DictationHResultText("Failed to create ISpeechRecognitionTopicConstraint (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    else if ((result = QueryAs(created, IID_ISpeechRecognitionConstraint, &constraint)) < 0)
        errorText = DictationHResultText("Failed to cast ISpeechRecognitionTopicConstraint to ISpeechRecognitionConstraint (hr = 0x%X)", result);
    else if ((result = m_Recognizer->get_Constraints(&list)) < 0 || list == nullptr)
        errorText = DictationHResultText("Failed to get speech recognition constraints (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    else if ((result = list->Append(constraint)) < 0)
        errorText = DictationHResultText("Failed to append dictation topic constraint to ISpeechRecognizer::Constraints (hr = 0x%X)", result);
    else if ((result = m_Recognizer->get_Timeouts(&m_Timeouts)) < 0 || m_Timeouts == nullptr)
        errorText = DictationHResultText("Failed to read ISpeechRecognizer::Timeouts (hr = 0x%X)", result < 0 ? result : E_FAIL_WINRT);
    ReleaseAndClear(list);
    ReleaseAndClear(constraint);
    ReleaseAndClear(created);
    ReleaseAndClear(factory);
    if (!errorText.empty())
        return false;
    // Comes before the compile action is queued, so that the handler for its completion event is
    // already in place.
    RegisterEventHandlers();
    m_Actions.Reset();
    // Made by the first recognizer that succeeds and kept for the life of the process. It serves
    // the destroy requests of all recognizers and so is not tied to any one of them.
    static SpeechEventHandler* destroyHandler = nullptr;
    if (destroyHandler == nullptr)
    {
        destroyHandler = new SpeechEventHandler(kDictationDestroyRequestEvent, &DestroyRequestedDictation);
        destroyHandler->Register(nullptr);
    }
    // Start goes through this list to find another running session; Destroy takes the recognizer
    // off again.
    GetPhraseRecognitionSystem().AddDictationRecognizer(this);
    // Compilation is the first action in the queue, so a Start called right after creation waits
    // behind it.
    m_Actions.Enqueue(&DictationRecognizer::CompileAction);
    return true;
}

// Undoes the platform registrations of a creation that failed part way.
void DictationRecognizer::Unregister()
{
    // Tokens tell how far Create came: if registering ResultGenerated failed, only the hypothesis
    // token is set and only that handler is removed.
    if (m_Recognizer2 != nullptr && m_HypothesisToken != 0)
        m_Recognizer2->remove_HypothesisGenerated(m_HypothesisToken);
    if (m_Session != nullptr && m_ResultToken != 0)
        m_Session->remove_ResultGenerated(m_ResultToken);
    if (m_Session != nullptr && m_CompletedToken != 0)
        m_Session->remove_Completed(m_CompletedToken);
    m_HypothesisToken = m_ResultToken = m_CompletedToken = 0;
    // Gives up the reference that the callback object holds on this recognizer, once the platform
    // has let go of it too. The creator's reference still keeps the recognizer alive here.
    if (m_Callbacks != nullptr)
        static_cast<IResultGeneratedHandler*>(m_Callbacks)->Release();
    m_Callbacks = nullptr;
}

void DictationRecognizer::RegisterEventHandlers()
{
    for (SpeechEventHandler& handler : m_Handlers)
        handler.Register(this);
}

void DictationRecognizer::RemoveEventHandlers()
{
    for (SpeechEventHandler& handler : m_Handlers)
        handler.Unregister();
}

// A report does more than log: the posted error event leads to OnError, which sets m_Status to
// kSpeechFailed. That holds for messages that begin with WARNING as well, such as a timeout that
// could not be written.
bool DictationRecognizer::SucceededOrReport(HRESULT result, const char* format, ...)
{
    // Every code that is not negative counts as success, so S_FALSE (1) passes too.
    if (result >= 0)
        return true;
    char message[1024];
    va_list args;
    va_start(args, format);
    // A message longer than 1023 characters is cut off, not overrun.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    const QorvaStr line = Format("%s [%s]", message, Format("HRESULT 0x%08X", static_cast<unsigned>(result)).c_str());
    DebugStringToFile(line.c_str(), 0, "", __LINE__, kLogModeLog);
    // The event carries a heap copy of the message, since the local buffer ends with this call,
    // and the code separately, without the text added for the log. If the post fails, nobody else
    // owns the copy and it is freed here.
    const DictationErrorPayload payload{this, strdup(message), result, 0};
    if (!PostSpeechEvent(kDictationErrorEvent, &payload, sizeof(payload)))
        std::free(payload.message);
    return false;
}

void DictationRecognizer::ReportDictationFailure(const char* message)
{
    DebugStringToFile(message, 0, "", __LINE__, kLogModeLog);
    // The error code is 0, because these failures do not come from a platform call.
    const DictationErrorPayload payload{this, strdup(message), 0, 0};
    if (!PostSpeechEvent(kDictationErrorEvent, &payload, sizeof(payload)))
        std::free(payload.message);
}

// An action that was started stays the queue's current one until its completion event has been
// handled. CompleteCurrent is therefore called here only on failure, when no completion is to be
// expected and the queue would otherwise stand still.
void DictationRecognizer::CompileAction(void* self)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    ISpeechCompileOperation* operation = nullptr;
    if (!r.SucceededOrReport(r.m_Recognizer->CompileConstraintsAsync(&operation), "ERROR:  CompileConstraintsAsync failed unexpectedly!") ||
        !r.SucceededOrReport(operation->put_Completed(r.m_Callbacks), "ERROR:  unexpected failure setting callback from CompileAsync"))
    {
        ReleaseAndClear(operation);
        return r.m_Actions.CompleteCurrent();
    }
    // Drops only the local reference; the outcome arrives through m_Callbacks.
    operation->Release();
}

// Leaves m_Status alone: it becomes kSpeechRunning only when OnActionCompleted sees that the start
// has completed.
void DictationRecognizer::StartSessionAction(void* self)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    IAsyncAction* action = nullptr;
    if (!r.SucceededOrReport(r.m_Session->StartAsync(&action), "ERROR:  StartAsync on the continuous recognition session failed unexpectedly!") ||
        !r.SucceededOrReport(action->put_Completed(r.m_Callbacks), "WARNING:  unexpected failure setting callback from StartAsync"))
    {
        ReleaseAndClear(action);
        return r.m_Actions.CompleteCurrent();
    }
    action->Release();
}

void DictationRecognizer::StopSessionAction(void* self)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    IAsyncAction* action = nullptr;
    if (!r.SucceededOrReport(r.m_Session->StopAsync(&action), "ERROR:  StopAsync on the continuous recognition session failed unexpectedly!") ||
        !r.SucceededOrReport(action->put_Completed(r.m_Callbacks), "WARNING:  unexpected failure setting callback from StopAsync"))
    {
        ReleaseAndClear(action);
        return r.m_Actions.CompleteCurrent();
    }
    action->Release();
}

// Answers an error text, or an empty string when there is nothing to raise. Empty does not mean
// that dictation is running: it is also the answer when it was running already, when the
// recognizer has failed, and while the start is still queued.
QorvaStr DictationRecognizer::Start()
{
    if (m_Status == kSpeechRunning)
    {
        DebugStringToFile("Warning: DictationRecognizer.Start() was called when DictationRecognizer was already running.", 0, "", __LINE__,
                          kLogModeWarning);
        return QorvaStr();
    }
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    if (system.GetStatus() == kSpeechRunning)
        return "Cannot start dictation recognition session while PhraseRecognitionSystem is running.";
    // This recognizer is in the list too, but the first test has already ruled out that it is
    // running.
    for (DictationRecognizer* other : system.GetDictationRecognizers())
        if (other->GetStatus() == kSpeechRunning)
            return "Cannot start dictation recognition session while another dictation recognition session is in progress!";
    // Tested last, so a failed recognizer still reports a conflict with another session before it
    // ignores the call.
    if (m_Status == kSpeechFailed)
        return QorvaStr();
    m_Actions.Enqueue(&DictationRecognizer::StartSessionAction);
    return QorvaStr();
}

void DictationRecognizer::Stop()
{
    // Depends on the status that the events have set so far. Until the start's completion has been
    // handled, the recognizer does not count as running and the call only logs the warning.
    if (m_Status == kSpeechRunning)
        m_Actions.Enqueue(&DictationRecognizer::StopSessionAction);
    else
        DebugStringToFile("Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running.", 0, "", __LINE__,
                          kLogModeWarning);
}

void DictationRecognizer::OnResult(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationTextPayload event;
    std::memcpy(&event, payload, sizeof(event));
    // The event may belong to another recognizer, so the handler compares the sender with itself.
    // Confidence runs downwards in the platform's scale, 0 being the highest: with a minimum of 1,
    // results of 0 and 1 reach the script and 2 is dropped.
    if (event.recognizer != self || event.confidence > r.m_MinimumConfidence || r.m_ManagedObject == kNoSpeechGCHandle)
        return;
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
    {
        uint32_t length;
        const char16_t* text = SpeechStringText(event.text, length);
        services->DictationResult(r.m_ManagedObject, text, length, event.confidence);
    }
}

void DictationRecognizer::OnHypothesis(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationTextPayload event;
    std::memcpy(&event, payload, sizeof(event));
    // No confidence test here: hypotheses are interim guesses and all of them are passed on.
    if (event.recognizer != self || r.m_ManagedObject == kNoSpeechGCHandle)
        return;
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
    {
        uint32_t length;
        const char16_t* text = SpeechStringText(event.text, length);
        services->DictationHypothesis(r.m_ManagedObject, text, length);
    }
}

void DictationRecognizer::OnSessionCompleted(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.recognizer != self || r.m_ManagedObject == kNoSpeechGCHandle)
        return;
    int cause, status;
    CompletionOf(event.value, cause, status);
    // Set before the script is called, so that its completion handler sees the new status and can
    // call Start again at once.
    r.m_Status = status;
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
        services->DictationCompleted(r.m_ManagedObject, cause);
}

void DictationRecognizer::OnError(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationErrorPayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.recognizer != self || r.m_ManagedObject == kNoSpeechGCHandle)
        return;
    // Also set before the script hears of the error. In this state Start has no effect, and the
    // timeout getters answer 0 without asking the platform.
    r.m_Status = kSpeechFailed;
    if (const SpeechScriptServices* services = GetSpeechScriptServices())
        services->DictationError(r.m_ManagedObject, event.message != nullptr ? event.message : "", event.hresult);
}

void DictationRecognizer::OnCompilationCompleted(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.recognizer != self)
        return;
    if (event.value == 0)
    {
        // Nothing queued behind the compilation runs: the recognizer must be made again.
        r.m_Status = kSpeechFailed;
        // Posts an error event, so the script learns of the failure through OnError.
        // CompleteCurrent is left out on this path.
        r.ReportDictationFailure("ERROR:  DictationRecognizer failed compilation step.  Re-create the object and try again.");
        return;
    }
    r.m_Actions.CompleteCurrent();
}

void DictationRecognizer::OnActionCompleted(void* self, const void* payload)
{
    DictationRecognizer& r = *static_cast<DictationRecognizer*>(self);
    DictationValuePayload event;
    std::memcpy(&event, payload, sizeof(event));
    if (event.recognizer != self)
        return;
    // Read before CompleteCurrent, which ends this action; afterwards the queue could no longer
    // tell whether a start or a stop had finished.
    const SerialActionQueue::Action current = r.m_Actions.Current();
    // Anything but kAsyncCompleted, a cancellation included, makes the recognizer failed, for a
    // stop as well as for a start.
    if (current == &DictationRecognizer::StartSessionAction)
        r.m_Status = event.value == kAsyncCompleted ? kSpeechRunning : kSpeechFailed;
    else if (current == &DictationRecognizer::StopSessionAction)
        r.m_Status = event.value == kAsyncCompleted ? kSpeechStopped : kSpeechFailed;
    r.m_Actions.CompleteCurrent();
}

// 0 stands for a failed recognizer or a failed read, so a caller cannot tell these from a timeout
// that really is 0.
float DictationRecognizer::GetAutoSilenceTimeoutSeconds()
{
    if (m_Status == kSpeechFailed)
        return 0.0f;
    int64_t ticks = 0;
    if (!SucceededOrReport(m_Session->get_AutoStopSilenceTimeout(&ticks), "WARNING:  unable to read auto stop silence timeout from continuous recognition session!"))
        return 0.0f;
    return TicksToSeconds(ticks);
}

void DictationRecognizer::SetAutoSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kSpeechFailed)
        return;
    // The answer is not needed: the call is made for its report, which logs the failure and posts
    // the error event.
    SucceededOrReport(m_Session->put_AutoStopSilenceTimeout(SecondsToTicks(seconds)),
                      "WARNING:  unable to write auto stop silence timeout to continuous recognition session!");
}

float DictationRecognizer::GetInitialSilenceTimeoutSeconds()
{
    if (m_Status == kSpeechFailed)
        return 0.0f;
    int64_t ticks = 0;
    if (!SucceededOrReport(m_Timeouts->get_InitialSilenceTimeout(&ticks), "WARNING:  unable to read initial silence timeout!"))
        return 0.0f;
    return TicksToSeconds(ticks);
}

void DictationRecognizer::SetInitialSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kSpeechFailed)
        return;
    SucceededOrReport(m_Timeouts->put_InitialSilenceTimeout(SecondsToTicks(seconds)), "WARNING:  unable to write initial silence timeout!");
}

// Ends the recognizer's work, and its order matters: first no new events come in, then the session
// is stopped, then the platform objects and the callback object are let go, and the creator's
// reference goes last. The object may be deleted in the final Release, so callers must not use the
// pointer afterwards.
void DictationRecognizer::Destroy()
{
    GetPhraseRecognitionSystem().RemoveDictationRecognizer(this);
    if (m_Session != nullptr && m_ResultToken != 0)
        m_Session->remove_ResultGenerated(m_ResultToken);
    if (m_Session != nullptr && m_CompletedToken != 0)
        m_Session->remove_Completed(m_CompletedToken);
    if (m_Recognizer2 != nullptr && m_HypothesisToken != 0)
        m_Recognizer2->remove_HypothesisGenerated(m_HypothesisToken);
    m_HypothesisToken = m_ResultToken = m_CompletedToken = 0;
    // From here on events already posted for this recognizer no longer reach it, so the script
    // gets no call during or after the teardown.
    RemoveEventHandlers();
    // Must precede the release of the callback object, because StopSessionAction passes
    // m_Callbacks to the platform. Without a running session there is nothing to stop and the
    // queue is just closed.
    if (m_Status == kSpeechRunning)
        m_Actions.RunNow(&DictationRecognizer::StopSessionAction, false);
    else
        m_Actions.Close();
    // The session and the timeouts are kept until the destructor, so m_Session outlives the stop
    // begun above.
    ReleaseAndClear(m_Recognizer2);
    ReleaseAndClear(m_Recognizer);
    if (m_Callbacks != nullptr)
        static_cast<IResultGeneratedHandler*>(m_Callbacks)->Release();
    m_Callbacks = nullptr;
    SpeechFreeHandle(m_ManagedObject);
    // Cleared so that the destructor, which frees the handle as well, does not free the same one
    // twice.
    m_ManagedObject = kNoSpeechGCHandle;
    Release();
}

void DictationRecognizer::DestroyThreaded()
{
    // Only posts a request; Destroy itself runs when the event is dispatched. The strong handle
    // keeps the script object from being collected in the meantime. It travels with the event, and
    // is freed here only if the post fails.
    const DestroyRequestPayload request{this, SpeechNewStrongHandleFromWeak(m_ManagedObject)};
    if (!PostSpeechEvent(kDictationDestroyRequestEvent, &request, sizeof(request)))
        SpeechFreeHandle(request.strongHandle);
}

// ---------------------------------------------------------------------------------------------

DictationRecognizer* CreateDictationRecognizer(void* managedObject, int minimumConfidence, int topic, QorvaStr& errorText)
{
    DictationRecognizer* recognizer = new DictationRecognizer(managedObject, minimumConfidence);
    if (recognizer->Create(topic, errorText))
        return recognizer;
    // Unregister has to come first: the callback object's reference would otherwise keep the count
    // above zero, and the Release below would not delete the recognizer.
    recognizer->Unregister();
    recognizer->Release();
    return nullptr;
}

// Drops one reference and nothing more. It neither stops the session nor removes registrations,
// which is the task of DestroyDictationRecognizer, and that call already gives up the creator's
// reference.
void ReleaseDictationRecognizer(DictationRecognizer* recognizer)
{
    if (recognizer != nullptr)
        recognizer->Release();
}

// Unlike the release above, this and the functions that follow use the pointer without a null
// test, so they need a recognizer that was created and not yet destroyed.
int GetDictationRecognizerStatus(const DictationRecognizer* recognizer) { return recognizer->GetStatus(); }
QorvaStr StartDictationRecognizer(DictationRecognizer* recognizer) { return recognizer->Start(); }
void StopDictationRecognizer(DictationRecognizer* recognizer) { recognizer->Stop(); }
void DestroyDictationRecognizer(DictationRecognizer* recognizer) { recognizer->Destroy(); }
void DestroyDictationRecognizerThreaded(DictationRecognizer* recognizer) { recognizer->DestroyThreaded(); }
float GetDictationAutoSilenceTimeoutSeconds(DictationRecognizer* recognizer) { return recognizer->GetAutoSilenceTimeoutSeconds(); }
void SetDictationAutoSilenceTimeoutSeconds(DictationRecognizer* recognizer, float seconds) { recognizer->SetAutoSilenceTimeoutSeconds(seconds); }
float GetDictationInitialSilenceTimeoutSeconds(DictationRecognizer* recognizer) { return recognizer->GetInitialSilenceTimeoutSeconds(); }
void SetDictationInitialSilenceTimeoutSeconds(DictationRecognizer* recognizer, float seconds) { recognizer->SetInitialSilenceTimeoutSeconds(seconds); }

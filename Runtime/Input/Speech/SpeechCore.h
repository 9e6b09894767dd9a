#pragma once
// What the speech recognizers share: the serial action queue that runs one asynchronous platform
// call of its owner at a time, the speech events (platform callbacks arrive on platform threads and
// only post events to the global event queue; everything scripts see happens on the main thread
// when that queue is dispatched), and the calls into scripts.

#include "Foundation/Containers/AtomicContainers.h"
#include "Objects/Plugins/EventQueue.h"

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Calls into scripts (installed by the bindings; tests install recorders). A managed object is
// reached through a GC handle; all ones is none.

typedef uint64_t SpeechGCHandle;
const SpeechGCHandle kNoSpeechGCHandle = ~0ull;

struct SpeechScriptServices
{
    SpeechGCHandle (*NewWeakHandle)(void* managedObject);
    // A strong handle on the object a weak handle refers to (none when it is gone).
    SpeechGCHandle (*NewStrongHandleFromWeak)(SpeechGCHandle weak);
    void (*FreeHandle)(SpeechGCHandle handle);
    // PhraseRecognitionSystem's static error and status-changed methods.
    void (*SystemError)(int32_t code);
    void (*SystemStatusChanged)(int32_t status);
    // PhraseRecognizer's static "MarshalSemanticMeaning": key texts, all values one after another,
    // the value count of each key; the managed semantic meanings (or null).
    void* (*MarshalSemanticMeaning)(const char16_t* const* keys, const char16_t* const* values, const int32_t* valueCounts, int32_t keyCount);
    // PhraseRecognizer's "InvokePhraseRecognizedEvent" on the object of `target`.
    void (*PhraseRecognized)(SpeechGCHandle target, const char16_t* text, uint32_t length, int32_t confidence, void* semanticMeanings,
                             int64_t phraseStart, int64_t phraseDuration);
    // DictationRecognizer's four events on the object of `target`.
    void (*DictationCompleted)(SpeechGCHandle target, int32_t cause);
    void (*DictationError)(SpeechGCHandle target, const char* message, int32_t hresult);
    void (*DictationHypothesis)(SpeechGCHandle target, const char16_t* text, uint32_t length);
    void (*DictationResult)(SpeechGCHandle target, const char16_t* text, uint32_t length, int32_t confidence);
};
// Null: every call into scripts is skipped and handles are none.
void SetSpeechScriptServices(const SpeechScriptServices* services);
const SpeechScriptServices* GetSpeechScriptServices();

SpeechGCHandle SpeechNewWeakHandle(void* managedObject);
SpeechGCHandle SpeechNewStrongHandleFromWeak(SpeechGCHandle weak);
void SpeechFreeHandle(SpeechGCHandle handle);

// ---------------------------------------------------------------------------------------------
// SerialActionQueue: an owner's asynchronous platform calls, strictly one at a time in the order
// queued. Every operation runs on the main thread except SignalCompletion (platform threads).

class SerialActionQueue
{
public:
    typedef void (*Action)(void* owner);

    explicit SerialActionQueue(void* owner);
    ~SerialActionQueue();
    SerialActionQueue(const SerialActionQueue&) = delete;
    SerialActionQueue& operator=(const SerialActionQueue&) = delete;

    // Queues the action and starts it at once when nothing is in progress.
    void Enqueue(Action action);
    // Starts the next action when the queue is idle.
    void TryStart();
    // The action in progress has ended: starts the next one or goes idle.
    void CompleteCurrent();
    // The action in progress (null when none).
    Action Current() const;
    // Idle and open again.
    void Reset();
    // No further action starts; waits, a second at a time, for the action in progress to signal
    // its end (ten seconds at most: then it logs and closes all the same).
    void Close();
    // Runs one action although the queue is closed, then closes it again (waiting when asked).
    void RunNow(Action action, bool wait);
    // Platform completion handlers call this before posting their completion event.
    void SignalCompletion() { m_CompletionSignalled.store(true, std::memory_order_release); }

    // The seconds Close sleeps between its looks (tests shorten it), and the looks it takes before
    // it logs and closes without the end of the call in progress.
    static double s_CloseWaitSeconds;
    static const int kCloseLooks = 10;

private:
    // A node carries the owner in its first payload word and the action in its second.
    static const uintptr_t kIdle = 0;
    static const uintptr_t kClaimed = 0xBADC0FFEE0DDF00Dull;
    static const uintptr_t kClosed = ~uintptr_t(0);

    AtomicNode* NewNode(Action action);
    void Recycle(uintptr_t current);
    void RunNode(AtomicNode* node);

    void* m_Owner;
    AtomicQueue* m_Pending;
    AtomicStack* m_Free;
    std::atomic<uintptr_t> m_Current{kIdle};
    std::atomic<bool> m_Closing{false};
    std::atomic<bool> m_CompletionSignalled{false};
};

// ---------------------------------------------------------------------------------------------
// Speech events: one identifier each, payloads of fixed layout (naturally aligned, little-endian).

enum SpeechEventKind
{
    kDictationResultEvent = 1,
    kDictationHypothesisEvent,
    kDictationSessionCompletedEvent,
    kDictationErrorEvent,
    kDictationCompilationCompletedEvent,
    kDictationActionCompletedEvent,
    kDictationDestroyRequestEvent,
    kPhraseRecognizerDestroyRequestEvent,
    kSystemActionCompletedEvent,
    kSystemCompilationCompletedEvent,
    kSystemSessionCompletedEvent,
    kSystemResultGeneratedEvent,
};
EventId SpeechEventId(SpeechEventKind kind);

struct DictationTextPayload  // result and hypothesis: 24 bytes
{
    void* recognizer;
    void* text;  // HSTRING, deleted by the cleanup
    int32_t confidence;
    int32_t padding;
};
struct DictationValuePayload  // session completed, compilation completed, action completed: 16 bytes
{
    void* recognizer;
    int32_t value;
    int32_t padding;
};
struct DictationErrorPayload  // 24 bytes
{
    void* recognizer;
    char* message;  // owned by the event, freed by the cleanup
    int32_t hresult;
    int32_t padding;
};
struct DestroyRequestPayload  // 16 bytes
{
    void* recognizer;
    SpeechGCHandle strongHandle;  // freed by the cleanup
};
struct SystemValuePayload  // action, compilation and session completed: 8 bytes
{
    int32_t generation;
    int32_t value;
};
struct SystemResultPayload  // 16 bytes
{
    int32_t generation;
    int32_t padding;
    void* result;  // ISpeechRecognitionResult with one reference, released by the cleanup
};
static_assert(sizeof(DictationTextPayload) == 24 && sizeof(DictationValuePayload) == 16 && sizeof(DictationErrorPayload) == 24 &&
                  sizeof(DestroyRequestPayload) == 16 && sizeof(SystemValuePayload) == 8 && sizeof(SystemResultPayload) == 16,
              "speech event payloads");

// Posts to the global event queue (any thread); false when there is no queue.
bool PostSpeechEvent(SpeechEventKind kind, const void* payload, size_t size);

// A handler of one speech event kind for one owner (embedded in the owner) or for everyone (a
// callback). Registered handlers get the kind's cleanup handler installed after them, which
// releases what the payload owns once every handler ran, whether or not one acted on it.
class SpeechEventHandler : public EventHandler
{
public:
    typedef void (*Callback)(void* owner, const void* payload);
    SpeechEventHandler(SpeechEventKind kind, Callback callback) : m_Kind(kind), m_Callback(callback) {}
    void HandleEvent(const EventId*, const void* payload) override
    {
        if (m_Callback != nullptr)
            m_Callback(m_Owner, payload);
    }
    void GetEventType(EventId* type) override { *type = SpeechEventId(m_Kind); }
    EventHandler* GetDefaultHandler() override;
    // Registers with the global event queue for `owner` (once); Unregister removes it.
    void Register(void* owner);
    void Unregister();
    bool IsRegistered() const { return m_Registered; }

private:
    SpeechEventKind m_Kind;
    Callback m_Callback;
    void* m_Owner = nullptr;
    bool m_Registered = false;
};

// The UTF-16 text of an HSTRING (empty for null).
const char16_t* SpeechStringText(void* hstring, uint32_t& length);

#pragma once
// Speech recognition over the Windows Runtime: the support test, the phrase recognition system
// (the one continuous session all phrase recognizers share), phrase recognizers (keywords or a
// grammar file) and dictation recognizers. Where the runtime is missing (always on Linux) speech
// reports itself unsupported: the support test is false, the system cannot start and the creating
// calls answer the unsupported text, so scripts behave as on a machine without speech recognition.
// Main thread only, except where a call says otherwise.

#include "Foundation/Strings/QorvaString.h"
#include "Input/Speech/SpeechCore.h"
#include "Platform/Windows/SystemInformation.h"

#include <string>
#include <vector>

// {63C9BAF1-91E3-4EA4-86A1-7C3867D084A6}
extern const GUID IID_ISpeechRecognizer2;

struct ISpeechRecognizer;
struct ISpeechContinuousRecognitionSession;
struct ISpeechRecognitionConstraint;
struct ISpeechRecognitionResult;
struct ISpeechRecognizerTimeouts;

// Computed once per process (the cache is marked filled before the test runs): the platform's
// speech recognizer activates and answers ISpeechRecognizer2.
bool IsSpeechRecognitionSupported();
// Tests only: the next call tests again.
void ResetSpeechRecognitionSupportCache();

enum SpeechRecognitionStatus
{
    kSpeechStopped = 0,
    kSpeechRunning = 1,
    kSpeechFailed = 2,
};

extern const char* const kSpeechNotSupportedText;

class PhraseRecognizer;
class DictationRecognizer;
class PhraseSessionCallbacks;

// The one phrase recognition system, made on first use and never destroyed.
class PhraseRecognitionSystem
{
public:
    PhraseRecognitionSystem();
    int GetStatus() const { return m_Status; }
    // Starts the system when it is not running. Empty on success (or nothing to do); else the
    // text the caller raises (nothing was changed then).
    QorvaStr Start();
    void Shutdown();

    void AddRecognizer(PhraseRecognizer* recognizer);
    void RemoveRecognizer(PhraseRecognizer* recognizer);
    // Empty, or the text of a failed system start (to raise).
    QorvaStr OnRecognizerStarted();
    void OnRecognizerStopped();
    void AddDictationRecognizer(DictationRecognizer* recognizer);
    void RemoveDictationRecognizer(DictationRecognizer* recognizer);
    const std::vector<DictationRecognizer*>& GetDictationRecognizers() const { return m_DictationRecognizers; }

    // Error code to scripts, then status 2.
    void Fail(int code);
    void FailWithResultStatus(int resultStatus);
    void SetStatus(int status);

    // Read by the callback object on platform threads.
    int32_t GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }
    SerialActionQueue& GetActions() { return m_Actions; }

    // Tests: the running count, the recognizers listed, whether the session is stopped.
    int GetRunningRecognizers() const { return m_RunningRecognizers; }
    size_t GetRecognizerCount() const { return m_Recognizers.size(); }
    bool IsSessionStopped() const { return m_SessionStopped; }
    PhraseRecognizer* GetPlaceholder() const { return m_Placeholder; }

private:
    friend class PhraseRecognitionSystemActions;
    void QueueAfterListChange();
    static void StartSession(void* self);
    static void CompileConstraints(void* self);
    static void StopSession(void* self);
    static void PauseSession(void* self);
    static void ResumeSession(void* self);
    static void OnActionCompleted(void* self, const void* payload);
    static void OnCompilationCompleted(void* self, const void* payload);
    static void OnSessionCompleted(void* self, const void* payload);
    static void OnResultGenerated(void* self, const void* payload);
    bool Deliver(ISpeechRecognitionConstraint* constraint, ISpeechRecognitionResult* result);

    int m_Status = kSpeechStopped;
    bool m_SessionStopped = false;
    PhraseRecognizer* m_Placeholder = nullptr;
    std::vector<PhraseRecognizer*> m_Recognizers;
    std::vector<DictationRecognizer*> m_DictationRecognizers;
    bool m_ConstraintsDirty = false;
    int m_RunningRecognizers = 0;
    std::atomic<int32_t> m_Generation{0};
    ISpeechRecognizer* m_Recognizer = nullptr;
    ISpeechContinuousRecognitionSession* m_Session = nullptr;
    PhraseSessionCallbacks* m_Callbacks = nullptr;
    int64_t m_CompletedToken = 0;
    int64_t m_ResultToken = 0;
    SpeechEventHandler m_ActionHandler;
    SpeechEventHandler m_CompilationHandler;
    SpeechEventHandler m_SessionHandler;
    SpeechEventHandler m_ResultHandler;
    SerialActionQueue m_Actions;
};
PhraseRecognitionSystem& GetPhraseRecognitionSystem();

// Maps a platform result status to the system's error code for scripts.
int MapResultStatusToError(int resultStatus);

// A keyword list or a grammar file the shared session listens for.
class PhraseRecognizer
{
public:
    // Null with an error text, or null with an empty text where the platform's list-constraint
    // factory is missing. `managedObject` may be null (the system's placeholder).
    static PhraseRecognizer* CreateFromKeywords(void* managedObject, const std::vector<std::u16string>& keywords, int minimumConfidence,
                                                QorvaStr& errorText);
    // Makes no support test: null with an empty text where the grammar-constraint factory is missing.
    static PhraseRecognizer* CreateFromGrammarFile(void* managedObject, const std::u16string& path, int minimumConfidence, QorvaStr& errorText);

    // Empty, or the text of a failed system start (to raise).
    QorvaStr Start();
    void Stop();
    bool IsRunning() const { return m_Running; }
    void Destroy();
    // Any thread: Destroy runs on the main thread when the global event queue is dispatched.
    void DestroyThreaded();
    // A result whose constraint is this recognizer's; true when it reached the script.
    bool DeliverResult(ISpeechRecognitionResult* result);
    ISpeechRecognitionConstraint* GetConstraint() const { return m_Constraint; }

private:
    PhraseRecognizer(ISpeechRecognitionConstraint* constraint, void* managedObject, int minimumConfidence);
    ~PhraseRecognizer() = default;
    static PhraseRecognizer* Construct(ISpeechRecognitionConstraint* constraint, void* managedObject, int minimumConfidence);

    ISpeechRecognitionConstraint* m_Constraint;
    SpeechGCHandle m_ManagedObject;
    int m_MinimumConfidence;
    bool m_Running = false;
};

// Free dictation with its own platform recognizer and session (DictationRecognizer.cpp).
DictationRecognizer* CreateDictationRecognizer(void* managedObject, int minimumConfidence, int topic, QorvaStr& errorText);
// Releases the managed object's reference of a recognizer whose creation failed.
void ReleaseDictationRecognizer(DictationRecognizer* recognizer);
int GetDictationRecognizerStatus(const DictationRecognizer* recognizer);
// Empty, or the text to raise.
QorvaStr StartDictationRecognizer(DictationRecognizer* recognizer);
void StopDictationRecognizer(DictationRecognizer* recognizer);
void DestroyDictationRecognizer(DictationRecognizer* recognizer);
void DestroyDictationRecognizerThreaded(DictationRecognizer* recognizer);
float GetDictationAutoSilenceTimeoutSeconds(DictationRecognizer* recognizer);
void SetDictationAutoSilenceTimeoutSeconds(DictationRecognizer* recognizer, float seconds);
float GetDictationInitialSilenceTimeoutSeconds(DictationRecognizer* recognizer);
void SetDictationInitialSilenceTimeoutSeconds(DictationRecognizer* recognizer, float seconds);

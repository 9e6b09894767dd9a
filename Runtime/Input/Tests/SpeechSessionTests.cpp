// Speech recognition against a runtime of the tests' own (SpeechFakeRuntime.h): the serial action
// queue, the phrase recognition system's shared session (compile, start, pause, recompile, resume,
// stop), routing of results through their alternates, keyword and grammar recognizers with their
// error texts, and events that arrive for a session or recognizer already gone.

#include "Input/Speech/SpeechRecognition.h"
#include "Input/Tests/SpeechFakeRuntime.h"
#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fakespeech
{

// ---------------------------------------------------------------------------------------------
// The serial action queue on its own

namespace
{
std::vector<std::string>* gQueueLog = nullptr;
void FirstQueuedAction(void*) { gQueueLog->push_back("first"); }
void SecondQueuedAction(void*) { gQueueLog->push_back("second"); }
void ThirdQueuedAction(void*) { gQueueLog->push_back("third"); }
std::vector<std::string>* gQueueLogLines = nullptr;
void CaptureQueueLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gQueueLogLines != nullptr)
        gQueueLogLines->push_back(message.c_str());
}
}  // namespace

TEST(SerialActionQueue, ActionsRunOneAtATimeInOrderAndCloseWaitsForTheOneInProgress)
{
    std::vector<std::string> log;
    gQueueLog = &log;
    SerialActionQueue::s_CloseWaitSeconds = 0.001;
    {
        int owner = 0;
        SerialActionQueue queue(&owner);
        queue.Enqueue(&FirstQueuedAction);  // starts at once
        queue.Enqueue(&SecondQueuedAction);
        queue.Enqueue(&ThirdQueuedAction);
        EXPECT_EQ(std::vector<std::string>{"first"}, log);
        EXPECT_EQ(&FirstQueuedAction, queue.Current());
        queue.CompleteCurrent();
        EXPECT_EQ((std::vector<std::string>{"first", "second"}), log);
        queue.CompleteCurrent();
        queue.CompleteCurrent();
        EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), log);
        EXPECT_EQ(nullptr, queue.Current());

        // Idle: Close returns at once and nothing starts any more.
        queue.Close();
        queue.Enqueue(&FirstQueuedAction);
        EXPECT_EQ(3u, log.size());
        // Reset opens it again: the queued action starts with the next one.
        queue.Reset();
        queue.Enqueue(&SecondQueuedAction);
        EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "first"}), log);

        // Busy: Close returns only once the action in progress signalled its end (from another thread).
        // Its ten looks get a second in all here: a loaded machine may start the thread late.
        SerialActionQueue::s_CloseWaitSeconds = 0.1;
        std::thread platform([&queue] { queue.SignalCompletion(); });
        queue.Close();
        platform.join();
        SerialActionQueue::s_CloseWaitSeconds = 0.001;
        EXPECT_EQ(nullptr, queue.Current());
        queue.Enqueue(&ThirdQueuedAction);
        EXPECT_EQ(4u, log.size());

        // A call whose end never comes: Close looks ten times, then logs and closes all the same.
        std::vector<std::string> logged;
        gQueueLogLines = &logged;
        SetLogMessageListener(CaptureQueueLog);
        queue.Reset();
        queue.Enqueue(&SecondQueuedAction);
        EXPECT_EQ(&SecondQueuedAction, queue.Current());
        queue.Close();
        SetLogMessageListener(nullptr);
        gQueueLogLines = nullptr;
        EXPECT_EQ(nullptr, queue.Current());
        EXPECT_EQ(std::vector<std::string>{"Speech recognition: an asynchronous call did not report its end; closing without waiting for it."},
                  logged);
        // Its late end changes nothing.
        queue.SignalCompletion();
        queue.CompleteCurrent();
        EXPECT_EQ(nullptr, queue.Current());
        log.pop_back();

        // RunNow runs one action on the closed queue and leaves it closed.
        queue.RunNow(&ThirdQueuedAction, false);
        EXPECT_EQ("third", log.back());
        EXPECT_EQ(&ThirdQueuedAction, queue.Current());
        queue.CompleteCurrent();
        EXPECT_EQ(nullptr, queue.Current());
        queue.Enqueue(&FirstQueuedAction);
        EXPECT_EQ(5u, log.size());
    }
    SerialActionQueue::s_CloseWaitSeconds = 1.0;
    gQueueLog = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Recognizers and the shared session on the fake runtime

namespace
{
// What scripts were told, one line per call.
std::vector<std::string>* gScriptLog = nullptr;
int gLiveHandles = 0;
std::string Narrow(const char16_t* text, uint32_t length) { return std::string(text, text + length); }
std::string Narrow(const char16_t* text) { return Narrow(text, static_cast<uint32_t>(std::u16string(text).size())); }

SpeechGCHandle RecordNewWeak(void* object)
{
    ++gLiveHandles;
    return reinterpret_cast<uintptr_t>(object);
}
SpeechGCHandle RecordStrong(SpeechGCHandle weak)
{
    ++gLiveHandles;
    return weak + 0x100000;
}
void RecordFree(SpeechGCHandle) { --gLiveHandles; }
void RecordSystemError(int32_t code) { gScriptLog->push_back("error " + std::to_string(code)); }
void RecordStatus(int32_t status) { gScriptLog->push_back("status " + std::to_string(status)); }
int gMeaningsToken = 0;
void* RecordMeanings(const char16_t* const* keys, const char16_t* const* values, const int32_t* counts, int32_t keyCount)
{
    std::string line = "meanings";
    int next = 0;
    for (int k = 0; k < keyCount; ++k)
    {
        line += " " + Narrow(keys[k]) + "=";
        for (int v = 0; v < counts[k]; ++v)
            line += (v > 0 ? "," : "") + Narrow(values[next++]);
    }
    gScriptLog->push_back(line);
    return &gMeaningsToken;
}
void RecordPhrase(SpeechGCHandle target, const char16_t* text, uint32_t length, int32_t confidence, void* meanings, int64_t start,
                  int64_t duration)
{
    gScriptLog->push_back("phrase " + std::to_string(target) + " \"" + Narrow(text, length) + "\" " + std::to_string(confidence) +
                          (meanings != nullptr ? " meanings " : " none ") + std::to_string(start) + " " + std::to_string(duration));
}
void RecordDictationCompleted(SpeechGCHandle, int32_t cause) { gScriptLog->push_back("completed " + std::to_string(cause)); }
void RecordDictationError(SpeechGCHandle, const char* message, int32_t hresult)
{
    char code[16];
    std::snprintf(code, sizeof(code), "%08X", static_cast<unsigned>(hresult));
    gScriptLog->push_back(std::string("dictation error \"") + message + "\" " + code);
}
void RecordDictationText(SpeechGCHandle, const char16_t* text, uint32_t length)
{
    gScriptLog->push_back("hypothesis \"" + Narrow(text, length) + "\"");
}
void RecordDictationResult(SpeechGCHandle, const char16_t* text, uint32_t length, int32_t confidence)
{
    gScriptLog->push_back("result \"" + Narrow(text, length) + "\" " + std::to_string(confidence));
}
const SpeechScriptServices kRecordingServices = {RecordNewWeak,  RecordStrong, RecordFree, RecordSystemError, RecordStatus, RecordMeanings,
                                                 RecordPhrase,   RecordDictationCompleted, RecordDictationError, RecordDictationText,
                                                 RecordDictationResult};

std::vector<std::string>* gSpeechLogLines = nullptr;
void CaptureSpeechLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gSpeechLogLines != nullptr)
        gSpeechLogLines->push_back(message.c_str());
}

class SpeechSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetGlobalEventQueue() == nullptr)
            CreateGlobalEventQueue();
        GetGlobalEventQueue()->Dispatch();
        runtime.reset(new Runtime());
        Install();
        gScriptLog = &script;
        gSpeechLogLines = &logLines;
        SetLogMessageListener(CaptureSpeechLog);
        SetSpeechScriptServices(&kRecordingServices);
        gLiveHandles = 0;
        objectsBefore = gLiveObjects.load();
        stringsBefore = gLiveStrings.load();
        SerialActionQueue::s_CloseWaitSeconds = 0.001;
    }
    void TearDown() override
    {
        // Whatever the platform still owes completes, late events are dispatched (and released),
        // and the system goes down.
        Drain();
        GetPhraseRecognitionSystem().Shutdown();
        Drain();
        EXPECT_EQ(0u, GetPhraseRecognitionSystem().GetRecognizerCount());
        SetSpeechScriptServices(nullptr);
        SetLogMessageListener(nullptr);
        gScriptLog = nullptr;
        gSpeechLogLines = nullptr;
        runtime.reset();
        Uninstall();
        SerialActionQueue::s_CloseWaitSeconds = 1.0;
        // Every platform object and string the engine took was released.
        EXPECT_EQ(objectsBefore, gLiveObjects.load());
        EXPECT_EQ(stringsBefore, gLiveStrings.load());
        EXPECT_EQ(0, gLiveHandles);
    }
    static void Dispatch() { GetGlobalEventQueue()->Dispatch(); }
    // Completes what is pending, and what its completion queued, until nothing is.
    void Drain()
    {
        do
        {
            runtime->CompleteAll();
            Dispatch();
        } while (runtime->PendingCount() > 0);
    }
    // Completes the oldest pending call named `what` and hands its event to the main thread.
    void Finish(const std::string& what, int32_t value = 0)
    {
        ASSERT_TRUE(runtime->Complete(what, value)) << "nothing pending: " << what;
        Dispatch();
    }
    PhraseRecognizer* Keywords(std::vector<std::u16string> words, int minimumConfidence, void* object)
    {
        QorvaStr error;
        PhraseRecognizer* recognizer = PhraseRecognizer::CreateFromKeywords(object, words, minimumConfidence, error);
        EXPECT_EQ(QorvaStr(), error);
        return recognizer;
    }
    // Starts the system through a first recognizer and brings its session up.
    void StartRunning(PhraseRecognizer* recognizer)
    {
        EXPECT_EQ(QorvaStr(), recognizer->Start());
        Finish("compile");
        Finish("start");
        ASSERT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());
        ASSERT_EQ(0u, runtime->PendingCount());
    }
    size_t CountLog(const std::string& line) const { return static_cast<size_t>(std::count(logLines.begin(), logLines.end(), line)); }

    std::unique_ptr<Runtime> runtime;
    std::vector<std::string> script;
    std::vector<std::string> logLines;
    int objectsBefore = 0, stringsBefore = 0;
    int objectA = 0, objectB = 0;
};
}  // namespace

TEST_F(SpeechSession, AFirstRecognizerStartsTheSystemWhichCompilesThenStartsTheSession)
{
    ASSERT_TRUE(IsSpeechRecognitionSupported());
    PhraseRecognizer* recognizer = Keywords({u"lights on", std::u16string(u"dim\0lights", 10)}, 1, &objectA);
    ASSERT_NE(nullptr, recognizer);
    // The keywords reached the platform's list (a keyword is cut at its NUL); the constraint is disabled.
    Constraint* constraint = runtime->ConstraintWith(u"lights on");
    ASSERT_NE(nullptr, constraint);
    EXPECT_EQ((std::vector<std::u16string>{u"lights on", u"dim"}), constraint->words);
    EXPECT_FALSE(constraint->enabled);
    EXPECT_TRUE(runtime->calls.empty());  // the system is stopped: nothing compiles yet
    EXPECT_EQ(kSpeechStopped, GetPhraseRecognitionSystem().GetStatus());

    EXPECT_EQ(QorvaStr(), recognizer->Start());
    EXPECT_TRUE(constraint->enabled);
    EXPECT_EQ(kSpeechRunning, GetPhraseRecognitionSystem().GetStatus());
    EXPECT_EQ(std::vector<std::string>{"status 1"}, script);
    // Both constraints are compiled (the script's and the system's own keyword); the session starts
    // only after the compilation completed.
    ASSERT_EQ(1u, runtime->calls.size());
    EXPECT_EQ("compile lights on|dim qzxvbnqwpkjh", runtime->calls[0]);
    EXPECT_EQ(2, GetPhraseRecognitionSystem().GetRunningRecognizers());
    Finish("compile");
    EXPECT_EQ("start", runtime->calls.back());
    EXPECT_TRUE(GetPhraseRecognitionSystem().IsSessionStopped());
    Finish("start");
    EXPECT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());

    // Start twice: one warning, counted once. Stopping the script's only recognizer leaves the
    // session running (the system's own keyword still counts); Stop again warns.
    EXPECT_EQ(QorvaStr(), recognizer->Start());
    EXPECT_EQ(1u, CountLog("Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running."));
    EXPECT_EQ(2, GetPhraseRecognitionSystem().GetRunningRecognizers());
    recognizer->Stop();
    recognizer->Stop();
    EXPECT_EQ(1u, CountLog("Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running."));
    EXPECT_FALSE(constraint->enabled);
    EXPECT_EQ(1, GetPhraseRecognitionSystem().GetRunningRecognizers());
    EXPECT_EQ(0u, runtime->PendingCount());
    recognizer->Destroy();
    // Its removal recompiles without it, through a pause (the session runs).
    EXPECT_EQ("pause", runtime->calls.back());
    Finish("pause");
    EXPECT_EQ("compile qzxvbnqwpkjh", runtime->calls.back());
    Finish("compile");
    EXPECT_EQ("resume", runtime->calls.back());
}

TEST_F(SpeechSession, ARecognizerAddedWhileTheSessionRunsPausesRecompilesAndResumes)
{
    PhraseRecognizer* first = Keywords({u"alpha"}, 1, &objectA);
    StartRunning(first);
    const size_t before = runtime->calls.size();
    PhraseRecognizer* second = Keywords({u"bravo"}, 1, &objectB);
    EXPECT_EQ((std::vector<std::string>{"pause"}), std::vector<std::string>(runtime->calls.begin() + static_cast<long>(before), runtime->calls.end()));
    // A third recognizer while the pause is in progress queues nothing more: the list is dirty.
    PhraseRecognizer* third = Keywords({u"charlie"}, 1, &objectB);
    EXPECT_EQ(1u, runtime->PendingCount());
    Finish("pause");
    EXPECT_EQ("compile alpha qzxvbnqwpkjh bravo charlie", runtime->calls.back());
    // Created while compiling: compiled again before the session resumes.
    PhraseRecognizer* fourth = Keywords({u"delta"}, 1, &objectB);
    Finish("compile");
    EXPECT_EQ("compile alpha qzxvbnqwpkjh bravo charlie delta", runtime->calls.back());
    Finish("compile");
    EXPECT_EQ("resume", runtime->calls.back());
    EXPECT_EQ(0u, runtime->PendingCount());
    EXPECT_EQ((std::vector<std::string>{"status 1"}), script);
    for (PhraseRecognizer* r : {first, second, third, fourth})
        r->Destroy();
}

TEST_F(SpeechSession, ResultsGoToTheRecognizerOfTheirConstraintOrOfTheFirstMatchingAlternate)
{
    PhraseRecognizer* lights = Keywords({u"lights"}, 1, &objectA);  // high and medium
    PhraseRecognizer* music = Keywords({u"music"}, 2, &objectB);    // up to low
    StartRunning(lights);
    EXPECT_EQ(QorvaStr(), music->Start());
    EXPECT_EQ("compile lights music qzxvbnqwpkjh", runtime->calls[0]);
    Constraint* lightsConstraint = runtime->ConstraintWith(u"lights");
    Constraint* musicConstraint = runtime->ConstraintWith(u"music");
    const std::string a = std::to_string(reinterpret_cast<uintptr_t>(&objectA));
    const std::string b = std::to_string(reinterpret_cast<uintptr_t>(&objectB));
    script.clear();

    // Delivered to its own recognizer, with the semantic meanings, start time and duration.
    ResultShape direct;
    direct.text = u"lights";
    direct.confidence = 1;
    direct.constraint = lightsConstraint;
    direct.meanings = {{u"room", {u"kitchen", u"hall"}}, {u"level", {u"50"}}};
    direct.start = 132000000000000000;
    direct.duration = 7500000;
    runtime->RaiseResult(direct);
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"meanings room=kitchen,hall level=50",
                                        "phrase " + a + " \"lights\" 1 meanings 132000000000000000 7500000"}),
              script);

    // Too low for lights (2 > 1): not offered to any other owner of that constraint; the
    // alternates are: one without a known constraint, then music's, then lights' again.
    script.clear();
    Constraint* stranger = new Constraint();
    ResultShape unsure = direct;
    unsure.confidence = 2;
    unsure.meanings.clear();
    ResultShape alternateStranger = unsure;
    alternateStranger.constraint = stranger;
    alternateStranger.text = u"lies";
    ResultShape alternateMusic = unsure;
    alternateMusic.constraint = musicConstraint;
    alternateMusic.text = u"music";
    ResultShape alternateLights = alternateMusic;
    alternateLights.constraint = lightsConstraint;
    unsure.alternates = {alternateStranger, alternateMusic, alternateLights};
    runtime->RaiseResult(unsure);
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"phrase " + b + " \"music\" 2 none 132000000000000000 7500000"}), script);

    // A constraint nobody owns and no alternate that matches: no call to scripts. A null
    // constraint among the alternates ends the search.
    script.clear();
    ResultShape nobody = alternateStranger;
    ResultShape nullAlternate = alternateStranger;
    nullAlternate.constraint = nullptr;
    nobody.alternates = {alternateStranger, nullAlternate, alternateMusic};
    runtime->RaiseResult(nobody);
    Dispatch();
    EXPECT_TRUE(script.empty());
    stranger->Release();

    // The system's own keyword has no script object: a result for it reaches no script.
    ResultShape placeholder = direct;
    placeholder.constraint = runtime->ConstraintWith(u"qzxvbnqwpkjhgfdstrzxcvbnmqwpzxkjvbqzxwvkjqpzxvbmnqzxwkvjqpzxv");
    ASSERT_NE(nullptr, placeholder.constraint);
    runtime->RaiseResult(placeholder);
    Dispatch();
    EXPECT_TRUE(script.empty());
    lights->Destroy();
    music->Destroy();
}

TEST_F(SpeechSession, ASessionThatTimesOutFailsWithCodeSixAndARestartIgnoresTheOldSessionsLateEvents)
{
    PhraseRecognizer* recognizer = Keywords({u"alpha"}, 3, &objectA);
    StartRunning(recognizer);
    Session* oldSession = runtime->NewestSession();
    oldSession->AddRef();
    script.clear();

    // Timeout exceeded (7): error code 6, status 2.
    runtime->EndSession(7);
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"error 6", "status 2"}), script);
    EXPECT_EQ(kSpeechFailed, GetPhraseRecognitionSystem().GetStatus());
    // A session that ends with success restarts the session at once while running; while failed
    // nothing happens.
    runtime->EndSession(0);
    Dispatch();
    EXPECT_EQ(0u, runtime->PendingCount());

    // Restart: shut down (status 0), a new recognizer, session and generation, running again.
    script.clear();
    const int32_t generation = GetPhraseRecognitionSystem().GetGeneration();
    EXPECT_EQ(QorvaStr(), GetPhraseRecognitionSystem().Start());
    EXPECT_EQ((std::vector<std::string>{"status 0", "status 1"}), script);
    EXPECT_EQ(generation + 1, GetPhraseRecognitionSystem().GetGeneration());
    EXPECT_NE(oldSession, runtime->NewestSession());
    Finish("compile");
    Finish("start");
    EXPECT_EQ(kSpeechRunning, GetPhraseRecognitionSystem().GetStatus());

    // Late events of the old session: its handlers were removed when the system shut down, so the
    // platform has nobody to call; events already posted for the old generation change nothing,
    // and their payloads are still released (the result and its strings).
    script.clear();
    ResultShape late;
    late.text = u"alpha";
    late.constraint = runtime->ConstraintWith(u"alpha");
    EXPECT_TRUE(oldSession->results.empty());
    EXPECT_TRUE(oldSession->completed.empty());
    const SystemResultPayload stale{GetPhraseRecognitionSystem().GetGeneration() - 1, 0, NewResult(late)};
    ASSERT_TRUE(PostSpeechEvent(kSystemResultGeneratedEvent, &stale, sizeof(stale)));
    const SystemValuePayload staleEnd{GetPhraseRecognitionSystem().GetGeneration() - 1, 7};
    ASSERT_TRUE(PostSpeechEvent(kSystemSessionCompletedEvent, &staleEnd, sizeof(staleEnd)));
    Dispatch();
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(kSpeechRunning, GetPhraseRecognitionSystem().GetStatus());
    oldSession->Release();
    recognizer->Destroy();
}

TEST_F(SpeechSession, FailuresOfThePlatformReportCodeNineAndTheTextsOfTheCreatingCalls)
{
    // A compilation that fails with a grammar compilation failure (3): code 3 and status 2.
    PhraseRecognizer* recognizer = Keywords({u"alpha"}, 1, &objectA);
    EXPECT_EQ(QorvaStr(), recognizer->Start());
    script.clear();
    Finish("compile", 3);
    EXPECT_EQ((std::vector<std::string>{"error 3", "status 2"}), script);
    EXPECT_EQ(0u, runtime->PendingCount());

    // Restart after the failure; a failing Resume reports code 9 and status 2, and a later
    // Shutdown returns without waiting for anything.
    EXPECT_EQ(QorvaStr(), GetPhraseRecognitionSystem().Start());
    Finish("compile");
    Finish("start");
    runtime->resumeResult = static_cast<HRESULT>(0x80004005);
    PhraseRecognizer* second = Keywords({u"bravo"}, 1, &objectB);
    Finish("pause");
    script.clear();
    Finish("compile");
    EXPECT_EQ("resume", runtime->calls.back());
    EXPECT_EQ((std::vector<std::string>{"error 9", "status 2"}), script);
    GetPhraseRecognitionSystem().Shutdown();
    EXPECT_EQ(kSpeechStopped, GetPhraseRecognitionSystem().GetStatus());
    runtime->resumeResult = 0;

    // Creating texts: the platform's list constraint cannot be made; the list factory is missing
    // (null without a text); the grammar file cannot be found (the platform's code in the text).
    QorvaStr error;
    runtime->listCreateResult = static_cast<HRESULT>(0x80070057);
    EXPECT_EQ(nullptr, PhraseRecognizer::CreateFromKeywords(&objectB, {}, 1, error));
    EXPECT_EQ(QorvaStr("Failed to create SpeechRecognitionListConstraint (hr = 0x80070057)"), error);
    runtime->listCreateResult = 0;
    runtime->listFactoryMissing = true;
    EXPECT_EQ(nullptr, PhraseRecognizer::CreateFromKeywords(&objectB, {u"x"}, 1, error));
    EXPECT_EQ(QorvaStr(), error);
    runtime->listFactoryMissing = false;
    runtime->fileLookupStatus = kAsyncError;
    runtime->fileLookupError = static_cast<HRESULT>(0x80070002);
    EXPECT_EQ(nullptr, PhraseRecognizer::CreateFromGrammarFile(&objectB, u"missing.xml", 1, error));
    EXPECT_EQ(QorvaStr("Failed to get storage file from path (hr = 0x80070002)"), error);
    // A grammar file that is found: its constraint carries the path (cut at a NUL), disabled.
    runtime->fileLookupStatus = kAsyncCompleted;
    PhraseRecognizer* grammar = PhraseRecognizer::CreateFromGrammarFile(&objectB, std::u16string(u"grammar.xml\0junk", 16), 1, error);
    ASSERT_NE(nullptr, grammar);
    EXPECT_EQ(QorvaStr(), error);
    Constraint* grammarConstraint = runtime->ConstraintWith(u"grammar.xml");
    ASSERT_NE(nullptr, grammarConstraint);
    EXPECT_FALSE(grammarConstraint->enabled);
    // Enabling a constraint that refuses: an error, not running.
    grammarConstraint->failEnable = true;
    EXPECT_EQ(QorvaStr(), grammar->Start());
    EXPECT_FALSE(grammar->IsRunning());
    EXPECT_EQ(1u, CountLog("Failed to enable PhraseRecognizer constraint (hr = 0x80004005)"));
    for (PhraseRecognizer* r : {recognizer, second, grammar})
        r->Destroy();
}

TEST_F(SpeechSession, ARecognizerDestroyedFromAnotherThreadGoesWhenTheQueueIsDispatched)
{
    PhraseRecognizer* recognizer = Keywords({u"alpha"}, 1, &objectA);
    EXPECT_EQ(1, gLiveHandles);  // the weak handle on the script's object
    std::thread finalizer([recognizer] { recognizer->DestroyThreaded(); });
    finalizer.join();
    EXPECT_EQ(2, gLiveHandles);  // and the strong one the request holds
    EXPECT_EQ(1u, GetPhraseRecognitionSystem().GetRecognizerCount());
    Dispatch();
    EXPECT_EQ(0u, GetPhraseRecognitionSystem().GetRecognizerCount());
    EXPECT_EQ(0, gLiveHandles);
}

// ---------------------------------------------------------------------------------------------
// Dictation

TEST_F(SpeechSession, DictationStartsAfterItsCompilationAndReportsHypothesesResultsAndItsEnd)
{
    QorvaStr error;
    DictationRecognizer* dictation = CreateDictationRecognizer(&objectA, 2, 1, error);  // low and better; web search
    ASSERT_NE(nullptr, dictation);
    EXPECT_EQ(QorvaStr(), error);
    Recognizer* platform = runtime->recognizers.back();
    ASSERT_NE(nullptr, runtime->ConstraintWith(u"topic 1"));  // the scenario, without a hint
    EXPECT_EQ("compile topic 1", runtime->calls.back());

    // Start right after creation: the session starts only once the compilation completed.
    EXPECT_EQ(QorvaStr(), StartDictationRecognizer(dictation));
    EXPECT_EQ("compile topic 1", runtime->calls.back());
    Finish("compile");
    EXPECT_EQ("start", runtime->calls.back());
    EXPECT_EQ(kSpeechStopped, GetDictationRecognizerStatus(dictation));
    Finish("start");
    EXPECT_EQ(kSpeechRunning, GetDictationRecognizerStatus(dictation));
    // Running: the phrase recognition system cannot start, and a second Start only warns.
    EXPECT_EQ(QorvaStr("Cannot start speech recognition system while a dictation recognition session is in progress!"),
              GetPhraseRecognitionSystem().Start());
    EXPECT_EQ(QorvaStr(), StartDictationRecognizer(dictation));
    EXPECT_EQ(1u, CountLog("Warning: DictationRecognizer.Start() was called when DictationRecognizer was already running."));

    // Hypotheses whatever their confidence; results up to the minimum (rejected, 3, is not).
    script.clear();
    runtime->RaiseHypothesis(u"turn the", platform);
    ResultShape rejected;
    rejected.text = u"turn the lights";
    rejected.confidence = 3;
    runtime->RaiseResult(rejected, Runtime::SessionOf(platform));
    ResultShape low = rejected;
    low.confidence = 2;
    runtime->RaiseResult(low, Runtime::SessionOf(platform));
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"hypothesis \"turn the\"", "result \"turn the lights\" 2"}), script);

    // The session ends: timeout exceeded is cause 3 and status 0; pause limit exceeded cause 7 and status 2.
    script.clear();
    runtime->EndSession(7, Runtime::SessionOf(platform));
    Dispatch();
    EXPECT_EQ(std::vector<std::string>{"completed 3"}, script);
    EXPECT_EQ(kSpeechStopped, GetDictationRecognizerStatus(dictation));
    StopDictationRecognizer(dictation);
    EXPECT_EQ(1u, CountLog("Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running."));
    runtime->EndSession(8, Runtime::SessionOf(platform));
    Dispatch();
    EXPECT_EQ((std::vector<std::string>{"completed 3", "completed 7"}), script);
    EXPECT_EQ(kSpeechFailed, GetDictationRecognizerStatus(dictation));
    // Failed: Start does nothing, the timeouts answer 0 without asking the platform.
    const size_t calls = runtime->calls.size();
    EXPECT_EQ(QorvaStr(), StartDictationRecognizer(dictation));
    EXPECT_EQ(0.0f, GetDictationAutoSilenceTimeoutSeconds(dictation));
    SetDictationInitialSilenceTimeoutSeconds(dictation, 9.0f);
    EXPECT_EQ(50000000, Runtime::InitialSilenceOf(platform));
    EXPECT_EQ(calls, runtime->calls.size());
    DestroyDictationRecognizer(dictation);
}

TEST_F(SpeechSession, DictationTimeoutsAreSecondsOverTicksAndAFailedCompilationStopsEverything)
{
    QorvaStr error;
    DictationRecognizer* dictation = CreateDictationRecognizer(&objectA, 1, 0, error);
    ASSERT_NE(nullptr, dictation);
    Recognizer* platform = runtime->recognizers.back();
    SetDictationAutoSilenceTimeoutSeconds(dictation, 2.5f);
    EXPECT_EQ(25000000, Runtime::AutoStopOf(platform));
    EXPECT_EQ(2.5f, GetDictationAutoSilenceTimeoutSeconds(dictation));
    SetDictationInitialSilenceTimeoutSeconds(dictation, 0.75f);
    EXPECT_EQ(7500000, Runtime::InitialSilenceOf(platform));
    EXPECT_EQ(0.75f, GetDictationInitialSilenceTimeoutSeconds(dictation));
    // Times beyond the tick count are held at its ends; not a number is no time.
    const struct
    {
        float seconds;
        int64_t ticks;
    } kEnds[] = {{1e37f, INT64_MAX}, {-1e37f, INT64_MIN}, {std::numeric_limits<float>::infinity(), INT64_MAX},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& end : kEnds)
    {
        SetDictationAutoSilenceTimeoutSeconds(dictation, end.seconds);
        EXPECT_EQ(end.ticks, Runtime::AutoStopOf(platform)) << end.seconds;
    }
    SetDictationAutoSilenceTimeoutSeconds(dictation, 2.5f);

    // A Start queued behind a compilation that fails never runs.
    EXPECT_EQ(QorvaStr(), StartDictationRecognizer(dictation));
    script.clear();
    ASSERT_TRUE(runtime->Complete("compile", 0, kAsyncError));
    Dispatch();
    const std::string failure = "ERROR:  DictationRecognizer failed compilation step.  Re-create the object and try again.";
    EXPECT_EQ(kSpeechFailed, GetDictationRecognizerStatus(dictation));
    EXPECT_EQ(1u, CountLog(failure));
    EXPECT_EQ((std::vector<std::string>{"dictation error \"" + failure + "\" 00000000"}), script);
    EXPECT_EQ("compile topic 0", runtime->calls.back());
    EXPECT_EQ(0u, runtime->PendingCount());
    DestroyDictationRecognizer(dictation);
}

TEST_F(SpeechSession, ADestroyedDictationStopsItsSessionAndHearsNothingMore)
{
    // While phrase recognition runs, dictation cannot start and queues nothing.
    PhraseRecognizer* keywords = Keywords({u"alpha"}, 1, &objectB);
    StartRunning(keywords);
    QorvaStr error;
    DictationRecognizer* dictation = CreateDictationRecognizer(&objectA, 1, 0, error);
    ASSERT_NE(nullptr, dictation);
    Finish("compile");
    const size_t calls = runtime->calls.size();
    EXPECT_EQ(QorvaStr("Cannot start dictation recognition session while PhraseRecognitionSystem is running."), StartDictationRecognizer(dictation));
    EXPECT_EQ(calls, runtime->calls.size());
    keywords->Destroy();
    Drain();
    GetPhraseRecognitionSystem().Shutdown();
    Drain();

    Recognizer* platform = runtime->recognizers.back();
    Session* session = Runtime::SessionOf(platform);
    session->AddRef();
    platform->AddRef();
    EXPECT_EQ(QorvaStr(), StartDictationRecognizer(dictation));
    Finish("start");
    ASSERT_EQ(kSpeechRunning, GetDictationRecognizerStatus(dictation));
    // A hypothesis posted but not yet dispatched when the script destroys the recognizer.
    runtime->RaiseHypothesis(u"late", platform);
    script.clear();
    DestroyDictationRecognizer(dictation);
    EXPECT_EQ("stop", runtime->calls.back());  // issued, not awaited
    EXPECT_TRUE(session->completed.empty());
    EXPECT_TRUE(session->results.empty());
    Finish("stop");
    Dispatch();
    EXPECT_TRUE(script.empty());
    session->Release();
    platform->Release();
}
}  // namespace fakespeech

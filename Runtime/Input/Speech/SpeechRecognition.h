#pragma once
// Speech recognition over the Windows Runtime: the support test, the phrase recognition system's
// status and the creation of recognizers. Where the runtime is missing (always on Linux) speech
// reports itself unsupported: the support test is false, the system cannot start and the creating
// calls answer the unsupported text, so scripts behave as on a machine without speech recognition.
// Main thread only.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/SystemInformation.h"

// {63C9BAF1-91E3-4EA4-86A1-7C3867D084A6}
extern const GUID IID_ISpeechRecognizer2;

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

// The one phrase recognition system, made on first use.
class PhraseRecognitionSystem
{
public:
    int GetStatus() const { return m_Status; }
    // Empty when started (or running); else the text the binding raises.
    QorvaStr Start();
    void Shutdown();

private:
    int m_Status = kSpeechStopped;
};
PhraseRecognitionSystem& GetPhraseRecognitionSystem();

// The creating calls: null with an error text, or null with an empty text where the platform's
// constraint factory is missing (a grammar file needs no support test).
void* CreatePhraseRecognizerFromKeywords(int keywordCount, int minimumConfidence, QorvaStr& errorText);
void* CreatePhraseRecognizerFromGrammarFile(const QorvaStr& path, int minimumConfidence, QorvaStr& errorText);
void* CreateDictationRecognizer(int minimumConfidence, int topic, QorvaStr& errorText);

#pragma once
// The speech recognition runtime classes the engine's speech code calls (WinSpeechRuntime.h), over
// PocketSphinx: registered as the runtime's libraries, so that the engine's recognizers, the phrase
// recognition system and dictation run on it unchanged.
//
// - The recognizer class activates when PocketSphinx and its English model are installed; without
//   them activation answers REGDB_E_CLASSNOTREG (speech is then "not supported").
// - Keyword lists become the decoder's keyphrase search, grammar files (SRGS XML, SrgsGrammar.h)
//   its JSGF grammar search, the dictation topic its language model. Compiling builds one decoder
//   for all keyword lists, one per grammar and one over the language model (dictation's, and the
//   measure of the grammars' sentences); decoders whose constraints did not change are kept. A
//   keyword with a word the pronunciation dictionary lacks is logged once and never heard; a
//   phrase of n words is spotted above the threshold 1e-(10 + 10 n) (at most 1e-50).
// - A continuous session listens to the microphone (16 kHz, one channel, through the audio kit's
//   recording drivers: SDL2's capture devices, or what QORVA_AUDIO_RECORD chooses) on a thread of
//   its own and raises results, hypotheses and its end from there.
// - Confidence, from a posterior probability p: high p >= 0.70, medium p >= 0.45, low p >= 0.20,
//   else rejected. Keywords: the decoder's posterior of the phrase. Dictation: the mean posterior of
//   its words. Grammars: the posterior, under the language model's free decoding of the same sound,
//   of the grammar's sentence (the free words it aligns with, over the longer of the two), so that
//   a sentence the grammar forces onto other speech is rejected.
// - Sound whose spectrum is flat (hiss, white noise; the louder half of an utterance's 32 ms windows
//   has a mean spectral flatness above 0.30) is not speech: it gives no result.
// - Time-outs count the sound heard, not the clock: the initial silence time-out (5 s by default)
//   ends a dictation session that hears no speech with "timeout exceeded"; the auto-stop silence
//   time-out (20 s by default) ends one that has heard speech and then silence that long. Sessions
//   of keywords and grammars listen until they are stopped.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SpeechKit
{
const int kSpeechSampleRate = 16000;

// Registers the runtime's libraries with RegisterBuiltinModule (idempotent). The player calls it
// before it binds the runtime's entry points.
void RegisterSpeechKitRuntime();
// Tests: takes the libraries away again.
void UnregisterSpeechKitRuntime();

// What a session hears. Open is called on the session's thread when it starts; Read hands over the
// samples that arrived since the last call (16-bit, kSpeechSampleRate, one channel) without
// waiting; Close when the session ends.
class SpeechAudioSource
{
public:
    virtual ~SpeechAudioSource() = default;
    virtual bool Open(std::string& error) = 0;
    virtual size_t Read(int16_t* samples, size_t capacity) = 0;
    virtual void Close() = 0;
};
// The microphone: the first recording driver of an audio kit system of the session's own.
SpeechAudioSource* NewMicrophoneSource();
// Tests give the sessions a source of their own (null: the microphone again).
typedef SpeechAudioSource* (*SpeechAudioSourceMaker)();
void SetSpeechAudioSourceMaker(SpeechAudioSourceMaker maker);

// The confidence levels above (0 high, 1 medium, 2 low, 3 rejected).
int ConfidenceFromPosterior(double posterior);

// Stops every session still listening and waits for its thread (the process's exit does this too).
void StopAllSpeechSessions();
}  // namespace SpeechKit

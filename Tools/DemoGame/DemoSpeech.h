#pragma once
// The speech test game, written when the tool is given "--speech-game": the demo's managers and a
// scene of a camera and an object whose script (Scripts/DemoSpeech.cs) listens through the player's
// speech recognizers to what the microphone hears: a KeywordRecognizer of the three keywords below
// and a GrammarRecognizer over the grammar the tool writes beside the scene ("DemoSpeech.grxml"),
// or, with "-speech-dictation" on the player's command line, a DictationRecognizer. It logs every
// phrase, result and end with its confidence and whether it came on the main thread, and quits
// after the grammar's phrase or the dictation's end.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class PreloadData;

namespace demospeech
{
// The keywords; the grammar: moves and turns, each tagged with its action, its direction and, said
// "quickly", its speed.
inline const char* const kKeywords[3] = {"computer", "activate shields", "fire torpedoes"};

inline constexpr char kGrammar[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<grammar version="1.0" xml:lang="en-US" root="command" tag-format="semantics/1.0" xmlns="http://www.w3.org/2001/06/grammar">
  <rule id="command" scope="public">
    <one-of>
      <item>move<tag>out.action = "move";</tag></item>
      <item>turn<tag>out.action = "turn";</tag></item>
    </one-of>
    <ruleref uri="#direction"/>
    <item repeat="0-1">quickly<tag>out.speed = "fast";</tag></item>
  </rule>
  <rule id="direction">
    <one-of>
      <item>left<tag>out.direction = "left";</tag></item>
      <item>right<tag>out.direction = "right";</tag></item>
    </one-of>
  </rule>
</grammar>
)";

void SetSpeechGame(bool on);
bool IsSpeechGame();
// The script's asset in the managers' assets, and its entry among the runtime scripts.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0" and the grammar file.
bool WriteSpeechLevel0(const std::string& folder);
}  // namespace demospeech

#pragma once
// The audio script game ("--audio-script-game"): the audio output game with, in place of its probe,
// a script on the 2D source that stops, starts, pauses and resumes it from script and logs
// isPlaying and the source's time as the sound plays (Scripts/DemoAudioScript.cs).

namespace demoaudio
{
void SetScriptGame(bool scriptGame);
// The audio rhythm game ("--audio-rhythm-game"): the audio output game with, in place of its probe,
// a script on the 2D source that plays the timing rows of a rhythm game on two 2D sources of its own
// (Scripts/DemoAudioRhythm.cs): a note scheduled after a pause and a restart, clips made without a
// reader, pitch -1, a streamed clip's end and script filters after the restart.
void SetRhythmGame(bool rhythmGame);
// The audio generator game ("--audio-generator-game"): the audio output game with, in place of its
// probe, a script on the 2D source (Scripts/DemoAudioGenerator.cs) that schedules a script generator
// on a source without a clip, panned hard left, and then plays a looping streamed clip whose reader
// keeps its own position.
void SetGeneratorGame(bool generatorGame);
// The class of the script on the 2D source of the output game.
const char* ProbeScriptName();
}  // namespace demoaudio

#pragma once
// The audio script game ("--audio-script-game"): the audio output game with, in place of its probe,
// a script on the 2D source that stops, starts, pauses and resumes it from script and logs
// isPlaying and the source's time as the sound plays (Scripts/DemoAudioScript.cs).

namespace demoaudio
{
void SetScriptGame(bool scriptGame);
// The class of the script on the 2D source of the output game.
const char* ProbeScriptName();
}  // namespace demoaudio

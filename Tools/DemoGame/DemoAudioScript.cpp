#include "DemoAudioScript.h"

#include "DemoAudio.h"
#include "DemoMovie.h"

namespace demoaudio
{
namespace
{
bool gScriptGame = false;
bool gRhythmGame = false;
}

void SetScriptGame(bool scriptGame)
{
    gScriptGame = scriptGame;
    SetOutputGame(scriptGame);
}

void SetRhythmGame(bool rhythmGame)
{
    gRhythmGame = rhythmGame;
    SetOutputGame(rhythmGame);
}

const char* ProbeScriptName()
{
    if (IsMovieGame())
        return "DemoMovieScript";
    if (gRhythmGame)
        return "DemoAudioRhythm";
    return gScriptGame ? "DemoAudioScript" : "DemoOutputProbe";
}
}  // namespace demoaudio

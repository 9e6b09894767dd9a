#include "DemoAudioScript.h"

#include "DemoAudio.h"
#include "DemoMovie.h"

namespace demoaudio
{
namespace
{
bool gScriptGame = false;
}

void SetScriptGame(bool scriptGame)
{
    gScriptGame = scriptGame;
    SetOutputGame(scriptGame);
}

const char* ProbeScriptName() { return IsMovieGame() ? "DemoMovieScript" : gScriptGame ? "DemoAudioScript" : "DemoOutputProbe"; }
}  // namespace demoaudio

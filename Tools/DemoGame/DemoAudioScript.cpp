#include "DemoAudioScript.h"

#include "DemoAudio.h"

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

const char* ProbeScriptName() { return gScriptGame ? "DemoAudioScript" : "DemoOutputProbe"; }
}  // namespace demoaudio

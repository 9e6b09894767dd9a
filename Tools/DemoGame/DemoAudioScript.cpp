/*
 * Keeps one flag per script game and turns the flags into the class name of the 2D source's
 * script; each setter also hands its value to SetOutputGame.
 */
#include "DemoAudioScript.h"

#include "DemoAudio.h"
#include "DemoMovie.h"

namespace demoaudio
{
namespace
{
bool gScriptGame = false;
bool gRhythmGame = false;
bool gGeneratorGame = false;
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

void SetGeneratorGame(bool generatorGame)
{
    gGeneratorGame = generatorGame;
    SetOutputGame(generatorGame);
}

const char* ProbeScriptName()
{
    // The first match wins: the movie game outranks the three flags here.
    if (IsMovieGame())
        return "DemoMovieScript";
    if (gRhythmGame)
        return "DemoAudioRhythm";
    if (gGeneratorGame)
        return "DemoAudioGenerator";
    return gScriptGame ? "DemoAudioScript" : "DemoOutputProbe";
}
}  // namespace demoaudio

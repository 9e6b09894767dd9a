#pragma once
// How the audio code reports a failing kit call: an error "<file>(<line>) : Error executing
// <call> (<the kit's description>)"; execution goes on. FMOD_CHECK passes the call's own text.
#include "Platform/AudioKit/AudioKit.h"

AudioKit::FMOD_RESULT LogFMODError(AudioKit::FMOD_RESULT result, const char* file, int line, const char* call);

#define FMOD_CHECK_IN(file, call) LogFMODError((call), (file), __LINE__, #call)
#define FMOD_CHECK_TEXT(file, result, text) LogFMODError((result), (file), __LINE__, (text))

// Logs "Function %s may only be called from main thread!" off the main thread; execution goes on.
void AssertMainThread(const char* function);

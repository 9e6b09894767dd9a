/*
 * Turns a failing kit result or a call from the wrong thread into a logged error, without stopping
 * the caller.
 */
#include "Audio/AudioErrors.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"

// Hands the result back unchanged, so a checked call can still be tested.
AudioKit::FMOD_RESULT LogFMODError(AudioKit::FMOD_RESULT result, const char* file, int line, const char* call)
{
    if (result != AudioKit::FMOD_OK)
        ErrorString(Format("%s(%d) : Error executing %s (%s)", file, line, call, AudioKit::FMOD_ErrorString(result)));
    return result;
}

void AssertMainThread(const char* function)
{
    if (!Thread::CurrentThreadIsMainThread())
        ErrorString(Format("Function %s may only be called from main thread!", function));
}

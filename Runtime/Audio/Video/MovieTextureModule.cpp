// The video module's movie table: QorvaEngine.MovieTexture's play, stop and pause, its clip, loop
// flag, playing and ready states and duration.

#include "Audio/Video/MovieTexture.h"

#include "MovieModuleBindings.gen.h"
#include "Audio/AudioClip.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"

namespace
{
// The receiver's native texture; a null or unbound receiver raises NullReferenceException.
MovieTexture& MovieOf(MonoObject* self)
{
    // A null receiver skips the wrapper lookup and ends as a null native pointer, the same result
    // as a wrapper with no native object, so the one test below covers both cases.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast does no type check: the receiver has to be a MovieTexture wrapper. The dereference
    // relies on the raise above leaving the function, since native is null on that path.
    return *static_cast<MovieTexture*>(native);
}
}  // namespace

extern "C" {

void MovieTexture_INTERNAL_CALL_Play(MonoObject* self) { MovieOf(self).Play(); }
void MovieTexture_INTERNAL_CALL_Stop(MonoObject* self) { MovieOf(self).Stop(); }
void MovieTexture_INTERNAL_CALL_Pause(MonoObject* self) { MovieOf(self).Pause(); }

MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    AudioClip* clip = MovieOf(self).GetMovieAudioClip();
    // A movie without a sound clip reads as null in script; the wrapper is asked for only when
    // there is a clip.
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// Booleans cross to script as one byte, 0 or 1; the setter below takes each non-zero byte as true.
uint8_t MovieTexture_get_loop(MonoObject* self) { return MovieOf(self).GetLoop() ? 1 : 0; }
void MovieTexture_set_loop(MonoObject* self, uint8_t value) { MovieOf(self).SetLoop(value != 0); }
uint8_t MovieTexture_get_isPlaying(MonoObject* self) { return MovieOf(self).IsPlaying() ? 1 : 0; }
uint8_t MovieTexture_get_isReadyToPlay(MonoObject* self) { return MovieOf(self).ReadyToPlay() ? 1 : 0; }
float MovieTexture_get_duration(MonoObject* self) { return MovieOf(self).GetMovieDuration(); }

}  // extern "C"

void RegisterMovieBindings() { RegisterBindingGroup(kMovieBindingNames, kMovieBindingFunctions); }

const char* const* GetMovieBindingNames() { return kMovieBindingNames; }

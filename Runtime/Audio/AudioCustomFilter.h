#pragma once
// Script filters: a script component whose script has OnAudioFilterRead(float[], int) owns one
// AudioCustomFilter, made on first demand. Its kit unit runs the script's callback on every block
// that passes through it (on the mixer's thread, attached to the managed domain). The unit sits on
// the wet group of the source on the same game object, or on the listener's FX group; a skipped
// or failed callback (disabled owner, managed exception) passes its input through.
#include "Platform/AudioKit/AudioKit.h"

#include <mutex>

class MonoBehaviour;
class AudioSource;
class AudioListener;
struct MonoDomain;
struct MonoArray;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* owner);
    ~AudioCustomFilter();
    void Init();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    void Cleanup();
    // The sound system closes: every filter saves its bypass and lets go of its unit (made again
    // on demand).
    static void ReleaseAllDSPs();
    // The sound system is open again: every filter whose game object is active makes its unit
    // again with the bypass it had, or, with none saved, bypassed exactly while its behaviour is
    // disabled.
    static void RestoreAllBypassStates();
    static AudioKit::FMOD_RESULT readCallback(AudioKit::FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned length,
                                              int inchannels, int outchannels);

    MonoBehaviour* m_Owner;
    MonoDomain* m_Domain = nullptr;
    AudioKit::DSP* m_DSP = nullptr;
    bool m_InCallback = false;
    bool m_SavedBypassState = false;
    bool m_HasSavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// The managed float arrays the script callbacks share (each created on first use, held by a strong
// handle) and their locks, taken in the order filter, reader: one for the filters' callbacks, one of
// 4,096 floats for the PCM readers of script-made clips. Requests larger than an array's capacity
// run in pieces of that size.
namespace ScriptCallbackHelper
{
std::mutex& FilterLock();
// The array with its length set to `count` (at most Capacity()); null without a runtime.
MonoArray* FilterArray(size_t count);
size_t Capacity();
std::mutex& ReaderLock();
const size_t kReaderCapacity = 4096;
// The reader array with its length set to `count` (at most kReaderCapacity); null without a runtime.
MonoArray* ReaderArray(size_t count);
void Release();
}  // namespace ScriptCallbackHelper

// Script filters and the managed buffer their callbacks share.
#include "Audio/AudioCustomFilter.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/GameObjects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace AudioKit;

namespace
{
const char* const kCustomFilterFile = "Runtime/Audio/AudioCustomFilter";
// Guards the filter array, its handle and its capacity. FilterArray and Capacity take no lock
// themselves, so their caller must already hold this one.
std::mutex gFilterLock;
ScriptingGCHandle gFilterArrayHandle = 0;
MonoArray* gFilterArray = nullptr;
// Counted in floats, not frames, and fixed when the array is made.
size_t gFilterCapacity = 0;
std::mutex gReaderLock;
ScriptingGCHandle gReaderArrayHandle = 0;
MonoArray* gReaderArray = nullptr;
// Each constructed filter, so that the static close and reopen steps can reach them without
// knowing their owners.
std::vector<AudioCustomFilter*> gFilters;

// Overwrites the length field in the array's own header. The allocation does not change, so count
// must not exceed the number of elements it was created with.
void SetManagedArrayLength(MonoArray* array, size_t count)
{
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(array) + kManagedArrayLengthOffset) = (int32_t)count;
}
}  // namespace

namespace ScriptCallbackHelper
{
std::mutex& FilterLock() { return gFilterLock; }

size_t Capacity() { return gFilterCapacity; }

MonoArray* FilterArray(size_t count)
{
    if (!gFilterArray)
    {
        AudioManager* manager = GetAudioManagerPtr();
        System* system = manager ? manager->GetFMODSystem() : nullptr;
        if (!system || !IsScriptingRuntimeLoaded())
            return nullptr;
        // These values stand in if the queries below leave them unwritten, giving 1024 x 2 = 2048
        // floats.
        unsigned length = 1024;
        int buffers = 0, outputs = 2, inputs = 2;
        system->getDSPBufferSize(&length, &buffers);
        system->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
        // Room for one mixer block at the wider of the two formats, and for at least two channels:
        // a 1024-frame block with 6 outputs gives 6144 floats.
        gFilterCapacity = (size_t)length * (size_t)std::max(std::max(outputs, inputs), 2);
        gFilterArray = scripting_array_new(GetScriptingManager().GetCommonClasses().single, sizeof(float), gFilterCapacity);
        if (!gFilterArray)
            return nullptr;
        gFilterArrayHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(gFilterArray));
    }
    // The array is handed out with the length asked for; it is never reallocated here.
    SetManagedArrayLength(gFilterArray, std::min(count, gFilterCapacity));
    return gFilterArray;
}

std::mutex& ReaderLock() { return gReaderLock; }

// Its capacity is a constant, so unlike FilterArray it needs only the scripting runtime and no
// sound system. The caller holds ReaderLock.
MonoArray* ReaderArray(size_t count)
{
    if (!gReaderArray)
    {
        if (!IsScriptingRuntimeLoaded())
            return nullptr;
        gReaderArray = scripting_array_new(GetScriptingManager().GetCommonClasses().single, sizeof(float), kReaderCapacity);
        if (!gReaderArray)
            return nullptr;
        gReaderArrayHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(gReaderArray));
    }
    SetManagedArrayLength(gReaderArray, std::min(count, kReaderCapacity));
    return gReaderArray;
}

void Release()
{
    // Waiting for this lock keeps the array alive until a running filter callback has finished
    // with it.
    std::lock_guard<std::mutex> lock(gFilterLock);
    // A handle can be freed only while its runtime is loaded; after that it is simply forgotten.
    if (gFilterArrayHandle && IsScriptingRuntimeLoaded())
        scripting_gchandle_free(gFilterArrayHandle);
    gFilterArrayHandle = 0;
    gFilterArray = nullptr;
    // With the array gone, the next FilterArray call measures the block size again, which may
    // differ once the sound system reopens.
    gFilterCapacity = 0;
    std::lock_guard<std::mutex> readerLock(gReaderLock);
    if (gReaderArrayHandle && IsScriptingRuntimeLoaded())
        scripting_gchandle_free(gReaderArrayHandle);
    gReaderArrayHandle = 0;
    gReaderArray = nullptr;
}
}  // namespace ScriptCallbackHelper

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* owner) : m_Owner(owner)
{
    gFilters.push_back(this);
    Init();
}

// Lets go of the unit first, because the unit carries this object as its user data and the mixer
// would otherwise call back into a destroyed filter.
AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
    gFilters.erase(std::remove(gFilters.begin(), gFilters.end(), this), gFilters.end());
}

void AudioCustomFilter::ReleaseAllDSPs()
{
    for (AudioCustomFilter* filter : gFilters)
        if (filter->m_DSP)
        {
            // The flag records whether the bypass could be read. Filters without a unit are
            // skipped, so a state saved by an earlier close survives.
            filter->m_HasSavedBypassState = filter->m_DSP->getBypass(&filter->m_SavedBypassState) == FMOD_OK;
            filter->m_DSP->release();
            filter->m_DSP = nullptr;
            filter->m_Listener = nullptr;
            filter->m_PlayingSource = nullptr;
        }
    ScriptCallbackHelper::Release();
}

void AudioCustomFilter::RestoreAllBypassStates()
{
    // Walks a copy, so a filter constructed during the loop cannot invalidate the iteration.
    for (AudioCustomFilter* filter : std::vector<AudioCustomFilter*>(gFilters))
    {
        GameObject* owner = filter->m_Owner ? filter->m_Owner->GetGameObjectPtr() : nullptr;
        if (!owner || !owner->IsActive())
            continue;
        DSP* dsp = filter->GetOrCreateDSP();
        if (!dsp)
            continue;
        if (filter->m_HasSavedBypassState)
        {
            FMOD_CHECK_TEXT(kCustomFilterFile, dsp->setBypass(filter->m_SavedBypassState), "dsp->setBypass(customFilter->m_SavedBypassState)");
            // A saved state is used once; the next close has to save it afresh.
            filter->m_HasSavedBypassState = false;
        }
        else
        {
            // Nothing was saved for it (it had no unit when the system closed, or its state could
            // not be read): it runs exactly while its behaviour is enabled.
            FMOD_CHECK_TEXT(kCustomFilterFile, dsp->setBypass(!filter->m_Owner->GetEnabled()), "dsp->setBypass(!behaviour->GetEnabled())");
        }
    }
}

// Does nothing while there is no usable sound system, leaving m_DSP null so that GetOrCreateDSP
// tries again on the next demand.
void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || manager->IsAudioDisabled() || !manager->GetFMODSystem())
        return;
    if (!m_DSP)
    {
        FMOD_DSP_DESCRIPTION description;
        // Zeroing leaves the callbacks that are not set below null, and also terminates the name,
        // since strncpy is kept off the last byte.
        std::memset(&description, 0, sizeof(description));
        std::strncpy(description.name, "script filter", sizeof(description.name) - 1);
        description.read = readCallback;
        description.userdata = this;
        if (FMOD_CHECK_TEXT(kCustomFilterFile, manager->GetFMODSystem()->createDSP(&description, &m_DSP),
                            "GetAudioManager().GetFMODSystem()->createDSP(&desc, &m_DSP)") == FMOD_OK &&
            m_DSP)
            m_DSP->setUserData(this);
    }
    // Remembered here because readCallback needs a domain to attach the mixer's thread to.
    if (IsScriptingRuntimeLoaded())
        m_Domain = scripting_domain_get();
}

DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (!m_DSP)
        return;
    // The source is stopped while the unit still exists, and only then is the unit released.
    if (m_PlayingSource)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    FMOD_CHECK_TEXT(kCustomFilterFile, m_DSP->release(), "m_DSP->release()");
    m_DSP = nullptr;
}

FMOD_RESULT AudioCustomFilter::readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned length, int, int outchannels)
{
    // Length counts frames, so 1024 frames of 2 channels make 2048 interleaved floats.
    const size_t total = (size_t)length * (size_t)outchannels;
    // Whatever the script does not produce is the input, unchanged.
    std::memcpy(outbuffer, inbuffer, total * sizeof(float));
    void* user = nullptr;
    // Each early exit reports success, because the output already holds the input and the sound
    // simply passes through.
    if (!state || !state->instance || state->instance->getUserData(&user) != FMOD_OK || !user)
        return FMOD_OK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(user);
    MonoBehaviour* behaviour = filter->m_Owner;
    if (!behaviour || !behaviour->GetEnabled() || !behaviour->GetInstance() || !IsScriptingRuntimeLoaded())
        return FMOD_OK;
    ScriptingMethodMono method = behaviour->GetMethod(kAudioFilterRead);
    if (!method)
        return FMOD_OK;
    const bool attach = !Thread::CurrentThreadIsMainThread();
    if (attach)
        AttachCurrentThreadToScripting(filter->m_Domain);
    {
        // Held across the whole block: all filters share one array, and another callback could
        // otherwise overwrite the samples between the copy in and the copy out.
        std::lock_guard<std::mutex> lock(gFilterLock);
        filter->m_InCallback = true;
        for (size_t at = 0; at < total;)
        {
            MonoArray* array = ScriptCallbackHelper::FilterArray(total - at);
            // An array too small for one frame would make the piece 0 and the loop endless, so the
            // rest of the block passes through instead.
            if (!array || gFilterCapacity < (size_t)outchannels)
                break;
            // Whole frames per piece.
            const size_t piece = std::min(total - at, gFilterCapacity / outchannels * outchannels);
            // Sets the length again, now to the whole-frame piece, so the script sees an array
            // exactly as long as its data.
            ScriptCallbackHelper::FilterArray(piece);
            float* data = static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float)));
            std::memcpy(data, inbuffer + at, piece * sizeof(float));
            ScriptingInvocation invocation(behaviour->GetInstance(), method);
            invocation.arguments.AddArray(array);
            invocation.arguments.AddInt(outchannels);
            invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
            MonoObject* exception = nullptr;
            invocation.Invoke(&exception);
            // After an exception this piece keeps the input copied at the start; later pieces are
            // still offered to the script.
            if (!exception)
                std::memcpy(outbuffer + at, data, piece * sizeof(float));
            at += piece;
        }
        filter->m_InCallback = false;
    }
    // Undoes only an attach made above, and runs after the lock has been released.
    if (attach)
        DetachCurrentThreadFromScripting();
    return FMOD_OK;
}

// AudioListener: the ears of the scene, reported to the kit as listener 0.
#include "Audio/AudioListener.h"
#include "Audio/AudioFilter.h"

#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Foundation/Log/Log.h"
#include "Mono/MonoBehaviour.h"
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(AudioBehaviour, "AudioBehaviour", true, false)
IMPLEMENT_OBJECT_CLASS(AudioListener, "AudioListener", false, true)

namespace
{
const char* const kListenerFile = "Runtime/Audio/AudioListener";
AudioKit::FMOD_VECTOR ListenerKitVector(const Vector3f& v) { return AudioKit::FMOD_VECTOR{v.x, v.y, v.z}; }

// Gives a unit vector, or zero when the length is 1e-5 or less, as with an axis scaled to nothing;
// dividing there would produce huge values or NaN.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
}

// A component added to the object may be a filter, so the whole chain is applied again.
void ListenerDidAddComponent(void* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }
}  // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0, 0, 0), m_WorldToLocal(Matrix4x4f::kIdentity)
{
}

AudioListener::~AudioListener() {}

// Unlinks the listener even if RemoveFromManager already did; removing an absent entry changes
// nothing.
void AudioListener::MainThreadCleanup()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
    Super::MainThreadCleanup();
}

void AudioListener::InitializeClass() { GameObject::RegisterMessageHandler(kClassIDAudioListener, kDidAddComponent, ListenerDidAddComponent, kDidAddComponent.parameterClassId); }

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    // Seeding the last position before DoUpdate makes the first velocity zero and not a jump from
    // the origin.
    if (transform)
        m_LastPosition = transform->GetPosition();
    if (!manager)
        return;
    manager->AddAudioListener(this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

// Mode 0 means undecided, 1 fixed step, 2 every frame. The choice is made once and kept, so a
// Rigidbody added later has no effect until the mode is set back to 0.
void AudioListener::ResolveUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
}

// The manager calls both Update and FixedUpdate; the mode lets exactly one of them do the work, so
// the velocity is not measured twice.
void AudioListener::Update()
{
    ResolveUpdateMode();
    if (m_VelocityUpdateMode == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    ResolveUpdateMode();
    if (m_VelocityUpdateMode == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (!manager || !transform)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    // Moving 0.5 units in 0.02 s gives a velocity of 25. With a delta near zero the factor is 1,
    // which avoids dividing by zero.
    const float inverse = delta > 1e-5f ? 1.0f / delta : 1.0f;
    const Vector3f velocity((position.x - m_LastPosition.x) * inverse, (position.y - m_LastPosition.y) * inverse,
                            (position.z - m_LastPosition.z) * inverse);
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    manager->UpdateListener(ListenerKitVector(position), ListenerKitVector(velocity), ListenerKitVector(up), ListenerKitVector(forward));
    // Stored after the velocity has been computed, ready for the next difference.
    m_LastPosition = position;
    // A low-pass filter on the listener's object takes the cutoff of its curve's first key.
    if (auto* lowPass = static_cast<AudioLowPassFilter*>(GetGameObjectPtr()->QueryComponentImplementation(kClassIDAudioLowPassFilter)))
        lowPass->SetCutoffParameter(lowPass->GetCutoffFrequency());
}

// Hooks the object's filters into the FX_IgnoreVol group. FX_UseVol is a child of that group, so
// both FX groups pass through them. It may be run repeatedly, and does nothing while the group
// does not exist.
void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObjectPtr();
    if (!manager || !go || !manager->GetChannelGroup_FX_IgnoreVolume())
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Qorva::Component& component = go->GetComponentAtIndex(i);
        AudioKit::DSP* dsp = nullptr;
        AudioCustomFilter* filter = nullptr;
        if (AudioFilter* builtIn = AsAudioFilter(component))
            dsp = builtIn->GetOrCreateDSP();
        else if (go->GetComponentClassIDAtIndex(i) == kClassIDMonoBehaviour)
        {
            dsp = static_cast<MonoBehaviour&>(component).GetOrCreateAudioCustomFilterDSP();
            // A script filter's unit carries its AudioCustomFilter as user data, which is how its
            // current owner is found.
            void* user = nullptr;
            if (dsp)
                dsp->getUserData(&user);
            filter = static_cast<AudioCustomFilter*>(user);
        }
        if (!dsp)
            continue;
        if (filter && filter->m_PlayingSource)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                                "instantiated separately, the custom script DSP filter components may only be used by either the "
                                "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
                                "remains connected to this.",
                                this);
            // A script filter that a source is playing stays with that source; the loop goes on to
            // the next component.
            continue;
        }
        if (filter)
            filter->m_Listener = this;
        // Detaching first keeps a repeated call from linking the unit twice.
        FMOD_CHECK_TEXT(kListenerFile, dsp->remove(), "dsp->remove()");
        FMOD_CHECK_TEXT(kListenerFile, manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0),
                        "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

// Lets go of the built-in filters' units only; those of script filters are released by
// AudioCustomFilter::ReleaseAllDSPs when the kit closes.
void AudioListener::Cleanup()
{
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (AudioFilter* filter = AsAudioFilter(go->GetComponentAtIndex(i)))
            filter->Cleanup();
}

void RegisterAudioListenerClasses()
{
    // The base class is registered before the class derived from it.
    AudioBehaviour::RegisterClassA();
    RegisterTransferRedirects<AudioBehaviour>();
    AudioListener::RegisterClassA();
    RegisterTransferRedirects<AudioListener>();
}

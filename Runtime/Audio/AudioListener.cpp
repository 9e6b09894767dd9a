// AudioListener: the ears of the scene, reported to the kit as listener 0.
#include "Audio/AudioListener.h"

#include "Audio/AudioManager.h"
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(AudioBehaviour, "AudioBehaviour", true, false)
IMPLEMENT_OBJECT_CLASS(AudioListener, "AudioListener", false, true)

namespace
{
AudioKit::FMOD_VECTOR ListenerKitVector(const Vector3f& v) { return AudioKit::FMOD_VECTOR{v.x, v.y, v.z}; }

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
}

void ListenerDidAddComponent(void* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }
}  // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0, 0, 0), m_WorldToLocal(Matrix4x4f::kIdentity)
{
}

AudioListener::~AudioListener()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

void AudioListener::InitializeClass() { GameObject::RegisterMessageHandler(kClassIDAudioListener, kDidAddComponent, ListenerDidAddComponent, kDidAddComponent.parameterClassId); }

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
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

void AudioListener::ResolveUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
}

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
    const float inverse = delta > 1e-5f ? 1.0f / delta : 1.0f;
    const Vector3f velocity((position.x - m_LastPosition.x) * inverse, (position.y - m_LastPosition.y) * inverse,
                            (position.z - m_LastPosition.z) * inverse);
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    manager->UpdateListener(ListenerKitVector(position), ListenerKitVector(velocity), ListenerKitVector(up), ListenerKitVector(forward));
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    // Filters on the listener's object (built-in and script filters) join the FX group that
    // ignores the listener volume; they come with their own components.
}

void AudioListener::Cleanup() {}

void RegisterAudioListenerClasses()
{
    AudioBehaviour::RegisterClassA();
    RegisterTransferRedirects<AudioBehaviour>();
    AudioListener::RegisterClassA();
    RegisterTransferRedirects<AudioListener>();
}

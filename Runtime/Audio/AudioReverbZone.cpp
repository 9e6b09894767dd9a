/*
 * Keeps one kit reverb in step with a zone's fields. ApplyPreset copies the chosen preset into the
 * fields, GetReverbProperties turns a preset or the fields into the kit's structure, and
 * UpdateReverb sends that with the position and distances. AddToManager makes or reactivates the
 * reverb through Init, RemoveFromManager only switches it off, and Release frees it. UpdateReverb
 * does nothing without a kit reverb, so loading and the setters also work while audio is off; a
 * later Init sends the stored state.
 */
#include "Audio/AudioReverbZone.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/ReverbPresets.h"
#include "Foundation/Log/Log.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(AudioReverbZone, "AudioReverbZone", false, true)

namespace
{
const char* const kZoneFile = "Runtime/Audio/AudioReverbZone";
#define ZONE_CHECK(call) FMOD_CHECK_IN(kZoneFile, call)

// Includes the test for a kit system, which is why Init can use GetFMODSystem() without a null
// check.
bool AudioEnabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem();
}
}  // namespace

// The body runs after the header's field initialisers, so the property fields start from the
// default preset, 1, and not from the values written there.
AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    ApplyPreset();
}

AudioReverbZone::~AudioReverbZone() {}

// While the preset has a table row, that row is what the kit gets and the zone's own fields play
// no part. Otherwise the fields are used, with constants for the members that have no field, such
// as DecayLFRatio.
AudioKit::FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int preset) const
{
    if (const AudioKit::FMOD_REVERB_PROPERTIES* row = GetReverbPreset(preset))
        return *row;
    AudioKit::FMOD_REVERB_PROPERTIES p = {};
    p.Instance = 0;
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = m_Room;
    p.RoomHF = m_RoomHF;
    p.RoomLF = m_RoomLF;
    p.DecayTime = m_DecayTime;
    p.DecayHFRatio = m_DecayHFRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = m_Reflections;
    p.ReflectionsDelay = m_ReflectionsDelay;
    p.Reverb = m_Reverb;
    p.ReverbDelay = m_ReverbDelay;
    p.ModulationTime = 0.25f;
    p.ModulationDepth = 0.0f;
    p.HFReference = m_HFReference;
    p.LFReference = m_LFReference;
    p.Diffusion = m_Diffusion;
    p.Density = m_Density;
    p.Flags = 0x33f;
    return p;
}

// For a value without a table row the fields copied from p come back to themselves. After a switch
// from preset 5 to 27 they therefore still hold row 5, as a starting point for edits.
void AudioReverbZone::ApplyPreset()
{
    const AudioKit::FMOD_REVERB_PROPERTIES p = GetReverbProperties(m_ReverbPreset);
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
    m_RoomRolloffFactor = 0.0f;
}

// A zone without a game object or transform is placed at the origin.
AudioKit::FMOD_VECTOR AudioReverbZone::KitPosition() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponentTransform() : nullptr;
    const Vector3f position = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    return AudioKit::FMOD_VECTOR{position.x, position.y, position.z};
}

void AudioReverbZone::UpdateReverb()
{
    if (!m_KitReverb)
        return;
    const AudioKit::FMOD_VECTOR position = KitPosition();
    ZONE_CHECK(m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance));
    const AudioKit::FMOD_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    ZONE_CHECK(m_KitReverb->setProperties(&properties));
}

// Can be called again: an existing reverb is kept, reactivated and sent its state once more.
void AudioReverbZone::Init()
{
    if (!AudioEnabled())
        return;
    AudioManager& manager = GetAudioManager();
    AudioKit::System* system = manager.GetFMODSystem();
    if (!m_KitReverb)
    {
        const AudioKit::FMOD_RESULT result = system->createReverb(&m_KitReverb);
        if (result != AudioKit::FMOD_OK)
        {
            ErrorString(AudioKit::FMOD_ErrorString(result));
            // Whatever the failed call left in the pointer, null makes the tests below skip the
            // reverb; the next Init tries again.
            m_KitReverb = nullptr;
        }
    }
    if (m_KitReverb)
        ZONE_CHECK(m_KitReverb->setActive(true));
    manager.RerouteSFXReverb();
    UpdateReverb();
    system->update();
}

void AudioReverbZone::Release()
{
    if (m_KitReverb)
        m_KitReverb->release();
    // Makes a second Release harmless and lets Init create a new reverb. The zone stays in the
    // manager's list, since nothing here removes it.
    m_KitReverb = nullptr;
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading has just replaced the fields, so the preset is applied over them: with a table
    // preset the row wins over the loaded values.
    ApplyPreset();
    UpdateReverb();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    // Runs after the minimum is fixed, and only the maximum gives way: 20 and 15 become 20 and 20,
    // while -5 and -10 become 0 and 0.
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    // Out-of-range values move to the nearest limit, so a room of 500 becomes 0. Both limits must
    // have the field's own type, or std::clamp does not compile.
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // Has to be set before ApplyPreset, which reads it. Reset sends nothing to the kit; that is
    // left to a later UpdateReverb.
    m_ReverbPreset = 1;
    ApplyPreset();
}

// Sends only the place and distances, so the zone follows a moving game object; properties go out
// through UpdateReverb when they change.
void AudioReverbZone::Update()
{
    if (!AudioEnabled() || !m_KitReverb)
        return;
    const AudioKit::FMOD_VECTOR position = KitPosition();
    ZONE_CHECK(m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance));
}

void AudioReverbZone::AddToManager()
{
    // With audio off Init returns early, yet the zone still joins the manager's list and can be
    // given its reverb later.
    Init();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddReverbZone(this);
}

void AudioReverbZone::RemoveFromManager()
{
    // The reverb is kept, so adding the zone again reuses it instead of creating another.
    if (m_KitReverb)
        ZONE_CHECK(m_KitReverb->setActive(false));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(this);
}

void AudioReverbZone::MainThreadCleanup()
{
    Release();
    // The zone must leave the list before it is destroyed. RemoveFromManager may have removed it
    // already, so RemoveReverbZone has to accept a zone it no longer holds.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(this);
    Super::MainThreadCleanup();
}

void AudioReverbZone::SetMinDistance(float value)
{
    m_MinDistance = value;
    CheckConsistency();
    UpdateReverb();
}

// A maximum below the minimum is raised to it: 5 with a minimum of 10 is stored as 10.
void AudioReverbZone::SetMaxDistance(float value)
{
    m_MaxDistance = value;
    CheckConsistency();
    UpdateReverb();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    // Setting the current preset again is a no-op and does not restore fields changed since.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    ApplyPreset();
    UpdateReverb();
}

void RegisterAudioReverbZoneClass()
{
    AudioReverbZone::RegisterClassA();
    RegisterTransferRedirects<AudioReverbZone>();
}

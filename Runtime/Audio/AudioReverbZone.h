#pragma once
// AudioReverbZone (class id 167): a spherical reverb region of the world. It owns one 3D reverb of
// the kit, placed at the game object with the zone's two distances; its properties come from one of
// the 27 presets or, for the user preset (27), from the zone's own fields. The audio manager keeps
// the active zones, updates them every frame and makes their reverbs again with the sound system.
#include "Objects/GameObjects/Behaviour.h"
#include "Platform/AudioKit/AudioKit.h"

class AudioReverbZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour)
public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_Reflections, "m_Reflections");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_Reverb, "m_Reverb");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
    }

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // The properties a preset gives: its table row for 0 to 26, the fields for any other value.
    AudioKit::FMOD_REVERB_PROPERTIES GetReverbProperties(int preset) const;
    void ApplyPreset();
    void UpdateReverb();
    // Makes the reverb when there is none, activates it and sends its place and properties.
    void Init();
    // The sound system closes: the reverb goes.
    void Release();

    // Script setters: store, check, send.
    void SetMinDistance(float value);
    void SetMaxDistance(float value);
    void SetReverbPreset(int preset);
    // A property field (m_Room ... m_RoomLF, m_RoomRolloffFactor) by pointer to member.
    template<class T> void SetProperty(T AudioReverbZone::*field, T value)
    {
        this->*field = value;
        CheckConsistency();
        UpdateReverb();
    }

    AudioKit::Reverb* GetKitReverb() const { return m_KitReverb; }

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = 0, m_RoomHF = 0, m_RoomLF = 0;
    float m_DecayTime = 1.0f, m_DecayHFRatio = 0.5f;
    int m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 5000.0f, m_LFReference = 250.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 100.0f, m_Density = 100.0f;

private:
    AudioKit::FMOD_VECTOR KitPosition() const;
    AudioKit::Reverb* m_KitReverb = nullptr;
};

void RegisterAudioReverbZoneClass();

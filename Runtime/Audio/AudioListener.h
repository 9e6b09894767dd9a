#pragma once
// AudioBehaviour (class id 180): the common base of the listener and the audio source.
// AudioListener (class id 81): reports its game object's position, velocity and orientation to
// the kit every frame (or fixed step for bodies), and carries the filters that process everything.
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/Behaviour.h"

namespace AudioKit
{
class DSP;
}

class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class AudioListener : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    static void InitializeClass();
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;
    void DoUpdate();
    void ApplyFilters();
    void Cleanup();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

private:
    void ResolveUpdateMode();
    Vector3f m_LastPosition;
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};

// Registers AudioBehaviour and AudioListener with their transfers.
void RegisterAudioListenerClasses();

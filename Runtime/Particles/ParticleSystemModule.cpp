// The particle module's registration: its class, its bindings, its interface object and the class
// initialisation that creates the manager and connects the frame.
#include "Particles/ParticleAnimationBinder.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Particles/Scripting/ParticleSystemBindings.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// Connects the particle code to the engine's module and class systems. A static record hands the
// module manager four callbacks, which register the classes and the script bindings and create and
// delete the interface object that forwards SyncJobs to the particle manager. Registering the
// class in turn names InitializeClass and CleanupClass, which set up and tear down the manager,
// the animation binder, the transform message handler and the scene-unload callback.
class ParticleSystemInterface : public IParticleSystem
{
public:
    void SyncJobs() override { SyncParticleJobs(true); }
};

void OnTransformChanged(void* receiver, int, MessageData& data)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(static_cast<Object*>(receiver));
    // Jobs may still be stepping systems on other threads, so they are finished before any
    // parameter is read or written; the graphics fence is not waited for here.
    SyncParticleJobs(false);
    const int mask = data.intValue;
    // Bit 0x40 must be set and bit 0x10 clear: a mask of 0x41 goes on, while 0x50 and 0x01 do
    // nothing more.
    if ((mask & 0x40) != 0 && (mask & 0x10) == 0)
    {
        // Reparented: the root system hands its own value down the hierarchy again.
        ParticleSystem* root = &system;
        Transform* t = system.GetGameObject().QueryComponentTransform();
        // The climb ends at the first ancestor without a particle system, so a system above such a
        // gap is not reached. With no parent, the root is the system itself.
        for (Transform* parent = t != nullptr ? t->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
        {
            Qorva::Component* above = parent->GetGameObject().QueryComponentImplementation(kClassIDParticleSystem);
            if (above == nullptr)
                break;
            root = static_cast<ParticleSystem*>(above);
        }
        root->SetPlayOnAwake(root->GetParameters().playOnAwake);
    }
}

void RegisterParticleSystemClass()
{
    ParticleSystem::RegisterClassA();
    RegisterTransferRedirects<ParticleSystem>();
}

void RegisterClasses(ClassRegistrationContext&) { RegisterParticleSystemClasses(); }

void Setup()
{
    IParticleSystem* object = QORVA_NEW_ALIGNED(ParticleSystemInterface, kMemParticles, 16)();
    SetIParticleSystem(object);
}

void Cleanup()
{
    IParticleSystem* object = GetIParticleSystem();
    // The global pointer is cleared before the delete, so GetIParticleSystem never returns a
    // deleted object.
    SetIParticleSystem(nullptr);
    QORVA_DELETE(object, kMemParticles);
}

struct ParticleSystemModuleRecord
{
    // Runs during static initialisation, so it only stores function pointers; callbacks not set
    // here stay null.
    ParticleSystemModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterClasses;
        callbacks.registerICalls = RegisterParticleSystemBindings;
        callbacks.setup = Setup;
        callbacks.cleanup = Cleanup;
        SetModuleCallbacks(kModuleParticleSystem, callbacks);
    }
} gParticleSystemModuleRecord;
}  // namespace

// In the file of the module's record, so that whoever names the classes links the record too.
void RegisterParticleSystemClasses()
{
    RegisterInitializeClassCallback(kClassIDParticleSystem, RegisterParticleSystemClass, ParticleSystem::InitializeClass, nullptr,
                                    ParticleSystem::CleanupClass);
    RegisterParticleSystemRendererClass();
}

void ParticleSystem::InitializeClass()
{
    CreateParticleSystemManager();
    CreateParticleAnimationBinder();
    GameObject::RegisterMessageHandler(kClassIDParticleSystem, kTransformChanged, OnTransformChanged, kMessageParameterInt);
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Register(&ParticleSystemManager::OnScenesUnloading);
}

void ParticleSystem::CleanupClass()
{
    // Unregistered before the manager is destroyed, so that a scene unload cannot call into a
    // manager that is gone.
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Unregister(&ParticleSystemManager::OnScenesUnloading);
    DestroyParticleSystemManager();
    DestroyParticleAnimationBinder();
}

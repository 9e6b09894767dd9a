/*
 * Prepares the process for the particle tests and holds the helpers they share. The environment
 * fills the class registry, hooks a recorder to the particle messages and starts the job system,
 * all of which must happen before a test creates an object. Created game objects are remembered by
 * instance id and destroyed together at a test's end. The recorded messages and the script outlive
 * a test, as nothing here resets them, so each test that uses them clears them itself.
 */
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameManagerClasses.h"
#include "Meshes/Mesh.h"
#include "Renderers/Renderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"
#include "Particles/ParticleSystem.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <vector>


IMPLEMENT_OBJECT_CLASS(StandInCollider, "Collider", false, true)

namespace
{
// The records hold plain pointers that keep nothing alive. After a script destroys an object its
// address may still be compared, but not followed.
std::vector<ParticleMessageRecord> gParticleMessages;
std::function<void(ParticleSystem&, int)> gParticleMessageScript;

// The unchecked cast holds because this handler is registered for the particle system class alone.
void RecordParticleMessage(void* receiver, int messageIndex, MessageData& data)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(receiver);
    gParticleMessages.push_back(
        {system->GetGameObjectPtr(), messageIndex, data.type == kClassIDGameObject ? static_cast<GameObject*>(data.pointer) : nullptr});
    // The script runs last because it may destroy the system; nothing after it touches the
    // receiver. The check is needed since calling an empty std::function throws.
    if (gParticleMessageScript)
        gParticleMessageScript(*system, messageIndex);
}

class ParticleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterMeshClasses();
        RegisterTinctorClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterRendererClasses();
        if (!Object::ClassIDToRTTI(kClassIDCollider))
            StandInCollider::RegisterClassA();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        // The tests' receivers of the particle messages are the particle systems themselves.
        GameObject::RegisterMessageHandler(kClassIDParticleSystem, kParticleCollisionEvent, &RecordParticleMessage, kClassIDGameObject);
        GameObject::RegisterMessageHandler(kClassIDParticleSystem, kParticleTriggerEvent, &RecordParticleMessage, 0);
        GameObject::InitializeMessageHandlers();
        // Jobs start last, once the registry and handlers are complete.
        CreateJobSystem("Qorva Job System", "Worker Thread", 3);
    }
    void TearDown() override
    {
        // The job system goes first, so no job can still be running when the class cleans up.
        DestroyJobSystem();
        ParticleSystem::CleanupClass();
    }
};
}  // namespace

::testing::Environment* CreateParticleTestEnvironment() { return new ParticleEnvironment; }

#include "GameManagers/GameObjectUtility.h"
#include "Particles/ParticleSystem.h"

#include <cstdio>
#include <vector>

namespace
{
// By instance id: a test may destroy some of them itself.
std::vector<int32_t> gParticleTestObjects;
}

// The game object owns the returned system, so the reference ends with
// DestroyParticleSystemObjects or an earlier destruction by the test. The null closes the list of
// component names.
ParticleSystem& CreateParticleSystemObject(const char* name)
{
    GameObject& go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
    gParticleTestObjects.push_back(go.GetInstanceID());
    return *static_cast<ParticleSystem*>(go.QueryComponentImplementation(kClassIDParticleSystem));
}

void DestroyParticleSystemObjects()
{
    // Newest first: a component that read another's stored bytes took that component's game
    // object reference with them, so it must go while that object still lives.
    for (auto it = gParticleTestObjects.rbegin(); it != gParticleTestObjects.rend(); ++it)
        if (Object* go = Object::IDToPointer(*it))
            DestroyObjectHighLevel(go);
    gParticleTestObjects.clear();
}

// The command runs through a shell, which splits the arguments at spaces; one that contains a
// space needs its own quotes.
std::string RunParticleModel(const std::string& script, const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Particles/Tests/Data/" + script + " " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n;
    // Appending by count keeps zero bytes and a short last chunk: 5000 bytes may arrive as 4096
    // and 904.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    // pclose waits for the script to exit. A nonzero status fails the test, but the output is
    // still returned.
    EXPECT_EQ(0, pclose(pipe)) << command;
    return output;
}

std::vector<ParticleMessageRecord>& ParticleTestMessages() { return gParticleMessages; }
std::function<void(ParticleSystem&, int)>& ParticleTestMessageScript() { return gParticleMessageScript; }

// Sorts a copy, leaving the system's own order alone. Equal seeds would land in no fixed order, so
// pairing by index needs distinct ones.
std::vector<Particle> ParticlesBySeed(ParticleSystem& system)
{
    std::vector<Particle> particles(size_t(system.GetParticleCount()));
    system.GetParticles(particles.data(), int(particles.size()));
    std::sort(particles.begin(), particles.end(), [](const Particle& x, const Particle& y) { return x.randomSeed < y.randomSeed; });
    return particles;
}

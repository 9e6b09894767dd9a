/*
 * Drives the legacy particle emitters under controlled conditions and compares their particles
 * with those of a Python model run as a separate process. The environment at the end registers the
 * engine's classes and the collision handler, which has to happen before a test makes objects. A
 * test then resets the shared state, builds objects, and checks particles against the model's
 * records. Frame time, playing flag, object list and message list are process-wide, so their
 * values last until a reset or destroy call changes them.
 */
#include "LegacyParticleTestSupport.h"

#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Raw pointers in creation order; an object destroyed elsewhere must leave through
// ForgetLegacyTestObject, or the cleanup would use a dangling pointer.
std::vector<GameObject*> gObjects;
std::vector<CollisionMessage> gMessages;

// Reads the reference on each call, so a test can change the frame time midway without installing
// the source again.
float FixedDeltaTime() { return TestFrameDeltaTime(); }
bool WorldPlaying() { return TestWorldPlaying(); }

void RecordCollision(void* receiver, int, MessageData& data)
{
    // The void pointer goes back to Object first and only then down to the collider; the handler
    // is registered for that class alone. An argument that is not a game object is recorded as
    // null.
    WorldParticleCollider* collider = static_cast<WorldParticleCollider*>(static_cast<Object*>(receiver));
    gMessages.push_back({collider->GetGameObjectPtr(), data.type == kClassIDGameObject ? static_cast<GameObject*>(data.pointer) : nullptr});
}
}  // namespace

float& TestFrameDeltaTime()
{
    static float dt = 0.03f;
    return dt;
}

bool& TestWorldPlaying()
{
    static bool playing = true;
    return playing;
}

// Objects from earlier calls stay alive; only settings, generators and recorded messages are
// reset.
void ResetLegacyParticleState(float deltaTime, bool worldPlaying)
{
    TestFrameDeltaTime() = deltaTime;
    TestWorldPlaying() = worldPlaying;
    ParticleEmitter::SetFrameDeltaTimeSource(FixedDeltaTime);
    ParticleAnimator::SetWorldPlayingQuery(WorldPlaying);
    ParticleEmitter::ReseedRand();
    EllipsoidParticleEmitter::ReseedRand();
    MeshParticleEmitter::ReseedRand();
    ParticleAnimator::ReseedRand();
    gMessages.clear();
}

GameObject& MakeLegacyObject(const char* name, std::initializer_list<const char*> components)
{
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    for (const char* component : components)
        AddComponentsByName(go, component, nullptr);
    gObjects.push_back(&go);
    return go;
}

void DestroyLegacyTestObjects()
{
    // Newest first, the reverse of creation. Clearing the list afterwards makes a second call
    // harmless, as when a test cleans up inside its loop and TearDown runs again.
    for (auto it = gObjects.rbegin(); it != gObjects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    gObjects.clear();
}

void ForgetLegacyTestObject(GameObject* go) { gObjects.erase(std::remove(gObjects.begin(), gObjects.end(), go), gObjects.end()); }

std::vector<std::vector<std::string>> ModelRecords::With(const std::string& tag) const
{
    std::vector<std::vector<std::string>> out;
    for (const auto& line : lines)
        if (!line.empty() && line[0] == tag)
            out.push_back(line);
    return out;
}

ModelRecords RunLegacyModel(const std::string& arguments)
{
    // The shell splits the arguments, so a value containing spaces needs its own quotes.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_LEGACY_PARTICLE_MODEL + " " + arguments;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        size_t n;
        // A chunk can end in the middle of a line, so parsing waits until the whole output is
        // gathered.
        while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, n);
        EXPECT_EQ(0, pclose(pipe)) << command;
    }
    ModelRecords records;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::vector<std::string> record;
        std::string word;
        while (words >> word)
            record.push_back(word);
        records.lines.push_back(record);
    }
    // Also catches a failed popen, which leaves the output empty.
    EXPECT_FALSE(records.lines.empty()) << command;
    return records;
}

std::vector<ModelRecords> RunLegacyModelBatch(const std::vector<std::string>& cases)
{
    // The process id keeps test processes running side by side from sharing a case file.
    const std::string path = testing::TempDir() + "legacy_particle_cases_" + std::to_string(getpid()) + ".txt";
    {
        // The inner scope closes the stream, so the file is complete before the model reads it.
        std::ofstream out(path);
        for (const std::string& line : cases)
            out << line << "\n";
    }
    const ModelRecords all = RunLegacyModel("batch file='" + path + "'");
    std::remove(path.c_str());
    // One answer is open from the start and each "end" opens another: two cases give three
    // entries, and the last, empty one is popped.
    std::vector<ModelRecords> answers(1);
    for (const auto& line : all.lines)
    {
        if (line.size() == 1 && line[0] == "end")
            answers.emplace_back();
        else
            answers.back().lines.push_back(line);
    }
    answers.pop_back();
    return answers;
}

void ExpectParticleMatches(const LegacyParticle& p, const std::vector<std::string>& r, float tolerance)
{
    // Words 0 to 2 are tag, frame and index, 3 to 13 the floats, 14 the colour in hex. A failed
    // assertion leaves only this function; the caller goes on.
    ASSERT_EQ(r.size(), 15u);
    const float got[11] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.size,
                           p.rotation,   p.angularVelocity, p.energy, p.startEnergy};
    static const char* const kNames[11] = {"px", "py", "pz", "vx", "vy", "vz", "size", "rotation", "angularVelocity", "energy", "startEnergy"};
    for (int k = 0; k < 11; ++k)
    {
        const float want = std::strtof(r[size_t(3 + k)].c_str(), nullptr);
        // Relative above magnitude 1, absolute below: with 1e-5, a wanted 200 allows 0.002 and a
        // wanted 0.01 allows 0.00001.
        EXPECT_NEAR(got[k], want, tolerance * std::max(1.0f, std::fabs(want))) << kNames[k] << " of particle " << r[2] << " at frame " << r[1];
    }
    EXPECT_EQ(p.color.GetUInt32(), uint32_t(std::stoul(r[14], nullptr, 16))) << "colour of particle " << r[2] << " at frame " << r[1];
}

std::vector<CollisionMessage>& CollisionMessages() { return gMessages; }

namespace
{
class LegacyParticleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterMeshClasses();
        RegisterRendererClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        // Registered before InitializeMessageHandlers runs, with a game object as the expected
        // argument type.
        GameObject::RegisterMessageHandler(kClassIDWorldParticleCollider, kParticleCollisionEvent, &RecordCollision, kClassIDGameObject);
        GameObject::InitializeMessageHandlers();
    }
};
}  // namespace

::testing::Environment* CreateLegacyParticleEnvironment() { return new LegacyParticleEnvironment; }

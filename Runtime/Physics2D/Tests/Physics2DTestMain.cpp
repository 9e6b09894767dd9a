/*
 * Brings up the engine parts the 2D physics tests need once per process, then runs the tests
 * through gtest. main sets up the thread id, memory and module record; the environment then
 * registers and initializes the classes, installs the message recorders and fills the two manager
 * slots. From there a 2D message travels from the engine into RecordMessage, into gMessages and on
 * to the optional hook. The per-test fixture empties that list before and after each test and
 * destroys the objects it made. The clock, log target and message list are shared by the whole
 * process, so tests must leave them as they found them.
 */
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/ContactPairTable2D.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"
#include "Renderers/Renderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/TextureClasses.h"

namespace
{
std::vector<std::string>* gLogLines = nullptr;
std::vector<Message2D> gMessages;
// Time stands still at 100 seconds until a test moves it with SetTestClock2D.
double gClock = 100.0;

double ReadClock() { return gClock; }
void NoSleep(double) {}
bool NotInteractive() { return false; }

void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    // Null outside the lifetime of a LogLines2D; lines arriving then are dropped.
    if (gLogLines != nullptr)
        gLogLines->push_back(message.c_str());
}

// The handler signature carries no message identifier, so each message gets its own instantiation,
// which knows its name from the template argument.
template<const MessageIdentifier* kMessage>
void RecordMessage(void* receiver, int, MessageData& data)
{
    Object* other = nullptr;
    if (data.type == kMessageParameterCollision2D)
    {
        const ContactPairRecord2D& record = *static_cast<ContactPairRecord2D*>(data.pointer);
        // The record names both sides of the pair, so the receiver's own side is skipped: a
        // receiver that is side A is given colliderB.
        other = record.receiverIsA ? record.colliderB : record.colliderA;
    }
    else
        other = static_cast<Object*>(data.pointer);
    // Recorded before the hook runs, so a hook that reads DeliveredMessages2D() already finds this
    // message at the end.
    gMessages.push_back(Message2D{kMessage->messageName, static_cast<Object*>(receiver), other});
    if (OnMessage2D())
        OnMessage2D()(gMessages.back());
}

void RegisterRecorders(int classID)
{
    GameObject::RegisterMessageHandler(classID, kCollisionEnter2D, &RecordMessage<&kCollisionEnter2D>, kMessageParameterCollision2D);
    GameObject::RegisterMessageHandler(classID, kCollisionStay2D, &RecordMessage<&kCollisionStay2D>, kMessageParameterCollision2D);
    GameObject::RegisterMessageHandler(classID, kCollisionExit2D, &RecordMessage<&kCollisionExit2D>, kMessageParameterCollision2D);
    GameObject::RegisterMessageHandler(classID, kTriggerEnter2D, &RecordMessage<&kTriggerEnter2D>, kClassIDCollider2D);
    GameObject::RegisterMessageHandler(classID, kTriggerStay2D, &RecordMessage<&kTriggerStay2D>, kClassIDCollider2D);
    GameObject::RegisterMessageHandler(classID, kTriggerExit2D, &RecordMessage<&kTriggerExit2D>, kClassIDCollider2D);
}

class Physics2DEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static because the time manager is given its address, which must stay valid after SetUp
        // returns.
        static const TimeManagerPlatform platform = {ReadClock, NoSleep, NotInteractive};
        SetTimeManagerPlatform(&platform);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterInputClasses();
        // Sprites and their renderers, for the polygon collider's outline reset.
        RegisterTextureClasses();
        RegisterRendererClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        GetModuleCallbacks(kModulePhysics2D).setup();
        Object::CallInitializeClass();
        RegisterRecorders(kClassIDRigidbody2D);
        RegisterRecorders(kClassIDCollider2D);
        GameObject::RegisterMessageHandler(kClassIDRigidbody2D, kJointBreak2D, &RecordMessage<&kJointBreak2D>, kClassIDJoint2D);
        GameObject::InitializeMessageHandlers();
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManager, time);
        Physics2DSettings* settings = NewObject<Physics2DSettings>();
        settings->Reset();
        SetManagerInContext(kPhysics2DSettings, settings);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the settings go before the time manager, and both go while their
        // classes are still initialized.
        for (int slot : {kPhysics2DSettings, kTimeManager})
        {
            Object* manager = GetManagerFromContext(slot);
            // The slot is emptied before the manager is destroyed, so a lookup during destruction
            // cannot return a dying object.
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        Object::CleanupAllClasses();
        GetModuleCallbacks(kModulePhysics2D).cleanup();
        SetTimeManagerPlatform(nullptr);
    }
};
}  // namespace

std::vector<Message2D>& DeliveredMessages2D() { return gMessages; }
void SetTestClock2D(double seconds) { gClock = seconds; }
std::function<void(const Message2D&)>& OnMessage2D()
{
    // Empty by default, which RecordMessage tests for. The fixture does not reset it, so a test
    // that sets a hook has to clear it again.
    static std::function<void(const Message2D&)> hook;
    return hook;
}

LogLines2D::LogLines2D()
{
    // One buffer serves every instance and each constructor clears it, so only one capture may be
    // alive at a time.
    static std::vector<std::string> lines;
    lines.clear();
    gLogLines = &lines;
    SetLogMessageListener(CaptureLog);
}

LogLines2D::~LogLines2D()
{
    SetLogMessageListener(nullptr);
    gLogLines = nullptr;
}

int LogLines2D::Count(const std::string& part) const
{
    // Counts matching lines, not occurrences: a line holding the text twice adds 1.
    int n = 0;
    for (const std::string& line : *gLogLines)
        n += line.find(part) != std::string::npos;
    return n;
}

void Physics2DTest::SetUp() { gMessages.clear(); }

void Physics2DTest::TearDown()
{
    // Children go with their parents: each object is looked up by its id before it is destroyed.
    std::vector<int> ids;
    // All ids are read before anything is destroyed, so every pointer still in the list must be
    // live at this point.
    for (GameObject* go : objects)
        ids.push_back(go->GetInstanceID());
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectHighLevel(object);
    objects.clear();
    gMessages.clear();
    // Every test starts from a fresh world.
    RecreatePhysicsWorld2DIfEmpty();
}

GameObject& Physics2DTest::Make(const char* name, const Vector3f& position, const char* component1, const char* component2)
{
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    // Placed before the components are added, so they are created at the final position.
    go.QueryComponentTransform()->SetPosition(position);
    // The name list ends at the first null, so a null component2 merely shortens it.
    if (component1 != nullptr)
        AddComponentsByName(go, component1, component2, nullptr);
    objects.push_back(&go);
    return go;
}

void Physics2DTest::Step()
{
    // A failed assertion leaves only Step; the calling test carries on.
    ASSERT_NE(gPlayerLoopCallbacks.physics2DSimulate, nullptr);
    gPlayerLoopCallbacks.physics2DSimulate();
}

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // The module's record comes with its classes' file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterPhysics2DClasses;
    (void)linkModule;
    // Without the module's record the environment could not set the module up, so the program ends
    // with exit code 1 before any test runs.
    if (GetModuleCallbacks(kModulePhysics2D).registerClasses == nullptr)
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Physics2DEnvironment);
    return RUN_ALL_TESTS();
}

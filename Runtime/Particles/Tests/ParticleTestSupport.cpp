#include "Particles/Tests/ParticleTestSupport.h"

#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

namespace
{
class ParticleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
};
}  // namespace

::testing::Environment* CreateParticleTestEnvironment() { return new ParticleEnvironment; }

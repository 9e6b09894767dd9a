// The main of audio_tests: records the main thread and activates the memory manager the way the
// player's start-up does, starts the object system with the audio classes, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// The object system with the audio classes (clips, listeners, sources), as the player starts it.
class AudioEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<AudioEnvironment>});
}

// The main of textures_tests: records the main thread and activates the memory manager the way the
// player's start-up does, starts the object system with the texture classes, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"

namespace
{
class TexturesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterTextureClasses();
        RegisterTinctorClasses();  // the clear shader of the clear-by-drawing tests
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        Object::CallInitializeClass();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<TexturesEnvironment>});
}

// The test program: starts the class registry (engine classes, the rest of the class table as
// plain records, the test classes), the message tables and the class hooks once, then runs the tests.

#include "Foundation/Tests/TestProgramMain.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Tests/ClassTable.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

void InitializeTestClassHandlers();

namespace
{
std::vector<CapturedLog> gStartupLog;

// Records for the classes that other subsystems implement: name, base and flags only.
RTTI gPlaceholderRecords[Object::kMaxClassIDCount];

void RegisterPlaceholder(const ClassTableRow& row, const std::map<std::string, const ClassTableRow*>& byName)
{
    if (Object::ClassIDToRTTI(row.classID))
        return;
    RTTI* base = NULL;
    if (row.base)
    {
        const ClassTableRow& baseRow = *byName.at(row.base);
        RegisterPlaceholder(baseRow, byName);
        base = Object::ClassIDToRTTI(baseRow.classID);
    }
    Object::RegisterClassA(row.classID, &gPlaceholderRecords[row.classID], base, row.name, 0, NULL, row.isAbstract,
                           row.isSealed);
}

void RegisterTestClass(int classID, ClassHookFunction registerClass, ClassHookFunction init = NULL)
{
    RegisterInitializeClassCallback(classID, registerClass, init, NULL, NULL);
}

class ObjectsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        LogCapture capture;
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterTestClass(kClassIDRecordingComponent, &RecordingComponent::RegisterClassA, &InitializeTestClassHandlers);
        RegisterTestClass(kClassIDRecordingBehaviour, &RecordingBehaviour::RegisterClassA);
        RegisterTestClass(kClassIDDerivedComponent, &DerivedComponent::RegisterClassA);
        RegisterTestClass(kClassIDDerivedOwnHandler, &DerivedOwnHandler::RegisterClassA);
        RegisterTestClass(kClassIDScriptLikeComponent, &ScriptLikeComponent::RegisterClassA);
        RegisterTestClass(kClassIDMismatchedComponent, &MismatchedComponent::RegisterClassA);
        RegisterTestClass(kClassIDSceneSettings, &TestSceneSettings::RegisterClassA);
        RegisterTestClass(kClassIDRenderSettings, &TestRenderSettings::RegisterClassA);
        Object::InitializeAllClasses();

        std::map<std::string, const ClassTableRow*> byName;
        for (const ClassTableRow& row : kClassTable)
            byName[row.name] = &row;
        for (const ClassTableRow& row : kClassTable)
            RegisterPlaceholder(row, byName);
        Object::InitializeAllClasses();  // ranges over the whole table

        InitializeManagerContextClassIDs();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        GameObject::InitializeMessageHandlers();
        gStartupLog = capture.Entries();
    }
};
}

const std::vector<CapturedLog>& StartupLog()
{
    return gStartupLog;
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv,
                          {.staticInitEntries = true, .environment = &MakeTestEnvironment<ObjectsEnvironment>});
}

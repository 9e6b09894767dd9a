#pragma once
// The script serialization tests run real C# (the engine assembly and
// ScriptSerializationTestScripts.dll, compiled with mcs from Tests/Scripts/*.cs) in the real
// runtime, started once per process by main.cpp from a data folder laid out as a game's.

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Objects/GameObjects/GameObject.h"

#include <string>
#include <vector>

struct CapturedLogEntry
{
    std::string message;
    int logType;
    int instanceID;
    std::string stackTrace; // as log listeners get it
};

// Collects the log entries written while it exists.
class ScriptLogCapture
{
public:
    ScriptLogCapture();
    ~ScriptLogCapture();
    const std::vector<CapturedLogEntry>& Entries() const;
    int Count(const std::string& substring) const;
    std::string All() const;
};

const std::string& TestDataFolder();
// A class of ScriptSerializationTestScripts.dll ("Namespace.Class" or "Class"); fails the test when missing.
MonoClass* TestClass(const char* name);
// A new instance of a test class with its constructor run.
MonoObject* NewTestObject(const char* name);

#pragma once
// The script serialization tests run real C# (the engine assembly and
// ScriptSerializationTestScripts.dll, compiled with mcs from Tests/Scripts/*.cs) in the real
// runtime, started once per process by main.cpp from a data folder laid out as a game's.

#include "Foundation/Tests/LogListenerCapture.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "ScriptSerialization/WrapperScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects the log entries written while it exists.
using ScriptLogCapture = LogListenerCapture;
using CapturedLogEntry = LogListenerCapture::Entry;

const std::string& TestDataFolder();
// A class of ScriptSerializationTestScripts.dll ("Namespace.Class" or "Class"); fails the test when missing.
MonoClass* TestClass(const char* name);
// A new instance of a test class with its constructor run.
MonoObject* NewTestObject(const char* name);

// The streamed writer's routines for script fields in either byte order. The engine writes no
// big-endian data; the tests build that writer's table.
template<bool kSwap>
const ScriptFieldRoutines& StreamedWriterRoutines()
{
    if constexpr (!kSwap)
        return GetStreamedWriteScriptFieldRoutines();
    static ScriptFieldRoutines routines = [] {
        ScriptFieldRoutines r = StreamedScriptFields::MakeRoutines<StreamedBinaryWrite<true> >(0);
        StreamedScriptFields::AddValueWrapperRoutines<StreamedBinaryWrite<true> >(r);
        return r;
    }();
    return routines;
}

// The object's script fields as the streamed writer writes them.
template<bool kSwap>
std::vector<uint8_t> WriteScriptFields(MonoObject* object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    RunScriptFieldCommandsWith(StreamedWriterRoutines<kSwap>(), &writer, object, mono_object_get_class(object), nullptr);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads the bytes into the object's script fields; true when the reader did not fail. `end` gets
// where the reader stopped.
template<bool kSwap>
bool ReadScriptFields(const std::vector<uint8_t>& data, MonoObject* object, size_t* end = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    RunScriptFieldCommands(reader, object, mono_object_get_class(object), nullptr);
    const bool failed = reader.GetCachedReader().HasFailed();
    const size_t stopped = reader.GetCachedReader().EndRead();
    if (end)
        *end = stopped;
    return !failed;
}

/*
 * Lets a test choose a transfer back end as a template argument and passes the actual writing and
 * reading to the storedobject helpers. Beside these are helpers that capture a script's output,
 * turn hex text into bytes and destroy an object at the end of a scope.
 */
#pragma once

// Writing and reading one object through the transfer back ends, for the shader subsystems'
// stored-form tests.
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

template<class Writer, class T>
std::vector<uint8_t> StreamWriteObject(T& object)
{
    return storedobject::WriteToVector<Writer>(object);
}

template<class Reader, class T>
size_t StreamReadObject(T& object, const std::vector<uint8_t>& data)
{
    return storedobject::ReadFromVector<Reader>(object, data);
}

inline void StreamSafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& data)
{
    storedobject::ReadFromVectorWithTree(object, tree, data);
}

// Runs a script of Runtime/Shaders/<folder>/Tests/Data with python3 and returns its standard output.
inline std::string RunShaderTestScript(const std::string& folder, const std::string& script, const std::string& arguments)
{
    // The shell splits this line, so one arguments string can carry several arguments.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Shaders/" + folder + "/Tests/Data/" +
                                script + " " + arguments;
    std::string out;
    // If the pipe cannot be opened, the result is an empty string.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline std::vector<uint8_t> StreamFromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // A last unpaired digit is dropped: "0a1" gives the single byte 0x0a. std::stoi throws on a
    // pair that does not start with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Owns the object it is given and destroys it on leaving the scope. Null is accepted, but must not
// be dereferenced.
template<class T>
struct StreamScopedObject
{
    explicit StreamScopedObject(T* o) : object(o) {}
    ~StreamScopedObject()
    {
        if (object)
            DestroySingleObject(object);
    }
    // A copy would destroy the same object a second time.
    StreamScopedObject(const StreamScopedObject&) = delete;
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    T* object;
};

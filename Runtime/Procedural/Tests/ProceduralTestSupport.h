#pragma once
// What the procedural tests share: the Python writer of the stored forms, the streamed, swapped
// and safe readers over objects, a log record, and the kit package of the test graphs.

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace proceduraltest
{
// Runs a script of Tests/Data with Debian's python3; its standard output.
inline std::string RunScript(const std::string& script, const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_PROCEDURAL_TEST_DATA + "/" + script + " " + arguments;
    std::string out;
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

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes)
    {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

template<class Writer>
std::vector<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class Reader>
size_t ReadObject(Object& object, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

inline void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.begin(), data.end());
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
}

// Writes a plain structure with its own type tree and reads it into an object through the safe
// reader, as a file of another layout is read.
template<class Stored>
void SafeReadFrom(Stored& stored, Object& target)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter out(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    writer.Transfer(stored, "Base");
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    SafeRead(target, tree, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline bool LogSink(LogType, const char* format, va_list args)
{
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    LogLines().push_back(buffer);
    return true;
}

// Installs the sink once and starts a fresh record.
inline void StartLog()
{
    static bool installed = false;
    if (!installed)
    {
        AddLogSink(LogSink);
        installed = true;
    }
    LogLines().clear();
}

inline int CountLogged(const std::string& text)
{
    int count = 0;
    for (const std::string& line : LogLines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Destroys an object when the scope ends.
template<class T>
struct Scoped
{
    explicit Scoped(T* object) : object(object) {}
    ~Scoped()
    {
        if (object)
            DestroySingleObject(object);
    }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    T* get() const { return object; }
    T* object;
};
}  // namespace proceduraltest

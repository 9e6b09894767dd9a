#pragma once
// For the stored-form tests of classes checked against an independent writer: an object's native
// streamed bytes as lower-case hex, and the cases an independent Python writer prints, one
// "<name> <hex>" a line.
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace storedformgoldens
{
template<class T>
std::string StoredHex(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        object.VirtualRedirectTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        hex += digits;
    }
    return hex;
}

// Runs the writer (a path below the source tree) with an output file named after `name` in the
// test's temporary folder and reads the cases it wrote.
inline std::map<std::string, std::string> PythonCases(const std::string& writer, const std::string& name)
{
    const std::string out = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/" + writer + " " + out;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::map<std::string, std::string> cases;
    std::ifstream in(out);
    for (std::string caseName, hex; in >> caseName >> hex;)
        cases[caseName] = hex;
    std::filesystem::remove(out);
    return cases;
}
}  // namespace storedformgoldens

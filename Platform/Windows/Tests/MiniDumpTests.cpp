// Minidumps are checked with LLVM's obj2yaml, which reads the published format and rejects
// malformed streams.
#include "Platform/Windows/MiniDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::string RunObj2Yaml(const std::string& path, int& status)
{
    std::string output;
    FILE* pipe = popen(("obj2yaml '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

std::string Hex(uint64_t value)
{
    char text[32];
    snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

TEST(MiniDump, ObjToYamlReadsEveryStreamOfACapturedContext)
{
    if (system("command -v obj2yaml > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "obj2yaml (package llvm) is not installed";
    const std::string path = std::string(testing::TempDir()) + "/minidump_" + std::to_string(getpid()) + ".dmp";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);

    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x1234;
    EXCEPTION_POINTERS pointers = {&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION information = {77, &pointers, FALSE};
    ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), getpid(), HandleFromFileDescriptor(fd), MiniDumpNormal,
                                  &information, nullptr, nullptr));
    close(fd);

    int status = 0;
    const std::string yaml = RunObj2Yaml(path, status);
    ASSERT_EQ(status, 0) << yaml;
    EXPECT_NE(yaml.find("--- !minidump"), std::string::npos) << yaml.substr(0, 2000);
    for (const char* stream : {"Type:            ThreadList", "Type:            ModuleList", "Type:            MemoryList",
                               "Type:            Exception", "Type:            SystemInfo"})
        EXPECT_NE(yaml.find(stream), std::string::npos) << stream << "\n" << yaml.substr(0, 3000);
    EXPECT_NE(yaml.find("Processor Arch:  AMD64"), std::string::npos);
    EXPECT_NE(yaml.find("Platform ID:     Linux"), std::string::npos);
    EXPECT_NE(yaml.find("Thread Id:       0x4D"), std::string::npos);
    EXPECT_NE(yaml.find("Exception Code:  0xC0000005"), std::string::npos);
    EXPECT_NE(yaml.find("Parameter 1:     0x1234"), std::string::npos);
    EXPECT_NE(yaml.find("Exception Address: " + Hex(context.Rip)), std::string::npos);
    // The thread's stack from just below the stack pointer (its red zone), listed in the memory list too.
    const std::string stack = "Start of Memory Range: " + Hex(context.Rsp - 128);
    const size_t first = yaml.find(stack);
    ASSERT_NE(first, std::string::npos) << yaml.substr(0, 1000);
    EXPECT_NE(yaml.find(stack, first + 1), std::string::npos);
    // The loaded modules by name, the test executable first.
    char self[1024];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    EXPECT_NE(yaml.find(std::string("Module Name:     '") + self + "'"), std::string::npos)
        << yaml.substr(0, 3000);
    EXPECT_NE(yaml.find("libc.so.6"), std::string::npos);
    if (!HasFailure())
        std::filesystem::remove(path);
}

#pragma once
// Shared pieces of the files tests: a scratch folder per test, whole-file helpers on the local
// disk, the test data folder, and a collector of logged errors.

#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Log/Log.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

inline std::string TestDataPath(const char* name)
{
    return std::string(QORVA_SOURCE_DIR) + "/Runtime/Files/Tests/Data/" + name;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Deterministic bytes of a chosen compressibility: `distinct` different values in runs.
inline std::string PatternBytes(size_t size, uint32_t seed, int distinct = 256)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state % static_cast<uint32_t>(distinct));
    }
    return bytes;
}

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/qorva_files_XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~ScratchFolder()
    {
        std::string command = "rm -rf '" + m_Path + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", m_Path.c_str());
    }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Deletes every memory file, which unmounts the memory file system.
inline void ClearMemoryFiles()
{
    FileEntryInfoList list;
    GetFileSystem().GetMemoryFileSystem();
    GetFileSystem().EnumeratePath("mem:/", list, true, 0);
    for (const FileEntryInfo& item : list)
        GetFileSystem().DeletePath(item.path, true);
    GetFileSystem().Unmount(GetFileSystem().GetMemoryFileSystem());
}

// Collects the errors logged while it lives.
class LoggedErrors
{
public:
    LoggedErrors()
    {
        Messages().clear();
        SetLogMessageListener(&LoggedErrors::Listen);
    }
    ~LoggedErrors() { SetLogMessageListener(NULL); }

    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> guard(Lock());
        return Messages();
    }
    bool Contains(const std::string& text)
    {
        for (const std::string& message : Errors())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Listen(const QorvaStr& message, const QorvaStr&, int logType, bool)
    {
        if (logType != kLogTypeError)
            return;
        std::lock_guard<std::mutex> guard(Lock());
        Messages().push_back(message.c_str());
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
};

#pragma once
// Helpers of the GI tests: a capture of the log lines, temporary folders and GI block files.

#include "Foundation/Tests/LogSinkCapture.h"
#include "Foundation/Log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace gitest
{
// The log lines written while the capture lives (messages only).
using LogCapture = LogSinkCapture;

inline std::string MakeTempFolder()
{
    char pattern[] = "/tmp/gi-tests-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

inline void RemoveTree(const std::string& folder)
{
    if (folder.rfind("/tmp/gi-tests-", 0) == 0)
        (void)std::system(("rm -rf '" + folder + "'").c_str());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        (void)std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

template<class T> void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
}  // namespace gitest

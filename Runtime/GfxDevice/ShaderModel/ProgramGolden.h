#pragma once
// For the devices' tests: the size and MD5 that each built-in program had when its device's program
// table was still written by hand-kept generators (program_golden.txt, lines "device program size
// md5", written by record_program_golden.py), so that the table made from the shared source can be
// checked byte for byte against it.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Hashes/MD5.h"
#include "Foundation/Strings/NumberConversion.h"

struct ProgramGoldenEntry
{
    std::string name;
    size_t size;
    std::string md5;  // lower-case hexadecimal
};

// The device's entries in the file's order; none when the file cannot be read.
inline std::vector<ProgramGoldenEntry> ReadProgramGolden(const std::string& path, const std::string& device)
{
    std::vector<ProgramGoldenEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string owner;
        ProgramGoldenEntry entry;
        if (line.empty() || line[0] == '#' || !(fields >> owner >> entry.name >> entry.size >> entry.md5) || owner != device)
            continue;
        entries.push_back(entry);
    }
    return entries;
}

inline std::string ProgramMD5(const uint8_t* bytes, size_t size)
{
    uint8_t digest[16];
    ComputeMD5(bytes, static_cast<int32_t>(size), digest);
    char hex[32];
    BytesToHexString(digest, sizeof(digest), hex);
    return std::string(hex, sizeof(hex));
}

// Replays inputs through the libFuzzer entry points of the fuzz targets without libFuzzer: the one
// program of every fuzz target in builds made by the ordinary compiler, where CTest runs each corpus
// under the sanitizers in a process of its own.
//   fuzz_replays <target> <file or folder>...   (folders are read in name order, hidden files skipped)
// <target> is the <name> of fuzz_<name>; an unknown one ends the program with status 2, as does a
// missing input.
#include "Foundation/Fuzz/FuzzReplayTargets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fuzz_replays <target> <file or folder>...\n");
        return 2;
    }
    const FuzzReplayTarget* target = nullptr;
    for (size_t i = 0; i < kFuzzReplayTargetCount; ++i)
        if (std::strcmp(kFuzzReplayTargets[i].name, argv[1]) == 0)
            target = &kFuzzReplayTargets[i];
    if (target == nullptr)
    {
        std::fprintf(stderr, "fuzz replay: no fuzz target '%s'; the targets are:", argv[1]);
        for (size_t i = 0; i < kFuzzReplayTargetCount; ++i)
            std::fprintf(stderr, " %s", kFuzzReplayTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The target sees the arguments a program of its own would: the program, then the inputs.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int targetArgc = argc - 1;
    char** targetArgv = arguments.data();
    if (target->initialize != nullptr)
        target->initialize(&targetArgc, &targetArgv);
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i)
    {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error))
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(path))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path());
        }
        else if (fs::is_regular_file(path, error))
            inputs.push_back(path);
        else
        {
            std::fprintf(stderr, "fuzz replay: fuzz_%s: no such input: %s\n", target->name, argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "fuzz replay: fuzz_%s: %s (%zu bytes)\n", target->name, path.c_str(), bytes.size());
        // An exact-size heap copy, so that reading one byte past the input is caught.
        uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
        std::copy(bytes.begin(), bytes.end(), copy);
        target->testOneInput(copy, bytes.size());
        delete[] copy;
    }
    std::printf("fuzz replay: fuzz_%s: %zu inputs read\n", target->name, inputs.size());
    return inputs.empty() ? 1 : 0;
}

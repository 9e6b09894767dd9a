// libFuzzer target over the archive reader and the archive file system (the same probe that the
// mutation tests of files_tests run). Not part of the build (.cc is not globbed); with clang:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address -I. -IRuntime Runtime/Files/Fuzz/ArchiveFuzzer.cc \
//     $(find Runtime/Files Runtime/Foundation -name '*.cpp' -not -path '*/Tests/*') \
//     Runtime/Files/Compression/LzmaSdkDecoder.c -llz4 -lrt -o archive_fuzzer
//   ./archive_fuzzer -max_total_time=60 Runtime/Files/Tests/Data
#include "Files/Tests/ArchiveFuzzing.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        InitializeMemoryManager();
        return true;
    }();
    (void)started;
    ProbeArchiveBytes(data, size);
    return 0;
}

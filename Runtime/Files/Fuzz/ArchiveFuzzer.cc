// libFuzzer target over the archive reader and the archive file system. Built with clang only,
// outside the subsystem library (.cc is not globbed):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -I. -IRuntime \
//     Runtime/Files/Fuzz/ArchiveFuzzer.cc <sources of Files and Foundation> -llz4 -o archive_fuzzer
// scripts/fuzz-archives.sh does this and runs it on the test archives as the seed corpus.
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

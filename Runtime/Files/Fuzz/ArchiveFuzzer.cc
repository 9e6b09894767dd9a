// libFuzzer target over the archive reader and the archive file system (the same probe that the
// mutation tests of files_tests run): the whole input is the archive, mounted and every node read.
// Built as fuzz_archive (scripts/fuzz.sh archive); its corpus is Runtime/Files/Tests/Data/Fuzz/archive.
#include "Files/Tests/ArchiveFuzzing.h"
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.mainThread = false});
    ProbeArchiveBytes(data, size);
    return 0;
}

// libFuzzer target over the Tinctor front end: the input is parsed as a shader text (one parse at
// a time, on the null renderer) and read as a compiled sub-program record.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/TinctorParser.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.staticInitEntries = true});
    // Exact-size copies, so a read one byte past the input is caught.
    std::vector<uint8_t> copy(data, data + size);
    TinctorErrorList errors;
    delete Tinctor::ParseShader(reinterpret_cast<const char*>(copy.data()), copy.size(), 4, errors);
    Tinctor::GetSubProgramBlobType(copy.data(), copy.data() + copy.size());
    delete Tinctor::ReadSubProgramFromBlob(copy.data(), copy.data() + copy.size());
    return 0;
}

#include "GfxDevice/ShaderPropertyNames.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemShader>> NameString;

struct NameTable
{
    std::mutex mutex;
    std::map<NameString, int, std::less<NameString>, stl_allocator<std::pair<const NameString, int>, kMemShader>> ids;
    std::vector<const NameString*, stl_allocator<const NameString*, kMemShader>> names;
};

NameTable& Names()
{
    static NameTable table;
    return table;
}

// False until the start-up table creates the name table; names asked for before then are recorded
// as requests and interned when it starts.
std::atomic<bool> gNameTableStarted{false};

void InternRequested(int* index, const char* name)
{
    Tinctor::FastPropertyName property;
    property.Init(name);
    *index = property.index;
}

void StartNameTable(void*)
{
    InitBuiltinShaderParamNames();
    Names();
    gNameTableStarted.store(true, std::memory_order_release);
    CompletePendingPropertyNames(InternRequested);
}

StartupTableRegistration gNameTableStartup(StartNameTable, nullptr, 0);
}  // namespace

bool IsShaderPropertyNameTableStarted() { return gNameTableStarted.load(std::memory_order_acquire); }

namespace Tinctor
{
void FastPropertyName::Init(const char* name)
{
    if (!IsShaderPropertyNameTableStarted())
    {
        index = -1;
        RecordPendingPropertyName(&index, name);
        return;
    }
    int builtin;
    if (GetBuiltinVectorParamIndex(name, &builtin))
        index = builtin | 0x40000000;
    else if (GetBuiltinMatrixParamIndex(name, &builtin))
        index = builtin | (int)0x80000000;
    else if (GetBuiltinTexEnvParamIndex(name, &builtin))
        index = builtin | (int)0xC0000000;
    else
    {
        NameTable& table = Names();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto inserted = table.ids.emplace(NameString(name), static_cast<int>(table.names.size()));
        if (inserted.second)
            table.names.push_back(&inserted.first->first);
        index = inserted.first->second;
    }
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    if (IsBuiltinVector())
        return GetBuiltinVectorParamName(BuiltinIndex());
    if (IsBuiltinMatrix())
        return GetBuiltinMatrixParamName(BuiltinIndex());
    if (IsBuiltinTexEnv())
        return GetBuiltinTexEnvParamName(BuiltinIndex());
    NameTable& table = Names();
    std::lock_guard<std::mutex> lock(table.mutex);
    return index < static_cast<int>(table.names.size()) ? table.names[index]->c_str() : "";
}
}  // namespace Tinctor

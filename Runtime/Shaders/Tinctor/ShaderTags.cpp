#include "Shaders/Tinctor/ShaderTags.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/ShaderKeywords.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

struct FoldedLess
{
    bool operator()(const char* a, const char* b) const
    {
        const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
        const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
        while (*x && Fold(*x) == Fold(*y))
            ++x, ++y;
        return Fold(*x) < Fold(*y);
    }
};
typedef std::map<const char*, int, FoldedLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> TagMap;

TagMap* gShaderTags = nullptr;

const char* const kFixedTags[] = {"LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM",
                                  "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
                                  "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS"};

void StartModule(void*) { InitializeTinctorModule(); }
void StopModule(void*) { CleanupTinctorModule(); }
StartupTableRegistration gTinctorModule(StartModule, StopModule, 0);
}  // namespace

void InitializeShaderTags()
{
    if (gShaderTags != nullptr)
        return;
    gShaderTags = QORVA_NEW(TagMap, kMemShader)();
    for (const char* text : kFixedTags)
        GetShaderTagID(text);
}

void CleanupShaderTags()
{
    if (gShaderTags == nullptr)
        return;
    for (TagMap::value_type& entry : *gShaderTags)
        QORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    QORVA_DELETE(gShaderTags, kMemShader);
    gShaderTags = nullptr;
}

int GetShaderTagID(const char* text)
{
    if (gShaderTags == nullptr)
        InitializeShaderTags();
    TagMap::iterator found = gShaderTags->lower_bound(text);
    if (found != gShaderTags->end() && !FoldedLess()(text, found->first))
        return found->second;
    const int id = static_cast<int>(gShaderTags->size());
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(QORVA_MALLOC(kMemShader, length));
    std::memcpy(copy, text, length);
    gShaderTags->insert(found, TagMap::value_type(copy, id));
    return id;
}

QorvaStr GetShaderTagName(int id)
{
    if (gShaderTags != nullptr)
        for (const TagMap::value_type& entry : *gShaderTags)
            if (entry.second == id)
                return QorvaStr(entry.first);
    return QorvaStr("<unknown tag>");
}

namespace Tinctor
{
bool ParseQueueName(const char* text, int* queue)
{
    struct Entry
    {
        const char* name;
        int value;
    };
    static const Entry kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    QorvaStr upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    for (const Entry& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            *queue = entry.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        if (end != rest)
        {
            *queue = entry.value + static_cast<int>(offset);
            return true;
        }
    }
    return false;
}
}  // namespace Tinctor

void InitializeTinctorModule()
{
    InitializeShaderKeywords();
    InitializeShaderTags();
}

void CleanupTinctorModule()
{
    CleanupShaderKeywords();
    CleanupShaderTags();
}

QorvaStr& GetCurrentShaderName()
{
    static QorvaStr name;
    return name;
}

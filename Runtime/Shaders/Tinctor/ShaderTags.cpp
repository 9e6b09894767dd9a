/*
 * Interns shader tag texts as dense integer ids. A map finds the id for a text and a parallel
 * array finds the text for an id; both point at one heap copy of the text, and one lock guards the
 * pair. Lookups try the shared lock first and take it exclusively only to register. The registry
 * is built on first use or at module start, with the fixed texts always entered first. Render
 * queue parsing and the module's start and stop also live here.
 */
#include "Shaders/Tinctor/ShaderTags.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/NameRegistryLock.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Orders texts by folded bytes. The loop stops at the first difference or at the end of a, so a
// prefix sorts first: "Queue" against "QUEUEX" ends up comparing 0 with 'x'.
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

// Position is id: "QUEUE" at index 7 must match kShaderTagQueue. Inserting or reordering entries
// shifts ids that the header fixes.
const char* const kFixedTags[] = {"LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM",
                                  "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
                                  "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS"};

TagMap* gShaderTags = nullptr;
// The text of each id (the map's key copy), so that reading a tag's name is one array read.
dynamic_array<const char*>* gShaderTagNames = nullptr;
// Materials and variant collections ask for tag ids on the loading thread while the drawing thread
// reads them: lookups and name reads share the lock, registering and the start and stop hold it alone.
NameRegistryLock gTagLock;

// The id of a registered text, -1 when absent; the caller holds the lock.
int FindTagLocked(const char* text, TagMap::iterator* position)
{
    // lower_bound yields the first key not less than the text, so the text is present exactly when
    // it is not less than that key either. On a miss the same position serves as the insertion
    // hint.
    TagMap::iterator found = gShaderTags->lower_bound(text);
    if (position != nullptr)
        *position = found;
    if (found != gShaderTags->end() && !FoldedLess()(text, found->first))
        return found->second;
    return -1;
}

// The id of a text, registering it when new (and creating the registry with its fixed texts when
// missing); the caller holds the lock alone.
int RegisterTagLocked(const char* text)
{
    if (gShaderTags == nullptr)
    {
        // The map pointer is set before the loop, so the nested calls skip this block and just add
        // their text.
        gShaderTags = QORVA_NEW(TagMap, kMemShader)();
        gShaderTagNames = QORVA_NEW(dynamic_array<const char*>, kMemShader)(kMemDynamicArray);
        for (const char* fixed : kFixedTags)
            RegisterTagLocked(fixed);
    }
    TagMap::iterator found;
    const int existing = FindTagLocked(text, &found);
    if (existing != -1)
        return existing;
    // The size before insertion is the next free id and also the index push_back is about to fill.
    // Entries are never removed singly, which keeps the two in step.
    const int id = static_cast<int>(gShaderTags->size());
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(QORVA_MALLOC(kMemShader, length));
    std::memcpy(copy, text, length);
    gShaderTags->insert(found, TagMap::value_type(copy, id));
    gShaderTagNames->push_back(copy);
    return id;
}

void StartModule(void*) { InitializeTinctorModule(); }
void StopModule(void*) { CleanupTinctorModule(); }
StartupTableRegistration gTinctorModule(StartModule, StopModule, 0);
}  // namespace

void InitializeShaderTags()
{
    NameRegistryLock::WriteScope write(gTagLock);
    if (gShaderTags == nullptr)
        RegisterTagLocked(kFixedTags[0]);
}

// Later lookups rebuild the registry from the fixed texts, so other ids held across a cleanup may
// then mean different texts.
void CleanupShaderTags()
{
    NameRegistryLock::WriteScope write(gTagLock);
    if (gShaderTags == nullptr)
        return;
    // The map owns its key copies only through this loop. The name array shares those pointers and
    // must not free them again.
    for (TagMap::value_type& entry : *gShaderTags)
        QORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    QORVA_DELETE(gShaderTags, kMemShader);
    gShaderTags = nullptr;
    QORVA_DELETE(gShaderTagNames, kMemShader);
    gShaderTagNames = nullptr;
}

int GetShaderTagID(const char* text)
{
    {
        NameRegistryLock::ReadScope read(gTagLock);
        if (gShaderTags != nullptr)
        {
            const int id = FindTagLocked(text, nullptr);
            if (id != -1)
                return id;
        }
    }
    // Another thread may register the same text between the two locks; RegisterTagLocked searches
    // again, so both callers get one id.
    NameRegistryLock::WriteScope write(gTagLock);
    return RegisterTagLocked(text);
}

// Gives the spelling registered first: the id for "LightMode" reads back as "LIGHTMODE".
QorvaStr GetShaderTagName(int id)
{
    NameRegistryLock::ReadScope read(gTagLock);
    if (gShaderTagNames != nullptr && id >= 0 && id < static_cast<int>(gShaderTagNames->size()))
        return QorvaStr((*gShaderTagNames)[id]);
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
        // "Geometry+1" leaves "+1", giving 2001, and "Transparent-10" gives 2990. When no number
        // follows the name, end stays at rest and the text is not accepted.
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

// Callers get a reference to one string, so a name assigned through it stays until the next
// assignment.
QorvaStr& GetCurrentShaderName()
{
    static QorvaStr name;
    return name;
}

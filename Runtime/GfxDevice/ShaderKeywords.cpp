/*
 * Gives each shader keyword a small integer index and converts between names, indices and keyword
 * sets. A sorted map leads from name to index and an array leads back; both point at the same heap
 * copy of the name, so they must change together under the lock. The registry is created on first
 * need with the built-in names, and indices stay fixed until cleanup. Set conversions go through
 * the public lookups and take the lock anew for each name.
 */
#include "GfxDevice/ShaderKeywords.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/NameRegistryLock.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
// Orders keys by their text; the default comparison of pointers would miss an equal name held in
// another buffer.
struct TextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, int, TextLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> KeywordMap;

KeywordMap* gShaderKeywordMap = nullptr;
// Each registered name by its index (the map's key copy), so that index-to-name is one read.
const char* gKeywordNames[kMaxShaderKeywords] = {};
// Loading threads register keywords while the drawing thread reads them: lookups and name reads
// share the lock, registering and the registry's start and stop hold it alone.
NameRegistryLock gKeywordLock;

// Position decides the index in a fresh registry: SPOT is 0, FOG_LINEAR 17 and ETC1_EXTERNAL_ALPHA
// 28, so the first name added later gets 29. Inserting a name in the middle shifts those after it.
const char* const kBuiltinKeywords[] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
    "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF",
    "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "QORVA_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "QORVA_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA"};

bool NameLess(const QorvaStr& a, const QorvaStr& b)
{
    // Compares bytes as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
    // signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
}

// The index of a registered name, -1 when absent; the caller holds the lock.
int FindKeywordLocked(const char* name, KeywordMap::iterator* position)
{
    // When the name is absent, this is also where it belongs, so the caller can pass it on as the
    // insertion hint and save a second search.
    KeywordMap::iterator found = gShaderKeywordMap->lower_bound(name);
    if (position != nullptr)
        *position = found;
    if (found != gShaderKeywordMap->end() && std::strcmp(found->first, name) == 0)
        return found->second;
    return -1;
}

// Registers a name not in the registry; the caller holds the lock alone and has checked the limit.
int InsertKeywordLocked(const char* name, KeywordMap::iterator position)
{
    // The size before insertion is the next free index. This holds because names are removed only
    // all together, which leaves no gaps.
    const int count = static_cast<int>(gShaderKeywordMap->size());
    const size_t length = std::strlen(name) + 1;
    // The map stores just the pointer, so it needs a copy of its own: callers may pass a scratch
    // buffer that is overwritten or freed soon after.
    char* copy = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    gShaderKeywordMap->insert(position, KeywordMap::value_type(copy, count));
    gKeywordNames[count] = copy;
    return count;
}

void CreateRegistryLocked()
{
    gShaderKeywordMap = QORVA_NEW(KeywordMap, kMemShader)();
    for (const char* name : kBuiltinKeywords)
    {
        KeywordMap::iterator position;
        if (FindKeywordLocked(name, &position) == -1)
            InsertKeywordLocked(name, position);
    }
}
}  // namespace

void InitializeShaderKeywords()
{
    NameRegistryLock::WriteScope write(gKeywordLock);
    if (gShaderKeywordMap == nullptr)
        CreateRegistryLocked();
}

void CleanupShaderKeywords()
{
    NameRegistryLock::WriteScope write(gKeywordLock);
    if (gShaderKeywordMap == nullptr)
        return;
    // The keys are freed while the map still points at them, so no lookup may come between this
    // loop and the map's deletion.
    for (KeywordMap::value_type& entry : *gShaderKeywordMap)
        QORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    QORVA_DELETE(gShaderKeywordMap, kMemShader);
    gShaderKeywordMap = nullptr;
    // Clears pointers to the names just freed; index lookups test these slots for null.
    std::fill(gKeywordNames, gKeywordNames + kMaxShaderKeywords, nullptr);
}

int GetShaderKeywordCount()
{
    NameRegistryLock::ReadScope read(gKeywordLock);
    return gShaderKeywordMap ? static_cast<int>(gShaderKeywordMap->size()) : 0;
}

ShaderKeyword GetOrCreateShaderKeyword(const char* name)
{
    {
        // Most calls should end here with the shared lock. Its scope closes before the write lock
        // is requested, because a writer needs the lock alone.
        NameRegistryLock::ReadScope read(gKeywordLock);
        if (gShaderKeywordMap != nullptr)
        {
            const int index = FindKeywordLocked(name, nullptr);
            if (index != -1)
                return index;
        }
    }
    QorvaStr message;
    {
        NameRegistryLock::WriteScope write(gKeywordLock);
        if (gShaderKeywordMap == nullptr)
            CreateRegistryLocked();
        // Another thread may have registered the name between the two locks.
        KeywordMap::iterator position;
        // The search is repeated under the write lock also to get a position that is valid for the
        // insertion below.
        const int index = FindKeywordLocked(name, &position);
        if (index != -1)
            return index;
        if (static_cast<int>(gShaderKeywordMap->size()) < kMaxShaderKeywords)
            return InsertKeywordLocked(name, position);
        message = Format(
            "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete "
            "some shaders or make them use less keywords.\nKeywords used in project now:",
            kMaxShaderKeywords, name);
        // Built while the lock is held, since the keys belong to the map. They come out in byte
        // order, not in order of registration.
        for (const KeywordMap::value_type& entry : *gShaderKeywordMap)
        {
            message += ' ';
            message += entry.first;
        }
    }
    // Logged outside the lock: log listeners may ask for keyword names.
    LogStringOnce(message, 0x100, 0);
    return kMaxShaderKeywords - 1;
}

QorvaStr GetShaderKeywordName(ShaderKeyword index)
{
    {
        // The name is copied into the result under the lock, as cleanup would free the original.
        NameRegistryLock::ReadScope read(gKeywordLock);
        if (gShaderKeywordMap != nullptr)
        {
            if (index < 0 || index >= kMaxShaderKeywords || gKeywordNames[index] == nullptr)
                return QorvaStr();
            return QorvaStr(gKeywordNames[index]);
        }
    }
    // Reached only when no registry exists. The read scope is closed by now, so initialisation can
    // take the same lock for writing, and the lookup then starts again.
    InitializeShaderKeywords();
    return GetShaderKeywordName(index);
}

// Splits the text at spaces and enables each word, registering words not seen before. Repeated
// spaces give empty words, which are skipped: in "SPOT  POINT" with two spaces the words start at
// 0, 5 and 6, and the one at 5 is empty. An empty string gives an empty set; null is not allowed.
ShaderKeywordSet ShaderKeywordSetFromNames(const char* names)
{
    ShaderKeywordSet set;
    const size_t length = std::strlen(names);
    // Large enough for the whole text as one word plus its terminator, so no word can overrun it.
    dynamic_array<char> scratch(length + 1, kMemTempAlloc);
    size_t start = 0;
    while (start <= length)
    {
        size_t end = start;
        while (end < length && names[end] != ' ')
            ++end;
        if (end > start)
        {
            std::memcpy(scratch.data(), names + start, end - start);
            scratch[end - start] = '\0';
            set.Enable(GetOrCreateShaderKeyword(scratch.data()));
        }
        // Steps over the space; after the last word it becomes length + 1, which ends the loop.
        start = end + 1;
    }
    return set;
}

void ShaderKeywordSetToNames(const ShaderKeywordSet& set, ShaderKeywordNames& out)
{
    out.clear();
    out.reserve(set.Count());
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        if (set.IsEnabled(k))
            out.push_back(GetShaderKeywordName(k));
    // Indices depend on the order of registration, so sorting by name gives the same list for the
    // same keywords in any run.
    std::sort(out.begin(), out.end(), NameLess);
}

QorvaStr JoinShaderKeywordNames(const ShaderKeywordNames& names)
{
    QorvaStr out;
    size_t total = 0;
    // Counts one separator per name, one more than is written: FOG_EXP and SPOT reserve 13
    // characters and fill 12.
    for (const QorvaStr& name : names)
        total += name.size() + 1;
    out.reserve(total);
    for (const QorvaStr& name : names)
    {
        if (!out.empty())
            out += ' ';
        out += name;
    }
    return out;
}

QorvaStr ShaderKeywordSetToString(const ShaderKeywordSet& set)
{
    ShaderKeywordNames names;
    ShaderKeywordSetToNames(set, names);
    return JoinShaderKeywordNames(names);
}

QorvaStr ShaderKeywordNamesToString(const ShaderKeywordNames& names)
{
    // Sorts a copy, leaving the caller's list in its own order; names that occur twice stay twice
    // in the text.
    ShaderKeywordNames sorted(names);
    std::sort(sorted.begin(), sorted.end(), NameLess);
    return JoinShaderKeywordNames(sorted);
}

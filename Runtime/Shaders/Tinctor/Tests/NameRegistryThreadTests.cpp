// Property names, shader tags and keywords are interned by loading threads while the drawing thread
// reads them: eight writers intern while eight readers read back what has been published, and every
// id stays the one first given.

#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kWriters = 8;
constexpr int kReaders = 8;
constexpr int kNamesPerWriter = 300;
constexpr int kSharedKeywords = 40;

std::string PropertyText(int writer, int i) { return "_RegistryThreadProp" + std::to_string(writer) + "_" + std::to_string(i); }
std::string TagText(int writer, int i) { return "RegistryThreadTag" + std::to_string(writer) + "_" + std::to_string(i); }
std::string KeywordText(int k) { return "REGISTRY_THREAD_KW_" + std::to_string(k); }

// Writers publish each id after interning it; -1 until then.
struct Published
{
    std::vector<std::atomic<int>> properties;
    std::vector<std::atomic<int>> tags;
    // Each writer's id for each shared keyword.
    std::vector<std::atomic<int>> keywords;

    Published()
        : properties(kWriters * kNamesPerWriter), tags(kWriters * kNamesPerWriter), keywords(kWriters * kSharedKeywords)
    {
        for (auto& v : properties)
            v.store(-1);
        for (auto& v : tags)
            v.store(-1);
        for (auto& v : keywords)
            v.store(-1);
    }
};
}  // namespace

TEST(NameRegistryThreads, EightWritersAndEightReadersSeeStableIdsAndTheirOwnTexts)
{
    ASSERT_LE(GetShaderKeywordCount() + kSharedKeywords, kMaxShaderKeywords) << "room for the shared keywords";
    Published published;
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> mismatches{0};
    // What the readers saw in their sweep after the last writer finished: every slot of theirs
    // published, its texts checked above. How many sweeps a reader got in before that is the
    // scheduler's business and not asserted.
    std::atomic<long> finalReads{0};
    std::atomic<long> finalUnpublished{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kNamesPerWriter; ++i)
            {
                const int slot = w * kNamesPerWriter + i;
                published.properties[slot].store(GetFastPropertyNameIndex(PropertyText(w, i).c_str()), std::memory_order_release);
                published.tags[slot].store(GetShaderTagID(TagText(w, i).c_str()), std::memory_order_release);
                if (i < kSharedKeywords)
                {
                    // Every writer registers the same keywords, each in its own order.
                    const int k = (i * 7 + w * 5) % kSharedKeywords;
                    published.keywords[w * kSharedKeywords + k].store(GetOrCreateShaderKeyword(KeywordText(k).c_str()),
                                                                      std::memory_order_release);
                }
            }
            writersLeft.fetch_sub(1, std::memory_order_acq_rel);
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&, r] {
            // Readers keep reading until every writer is done, and at least one full sweep after that.
            bool finalSweep = false;
            for (int sweep = 0; !finalSweep; ++sweep)
            {
                finalSweep = writersLeft.load(std::memory_order_acquire) == 0;
                for (int slot = r; slot < kWriters * kNamesPerWriter; slot += 3)
                {
                    const int w = slot / kNamesPerWriter, i = slot % kNamesPerWriter;
                    Tinctor::FastPropertyName property;
                    property.index = published.properties[slot].load(std::memory_order_acquire);
                    if (property.index != -1 && PropertyText(w, i) != property.GetName())
                        mismatches.fetch_add(1);
                    const int tag = published.tags[slot].load(std::memory_order_acquire);
                    if (tag != -1 && TagText(w, i) != GetShaderTagName(tag).c_str())
                        mismatches.fetch_add(1);
                    if (finalSweep)
                    {
                        finalReads.fetch_add(1, std::memory_order_relaxed);
                        finalUnpublished.fetch_add(property.index == -1 || tag == -1 ? 1 : 0);
                    }
                }
                for (int s = 0; s < kWriters * kSharedKeywords; ++s)
                {
                    const int index = published.keywords[s].load(std::memory_order_acquire);
                    if (index != -1 && KeywordText(s % kSharedKeywords) != GetShaderKeywordName(index).c_str())
                        mismatches.fetch_add(1);
                    if (finalSweep && index == -1)
                        finalUnpublished.fetch_add(1);
                }
                // Lookups of names that are already there, and the hash search, while the tables grow.
                if (GetShaderTagID("LightMode") != kShaderTagLightMode || GetOrCreateShaderKeyword("SPOT") != 0 ||
                    GetFastPropertyNameIndex("qorva_LightColor0") != 0x40000000)
                    mismatches.fetch_add(1);
                if (sweep % 8 == 0 &&
                    FindPropertyNameByHash(GetPropertyNameHash("qorva_LightColor0")).index != 0x40000000)
                    mismatches.fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(mismatches.load(), 0);
    long expectedFinalReads = 0;
    for (int r = 0; r < kReaders; ++r)
        for (int slot = r; slot < kWriters * kNamesPerWriter; slot += 3)
            ++expectedFinalReads;
    EXPECT_EQ(finalReads.load(), expectedFinalReads) << "each reader's last sweep read every slot of its stride";
    EXPECT_EQ(finalUnpublished.load(), 0) << "and found it published";

    // Ids are stable (asking again gives the same id), distinct per distinct text, and every text
    // reads back as interned.
    std::set<int> propertyIds, tagIds;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kNamesPerWriter; ++i)
        {
            const int slot = w * kNamesPerWriter + i;
            const int property = published.properties[slot].load();
            const int tag = published.tags[slot].load();
            EXPECT_EQ(GetFastPropertyNameIndex(PropertyText(w, i).c_str()), property);
            EXPECT_EQ(GetShaderTagID(TagText(w, i).c_str()), tag);
            Tinctor::FastPropertyName name;
            name.index = property;
            EXPECT_EQ(std::string(name.GetName()), PropertyText(w, i));
            EXPECT_EQ(std::string(GetShaderTagName(tag).c_str()), TagText(w, i));
            propertyIds.insert(property);
            tagIds.insert(tag);
        }
    EXPECT_EQ(propertyIds.size(), static_cast<size_t>(kWriters * kNamesPerWriter));
    EXPECT_EQ(tagIds.size(), static_cast<size_t>(kWriters * kNamesPerWriter));
    // Interned ids are dense: the new names took a run of consecutive ids.
    EXPECT_EQ(*propertyIds.rbegin() - *propertyIds.begin() + 1, kWriters * kNamesPerWriter);

    std::set<int> keywordIds;
    for (int k = 0; k < kSharedKeywords; ++k)
    {
        const int first = published.keywords[k].load();
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(published.keywords[w * kSharedKeywords + k].load(), first) << "every writer got one index for " << KeywordText(k);
        EXPECT_EQ(GetOrCreateShaderKeyword(KeywordText(k).c_str()), first);
        EXPECT_EQ(std::string(GetShaderKeywordName(first).c_str()), KeywordText(k));
        keywordIds.insert(first);
    }
    EXPECT_EQ(keywordIds.size(), static_cast<size_t>(kSharedKeywords));
    EXPECT_GE(*keywordIds.begin(), 29) << "past the built-in keywords";
    EXPECT_LT(*keywordIds.rbegin(), kMaxShaderKeywords);
}

// The bundle manifest: its stored form against an independent Python writer (read in stored
// order, then ordered by index), its type tree, and the queries as tables of cases.
#include "AssetBundles/AssetBundleManifest.h"
#include "Foundation/Log/Log.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include "AssetBundles/Tests/BundleTestHex.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace manifesttests
{
// Same arrangement as in the manager tests: it points at a test's local list while that test
// listens, and is null otherwise.
std::vector<std::string>* gManifestWarnings = nullptr;
void CaptureWarnings(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gManifestWarnings != nullptr)
        gManifestWarnings->push_back(message.c_str());
}

// Turns two digits into one byte, so "0a10" gives 0x0a and 0x10. A single digit left at the end is
// ignored, and an empty text gives no bytes. A pair that does not start with a hex digit makes
// stoi throw.
dynamic_array<uint8_t> FromHex(const std::string& hex)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}


// The Python writer's two forms: as stored, and ordered by index.
std::pair<std::string, std::string> PythonForms()
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const std::string out = testing::TempDir() + "manifest_bytes_" + std::to_string(getpid()) + ".txt";
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/AssetBundles/Tests/Data/write_manifest_bytes.py " + out;
    // A failed run is recorded, but the function goes on. Both forms are then read from whatever
    // file there is and may be empty, so the checks that follow in the caller fail too.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(out);
    std::pair<std::string, std::string> forms;
    in >> forms.first >> forms.second;
    std::remove(out.c_str());
    return forms;
}

// The caller owns the returned manifest and destroys it. The bytes are needed only during the
// call, so passing a temporary is fine.
AssetBundleManifest* Read(const dynamic_array<uint8_t>& bytes)
{
    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>(kMemBaseObject);
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    manifest->VirtualRedirectTransfer(reader);
    // Ends the cached read while the provider and the bytes behind it still exist.
    reader.GetCachedReader().EndRead();
    return manifest;
}

dynamic_array<uint8_t> Write(AssetBundleManifest& manifest) { return storedobject::WriteStreamed(manifest); }

std::vector<std::string> Strings(const AssetBundleManifest::Names& names) { return std::vector<std::string>(names.begin(), names.end()); }
}  // namespace manifesttests
using namespace manifesttests;

// The input has its elements out of order and with repeated indices. Reading keeps the first
// element of each index and sorts, so writing the object back must give the second form, not the
// bytes that were read.
TEST(AssetBundleManifestObject, StoredFormIsReadOrderedByIndexAndWrittenAsTheIndependentWriterWritesIt)
{
    const auto forms = PythonForms();
    AssetBundleManifest* manifest = Read(FromHex(forms.first));
    EXPECT_STREQ(manifest->GetName(), "manifest");
    EXPECT_EQ(manifest->GetClassID(), kClassIDAssetBundleManifest);
    EXPECT_EQ(manifest->GetHideFlags(), 61u);
    ASSERT_EQ(manifest->m_AssetBundleNames.size(), 4u) << "index 0's second name dropped";
    EXPECT_EQ(manifest->m_AssetBundleNames[0].second, "a") << "a repeated index keeps its first element";
    ASSERT_EQ(manifest->m_AssetBundleInfos.size(), 4u);
    EXPECT_EQ(manifest->m_AssetBundleInfos[1].second.AssetBundleHash.hashData.bytes[0], 0x10) << "info 1's first element kept";
    EXPECT_EQ(BundleTestHex(Write(*manifest)), forms.second);
    DestroySingleObject(manifest);

    // The type tree: the four fields, in order, with their type names.
    AssetBundleManifest* empty = NewObject<AssetBundleManifest>(kMemBaseObject);
    TypeTree tree;
    GenerateTypeTreeOf(*empty, tree, 0);
    std::vector<std::string> fields;
    // Visits only the root's direct children. Deeper nodes are reached by the explicit steps
    // further down.
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.Next())
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "AssetBundleNames:map", "AssetBundlesWithVariant:set",
                                                "AssetBundleInfos:map"}));
    EXPECT_STREQ(tree.Root().Type(), "AssetBundleManifest");
    // AssetBundleInfos > Array > (size, data) > data's (first, second).
    TypeTreeIterator info = tree.Root().FirstChild().Next().Next().Next().FirstChild().FirstChild().Next().FirstChild().Next();
    ASSERT_FALSE(info.IsNull());
    EXPECT_STREQ(info.Type(), "AssetBundleInfo");
    EXPECT_STREQ(info.FirstChild().Type(), "Hash128");
    EXPECT_STREQ(info.FirstChild().Next().Type(), "set");
    DestroySingleObject(empty);
}

// The stored bundles depend on each other in a ring, a to b to c to a, so collecting all
// dependencies has to stop at names already seen and leave out the one asked for.
TEST(AssetBundleManifestObject, QueriesMatchSmallLetterNamesFollowCyclesAndSortByName)
{
    AssetBundleManifest* manifest = Read(FromHex(PythonForms().first));
    std::vector<std::string> warnings;
    gManifestWarnings = &warnings;
    SetLogMessageListener(CaptureWarnings);
    struct Case
    {
        const char* name;
        // Direct dependencies as stored, repeats included.
        std::vector<std::string> direct;
        // Direct and indirect ones, each once and sorted by name.
        std::vector<std::string> all;
        int hashFirstByte;  // -1: unknown, the zero hash with a warning
    };
    const Case cases[] = {
        {"a", {"b", "b"}, {"b", "c"}, 0x00},  // a -> b twice; a -> b -> c -> a: a is not its own dependency
        {"A", {"b", "b"}, {"b", "c"}, 0x00},  // the query in small letters
        {"b", {"c"}, {"a", "c"}, 0x10},
        {"c", {"a"}, {"a", "b"}, 0x20},
        {"Upper", {}, {}, -1},  // stored with a capital: never found
        {"upper", {}, {}, -1},
        {"missing", {}, {}, -1},
    };
    for (const Case& c : cases)
    {
        warnings.clear();
        // The old entry shows that a query replaces the list's content. The second query then
        // starts from the first one's answer and must replace that as well.
        AssetBundleManifest::Names names{"stale"};
        manifest->GetDirectDependencies(c.name, names);
        EXPECT_EQ(Strings(names), c.direct) << c.name;
        manifest->GetAllDependencies(c.name, names);
        EXPECT_EQ(Strings(names), c.all) << c.name;
        EXPECT_TRUE(warnings.empty()) << c.name << ": the dependency queries say nothing";
        // Asked after the check for silence above, so the single warning expected for an unknown
        // name can only come from this call.
        const Hash128 hash = manifest->GetAssetBundleHash(c.name);
        if (c.hashFirstByte < 0)
        {
            EXPECT_EQ(hash, Hash128()) << c.name;
            // An assertion that ends the test, because the next line reads the first element.
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0], std::string("AssetBundle with name \"") + c.name + "\" doesn't exist in the AssetBundleManifest.");
        }
        else
        {
            // The 16 bytes count upwards from the first, so the hash of "b" runs from 0x10 to
            // 0x1f.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(hash.hashData.bytes[i], c.hashFirstByte + i) << c.name;
            EXPECT_TRUE(warnings.empty()) << c.name;
        }
    }
    SetLogMessageListener(nullptr);
    gManifestWarnings = nullptr;

    // Sorted by name bytes; queries insert empty names for indices that had none.
    AssetBundleManifest::Names names;
    // The order of these calls matters. The first listing sees four names, the variant query then
    // inserts an empty one for index 4, and the second listing sees five. "Upper" comes before "a"
    // because capitals have smaller byte values.
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"Upper", "a", "b", "c"}));
    manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"", "b"})) << "index 4 has no name";
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"", "Upper", "a", "b", "c"})) << "the inserted empty name";
    // "Upper" is unreachable by name; its info names index 7, which gets an empty name when asked for.
    EXPECT_EQ(manifest->GetAssetBundleIndex("Upper"), -1);
    // The name is not resolved as a path. Resolved and put in small letters it would be "c", which
    // exists.
    EXPECT_EQ(manifest->GetAssetBundleIndex("a\\..\\C"), -1);
    // Asking for an index without an info inserts an empty one, so this getter changes the
    // manifest. Index 9 is larger than the stored ones and ends up last.
    EXPECT_EQ(manifest->GetAssetBundleInfo(9).AssetBundleDependencies.size(), 0u);
    EXPECT_EQ(manifest->m_AssetBundleInfos.back().first, 9) << "inserted at its sorted place";
    DestroySingleObject(manifest);
}

// Shader variant collections: the variant list's operations and order, keyword names from
// scripts, the stored form against a script's bytes, and when the warm-up runs.
#include "../../Services/Tests/ServicesTestSupport.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "Shaders/Tests/StreamTestSupport.h"

namespace
{
// Builds the expected sets from names separated by spaces.
ShaderKeywordSet Keywords(const char* names) { return ShaderKeywordSetFromNames(names); }
}  // namespace

// Runs a table of operations on one collection, so each step depends on the entries left by those
// before it, and then checks the counts and the order.
TEST(ShaderVariantCollectionList, AddRemoveContainsAndOrder)
{
    StreamScopedObject<ShaderVariantCollection> collection(NewObject<ShaderVariantCollection>());
    StreamScopedObject<Shader> shader(NewObject<Shader>());
    StreamScopedObject<Shader> other(NewObject<Shader>());
    const ShaderKeywordSet none;
    const ShaderKeywordSet fog = Keywords("FOG_LINEAR");

    struct Step
    {
        char op;  // a add, r remove, c contains
        Shader* shader;
        int passType;
        ShaderKeywordSet keywords;
        bool result;
    };
    // Pass type 4 is added before 1 on purpose, so that the order check below cannot pass by plain
    // appending.
    const Step steps[] = {
        {'a', shader.object, 4, none, true},
        {'a', shader.object, 4, none, false},  // a second add of the same variant
        {'a', shader.object, 1, fog, true},
        {'a', shader.object, 13, none, false},  // pass types 0 to 12 only
        {'a', shader.object, -1, none, false},
        {'a', nullptr, 1, none, false},
        {'c', shader.object, 1, fog, true},
        {'c', shader.object, 1, none, false},
        {'c', other.object, 1, fog, false},
        {'r', other.object, 1, fog, false},     // no entry for the shader
        {'r', shader.object, 2, fog, false},    // not listed
        {'a', other.object, 0, none, true},
        {'r', other.object, 0, none, true},     // the entry stays, empty
        {'c', other.object, 0, none, false},
    };
    for (const Step& s : steps)
    {
        // Names the operation, pass type and index of a failing step, as all steps share one
        // expectation.
        SCOPED_TRACE(testing::Message() << s.op << " pass " << s.passType << " step " << (&s - steps));
        bool result = false;
        if (s.op == 'a')
            result = collection->AddVariant(s.shader, s.passType, s.keywords);
        else if (s.op == 'r')
            result = collection->RemoveVariant(s.shader, s.passType, s.keywords);
        else
            result = collection->ContainsVariant(s.shader, s.passType, s.keywords);
        EXPECT_EQ(result, s.result);
    }
    // The second shader is "other": its only variant was removed, but its entry remains. The two
    // variants are pass types 1 and 4 of the first shader; the rejected steps left no entries
    // behind.
    EXPECT_EQ(collection->GetShaderCount(), 2);
    EXPECT_EQ(collection->GetVariantCount(), 2);
    const std::vector<ShaderVariantCollection::VariantInfo>& list = collection->GetShaders().find(PPtr<Shader>(shader.object))->second.variants;
    // Stops the test here on a wrong size, because the next lines index the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].passType, 1) << "pass types ascending";
    EXPECT_EQ(list[1].passType, 4);

    // Equal pass types: by keyword bits from keyword 127 down to 0.
    ShaderKeywordSet low, high, both;
    // Keyword 3 sets a bit in the lower word, keyword 100 bit 36 of the upper one.
    low.Enable(3);
    high.Enable(100);
    both.Enable(3);
    both.Enable(100);
    ShaderVariantCollection::VariantInfo a, b, c;
    a.keywords = low;
    b.keywords = high;
    c.keywords = both;
    // The pass types are all 0, so the words decide. The upper word puts low before high; high and
    // both agree there, and the lower word, 0 against 8, puts high first.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < a);

    // Drops the entry with the empty list along with the filled one.
    collection->Clear();
    EXPECT_EQ(collection->GetShaderCount(), 0);
    EXPECT_FALSE(collection->IsWarmedUp());
}

// Trimming happens at both ends of each name, and names that are blank or empty add no keyword.
TEST(ShaderVariantCollectionList, ScriptKeywordNamesAreTrimmed)
{
    EXPECT_EQ(KeywordSetFromScriptingArray({" FOG_LINEAR\t"}), Keywords("FOG_LINEAR"));
    // In the second name the text runs from index 2 to 10, so 9 characters remain.
    EXPECT_EQ(KeywordSetFromScriptingArray({"FOG_LINEAR", "\t _EMISSION "}), Keywords("FOG_LINEAR _EMISSION"));
    EXPECT_TRUE(KeywordSetFromScriptingArray({" ", "\t\t", ""}).IsEmpty());
}

// Compares the written form with bytes made by a separate script, then reads those same bytes back
// by the plain and the type tree path.
TEST(ShaderVariantCollectionList, StoredBytesEqualTheScriptsAndReadBack)
{
    StreamScopedObject<ShaderVariantCollection> collection(NewObject<ShaderVariantCollection>());
    collection->SetName("Preload");
    // The map is ordered by instance id: "first" is the shader with the lower one.
    StreamScopedObject<Shader> one(NewObject<Shader>());
    StreamScopedObject<Shader> two(NewObject<Shader>());
    // The test does not assume that the object created first has the lower id, but sorts the two
    // itself.
    const bool oneFirst = one->GetInstanceID() < two->GetInstanceID();
    StreamScopedObject<Shader>& first = oneFirst ? one : two;
    StreamScopedObject<Shader>& second = oneFirst ? two : one;
    // Pass type 4 goes in before 1, while the stored list holds 1 first.
    collection->AddVariant(first.object, 4, Keywords("_EMISSION LIGHTMAP_ON"));
    collection->AddVariant(first.object, 1, Keywords("FOG_LINEAR"));
    collection->AddVariant(second.object, 0, ShaderKeywordSet());

    // The script gets the two ids in ascending order, matching the map order of the written
    // entries.
    const std::vector<uint8_t> expected = StreamFromHex(RunShaderTestScript("Warmup", 
        "make_variant_collection_bytes.py", std::to_string(first->GetInstanceID()) + " " + std::to_string(second->GetInstanceID())));
    // Without script output there is nothing to compare or read, so the test ends here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(StreamWriteObject<StreamedBinaryWrite<false> >(*collection), expected);

    StreamScopedObject<ShaderVariantCollection> read(NewObject<ShaderVariantCollection>());
    // Equal sizes show that reading consumed the stored bytes to the end.
    EXPECT_EQ(StreamReadObject<StreamedBinaryRead<false> >(*read, expected), expected.size());
    EXPECT_STREQ(read->GetName(), "Preload");
    EXPECT_EQ(read->GetShaderCount(), 2);
    EXPECT_EQ(read->GetVariantCount(), 3);
    // The names stand in the opposite order from the one added; a keyword set does not depend on
    // it.
    EXPECT_TRUE(read->ContainsVariant(first.object, 4, Keywords("LIGHTMAP_ON _EMISSION")));
    EXPECT_TRUE(read->ContainsVariant(second.object, 0, ShaderKeywordSet()));

    TypeTree tree;
    GenerateTypeTree(*collection, tree, 0);
    // These type names come from the Transfer methods: "map" and "set" are passed explicitly, and
    // "ShaderInfo" and "VariantInfo" come from GetTypeString.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders").Type(), "map");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data").Type(), "pair");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.first").Type(), "PPtr<Shader>");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.second").Type(), "ShaderInfo");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.second.variants").Type(), "set");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.second.variants.Array.data").Type(), "VariantInfo");
    // Keywords are stored as text, not as bits, so the stored form does not rest on keyword
    // numbers.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.second.variants.Array.data.keywords").Type(), "string");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Shaders.Array.data.second.variants.Array.data.passType").Type(), "int");
    StreamScopedObject<ShaderVariantCollection> safe(NewObject<ShaderVariantCollection>());
    // Reads the same bytes with the help of the generated tree.
    StreamSafeRead(*safe, tree, expected);
    EXPECT_EQ(safe->GetVariantCount(), 3);
    EXPECT_TRUE(safe->ContainsVariant(first.object, 1, Keywords("FOG_LINEAR")));
}

// Counts frames on a recording device to tell whether a warm-up really ran, since the flag alone
// would not show a repeat.
TEST(ShaderVariantCollectionWarmUp, RunsOnceUntilTheContentChanges)
{
    ScopedServicesRecordingDevice scope;  // the null device's renderer: nothing is drawn
    StreamScopedObject<ShaderVariantCollection> collection(NewObject<ShaderVariantCollection>());
    StreamScopedObject<Shader> shader(NewObject<Shader>());
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp()) << "set even for an empty collection";
    // An empty collection returns before it asks for the device, so no frame is begun.
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_BeginFrame).empty());

    collection->AddVariant(shader.object, 0, ShaderKeywordSet());
    EXPECT_FALSE(collection->IsWarmedUp());
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    // With a variant listed, the frame begins, the triangle is refused for the null renderer, and
    // leaving WarmUp ends the frame.
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_BeginFrame).size(), 1u);
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_EndFrame).size(), 1u) << "the frame it began is ended";
    collection->WarmUp();
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_BeginFrame).size(), 1u) << "nothing changed";
    // Removing and adding the same variant restores the content, but each change clears the flag,
    // so a second frame follows.
    EXPECT_TRUE(collection->RemoveVariant(shader.object, 0, ShaderKeywordSet()));
    collection->AddVariant(shader.object, 0, ShaderKeywordSet());
    collection->WarmUp();
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_BeginFrame).size(), 2u);
    // Both frames ended before a draw, because preparing the triangle failed.
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_DrawBuffers).empty());
}

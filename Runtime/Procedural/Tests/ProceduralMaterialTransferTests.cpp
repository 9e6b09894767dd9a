// The stored forms of procedural materials and textures: bytes equal to those the Python writer
// lays out from the field tables, read back by the native, byte-swapping and safe readers, and the
// rules each read applies (the legacy flag, the no-cache bit, older layouts, empty names, input
// flags, "Format" out of range).
#include "Procedural/Tests/ProceduralTestSupport.h"

using namespace proceduraltest;

namespace
{
// Describes one material twice, as this JSON for the script and as the setters in Fill, and
// requires both to produce the same bytes. Those bytes then go through three readers, and
// ExpectRead applies the same checks to each result. Older or out-of-range input comes from small
// structures that write a few fields under an existing type name and are read into real objects
// through SafeReadFrom. A change to a stored field has to be made in the JSON and in Fill
// together, and in ExpectRead where it is checked.
const char* kGoldenMaterial = R"({"name": "Wall", "width": 9, "height": 9, "mipmaps": true, "textures": [101, 102],
  "flags": 135168, "loading": 4, "package": 77, "prototype": "Bricks", "rate": 42, "hash": "00112233445566778899aabbccddeeff",
  "inputs": [{"name": "tint", "label": "Tint", "group": "Colors", "visibleIf": "scale > 1", "type": 1,
              "value": [0.25, 0.5, 0.75, 1.0], "texture": 0, "internalType": 3, "internalIndex": 2, "internalIdentifier": 3,
              "componentLabels": ["R", "G", "B", "A"], "minimum": 0.0, "maximum": 1.0, "step": 0.5, "flags": 20,
              "altered": [10, 12], "enum": []},
             {"name": "mode", "label": "", "group": "", "visibleIf": "", "type": 7, "value": [5.0, 0, 0, 0], "texture": 0,
              "internalType": 4, "internalIndex": 5, "internalIdentifier": 6, "componentLabels": [], "minimum": 0.0,
              "maximum": 9.0, "step": 1.0, "flags": 8, "altered": [10], "enum": [[3, "three"], [5, "five"]]}]})";

// Width, height, mipmaps and update rate are not set here, yet the JSON has 9, 9, true and 42, so
// the byte comparison also pins these defaults of a new material.
void Fill(ProceduralMaterial& m)
{
    m.SetName("Wall");
    m.SetFlags(0x21000 | kProceduralNoCache);  // readable, no-cache set in memory
    m.SetLoadingBehavior(kProceduralLoadGenerateCached);
    m.SetSubstancePackage(PPtr<SubstanceArchive>::FromInstanceID(77));
    m.GetTextures().push_back(PPtr<ProceduralTexture>::FromInstanceID(101));
    m.GetTextures().push_back(PPtr<ProceduralTexture>::FromInstanceID(102));
    // MakeInput takes internal type, identifier and index in that order: 3, 3, 2 become the JSON's
    // internalType 3, internalIdentifier 3 and internalIndex 2.
    SubstanceInput tint = MakeInput("tint", 3, 3, 2, {10, 12}, 0.25f, 0.5f, 0.75f, 1.0f);
    tint.label = "Tint";
    tint.group = "Colors";
    tint.visibleIf = "scale > 1";
    tint.componentLabels = {"R", "G", "B", "A"};
    tint.minimum = 0;
    tint.maximum = 1;
    tint.step = 0.5f;
    // The JSON's 20 is 0x14, the cached bit 0x4 plus the clamped bit 0x10.
    tint.flags = kInputClamped | kInputCached;
    SubstanceInput mode = MakeInput("mode", 4, 6, 5, {10}, 5);
    // MakeInput has already set the label "mode label" and, for internal type 4, the type 2. The
    // JSON has an empty label and type 7, so both are overwritten. The flags stay at their
    // default, the JSON's 8.
    mode.label = "";
    mode.type = 7;
    mode.minimum = 0;
    mode.maximum = 9;
    mode.step = 1;
    mode.enumValues = {SubstanceEnumItem{3, "three"}, SubstanceEnumItem{5, "five"}};
    m.GetInputs() = {tint, mode};
    m.SetPrototypeName("Bricks");
    const uint8_t hash[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    std::memcpy(m.GetGenerationData().m_Hash.hashData.bytes, hash, 16);
}

// A failed ASSERT leaves only this helper, so the test still goes on to its next reader; the trace
// puts the reader's name into the failure message.
void ExpectRead(ProceduralMaterial& m, const char* reader)
{
    SCOPED_TRACE(reader);
    EXPECT_STREQ("Wall", m.GetName());
    // The stored no-cache bit is cleared by every read, and the read marks all outputs dirty.
    EXPECT_EQ(m.GetFlags(), uint32_t(kProceduralReadable | kProceduralAllOutputsDirty));
    EXPECT_EQ(m.GetLoadingBehavior(), kProceduralLoadGenerateCached);
    // The sizes are asserted, not just expected, because the lines after them index into the list.
    ASSERT_EQ(m.GetTextures().size(), 2u);
    EXPECT_EQ(m.GetTextures()[1].GetInstanceID(), 102);
    EXPECT_EQ(m.GetSubstancePackage().GetInstanceID(), 77);
    EXPECT_EQ(m.GetPrototypeName(), "Bricks");
    EXPECT_EQ(m.m_AnimationUpdateRate, 42);
    // The last of the 16 hash bytes: a hash cut short or shifted would not end in 0xff.
    EXPECT_EQ(m.GetGenerationData().m_Hash.hashData.bytes[15], 0xff);
    ASSERT_EQ(m.GetInputs().size(), 2u);
    const SubstanceInput& tint = m.GetInputs()[0];
    EXPECT_EQ(tint.label, "Tint");
    EXPECT_EQ(tint.visibleIf, "scale > 1");
    EXPECT_EQ(tint.value.scalar[2], 0.75f);
    EXPECT_EQ(tint.componentLabels.size(), 4u);
    EXPECT_EQ(tint.alteredTexturesUID, (std::set<uint32_t>{10, 12}));
    // Stored with cached (0x4) and clamped: read as clamped and pending, not cached.
    EXPECT_EQ(tint.flags, uint32_t(kInputClamped | kInputPending));
    const SubstanceInput& mode = m.GetInputs()[1];
    ASSERT_EQ(mode.enumValues.size(), 2u);
    EXPECT_EQ(mode.enumValues[1].text, "five");
    EXPECT_EQ(mode.internalIdentifier, 6u);
}

// The material as a file older than its loading behaviour stores it.
struct LegacyMaterial
{
    QorvaStr m_Name = "Old";
    // One size for both directions; the read has to spread the 10 over width and height.
    int32_t m_MaximumSize = 10;
    // No behaviour is stored next to this flag, so the flag alone decides what the read sets.
    uint32_t m_Flags = kProceduralLegacyGenerateAtLoad;
    // Left empty so that the read has to fall back on m_Name, "Old".
    QorvaStr m_PrototypeName;
    // Gives the name of the real class, so the structure's tree passes for a stored
    // ProceduralMaterial.
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Name);
        TRANSFER(m_MaximumSize);
        TRANSFER(m_Flags);
        TRANSFER(m_PrototypeName);
    }
};

// A stored texture with just a name and a "Format" of 7, outside the accepted 0..3. The members
// carry the stored field names, which is why Format has no prefix.
struct StoredTexture
{
    QorvaStr m_Name = "out";
    int32_t Format = 7;
    static const char* GetTypeString() { return "ProceduralTexture"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(Format);
    }
};
}  // namespace

TEST(ProceduralMaterialStoredForm, BytesEqualTheWritersAndReadBackInEveryReader)
{
    Scoped<ProceduralMaterial> material(NewObject<ProceduralMaterial>());
    Fill(*material);
    // The JSON travels through a shell command. Single quotes keep its double quotes, spaces and
    // ">" intact, so the JSON itself must not contain a single quote.
    const std::vector<uint8_t> golden = FromHex(RunScript("procedural_bytes.py", std::string("material '") + kGoldenMaterial + "'"));
    // RunScript gives an empty string when the script cannot be started or prints nothing;
    // stopping here keeps the readers from being run on no data.
    ASSERT_FALSE(golden.empty());
    // Compared as hex text, so a mismatch prints readable bytes.
    EXPECT_EQ(ToHex(golden), ToHex(WriteObject<StreamedBinaryWrite<false> >(*material)));
    // Written with the no-cache bit, cleared in memory afterwards.
    EXPECT_EQ(material->GetFlags() & kProceduralNoCache, 0u);

    TypeTree tree;
    // The tree comes from the object itself and serves twice: its type names are checked here, and
    // the safe reader below uses it as the layout of the golden bytes.
    GenerateTypeTree(*material, tree, 0);
    EXPECT_STREQ("ProceduralMaterial", tree.Root().Type());
    EXPECT_STREQ("PPtr<SubstanceArchive>", tree.Root().FindChildByPath("m_SubstancePackage").Type());
    // Elements of a list sit under "Array.data" in the tree, so a path into an element needs both
    // steps.
    EXPECT_STREQ("PPtr<ProceduralTexture>", tree.Root().FindChildByPath("m_Textures.Array.data").Type());
    EXPECT_STREQ("SubstanceInput", tree.Root().FindChildByPath("m_Inputs.Array.data").Type());
    EXPECT_STREQ("SubstanceValue", tree.Root().FindChildByPath("m_Inputs.Array.data.value").Type());
    EXPECT_STREQ("PPtr<Texture2D>", tree.Root().FindChildByPath("m_Inputs.Array.data.value.texture").Type());
    EXPECT_STREQ("set", tree.Root().FindChildByPath("m_Inputs.Array.data.alteredTexturesUID").Type());
    EXPECT_STREQ("SubstanceEnumItem", tree.Root().FindChildByPath("m_Inputs.Array.data.enumValues.Array.data").Type());
    EXPECT_STREQ("Hash128", tree.Root().FindChildByPath("m_Hash").Type());

    const std::vector<uint8_t> swapped =
        FromHex(RunScript("procedural_bytes.py", std::string("material '") + kGoldenMaterial + "' swap"));
    Scoped<ProceduralMaterial> native(NewObject<ProceduralMaterial>());
    // The count returned must equal the length of the data: a reader that stops early or runs on
    // fails even if the fields checked later look right.
    EXPECT_EQ(golden.size(), ReadObject<StreamedBinaryRead<false> >(*native, golden));
    ExpectRead(*native, "native");
    Scoped<ProceduralMaterial> other(NewObject<ProceduralMaterial>());
    EXPECT_EQ(swapped.size(), ReadObject<StreamedBinaryRead<true> >(*other, swapped));
    ExpectRead(*other, "swapped");
    Scoped<ProceduralMaterial> safe(NewObject<ProceduralMaterial>());
    SafeRead(*safe, tree, golden);
    ExpectRead(*safe, "safe");
}

TEST(ProceduralMaterialStoredForm, OlderLayoutsAndEmptyNames)
{
    // Version 2 with "m_MaximumSize" and the legacy flag, no loading behaviour, no mipmap flag, no
    // prototype name: size 10 × 10, behaviour 1, bit 0 clear, mipmaps on, the object's name.
    Scoped<ProceduralMaterial> material(NewObject<ProceduralMaterial>());
    // Set to false first, so that the true expected below can only come from the read.
    material->m_GenerateMipmaps = false;
    LegacyMaterial legacy;
    SafeReadFrom(legacy, *material);
    EXPECT_EQ(material->m_Width, 10);
    EXPECT_EQ(material->m_Height, 10);
    EXPECT_TRUE(material->m_GenerateMipmaps);
    EXPECT_EQ(material->GetLoadingBehavior(), 1);
    EXPECT_EQ(material->GetFlags() & kProceduralLegacyGenerateAtLoad, 0u);
    EXPECT_NE(material->GetFlags() & kProceduralAllOutputsDirty, 0u);
    EXPECT_EQ(material->GetPrototypeName(), "Old");
    // Flag 0x1 with a stored behaviour: the stored value wins.
    Scoped<ProceduralMaterial> stored(NewObject<ProceduralMaterial>());
    Fill(*stored);
    stored->SetFlags(kProceduralLegacyGenerateAtLoad);
    stored->SetLoadingBehavior(kProceduralLoadBaked);
    // Goes through the current layout, where the behaviour is stored beside the flag, unlike
    // LegacyMaterial above. The flag must still be cleared, but must not replace the stored
    // behaviour.
    const std::vector<uint8_t> bytes = WriteObject<StreamedBinaryWrite<false> >(*stored);
    Scoped<ProceduralMaterial> back(NewObject<ProceduralMaterial>());
    ReadObject<StreamedBinaryRead<false> >(*back, bytes);
    EXPECT_EQ(back->GetLoadingBehavior(), kProceduralLoadBaked);
    EXPECT_EQ(back->GetFlags() & kProceduralLegacyGenerateAtLoad, 0u);
}

TEST(ProceduralMaterialStoredForm, DefaultsOfInputsRecordsAndTextures)
{
    const SubstanceInput input;
    EXPECT_EQ(input.type, 1);
    EXPECT_EQ(input.flags, 8u);
    uint32_t low, high;
    // The bits are compared instead of the values: 0xff7fffff is the lowest finite float and
    // 0x7f7fffff the highest, so an input without limits covers the whole finite range.
    std::memcpy(&low, &input.minimum, 4);
    std::memcpy(&high, &input.maximum, 4);
    EXPECT_EQ(low, 0xff7fffffu);
    EXPECT_EQ(high, 0x7f7fffffu);
    const ProceduralTextureOutputRecord record;
    EXPECT_TRUE(record.alphaSourceIsGrayscale);
    // Joining the fields with OR checks four zeros in one line; a single set bit in one of them
    // makes the result nonzero.
    EXPECT_EQ(record.substanceTextureUID | uint64_t(record.format) | uint64_t(record.mipmaps) | uint64_t(record.uploadState), 0u);
    // A texture's "Format" outside 0..3 reads as 0.
    Scoped<ProceduralTexture> texture(NewObject<ProceduralTexture>());
    // A new record already has format 0, so it is set to 1 first; otherwise a read that left the
    // field alone would pass too.
    texture->GetRecord().format = 1;
    StoredTexture stored;
    SafeReadFrom(stored, *texture);
    EXPECT_EQ(texture->GetRecord().format, 0);
    EXPECT_STREQ("out", texture->GetName());
    EXPECT_EQ(GetProceduralOutputTextureFormat(2), 10);
    // The mapping does not treat 7 as 0: it gives 4 for 7 but 12 for 0. Turning 7 into 0 is done
    // by the read, not by this function.
    EXPECT_EQ(GetProceduralOutputTextureFormat(7), 4);
    EXPECT_EQ(GetProceduralOutputTextureFormat(0), 12);
}

TEST(ProceduralTextureStoredForm, ATextureReadsBackInEveryReader)
{
    Scoped<ProceduralTexture> texture(NewObject<ProceduralTexture>());
    texture->SetName("diffuse");
    ProceduralTextureOutputRecord& r = texture->GetRecord();
    // Both halves of the 64-bit value are set, 10 above and 77 below, so losing or exchanging
    // either half shows up.
    r.substanceTextureUID = (uint64_t(10) << 32) | 77;
    r.type = 3;
    r.alphaSource = 5;
    r.alphaSourceUID = uint64_t(11) << 32;
    // The opposite of the default true, so a reader that skips the field is caught.
    r.alphaSourceIsGrayscale = false;
    r.alphaSourceIsInverted = true;
    r.mipmaps = 0;
    r.format = 2;
    texture->GetBakedData() = {1, 2, 3, 4, 5};
    texture->GetBakedParameters() = ProceduralTextureParameters{2, 1, 1, 4};
    texture->SetUsageMode(3);
    const std::vector<uint8_t> bytes = WriteObject<StreamedBinaryWrite<false> >(*texture);
    TypeTree tree;
    GenerateTypeTree(*texture, tree, 0);
    EXPECT_STREQ("UInt64", tree.Root().FindChildByPath("m_SubstanceTextureUID").Type());
    EXPECT_STREQ("TextureParameters", tree.Root().FindChildByPath("m_BakedParameters").Type());
    EXPECT_STREQ("GLTextureSettings", tree.Root().FindChildByPath("m_TextureSettings").Type());
    // Pass 0 reads with the streamed reader and also checks the byte count; pass 1 reads the same
    // bytes through the tree.
    for (int reader = 0; reader < 2; ++reader)
    {
        // A new object for each pass, so values left by the first reader cannot hide a failure of
        // the second.
        Scoped<ProceduralTexture> read(NewObject<ProceduralTexture>());
        if (reader == 0)
            EXPECT_EQ(bytes.size(), ReadObject<StreamedBinaryRead<false> >(*read, bytes));
        else
            SafeRead(*read, tree, bytes);
        const ProceduralTextureOutputRecord& b = read->GetRecord();
        EXPECT_EQ(b.substanceTextureUID, r.substanceTextureUID);
        EXPECT_EQ(b.alphaSourceUID, r.alphaSourceUID);
        EXPECT_EQ(b.alphaSource, 5);
        EXPECT_FALSE(b.alphaSourceIsGrayscale);
        EXPECT_TRUE(b.alphaSourceIsInverted);
        EXPECT_EQ(b.format, 2);
        EXPECT_EQ(read->GetBakedData().size(), 5u);
        EXPECT_EQ(read->GetBakedParameters().width, 2);
        EXPECT_EQ(read->GetUsageMode(), 3);
    }
}

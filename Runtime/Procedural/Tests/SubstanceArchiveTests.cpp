// The archive's stored form against the Python writer in every reader, its linked-binary store and
// the content's life beyond the archive.
#include "Procedural/SubstanceArchive.h"
#include "Procedural/Tests/ProceduralTestSupport.h"

using namespace proceduraltest;

namespace
{
// The archive as an older file stores it: the name only.
struct NameOnly
{
    // The test leaves this default unchanged, so it is the name the archive must have after the
    // read.
    QorvaStr m_Name = "Bare";
    // The stored data carry the archive's type name although they come from this struct.
    static const char* GetTypeString() { return "SubstanceArchive"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
    }
};
}  // namespace

TEST(SubstanceArchive, StoredBytesEqualTheWritersAndReadBackInEveryReader)
{
    const std::vector<uint8_t> package = {1, 2, 3, 4, 5, 6, 7};
    Scoped<SubstanceArchive> archive(NewObject<SubstanceArchive>());
    archive->SetName("Bricks");
    archive->GetContent()->GetPackageData().assign(package.begin(), package.end());
    // The expected bytes come from a separate writer, so a mistake shared by the engine's writer
    // and readers would still show.
    const std::vector<uint8_t> golden = FromHex(RunScript("procedural_bytes.py", "archive Bricks " + ToHex(package)));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, WriteObject<StreamedBinaryWrite<false> >(*archive));

    // The same archive in the opposite byte order, for the swapping reader.
    const std::vector<uint8_t> swapped = FromHex(RunScript("procedural_bytes.py", "archive Bricks " + ToHex(package) + " swap"));
    TypeTree tree;
    GenerateTypeTree(*archive, tree, 0);
    EXPECT_STREQ("SubstanceArchive", tree.Root().Type());
    EXPECT_STREQ("vector", tree.Root().FindChildByPath("m_PackageData").Type());
    EXPECT_STREQ("UInt8", tree.Root().FindChildByPath("m_PackageData.Array.data").Type());
    // Readers 0 and 1 also return how many bytes they consumed; comparing this with the full size
    // catches a field that was skipped or read too far. Reader 2 goes by the type tree generated
    // above instead.
    for (int reader = 0; reader < 3; ++reader)
    {
        Scoped<SubstanceArchive> read(NewObject<SubstanceArchive>());
        if (reader == 0)
            EXPECT_EQ(golden.size(), ReadObject<StreamedBinaryRead<false> >(*read, golden));
        else if (reader == 1)
            EXPECT_EQ(swapped.size(), ReadObject<StreamedBinaryRead<true> >(*read, swapped));
        else
            SafeRead(*read, tree, golden);
        EXPECT_STREQ("Bricks", read->GetName()) << reader;
        const dynamic_array<uint8_t>& bytes = read->GetContent()->GetPackageData();
        EXPECT_EQ(package, std::vector<uint8_t>(bytes.begin(), bytes.end())) << reader;
        // Waking ties the content to the object it was read into, so the owner must be the new
        // object's ID.
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(read->GetContent()->ownerInstanceID, read->GetInstanceID());
    }
    // Data without "m_PackageData" keep an empty package.
    Scoped<SubstanceArchive> bare(NewObject<SubstanceArchive>());
    NameOnly stored;
    SafeReadFrom(stored, *bare);
    EXPECT_STREQ("Bare", bare->GetName());
    EXPECT_TRUE(bare->GetContent()->GetPackageData().empty());
}

TEST(SubstanceArchive, LinkedBinariesAreSavedOncePerNameAndOutliveTheArchive)
{
    StartLog();
    // A plain pointer rather than Scoped, because the test destroys the archive itself halfway
    // through.
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    SubstancePackageContent* content = archive->GetContent();
    const uint8_t first[] = {9, 8, 7}, second[] = {1};
    EXPECT_EQ(nullptr, content->GetLinkedBinaryData("proto"));
    EXPECT_FALSE(content->HasLinkedBinaryData("proto"));
    EXPECT_TRUE(content->SaveLinkedBinaryData("proto", first, sizeof(first)));
    // A name that is already taken is refused with one message, and the first three bytes stay as
    // they were, as the compare and the size below show.
    EXPECT_FALSE(content->SaveLinkedBinaryData("proto", second, sizeof(second)));
    EXPECT_EQ(1, CountLogged("Trying to save linked substance data to a package that already has it"));
    ASSERT_TRUE(content->HasLinkedBinaryData("proto"));
    EXPECT_EQ(0, std::memcmp(content->GetLinkedBinaryData("proto"), first, sizeof(first)));
    EXPECT_EQ(sizeof(first), content->GetLinkedBinarySize("proto"));
    EXPECT_EQ(nullptr, content->GetLinkedBinaryData("other"));
    // A material's reference keeps the bytes after the archive is gone.
    content->GetPackageData().push_back(42);
    // The reference must be taken before the archive is destroyed. The archive gives up its own,
    // which leaves a count of 1.
    content->AddReference();
    DestroySingleObject(archive);
    EXPECT_EQ(1, content->GetReferenceCount());
    EXPECT_EQ(42, content->GetPackageData()[0]);
    // This gives back the last reference, so the content must not be used after it.
    content->Release();
}

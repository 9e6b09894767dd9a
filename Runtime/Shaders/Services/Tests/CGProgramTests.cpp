// CGProgram (class 109): registered under its name and id, and stored exactly as a text asset.
#include "Shaders/Services/CGProgram.h"
#include "Shaders/Tests/StreamTestSupport.h"

// Name and id are looked up in both directions, so a class registered one way only fails here. A
// fresh object starts with its strings empty.
TEST(CGProgramAsset, IsATextAssetClassWithItsOwnId)
{
    EXPECT_STREQ(Object::ClassIDToString(109), "CGProgram");
    EXPECT_EQ(Object::StringToClassID("CGProgram"), 109);
    StreamScopedObject<CGProgram> program(NewObject<CGProgram>());
    EXPECT_EQ(program->GetClassID(), 109);
    EXPECT_TRUE(program->IsDerivedFrom(kClassIDTextAsset));
    EXPECT_TRUE(program->GetScript().empty());
    EXPECT_TRUE(program->GetScriptClassName().empty());
    EXPECT_TRUE(program->GetSourceText().empty());
}

TEST(CGProgramAsset, ReadsAndWritesTheBytesOfATextAsset)
{
    StreamScopedObject<TextAsset> text(NewObject<TextAsset>());
    text->SetName("Lighting.cginc");
    // The length is given because the text holds a NUL: 38 characters of code, the newline, the
    // NUL and 5 letters make 45. Read as a plain C string it would end after 39, and the bytes
    // past the NUL would go untested.
    text->SetScriptDirect(QorvaStr("float4 Shade(float3 n) { return n.y; }\n\0bytes", 45));
    const std::vector<uint8_t> native = StreamWriteObject<StreamedBinaryWrite<false> >(*text);

    // Native reader, then written back: the same bytes.
    StreamScopedObject<CGProgram> program(NewObject<CGProgram>());
    // The reader returns the bytes it used, so equality means none were left over.
    EXPECT_EQ(native.size(), StreamReadObject<StreamedBinaryRead<false> >(*program, native));
    EXPECT_STREQ(program->GetName(), "Lighting.cginc");
    EXPECT_EQ(program->GetScript(), text->GetScript());
    EXPECT_EQ(StreamWriteObject<StreamedBinaryWrite<false> >(*program), native);

    // The type tree is the text asset's under the class's own name; the safe reader reads it.
    TypeTree textTree, programTree;
    GenerateTypeTree(*text, textTree, 0);
    GenerateTypeTree(*program, programTree, 0);
    EXPECT_STREQ(programTree.Root().Type(), "CGProgram");
    // The loop below ends when the first tree runs out, so this count is what catches extra nodes
    // in the second.
    EXPECT_EQ(programTree.GetNodeCount(), textTree.GetNodeCount());
    int fields = 0;
    for (TypeTreeIterator a = textTree.Root().FirstChild(), b = programTree.Root().FirstChild(); !a.IsNull(); a = a.Next(), b = b.Next(), ++fields)
    {
        ASSERT_FALSE(b.IsNull());
        EXPECT_TRUE(TypeTreeIterator::Equal(a, b)) << a.Name();
    }
    EXPECT_EQ(fields, 3) << "m_Name, m_Script, m_PathName";
    StreamScopedObject<CGProgram> safe(NewObject<CGProgram>());
    // Tree and data both come from the text asset, not from a CGProgram.
    StreamSafeRead(*safe, textTree, native);
    EXPECT_STREQ(safe->GetName(), "Lighting.cginc");
    EXPECT_EQ(safe->GetScript(), text->GetScript());
}

// Compiled sub-program records written by an independent script (Data/Blob/make_subprogram_blobs.py)
// read back field by field; every truncation, another version and missing padding give null.

#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/ParsedShaderDump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace Tinctor;

namespace
{
std::vector<uint8_t> ReadBlobFile(const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Shaders/Tinctor/Tests/Data/Blob/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(SubProgramBlob, ScriptWrittenRecordReadsBackFieldByField)
{
    const std::vector<uint8_t> bytes = ReadBlobFile("subprogram.bin");
    ASSERT_EQ(472u, bytes.size());
    EXPECT_EQ(9, GetSubProgramBlobType(bytes.data(), bytes.data() + bytes.size()));
    std::unique_ptr<ParsedSubProgram> p(ReadSubProgramFromBlob(bytes.data(), bytes.data() + bytes.size()));
    ASSERT_TRUE(p);
    // Bindings: 0->0, 3->4, 7->27; (1, -1) marks the source only; target 99 lies outside the
    // record and binds nothing. The stored source mask 0x80 is OR-ed in afterwards.
    // The first buffer entry holds the constants outside any buffer; the texture with extra word
    // 0xFFFFFF02 has no sampler and dimension 2; resource kind 7 is skipped.
    EXPECT_EQ("type 9 index -1 code \"#version 330\nvoid main(){}\"\n"
              "channels targets 0x8000011 sources 0x8f 0<-0 4<-3 27<-7\n"
              "keywords SHADOWS_SCREEN BLOB_ON\n"
              "vector \"_Outside\" index 16 array 0 type 0 dim 4\n"
              "matrix \"_OutMatrix\" index 32 array 2 type 3 rows 4\n"
              "texture \"_MainTex\" index 3 sampler 1 dim 2\n"
              "texture \"_NoSampler\" index 4 sampler -1 dim 2\n"
              "buffer \"_Buf\" index 5\n"
              "cbuffer \"PerDraw\" size 112\n"
              "  matrix \"_InMatrix\" index 64 array 0 type 0 rows 3\n"
              "  vector \"_InBuffer\" index 0 array 4 type 1 dim 3\n"
              "cbuffer \"Empty\" size 16\n"
              "bindcb \"PerDraw\" index 1\n",
              DumpParsedSubProgram(*p, ""));
}

TEST(SubProgramBlob, EveryTruncationOtherVersionAndMissingPaddingGiveNull)
{
    std::vector<uint8_t> bytes = ReadBlobFile("subprogram.bin");
    ASSERT_FALSE(bytes.empty());
    // Every proper prefix is short somewhere (the record ends with its last resource).
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        std::unique_ptr<ParsedSubProgram> p(ReadSubProgramFromBlob(prefix.data(), prefix.data() + prefix.size()));
        EXPECT_FALSE(p) << length;
    }
    // Eight bytes with the right version: a type, but no record.
    EXPECT_EQ(9, GetSubProgramBlobType(bytes.data(), bytes.data() + 8));
    EXPECT_EQ(nullptr, ReadSubProgramFromBlob(bytes.data(), bytes.data() + 8));
    EXPECT_EQ(0, GetSubProgramBlobType(bytes.data(), bytes.data() + 7));
    // Bytes after the record are ignored.
    std::vector<uint8_t> longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_NE(nullptr, std::unique_ptr<ParsedSubProgram>(ReadSubProgramFromBlob(longer.data(), longer.data() + longer.size())));

    std::vector<uint8_t> otherVersion = bytes;
    otherVersion[0] ^= 1;
    EXPECT_EQ(0, GetSubProgramBlobType(otherVersion.data(), otherVersion.data() + otherVersion.size()));
    EXPECT_EQ(nullptr, ReadSubProgramFromBlob(otherVersion.data(), otherVersion.data() + otherVersion.size()));

    // The first keyword "BLOB_ON" (7 bytes) is padded to 8: drop the padding byte and the rest shifts.
    std::vector<uint8_t> unpadded = bytes;
    const size_t firstKeyword = 6 * 4;
    ASSERT_EQ(7u, unpadded[firstKeyword]);
    unpadded.erase(unpadded.begin() + firstKeyword + 4 + 7);
    EXPECT_EQ(nullptr, ReadSubProgramFromBlob(unpadded.data(), unpadded.data() + unpadded.size()));
    // A length word past the end.
    std::vector<uint8_t> huge = bytes;
    huge[firstKeyword + 3] = 0x7F;
    EXPECT_EQ(nullptr, ReadSubProgramFromBlob(huge.data(), huge.data() + huge.size()));
    EXPECT_EQ(nullptr, ReadSubProgramFromBlob(nullptr, nullptr));
}

// The device's built-in programs, made at build time from the source both Shader Model 4/5 devices
// share, are the bytes the device had before: the same names in the same order, sizes and MD5s as
// recorded from the table the hand-kept generator wrote.
#include "GfxDevice/ShaderModel/ProgramGolden.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"

#include <gtest/gtest.h>

TEST(D3D11BuiltinPrograms, AreTheBytesRecordedBeforeTheSharedSource)
{
    const std::vector<ProgramGoldenEntry> golden = ReadProgramGolden(QORVA_SHADER_MODEL_GOLDEN, "d3d11");
    ASSERT_EQ(golden.size(), 14u) << "two blit programs and twelve skinning programs";
    size_t count = 0;
    const D3D11BuiltinProgram* programs = GetD3D11BuiltinPrograms(&count);
    ASSERT_EQ(count, golden.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(golden[i].name);
        EXPECT_EQ(programs[i].name, golden[i].name);
        EXPECT_EQ(programs[i].size, golden[i].size);
        EXPECT_EQ(ProgramMD5(programs[i].bytes, programs[i].size), golden[i].md5);
    }
}

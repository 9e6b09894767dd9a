// The device's skinning programs, made at build time from the source both Shader Model 4/5 devices
// share, are the bytes the device had before: the same names at the same indices, sizes and MD5s as
// recorded from the table the hand-kept generator wrote.
#include "GfxDevice/ShaderModel/ProgramGolden.h"
#include "GfxDevice/d3d12/D3D12Skinning.h"

#include <gtest/gtest.h>

TEST(D3D12SkinningTable, TheProgramsAreTheBytesRecordedBeforeTheSharedSource)
{
    const std::vector<ProgramGoldenEntry> golden = ReadProgramGolden(QORVA_SHADER_MODEL_GOLDEN, "d3d12");
    ASSERT_EQ(golden.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(golden[i].name);
        const D3D12SkinningProgram& program = GetD3D12SkinningProgram(i);
        EXPECT_EQ(program.name, golden[i].name);
        EXPECT_EQ(program.size, golden[i].size);
        EXPECT_EQ(ProgramMD5(program.code, program.size), golden[i].md5);
    }
}

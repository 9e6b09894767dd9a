// The default runtime shader (the error shader's) is shared by every shader that fell back to it:
// cleaning it up must leave none of them holding it.
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

TEST(ShaderDefaultLifetime, ShadersOnTheDefaultLetItGoWhenItIsCleanedUp)
{
    ScopedObject<Shader> fallen;  // outlives the default
    {
        ScopedDefaultShader error;
        SetTestScript(*fallen, kUsableShaderText("A"));
        QueueShaderForErrorShader(fallen->GetInstanceID());
        ProcessPendingShaderFailures();
        ASSERT_EQ(GetDefaultRuntimeShader(), fallen->GetRuntimeShader());
    }
    // The shader no longer points at the freed default; destroying it frees nothing twice.
    EXPECT_EQ(nullptr, fallen->GetRuntimeShader());
    EXPECT_EQ(nullptr, GetDefaultRuntimeShader());
}

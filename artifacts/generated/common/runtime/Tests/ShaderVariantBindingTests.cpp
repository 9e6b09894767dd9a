// The shader variant collection bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings).

#include "RenderingBindingChecks.h"

#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The shader the script's variants name (found by the script by its name).
class ShaderVariantBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Shader = NewObject<Shader>();
        ASSERT_TRUE(m_Shader->SetScript(QorvaStr("Shader \"Binding/Variants\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
                                                "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }")));
    }
    void TearDown() override { DestroySingleObject(m_Shader); }

    Shader* m_Shader = nullptr;
};

// Keywords are trimmed and empty ones skipped, so the same set in another order is no new
// variant; a missing shader or a pass type past the last is refused.
TEST_F(ShaderVariantBindings, VariantsAreAddedOnceAndLookedUpByTheirKeywordSet)
{
    const std::vector<std::string> expected = {"add True False True False False",
                                               "counts 1 2",
                                               "contains True False",
                                               "remove True False 1",
                                               "warm False True",
                                               "cleared 0 0",
                                               "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("ShaderVariants")), expected);
}
}  // namespace

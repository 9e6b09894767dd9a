// The graphics settings bindings called from C# in the hosted runtime, on a graphics settings
// manager the test puts in its slot, and on none.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Objects/BaseClasses/GameManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class GraphicsSettingsBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(kGraphicsSettings);
        m_Settings = NewObject<GraphicsSettings>();
        m_Settings->Reset();
        SetManagerInContext(kGraphicsSettings, m_Settings);
        for (const char* name : {"Custom/Flare", "Custom/Halo"})
        {
            Shader* shader = NewObject<Shader>();
            // Named by its text (the device runs no programs here, so the shader is not supported).
            shader->SetScript(QorvaStr("Shader \"") + name + "\" { SubShader { Pass { } } }");
        }
    }
    void TearDown() override
    {
        SetManagerInContext(kGraphicsSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }

    Object* m_Previous = nullptr;
    GraphicsSettings* m_Settings = nullptr;
};
}  // namespace

// Modes per step (order: deferred shading, deferred reflections, legacy deferred, screen-space
// shadows, depth normals, halo, flare, motion vectors); a value that names no step reaches the
// deferred shading entry; custom shaders set and read back; null and a destroyed shader clear one.
TEST_F(GraphicsSettingsBindings, ModesAndCustomShadersPerStep)
{
    const std::vector<std::string> expected = {"start 11111111", "modes 11101112", "not a step 01101112 0",
                                               "found True", "custom True True True", "cleared True True", "destroyed argument True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("GraphicsSettingsAnswers")), expected);
    EXPECT_EQ(m_Settings->GetShaderMode(kBuiltinShaderScreenSpaceShadows), 0);
    EXPECT_EQ(m_Settings->GetShaderMode(kBuiltinShaderMotionVectors), 2);
    EXPECT_EQ(m_Settings->GetShaderMode(kBuiltinShaderDeferredShading), 0);
    EXPECT_EQ(m_Settings->GetCustomShader(kBuiltinShaderLensFlare).GetInstanceID(), 0);
    EXPECT_EQ(m_Settings->GetCustomShader(kBuiltinShaderLightHalo).GetInstanceID(), 0);
    Shader* halo = m_Settings->GetCustomShader(kBuiltinShaderDeferredReflections);
    ASSERT_NE(halo, nullptr);
    EXPECT_STREQ(halo->GetName(), "Custom/Halo");
    DestroySingleObject(halo);
}

// Without the manager: reads answer mode 1 and no shader; a change is not kept and says so once.
TEST(GraphicsSettingsWithoutManager, DefaultsAndAnUnkeptChange)
{
    Object* previous = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerInContext(kGraphicsSettings, nullptr);
    LogEntryRecorder log;
    EXPECT_EQ(RenderingCheck("NoGraphicsSettingsAnswers"), "none 1 True");
    const auto entries = log.Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.first == "GraphicsSettings: there are no graphics settings; the change is not kept"; }),
              1);
    SetManagerInContext(kGraphicsSettings, previous);
}

// SystemInfo.supportsMotionVectors: the motion-vector step's shader of these settings is set and runs
// its own programs, and the device renders two-channel half-float textures (format 13); any one
// missing answers False.
TEST_F(GraphicsSettingsBindings, SupportsMotionVectorsNeedsItsShaderAndTheFormat)
{
    Shader* runs = NewObject<Shader>();
    ASSERT_TRUE(runs->SetScript(QorvaStr(
        "Shader \"Test/Motion\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } "
        "Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } } }")));
    Shader* none = NewObject<Shader>();
    none->SetScript(QorvaStr("Shader \"Test/MotionWithoutPrograms\" { SubShader { Pass { } } }"));
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities saved = caps;
    caps.hasRenderToTexture = true;
    const struct
    {
        Shader* shader;
        bool halfRG;
        const char* answer;
    } cases[] = {{runs, true, "True"}, {runs, false, "False"}, {none, true, "False"}, {nullptr, true, "False"}};
    for (const auto& c : cases)
    {
        m_Settings->SetCustomShader(kBuiltinShaderMotionVectors, c.shader);
        caps.supportsRenderTextureFormat[13] = c.halfRG;
        EXPECT_EQ(RenderingCheck("SupportsMotionVectorsAnswer"), c.answer)
            << (c.shader ? c.shader->GetName() : "no shader") << " half RG " << c.halfRG;
    }
    caps = saved;
    m_Settings->SetCustomShader(kBuiltinShaderMotionVectors, nullptr);
    DestroySingleObject(none);
    DestroySingleObject(runs);
}

// Visibility expressions of inputs and preset texts: one table of expressions with their values and
// exact messages, the preset text's layout, and presets applied back.
#include "Procedural/SubstancePresets.h"
#include "Procedural/Tests/ProceduralTestSupport.h"
#include "Procedural/VisibleIfEvaluator.h"

using namespace proceduraltest;

namespace
{
// A material with the inputs the expressions name: size (int 512), tiling (float2 1, 3), enabled
// (boolean 0), a (float 2), color (float3), $randomseed (int 3), a texture.
ProceduralMaterial* ExpressionMaterial()
{
    // The second argument of MakeInput is the kind that decides the component count: 0 to 2 here
    // stand for one, two and three floats. The values follow the braces, so tiling is x = 1, y =
    // 3.
    ProceduralMaterial* m = NewObject<ProceduralMaterial>();
    m->SetName("Expr");
    SubstanceInput size = MakeInput("size", 4, 1, 0, {}, 512);
    SubstanceInput tiling = MakeInput("tiling", 1, 2, 1, {}, 1, 3);
    SubstanceInput enabled = MakeInput("enabled", 0, 3, 2, {}, 0);
    // The evaluator reads an input whose type is 0 as a boolean and others as numbers. The input a
    // has to stay a number, since "input.a == 2" would otherwise compare 1 with 2.
    enabled.type = 0;
    SubstanceInput a = MakeInput("a", 0, 4, 3, {}, 2);
    SubstanceInput color = MakeInput("color", 2, 5, 4, {}, 0.1f, 0.2f, 0.3f);
    SubstanceInput seed = MakeInput("seed", 4, 6, 5, {}, 3);
    // The name stays "seed" and only the label differs, so the table's "$randomseed" rows pass
    // only if the lookup goes by label as well.
    seed.label = "$randomseed";
    SubstanceInput picture = MakeInput("picture", 5, 7, 6, {});
    // size must stay first: the table test writes its expressions to element 0 and then asks about
    // "size".
    m->GetInputs() = {size, tiling, enabled, a, color, seed, picture};
    return m;
}

const char* const kPrefix = "ProceduralInput VisibleIf evaluator error: ";
}  // namespace

// Each row runs through the public query, so tokenizing, reordering and evaluating are checked
// together. A row fixes the result and also the exact messages in order, because many faulty
// expressions end as visible and the result alone would not tell them apart.
TEST(VisibleIf, ExpressionsEvaluateWithTheirMessages)
{
    Scoped<ProceduralMaterial> m(ExpressionMaterial());
    const std::string notEnough = std::string(kPrefix) + "not enough operands during RPN evaluation.";
    const std::string unrecognized = std::string(kPrefix) + "unrecognized operand during RPN evaluation.";
    const struct
    {
        const char* expression;
        bool visible;
        // Some rows follow from the reordering. "!!input.enabled" becomes !, enabled, !, so the
        // first ! finds no operand and one message is logged. "(input.a > 1" leaves its bracket in
        // the queue, which logs the same message twice and keeps the comparison's result: true for
        // 2 > 1, false for 2 > 3.
        std::vector<std::string> messages;
    } cases[] = {
        {"input.size > 256 && input.tiling.y < 2", false, {}},
        {"input.size > 256 && input.tiling.y < 4", true, {}},
        {"input[\"$randomseed\"] == 3", true, {}},
        {"input[\"$randomseed\"] == 4", false, {}},
        {"!input.enabled", true, {}},
        {"!!input.enabled", true, {notEnough}},
        {"-input.a * 2 == -4", true, {}},
        {"input.a - -1 == 3", true, {}},
        {"input.missing", true, {}},
        {"input.x > 0 && input.color.w", true, {std::string(kPrefix) + "component w does not exist for input color.", notEnough}},
        {"(input.a > 1", true, {unrecognized, unrecognized}},
        {"(input.a > 3", false, {unrecognized, unrecognized}},
        {"input.a > 1)", true, {std::string(kPrefix) + "mismatched parentheses."}},
        {"truex", true, {std::string(kPrefix) + "unrecognized token at the end of the visibleIf expression: x"}},
        {"false || input.a == 2", true, {}},
        {"1 / 0 > 1000", true, {}},
        {"[input.size + 2] * 2 >= 1028", true, {}},
        {"input.a input.a", true, {std::string(kPrefix) + "too many operands left in the stack at the end of RPN evaluation."}},
        {"input[\"seed", true, {}},  // no closing quote and bracket: the identifier is still taken
        {"", true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        StartLog();
        // The expression replaces the one from the row before; the material and its values stay
        // the same through the whole loop.
        m->GetInputs()[0].visibleIf = c.expression;
        EXPECT_EQ(m->IsProceduralPropertyVisible("size"), c.visible);
        std::vector<std::string> logged;
        // Only lines that start with the evaluator's prefix count, cut at the first line break, so
        // other log output and trailing text cannot upset the comparison.
        for (const std::string& line : LogLines())
            if (line.rfind("ProceduralInput", 0) == 0)
                logged.push_back(line.substr(0, line.find('\n')));
        EXPECT_EQ(logged, c.messages);
    }
    StartLog();
    // An unknown name counts as visible but leaves one warning, which gives the material's name
    // and the name asked for.
    EXPECT_TRUE(m->IsProceduralPropertyVisible("nothing"));
    EXPECT_EQ(CountLogged("ProceduralMaterial Expr does not have an input named or labeled 'nothing'."), 1);
}

TEST(SubstancePresets, TheTextLayoutAndItsValues)
{
    // Without inputs the preset is just the frame, so this compares the whole text, including the
    // material's name used twice in pkgurl.
    Scoped<ProceduralMaterial> empty(NewObject<ProceduralMaterial>());
    empty->SetName("M");
    EXPECT_EQ(empty->GetPreset(), "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                                  " <sbspreset pkgurl=\"pkg://M/M\" description=\"Exported from Qorva\" label=\"qorva\">\n"
                                  " </sbspreset>\n"
                                  "</sbspresets>\n");
    Scoped<ProceduralMaterial> m(NewObject<ProceduralMaterial>());
    m->SetName("M");
    // One input for each way of writing a value: floats with six decimals, an integer cut to a
    // whole number (2.9 gives 2, not 3), and two types, 5 and 7, that keep their line but have an
    // empty value.
    m->GetInputs() = {MakeInput("color", 2, 11, 0, {}, 1, 0.5f, 2), MakeInput("count", 4, 12, 1, {}, 2.9f),
                      MakeInput("picture", 5, 13, 2, {}), MakeInput("odd", 7, 14, 3, {}, 5)};
    const std::string text = m->GetPreset().c_str();
    EXPECT_NE(text.find(" <presetinput identifier=\"color\" uid=\"11\" type=\"2\" value=\"1.000000,0.500000,2.000000\"/>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" <presetinput identifier=\"count\" uid=\"12\" type=\"4\" value=\"2\"/>\n"), std::string::npos);
    EXPECT_NE(text.find(" <presetinput identifier=\"picture\" uid=\"13\" type=\"5\" value=\"\"/>\n"), std::string::npos);
    EXPECT_NE(text.find(" <presetinput identifier=\"odd\" uid=\"14\" type=\"7\" value=\"\"/>\n"), std::string::npos);
    std::vector<QorvaStr> values;
    // The result is the number of comma-separated parts. An empty part is counted and kept, so
    // "1,,3" gives 3 and the later parts keep their positions.
    EXPECT_EQ(ParsePresetAttribute(values, "value", " <presetinput identifier=\"x\" value=\"1,,3\"/>"), 3);
    EXPECT_EQ(values[1], "");
    // The attribute must be written without spaces around the equals sign; otherwise it counts as
    // absent, with the same 0 as a missing name.
    EXPECT_EQ(ParsePresetAttribute(values, "value", " <presetinput value = \"1\"/>"), 0);
    EXPECT_EQ(ParsePresetAttribute(values, "missing", " <presetinput value=\"1\"/>"), 0);
}

TEST(SubstancePresets, APresetAppliesEveryInputButImagesAndTheSize)
{
    CreateSubstanceSystem();
    SubstanceArchive* archive = MakeArchive(BricksPackage());
    ProceduralMaterial* source = MakeMaterial(archive, "Source");
    ProceduralMaterial* target = MakeMaterial(archive, "Target");
    // The size differs from the 5 that the target is expected to keep, so a size taken over from
    // the preset would show.
    const float tint[4] = {0.9f, 0.8f, 0.7f, 0.6f}, size[4] = {7, 7, 0, 0};
    source->SetProceduralVector("tint", tint);
    source->SetProceduralVector("$outputsize", size);
    source->SetProceduralFloat("$randomseed", 5);
    source->SetProceduralFloat("scale", 9);
    QorvaStr text = source->GetPreset();
    // Lines that do not fit are skipped: an unknown identifier, a count mismatch.
    text.insert(text.find(" </sbspreset>"), " <presetinput identifier=\"nothing\" uid=\"1\" type=\"0\" value=\"1\"/>\n"
                                            " <presetinput identifier=\"scale\" uid=\"4\" type=\"0\" value=\"1,2\"/>\n");
    // Compared as a difference, because creating the target may already have changed the counter.
    const int before = target->m_PendingGenerationCount;
    EXPECT_TRUE(target->SetPreset(text));
    EXPECT_EQ(target->m_PendingGenerationCount, before + 1);  // one rebuild
    float value[4];
    target->GetProceduralVector("tint", value);
    // Exact comparison works because 0.9f written with six decimals reads back as the same float.
    EXPECT_EQ(value[0], 0.9f);
    EXPECT_EQ(value[3], 0.6f);
    EXPECT_EQ(target->GetProceduralFloat("$randomseed"), 5.0f);
    EXPECT_EQ(target->GetProceduralFloat("scale"), 9.0f);
    target->GetProceduralVector("$outputsize", value);
    EXPECT_EQ(value[0], 5.0f);  // never taken from presets
    const struct
    {
        const char* name;
        const char* text;
    } refused[] = {{"empty", ""}, {"no version", "<sbspresets count=\"1\">\n"}, {"another version", "<sbspresets formatversion=\"2.0\">\n"}};
    // A refused text must return false and also leave the counter alone, so that it starts no
    // rebuild.
    for (const auto& r : refused)
    {
        const int count = target->m_PendingGenerationCount;
        EXPECT_FALSE(target->SetPreset(r.text)) << r.name;
        EXPECT_EQ(target->m_PendingGenerationCount, count) << r.name;
    }
    // The generations requested above are waited for before teardown, which then runs in reverse
    // order of creation: materials, archive, system.
    GetSubstanceSystem()->WaitForAll();
    DestroyMaterial(source);
    DestroyMaterial(target);
    DestroySingleObject(archive);
    DestroySubstanceSystem();
}

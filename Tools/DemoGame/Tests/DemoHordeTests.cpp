// The horde test game run as a user runs it: the demo written again by the tool with
// "--horde-game", run headless by the real player with "-physics-pair-log 1" and two waves. Before
// every step the player logs the trigger pairs the engine holds and the kit's records; the game's
// script, just before, the pairs its units' messages left open, what the last step's messages made
// and broke, what left since without a message, and the pairs it found overlapping (from the units'
// positions) where the last step began. Those are held against each other step by step: the kit
// keeps a trigger record for each live pair and nothing else, its filter results stay within what
// the live pairs of bodies can hold, and whenever no unit is alive nothing at all is left.
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The numbers after each named word of a line ("alive 5000 live 12" gives alive = 5000, live = 12).
std::map<std::string, double> Fields(const std::string& line)
{
    std::istringstream words(line);
    std::map<std::string, double> fields;
    std::string word, name;
    while (words >> word)
    {
        char* stop = nullptr;
        const double value = std::strtod(word.c_str(), &stop);
        if (stop != word.c_str() && *stop == '\0' && !name.empty())
            fields[name] = value;
        else
            name = word;
    }
    return fields;
}

struct StepPair
{
    std::map<std::string, double> script, engine;
};
}  // namespace

class HordeGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("qorva_horde_game");
        const fs::path game = scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*scratch, game, "--horde-game")) << ReadText(scratch->root / "tool.out");
        const fs::path log = scratch->root / "horde.log";
        // The script quits once its waves are done; the time-out only ends a hung run.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch->root / "home").string() + "' timeout 600 '" +
                                    (game / "Demo").string() + "' -batchmode -horde-waves 2 -physics-pair-log 1 -logFile '" + log.string() +
                                    "' > '" + (scratch->root / "player.out").string() + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch->root / "player.out");
        text = new std::string(ReadText(log));
        // Each engine line with the script's line just before it (the script's fixed update runs
        // before the step).
        steps = new std::vector<StepPair>();
        std::istringstream lines(*text);
        std::string line, script;
        while (std::getline(lines, line))
        {
            if (line.rfind("DemoHorde: step ", 0) == 0)
                script = line;
            else if (line.rfind("Physics pairs: ", 0) == 0 && !script.empty())
            {
                steps->push_back({Fields(script.substr(11)), Fields(line.substr(15))});
                script.clear();
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete steps;
        delete text;
        delete scratch;
    }
    void SetUp() override
    {
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->find("DemoHorde: quitting with 5000 alive"), std::string::npos) << *text;
    }
    static Scratch* scratch;
    static std::string* text;
    static std::vector<StepPair>* steps;
};

Scratch* HordeGame::scratch = nullptr;
std::string* HordeGame::text = nullptr;
std::vector<StepPair>* HordeGame::steps = nullptr;

// Every step: the engine's live trigger pairs are the kit's trigger records and the pairs the
// units' messages left open; the pairs the script found overlapping where the last step began are
// those, less the ones that left since without a message, give or take the pairs being made and
// broken (a centre distance at a hair from the reach may fall either way in the two computations).
TEST_F(HordeGame, TheKitKeepsATriggerRecordForEachLivePairAndNoMore)
{
    ASSERT_GT(steps->size(), 150u);
    size_t checked = 0, fullHorde = 0;
    double widest = 0;
    for (size_t n = 1; n < steps->size(); ++n)
    {
        SCOPED_TRACE(::testing::Message() << "step " << (*steps)[n].script["step"]);
        auto& script = (*steps)[n].script;
        auto& engine = (*steps)[n].engine;
        ASSERT_EQ(engine.count("pairs"), 1u);
        ASSERT_EQ(engine["pairs"], engine["triggers"]) << "the engine's trigger pairs and the kit's trigger records";
        ASSERT_EQ(script["live"], engine["pairs"]) << "the pairs the messages left open";
        if (script["overlapping"] >= 0)
        {
            const double expected = script["overlapping"] - script["dropped"];
            EXPECT_LE(std::abs(expected - engine["triggers"]), script["made"] + script["broken"] + 2)
                << "overlapping " << script["overlapping"] << " dropped " << script["dropped"];
        }
        widest = std::max(widest, engine["pairs"]);
        fullHorde += script["alive"] == 5000;
        ++checked;
    }
    EXPECT_GT(widest, 2000) << "a full horde holds thousands of trigger pairs";
    EXPECT_GT(fullHorde, 40u);
    EXPECT_GT(checked, 150u);
}

// The filter results the kit keeps: never more than the live pairs of bodies can hold (a unit's two
// shapes against another's two), as many in the second wave as in the first, and none once the
// wave is gone.
TEST_F(HordeGame, TheKitsFilterResultsLastAsLongAsThePairsOfBodies)
{
    double firstWave = 0, secondWave = 0;
    int wave = 0, emptySteps = 0;
    bool wasFull = false;
    for (auto& step : *steps)
    {
        auto& script = step.script;
        auto& engine = step.engine;
        ASSERT_LE(engine["filters"], 4 * engine["broad-phase"]) << "step " << script["step"];
        if (script["alive"] == 5000 && !wasFull)
            ++wave;
        wasFull = script["alive"] == 5000 ? true : script["alive"] == 0 ? false : wasFull;
        (wave == 1 ? firstWave : secondWave) = std::max(wave == 1 ? firstWave : secondWave, engine["filters"]);
        if (script["alive"] == 0 && engine["bodies"] == 0)
        {
            ++emptySteps;
            EXPECT_EQ(engine["filters"], 0) << "step " << script["step"] << ": no unit alive, no record";
            EXPECT_EQ(engine["triggers"], 0);
            EXPECT_EQ(engine["broad-phase"], 0);
        }
    }
    EXPECT_GE(wave, 3) << "two waves and the last one";
    EXPECT_GT(emptySteps, 4) << "the rests between waves";
    EXPECT_GT(firstWave, 10000);
    EXPECT_LT(secondWave, 1.2 * firstWave);
    EXPECT_GT(secondWave, 0.8 * firstWave);
}

// The waves were raised both ways and ended both ways (a destroyed wave's units all gone by the
// next frame), and the game quit with a full wave alive (the script logs how long after
// Application.Quit the last unit went).
TEST_F(HordeGame, WavesAreRaisedAndEndedBothWaysAndTheGameQuitsWithAFullWave)
{
    EXPECT_NE(text->find("DemoHorde: wave 1 raised 5000 by Instantiate"), std::string::npos);
    EXPECT_NE(text->find("DemoHorde: wave 1 deactivated 5000 units"), std::string::npos);
    EXPECT_NE(text->find("DemoHorde: wave 2 raised 5000 from the pool"), std::string::npos);
    EXPECT_NE(text->find("DemoHorde: wave 2 destroyed 5000 units: the Destroy calls took "), std::string::npos);
    // Destroy only marks the units: they are gone by the next frame, and the line that says so times
    // the calls and the rest of their frame apart, the two adding up to the whole.
    std::smatch destruction;
    ASSERT_TRUE(std::regex_search(*text, destruction,
                                  std::regex("DemoHorde: wave 2 destruction: (\\d+) of 5000 units gone at the next frame's Update, ([0-9.]+) ms "
                                             "after the Destroy calls began \\(([0-9.]+) ms of calls, ([0-9.]+) ms the rest of that "
                                             "frame with the destruction\\)")));
    EXPECT_EQ(destruction[1], "5000");
    const double whole = std::stod(destruction[2]), calls = std::stod(destruction[3]), rest = std::stod(destruction[4]);
    EXPECT_GE(whole, calls);
    EXPECT_NEAR(whole, calls + rest, 0.16);  // each figure rounded to 0.1
    const size_t quit = text->find("DemoHorde: quitting with 5000 alive");
    EXPECT_NE(text->find("DemoHorde: all 5000 units gone ", quit), std::string::npos) << "each unit's OnDestroy ran on the way out";
    EXPECT_EQ(text->find("NullReferenceException"), std::string::npos);
    EXPECT_EQ(text->find("Exception:"), std::string::npos);
}

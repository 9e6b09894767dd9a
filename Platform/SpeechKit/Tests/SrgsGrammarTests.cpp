// Grammar files read, written as JSGF and interpreted: a table of grammars with the sentences they
// take (and the semantic values found on the way) and those they refuse, and the faults reported.
#include "Platform/SpeechKit/SrgsGrammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using SpeechKit::SemanticProperties;
using SpeechKit::SrgsGrammar;

namespace
{
// Splits at single spaces: "move left" gives "move" (0 to 4), then "left" from 5 to the end. An
// empty sentence gives no words, and two spaces in a row would give an empty word. The case is
// left alone, so sentences are written in lower case like the grammar's words.
std::vector<std::string> Words(const std::string& sentence)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < sentence.size())
    {
        const size_t end = sentence.find(' ', at);
        words.push_back(sentence.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return words;
}

// Keys keep the order in which they were set, so a comparison of the text checks that order too.
// Several values of a key are joined by commas; no properties give an empty string.
std::string Describe(const SemanticProperties& properties)
{
    std::string out;
    for (const auto& p : properties)
    {
        out += (out.empty() ? "" : " ") + p.first + "=";
        for (size_t i = 0; i < p.second.size(); ++i)
            out += (i > 0 ? "," : "") + p.second[i];
    }
    return out;
}

// Varies what the reader has to cope with: an XML declaration and a comment, a capital in "Move",
// both kinds of quotes, tags with and without spaces round the equals sign, and a reference to a
// rule that comes later in the text.
const char* const kCommands = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- moves and turns -->
<grammar version="1.0" xml:lang="en-US" root="command" tag-format="semantics/1.0"
         xmlns="http://www.w3.org/2001/06/grammar">
  <rule id="command" scope="public">
    <one-of>
      <item>Move <tag>out.action = "move";</tag></item>
      <item>turn<tag>out.action='turn';</tag></item>
    </one-of>
    <ruleref uri="#direction"/>
    <item repeat="0-1">quickly<tag>out.speed="fast";</tag></item>
  </rule>
  <rule id="direction">
    <one-of>
      <item>left <tag>out.direction="left";</tag></item>
      <item>right <tag>out.direction="right";</tag></item>
      <item>straight ahead <tag>out.direction="ahead";</tag></item>
    </one-of>
  </rule>
</grammar>)";

// The character reference &#32; is a space, so "dark" and "blue" become two words, and &amp; in
// the tag becomes a plain "&". As a literal tag names no key, its text is filed under the rule's
// id, "colour".
const char* const kLiterals = R"(<grammar root="colour" tag-format="semantics/1.0-literals" xmlns="http://www.w3.org/2001/06/grammar">
  <rule id="colour"><one-of><item>red<tag>RED</tag></item><item>dark&#32;blue<tag>BLUE &amp; DEEP</tag></item></one-of>
  <item repeat="1-">please</item><ruleref special="NULL"/></rule>
</grammar>)";
}  // namespace

TEST(SrgsGrammar, SentencesOfTheGrammarGiveTheValuesOfTheTagsOnTheirPath)
{
    // `values` is checked for refused sentences as well, so a failed match must leave no
    // properties behind, even when, as with "turn", a tag was passed before the words ran out.
    struct Case
    {
        const char* grammar;
        const char* sentence;
        bool taken;
        const char* values;
    };
    const Case cases[] = {
        {kCommands, "move left", true, "action=move direction=left"},
        {kCommands, "turn right quickly", true, "action=turn direction=right speed=fast"},
        {kCommands, "turn straight ahead", true, "action=turn direction=ahead"},
        {kCommands, "turn", false, ""},
        {kCommands, "move left quickly quickly", false, ""},
        {kCommands, "left move", false, ""},
        {kLiterals, "red please", true, "colour=RED"},
        {kLiterals, "dark blue please please please", true, "colour=BLUE & DEEP"},
        {kLiterals, "red", false, ""},
    };
    for (const Case& c : cases)
    {
        SrgsGrammar grammar;
        std::string error;
        ASSERT_TRUE(grammar.Parse(c.grammar, error)) << error;
        // Fresh for every case, so that nothing set by an earlier sentence can hide a missing
        // value.
        SemanticProperties properties;
        EXPECT_EQ(c.taken, grammar.Interpret(Words(c.sentence), properties)) << c.sentence;
        EXPECT_EQ(c.values, Describe(properties)) << c.sentence;
    }
}

TEST(SrgsGrammar, TheJsgfFormHoldsEveryRuleWithItsRepeatsAndTheRootAsPublicRule)
{
    SrgsGrammar grammar;
    std::string error;
    ASSERT_TRUE(grammar.Parse(kCommands, error)) << error;
    // Rules are named by their number in document order, "command" being r0 and "direction" r1,
    // with <root> as an alias of the root rule. Repeat "0-1" becomes square brackets, and the tags
    // do not appear.
    EXPECT_EQ("#JSGF V1.0;\ngrammar qorva;\npublic <root> = <r0>;\n"
              "<r0> = ( move | turn ) <r1> [ quickly ];\n"
              "<r1> = ( left | right | straight ahead );\n",
              grammar.ToJsgf());
    // "quickly" comes before "left" because the words of the first rule are all listed before
    // those of the second, although a speaker says them the other way round.
    EXPECT_EQ((std::vector<std::string>{"move", "turn", "quickly", "left", "right", "straight", "ahead"}), grammar.Words());

    SrgsGrammar literals;
    ASSERT_TRUE(literals.Parse(kLiterals, error)) << error;
    // JSGF's star also allows none, so "1-" is written as one required "please" followed by a
    // starred one. The NULL reference leaves no trace.
    EXPECT_EQ("#JSGF V1.0;\ngrammar qorva;\npublic <root> = <r0>;\n<r0> = ( red | dark blue ) ( please ) ( please )*;\n", literals.ToJsgf());
}

// Compares whole messages, so a change of wording has to be made here too. Byte positions count
// from 0: in the second case the text is 30 bytes long and the fault is at its end; in the entity
// case 22 bytes of tags and "x " put the ampersand at 24.
TEST(SrgsGrammar, FaultsAreReportedWithWhatIsWrong)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "an element expected at byte 0"},
        {"<grammar><rule id=\"a\">x</rule>", "an element without its end tag at byte 30"},
        {"<speak/>", "the root element is <speak>, not <grammar>"},
        {"<grammar/>", "a grammar without rules"},
        {"<grammar root=\"b\"><rule id=\"a\">x</rule></grammar>", "the root rule \"b\" is not in the grammar"},
        {"<grammar><rule id=\"a\"><ruleref uri=\"#c\"/></rule></grammar>", "a reference to the unknown rule \"c\""},
        {"<grammar><rule id=\"a\"><ruleref uri=\"other.grxml#c\"/></rule></grammar>", "a rule reference that is not to a rule of this file (uri=\"#id\")"},
        {"<grammar><rule id=\"a\"><item repeat=\"x\">y</item></rule></grammar>", "an item's repeat \"x\" is not one this reads (n, m-n or m-, at most 16)"},
        {"<grammar><rule id=\"a\"><one-of>x</one-of></rule></grammar>", "text in a one-of outside its items"},
        {"<grammar><rule id=\"a\">x &bogus; y</rule></grammar>", "an unknown entity at byte 24"},
        {"<grammar><rule id=\"a\"></rule></grammar>", "a grammar without words"},
        {"<grammar><rule id=\"a\"><blink>x</blink></rule></grammar>", "an unknown element <blink>"},
    };
    for (const auto& c : cases)
    {
        SrgsGrammar grammar;
        std::string error;
        EXPECT_FALSE(grammar.Parse(c.first, error)) << c.first;
        EXPECT_EQ(c.second, error) << c.first;
    }
}

TEST(SrgsGrammar, RecursiveRulesEndAndNeverMatchPastTheirBound)
{
    // A rule that refers to itself first would recurse without end: the match gives up.
    SrgsGrammar grammar;
    std::string error;
    // Parsing accepts the self-reference, since the rule it names exists. Matching enters rule "a"
    // again before it has used up any word, so the words running out cannot end it.
    ASSERT_TRUE(grammar.Parse("<grammar root=\"a\"><rule id=\"a\"><one-of><item><ruleref uri=\"#a\"/> go</item><item>go</item></one-of></rule></grammar>",
                              error))
        << error;
    SemanticProperties properties;
    // "stop" is not a word of the grammar, so no alternative can succeed and the self-reference is
    // tried in full; the test passes only if that search comes to an end and refuses.
    EXPECT_FALSE(grammar.Interpret(Words("stop"), properties));
}

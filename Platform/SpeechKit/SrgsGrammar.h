#pragma once
// Grammar files in the W3C speech recognition grammar format (XML): read into rules, written out
// in the decoder's JSGF form, and used again after decoding to find the path the decoded words took
// through the rules and so the semantic values of the tags on it.
//
// Read: <grammar root="..."> with <rule id="..."> holding text (words), <token>, <item> (its
// repeat "n", "m-n", "m-"), <one-of>, <ruleref uri="#id"> and <ruleref special="NULL|VOID|GARBAGE">
// (GARBAGE matches nothing in the decoder and is read as NULL) and <tag>. Tags: in tag-format
// "semantics/1.0" (the default) the assignments out.<key> = "<text>"; (or '<text>') set <key>; in
// "semantics/1.0-literals" a tag's text is the value of the enclosing rule's id. Anything else in
// a tag is ignored. Words are lower-cased, the dictionary's form.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SpeechKit
{
typedef std::vector<std::pair<std::string, std::vector<std::string>>> SemanticProperties;

class SrgsGrammar
{
public:
    SrgsGrammar();
    ~SrgsGrammar();
    SrgsGrammar(const SrgsGrammar&) = delete;
    SrgsGrammar& operator=(const SrgsGrammar&) = delete;

    // False with the reason (the first fault found) when the text is not a grammar this reads.
    bool Parse(const std::string& xml, std::string& error);
    // The grammar in JSGF, its public rule "<root>" standing for the grammar's root rule.
    std::string ToJsgf() const;
    // Every distinct word of the rules, in first use order.
    std::vector<std::string> Words() const;
    // True when `words` is a sentence of the grammar; `properties` then holds the values the tags on
    // its path set, keys in the order they were first set.
    bool Interpret(const std::vector<std::string>& words, SemanticProperties& properties) const;

    struct Node;

private:
    std::vector<std::unique_ptr<Node>> m_Rules;  // index = rule number
    std::vector<std::string> m_RuleIds;
    size_t m_Root = 0;
    bool m_Literals = false;
};
}  // namespace SpeechKit

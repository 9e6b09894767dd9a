/*
 * Turns an XML speech grammar into a tree of nodes, then uses that tree in two ways: written out
 * as JSGF text for a recognizer, and matched against recognized words to collect semantic
 * properties from the tags. Parse must succeed first: XmlReader makes a tree of XmlNodes, and
 * Builder translates each rule into Nodes with references resolved to rule indexes. ToJsgf and
 * Words walk those trees, while Interpret runs Matcher from the root rule and evaluates the tags
 * on the matching path. Rules, ids and references share one numbering, the order of the rules in
 * the document.
 */
#include "Platform/SpeechKit/SrgsGrammar.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>

namespace SpeechKit
{
// One piece of a rule's body. Other rules are named by index, not by pointer, so recursive rules
// still give a finite tree and a reference can be made before its target is built.
struct SrgsGrammar::Node
{
    enum Kind
    {
        kSequence,
        kOneOf,
        kRepeat,  // one child, min .. max times (max -1: no limit)
        kWord,
        kRuleRef,
        // Takes no words; Matcher records it when the path passes through.
        kTag,
        // Matches without taking a word.
        kNull,
        // Never matches, so a sequence that holds it cannot match either.
        kVoid,
    };
    Kind kind = kSequence;
    std::vector<std::unique_ptr<Node>> children;
    std::string text;  // a word, a tag's text
    size_t rule = 0;   // a reference's rule; a tag's enclosing rule
    // Read for kRepeat only.
    int min = 1, max = 1;
};

namespace
{
typedef SrgsGrammar::Node Node;

// ---------------------------------------------------------------------------------------------
// A small XML reader: elements, attributes, text; declarations, comments, processing
// instructions and the document type are skipped; the five named entities and character
// references are decoded; CDATA is text.

struct XmlNode
{
    // A text node fills only text; an element fills name, attributes and children.
    bool isText = false;
    std::string name;  // without its namespace prefix
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;

    // Null means absent, which differs from present but empty. The pointer leads into this node,
    // so it is good only while the node and its attributes stay as they are. If a name is
    // repeated, the first one wins.
    const std::string* Attribute(const char* key) const
    {
        for (const auto& a : attributes)
            if (a.first == key)
                return &a.second;
        return nullptr;
    }
};

// A cursor, m_At, moves forward over the text, and each reading method starts from it. A failure
// travels up the recursion as false while its message waits in m_Error. The text is held by
// reference and must outlive the reader.
class XmlReader
{
public:
    explicit XmlReader(const std::string& text) : m_Text(text) {}

    bool ReadDocument(XmlNode& root, std::string& error)
    {
        SkipMisc();
        if (!ReadElement(root, 0))
        {
            error = m_Error.empty() ? "no root element" : m_Error;
            return false;
        }
        SkipMisc();
        // A second element or stray text leaves the cursor short of the end.
        if (m_At != m_Text.size())
        {
            error = "text after the root element";
            return false;
        }
        return true;
    }

private:
    // Near the end of the text compare sees a shorter piece, which is simply unequal, so no length
    // check is needed. m_At must not pass the size, because compare throws there.
    bool Starts(const char* s) const { return m_Text.compare(m_At, std::char_traits<char>::length(s), s) == 0; }
    bool Fail(const char* what)
    {
        // The first message wins: a caller's broader one, such as the attribute error that follows
        // a bad entity, does not replace the precise one.
        if (m_Error.empty())
            m_Error = std::string(what) + " at byte " + std::to_string(m_At);
        return false;
    }
    void SkipSpace()
    {
        // The cast is needed for the ctype calls: a negative char other than EOF is undefined
        // behaviour.
        while (m_At < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_At])))
            ++m_At;
    }
    bool SkipPast(const char* end)
    {
        // When nothing is found the cursor stays put, so a message made afterwards gives the byte
        // where the construct began.
        const size_t found = m_Text.find(end, m_At);
        if (found == std::string::npos)
            return false;
        m_At = found + std::char_traits<char>::length(end);
        return true;
    }
    // Declarations, comments, processing instructions and the document type around the root.
    void SkipMisc()
    {
        for (;;)
        {
            SkipSpace();
            if (Starts("<?"))
            {
                // An unterminated one leaves the cursor on it, and ReadDocument then fails on what
                // it finds there.
                if (!SkipPast("?>"))
                    return;
            }
            else if (Starts("<!--"))
            {
                if (!SkipPast("-->"))
                    return;
            }
            else if (Starts("<!DOCTYPE"))
            {
                // An internal subset's brackets are skipped with it.
                int depth = 0;
                // In <!DOCTYPE grammar [ <!ENTITY a "b"> ]> the first '>' comes at depth 1 and is
                // passed over; the last one, at depth 0, ends the skip. Entities declared inside
                // are not kept, so references to them fail as unknown.
                for (; m_At < m_Text.size(); ++m_At)
                {
                    const char c = m_Text[m_At];
                    if (c == '[')
                        ++depth;
                    else if (c == ']')
                        --depth;
                    else if (c == '>' && depth <= 0)
                    {
                        ++m_At;
                        break;
                    }
                }
            }
            else
                return;
        }
    }
    static bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'; }
    std::string ReadName()
    {
        const size_t start = m_At;
        while (m_At < m_Text.size() && NameChar(m_Text[m_At]))
            ++m_At;
        return m_Text.substr(start, m_At - start);
    }
    // "xml:lang" becomes "lang". Prefixes are dropped without being resolved, so elements and
    // attributes are recognized by local name whatever their namespace.
    static std::string LocalName(const std::string& name)
    {
        const size_t colon = name.find(':');
        return colon == std::string::npos ? name : name.substr(colon + 1);
    }
    // Code 0xE9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9. Codes from
    // 0x110000 up append nothing, though ReadText refuses them before they get here.
    static void AppendUtf8(std::string& out, unsigned long code)
    {
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x110000)
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Text up to `stop`, its entities decoded.
    bool ReadText(char stop, std::string& out)
    {
        // The stop character is not consumed, and reaching the end of the text also returns true,
        // so the caller has to check which of the two happened.
        while (m_At < m_Text.size() && m_Text[m_At] != stop)
        {
            const char c = m_Text[m_At];
            if (c == '&')
            {
                const size_t semicolon = m_Text.find(';', m_At);
                // The limit keeps a bare '&' from pairing with a semicolon much further on. It
                // leaves room for 11 characters between the two, and the longest plain form,
                // #x10FFFF, needs 8.
                if (semicolon == std::string::npos || semicolon - m_At > 12)
                    return Fail("an unterminated entity");
                const std::string entity = m_Text.substr(m_At + 1, semicolon - m_At - 1);
                static const std::pair<const char*, char> kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
                bool known = false;
                for (const auto& n : kNamed)
                    if (entity == n.first)
                    {
                        out += n.second;
                        known = true;
                    }
                if (!known && entity.size() > 1 && entity[0] == '#')
                {
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    char* end = nullptr;
                    // For &#x41; the digits are "41", read in base 16 as 65, the letter A; &#65;
                    // gives the same. A number too large for strtoul comes back as its maximum
                    // value and is refused by the range check.
                    const std::string digits = entity.substr(hex ? 2 : 1);
                    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                    if (digits.empty() || *end != '\0' || code == 0 || code >= 0x110000)
                        return Fail("a bad character reference");
                    AppendUtf8(out, code);
                    known = true;
                }
                if (!known)
                    return Fail("an unknown entity");
                m_At = semicolon + 1;
            }
            else
            {
                out += c;
                ++m_At;
            }
        }
        return true;
    }
    bool ReadElement(XmlNode& node, int depth)
    {
        // Each nested element is a recursive call, so this keeps a deep document from exhausting
        // the stack. The root is at depth 0, so 65 levels are accepted.
        if (depth > 64)
            return Fail("elements nested too deep");
        if (m_At >= m_Text.size() || m_Text[m_At] != '<')
            return Fail("an element expected");
        ++m_At;
        const std::string name = ReadName();
        if (name.empty())
            return Fail("an element without a name");
        // The tree gets the local name, but the full one is kept for the end tag: <s:item> must be
        // closed by </s:item>.
        node.name = LocalName(name);
        for (;;)
        {
            SkipSpace();
            if (m_At >= m_Text.size())
                return Fail("an unterminated element");
            if (Starts("/>"))
            {
                m_At += 2;
                return true;
            }
            if (m_Text[m_At] == '>')
            {
                ++m_At;
                break;
            }
            const std::string key = ReadName();
            SkipSpace();
            if (key.empty() || m_At >= m_Text.size() || m_Text[m_At] != '=')
                return Fail("a bad attribute");
            ++m_At;
            SkipSpace();
            if (m_At >= m_Text.size() || (m_Text[m_At] != '"' && m_Text[m_At] != '\''))
                return Fail("an attribute without quotes");
            const char quote = m_Text[m_At++];
            std::string value;
            // ReadText succeeds at the end of the text as well, so the closing quote has to be
            // confirmed before it is stepped over.
            if (!ReadText(quote, value) || m_At >= m_Text.size())
                return Fail("an unterminated attribute");
            ++m_At;
            node.attributes.emplace_back(LocalName(key), value);
        }
        // Content until the matching end tag.
        for (;;)
        {
            if (m_At >= m_Text.size())
                return Fail("an element without its end tag");
            // The longer openings are tested before the bare '<' further down, which would take
            // them for child elements and fail for want of a name.
            if (Starts("</"))
            {
                m_At += 2;
                const std::string end = ReadName();
                SkipSpace();
                if (end != name || m_At >= m_Text.size() || m_Text[m_At] != '>')
                    return Fail("a mismatched end tag");
                ++m_At;
                return true;
            }
            if (Starts("<!--"))
            {
                if (!SkipPast("-->"))
                    return Fail("an unterminated comment");
                continue;
            }
            if (Starts("<![CDATA["))
            {
                // The opening mark is 9 characters long. The content is taken as it stands, with
                // no entities decoded, and becomes a text node of its own, separate from any text
                // beside it.
                const size_t start = m_At + 9;
                const size_t end = m_Text.find("]]>", start);
                if (end == std::string::npos)
                    return Fail("an unterminated CDATA section");
                XmlNode text;
                text.isText = true;
                text.text = m_Text.substr(start, end - start);
                node.children.push_back(std::move(text));
                m_At = end + 3;
                continue;
            }
            if (Starts("<?"))
            {
                if (!SkipPast("?>"))
                    return Fail("an unterminated processing instruction");
                continue;
            }
            if (m_Text[m_At] == '<')
            {
                XmlNode child;
                // The nested call has already recorded its message, so there is nothing to add.
                if (!ReadElement(child, depth + 1))
                    return false;
                node.children.push_back(std::move(child));
                continue;
            }
            XmlNode text;
            text.isText = true;
            // Reached only on a character other than '<', so ReadText either consumes something or
            // fails, and the loop cannot stand still.
            if (!ReadText('<', text.text))
                return false;
            node.children.push_back(std::move(text));
        }
    }

    const std::string& m_Text;
    size_t m_At = 0;
    std::string m_Error;
};

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Node> NewNode(Node::Kind kind)
{
    std::unique_ptr<Node> node(new Node());
    node->kind = kind;
    return node;
}

// The dictionary's form of a word: lower case, without surrounding punctuation.
std::string DictionaryWord(const std::string& word)
{
    std::string out;
    for (char c : word)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The apostrophe is kept because it belongs to words such as "don't". "Stop!" becomes "stop",
    // a lone dash becomes empty, and punctuation inside a word stays.
    auto punctuation = [](char c) { return std::ispunct(static_cast<unsigned char>(c)) && c != '\''; };
    while (!out.empty() && punctuation(out.back()))
        out.pop_back();
    size_t start = 0;
    while (start < out.size() && punctuation(out[start]))
        ++start;
    return out.substr(start);
}

// Appends one kWord for each word, so "turn left" adds two nodes that must match in that order.
// Pieces that were only punctuation are dropped.
void AddWords(Node& sequence, const std::string& text)
{
    size_t at = 0;
    while (at < text.size())
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        const size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at > start)
        {
            const std::string word = DictionaryWord(text.substr(start, at - start));
            if (!word.empty())
            {
                std::unique_ptr<Node> node = NewNode(Node::kWord);
                node->text = word;
                sequence.children.push_back(std::move(node));
            }
        }
    }
}

// "n", "m-n", "m-" (max -1); false for anything else.
bool ParseRepeat(const std::string& text, int& min, int& max)
{
    // "3" sets both to 3, "2-4" gives 2 and 4, and "2-" gives 2 and -1. "-3" fails because nothing
    // stands before the dash, and "4-2" because max is below min. min may already be written when
    // the result is false.
    const size_t dash = text.find('-');
    auto number = [](const std::string& s, int& out) {
        // Four digits at most keep atoi well within the range of int.
        if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        out = std::atoi(s.c_str());
        return true;
    };
    if (dash == std::string::npos)
        return number(text, min) && (max = min, true);
    if (!number(text.substr(0, dash), min))
        return false;
    if (dash + 1 == text.size())
        return max = -1, true;
    return number(text.substr(dash + 1), max) && max >= min;
}

// Translates elements into Nodes by mutual recursion: Content walks the children and hands each
// element to Element, which calls Content again for an item's own children. The id map must be
// complete before building starts, so that a rule can refer to one that comes later. Both
// constructor arguments are held by reference and must outlive the builder.
class Builder
{
public:
    Builder(const std::map<std::string, size_t>& ids, std::string& error) : m_Ids(ids), m_Error(error) {}

    // The children of `element` as one sequence.
    bool Content(const XmlNode& element, size_t rule, Node& sequence, int depth)
    {
        // A one-of and the item inside it each add one to the depth, so alternatives nested in
        // alternatives use up two per level.
        if (depth > 64)
            return Fail("items nested too deep");
        for (const XmlNode& child : element.children)
        {
            if (child.isText)
            {
                AddWords(sequence, child.text);
                continue;
            }
            std::unique_ptr<Node> node;
            if (!Element(child, rule, node, depth + 1))
                return false;
            // Element can succeed without making a node, as it does for meta, and such an element
            // leaves no trace in the sequence.
            if (node)
                sequence.children.push_back(std::move(node));
        }
        return true;
    }

private:
    bool Fail(const std::string& what)
    {
        // This is the caller's own string, so it must be empty when building starts or the message
        // would be lost.
        if (m_Error.empty())
            m_Error = what;
        return false;
    }

    bool Element(const XmlNode& e, size_t rule, std::unique_ptr<Node>& out, int depth)
    {
        if (e.name == "item" || e.name == "token")
        {
            std::unique_ptr<Node> sequence = NewNode(Node::kSequence);
            if (!Content(e, rule, *sequence, depth))
                return false;
            const std::string* repeat = e.Attribute("repeat");
            // An item without the attribute is just its sequence, with no kRepeat around it.
            if (repeat == nullptr)
            {
                out = std::move(sequence);
                return true;
            }
            int min = 1, max = 1;
            // An open repeat has max -1 and passes the first comparison, so min is checked on its
            // own: "17-" is refused. The bound limits the JSGF text, where the body is written out
            // once for each round.
            if (!ParseRepeat(*repeat, min, max) || (max > 16) || min > 16)
                return Fail("an item's repeat \"" + *repeat + "\" is not one this reads (n, m-n or m-, at most 16)");
            out = NewNode(Node::kRepeat);
            out->min = min;
            out->max = max;
            out->children.push_back(std::move(sequence));
            return true;
        }
        if (e.name == "one-of")
        {
            out = NewNode(Node::kOneOf);
            for (const XmlNode& child : e.children)
            {
                if (child.isText)
                {
                    // The indentation between items arrives as text nodes; only text with
                    // something other than white space is an error.
                    if (child.text.find_first_not_of(" \t\r\n") != std::string::npos)
                        return Fail("text in a one-of outside its items");
                    continue;
                }
                if (child.name != "item")
                    return Fail("a one-of holds <" + child.name + ">, not only items");
                std::unique_ptr<Node> item;
                if (!Element(child, rule, item, depth + 1))
                    return false;
                // Never null: only items get this far, and for them a successful Element sets a
                // node.
                out->children.push_back(std::move(item));
            }
            if (out->children.empty())
                return Fail("an empty one-of");
            return true;
        }
        if (e.name == "ruleref")
        {
            const std::string* special = e.Attribute("special");
            if (special != nullptr)
            {
                // GARBAGE is handled like NULL: it takes no words in Matcher and adds nothing to a
                // JSGF sequence.
                if (*special == "NULL" || *special == "GARBAGE")
                    out = NewNode(Node::kNull);
                else if (*special == "VOID")
                    out = NewNode(Node::kVoid);
                else
                    return Fail("an unknown special rule \"" + *special + "\"");
                return true;
            }
            const std::string* uri = e.Attribute("uri");
            // "#cmd" is looked up as "cmd". Two characters are the least that leave an id after
            // the '#'.
            if (uri == nullptr || uri->size() < 2 || (*uri)[0] != '#')
                return Fail("a rule reference that is not to a rule of this file (uri=\"#id\")");
            const auto found = m_Ids.find(uri->substr(1));
            if (found == m_Ids.end())
                return Fail("a reference to the unknown rule \"" + uri->substr(1) + "\"");
            out = NewNode(Node::kRuleRef);
            out->rule = found->second;
            return true;
        }
        if (e.name == "tag")
        {
            out = NewNode(Node::kTag);
            for (const XmlNode& child : e.children)
                if (child.isText)
                    out->text += child.text;
            // The literals tag format needs this: Interpret stores the tag's text under the id of
            // the rule that holds it.
            out->rule = rule;
            return true;
        }
        if (e.name == "example" || e.name == "meta" || e.name == "metadata" || e.name == "lexicon")
            return true;  // documentation and pronunciations the decoder's dictionary has of its own
        return Fail("an unknown element <" + e.name + ">");
    }

    const std::map<std::string, size_t>& m_Ids;
    std::string& m_Error;
};

// Lists every word, once.
void CollectWords(const Node& node, std::vector<std::string>& words)
{
    // Words keep the order of their first appearance. References are not followed, so recursive
    // rules cannot loop here, and a caller that wants the whole grammar has to visit each rule.
    if (node.kind == Node::kWord && std::find(words.begin(), words.end(), node.text) == words.end())
        words.push_back(node.text);
    for (const auto& child : node.children)
        CollectWords(*child, words);
}

// Naming rules by index, <r0>, <r1> and so on, keeps the document's ids out of the JSGF whatever
// characters they contain.
std::string RuleName(size_t rule) { return "<r" + std::to_string(rule) + ">"; }

// Writes a node as a JSGF expansion. An empty result means that the node takes no words, and the
// caller must then leave the part out or write <NULL>, whichever keeps the text valid.
std::string Jsgf(const Node& node)
{
    switch (node.kind)
    {
        case Node::kWord:
            return node.text;
        case Node::kRuleRef:
            return RuleName(node.rule);
        case Node::kNull:
        case Node::kTag:
            return "";
        case Node::kVoid:
            return "<VOID>";
        case Node::kOneOf:
        {
            std::string out = "(";
            for (size_t i = 0; i < node.children.size(); ++i)
            {
                const std::string item = Jsgf(*node.children[i]);
                // An alternative that takes no words must still be written, or the choice would no
                // longer be optional: "left" or nothing becomes "( left | <NULL> )".
                out += (i > 0 ? " | " : " ") + (item.empty() ? std::string("<NULL>") : item);
            }
            return out + " )";
        }
        case Node::kRepeat:
        {
            // With the body "a", a repeat of 1-3 gives "( a ) [ a ] [ a ]", 2- gives "( a ) ( a )
            // ( a )*" and 0- gives "( a )*". A repeat of exactly 0 gives an empty string, which a
            // sequence leaves out.
            std::string body = Jsgf(*node.children[0]);
            if (body.empty())
                return "";
            body = "( " + body + " )";
            std::string out;
            for (int i = 0; i < node.min; ++i)
                out += (out.empty() ? "" : " ") + body;
            if (node.max < 0)
                return out + (out.empty() ? "" : " ") + body + "*";
            // The optional rounds reuse the body without its "( " and " )", two characters at each
            // end, hence the 2 and the 4.
            for (int i = node.min; i < node.max; ++i)
                out += (out.empty() ? "" : " ") + ("[ " + body.substr(2, body.size() - 4) + " ]");
            return out;
        }
        case Node::kSequence:
        {
            std::string out;
            for (const auto& child : node.children)
            {
                const std::string part = Jsgf(*child);
                if (!part.empty())
                    out += (out.empty() ? "" : " ") + part;
            }
            return out;
        }
    }
    return "";
}

// The string literal after `at` (skipping spaces and '='), in double or single quotes.
bool Literal(const std::string& text, size_t& at, std::string& value)
{
    // The equals sign is skipped along with the spaces, so `at` may stand before it or on it.
    while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '='))
        ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
        return false;
    const char quote = text[at];
    // There are no escapes: the literal runs to the next quote of the same kind, so an apostrophe
    // inside double quotes is plain text.
    const size_t end = text.find(quote, at + 1);
    if (end == std::string::npos)
        return false;
    value = text.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
}

// A key occurs once and has one value. Setting it again replaces the value but keeps the key's
// original place in the list.
void Set(SemanticProperties& properties, const std::string& key, const std::string& value)
{
    for (auto& p : properties)
        if (p.first == key)
        {
            p.second.assign(1, value);
            return;
        }
    properties.emplace_back(key, std::vector<std::string>{value});
}

// Runs the assignments out.<key> = "<text>"; of a tag.
void RunTag(const std::string& text, SemanticProperties& properties)
{
    size_t at = 0;
    // For out.dir = "left"; the key is "dir", equals stops on the '=', and Literal returns left.
    // Other script in the tag is passed over without being evaluated.
    while ((at = text.find("out.", at)) != std::string::npos)
    {
        at += 4;
        const size_t start = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            ++at;
        const std::string key = text.substr(start, at - start);
        size_t equals = at;
        while (equals < text.size() && std::isspace(static_cast<unsigned char>(text[equals])))
            ++equals;
        // `at` is already beyond this "out.", so the next search moves on even when the key is
        // empty or no assignment follows.
        if (key.empty() || equals >= text.size() || text[equals] != '=')
            continue;
        std::string value;
        if (Literal(text, equals, value))
        {
            Set(properties, key, value);
            // Resuming after the closing quote keeps an "out." inside the literal from being read
            // as another assignment.
            at = equals;
        }
    }
}

std::string Trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    // The semicolon is trimmed at the end only, before the quotes are looked at, so the tag
    // "left"; with its quotes yields left without them.
    const size_t end = text.find_last_not_of(" \t\r\n;");
    std::string out = text.substr(start, end - start + 1);
    if (out.size() >= 2 && (out[0] == '"' || out[0] == '\'') && out.back() == out[0])
        out = out.substr(1, out.size() - 2);
    return out;
}

// Matching: each call offers every way `node` can cover words from `at` to `next`, with the tags
// met on the way; the first complete match ends the search.
struct Matcher
{
    const std::vector<std::unique_ptr<Node>>& rules;
    const std::vector<std::string>& words;
    // The tags on the path being tried, used as a stack: a failed branch removes its own, and a
    // complete match leaves them in place.
    std::vector<const Node*> tags;
    int depth = 0;
    // Counts over the whole search and is not reset, so a Matcher serves one search.
    long steps = 0;

    // The rest of the match, called with the index of the first word not yet taken; true means
    // that all that follows matched too. Passing the rest along is what lets an earlier choice be
    // tried again when a later part fails.
    typedef std::function<bool(size_t)> Next;

    bool Match(const Node& node, size_t at, const Next& next)
    {
        // A bound on the work for grammars with many ways to read the same words.
        if (++steps > 200000 || depth > 256)
            return false;
        switch (node.kind)
        {
            case Node::kWord:
                // The comparison is exact and node texts were lowered by DictionaryWord, so the
                // words passed in must be lower case as well.
                return at < words.size() && words[at] == node.text && next(at + 1);
            case Node::kNull:
                return next(at);
            case Node::kVoid:
                return false;
            case Node::kTag:
            {
                // Pushed before the rest is tried, so that the end of the search sees it, and
                // popped only on failure, so that a retried branch leaves no stale tag behind.
                tags.push_back(&node);
                if (next(at))
                    return true;
                tags.pop_back();
                return false;
            }
            case Node::kRuleRef:
            {
                // A rule that refers to itself before taking a word would recurse without end;
                // past a depth of 256 Match fails instead. The rest of the match runs inside this
                // call, so references already passed on the path are counted too.
                ++depth;
                const bool matched = Match(*rules[node.rule], at, next);
                --depth;
                return matched;
            }
            case Node::kOneOf:
                // Alternatives are tried in document order with the rest of the match inside each
                // attempt. The winner is therefore the first that lets the whole phrase match, not
                // merely the first that fits here.
                for (const auto& child : node.children)
                    if (Match(*child, at, next))
                        return true;
                return false;
            case Node::kSequence:
                return Sequence(node, 0, at, next);
            case Node::kRepeat:
                return Repeat(node, 0, at, next);
        }
        return false;
    }
    bool Sequence(const Node& node, size_t index, size_t at, const Next& next)
    {
        if (index == node.children.size())
            return next(at);
        // Capturing by reference works because the lambda is called only while this Match call is
        // still running.
        return Match(*node.children[index], at, [&](size_t after) { return Sequence(node, index + 1, after, next); });
    }
    bool Repeat(const Node& node, int count, size_t at, const Next& next)
    {
        // Greedy: another round first (only when it takes a word, so that it ends), then stop.
        const bool mayStop = count >= node.min;
        const bool mayGo = node.max < 0 || count < node.max;
        // "very" repeated 0-2 against "very good": the first round takes word 0, the second fails
        // on "good", and the repeat then stops with next(1). An empty round is accepted only while
        // count is below min, so a body that can match nothing still reaches its minimum without
        // looping afterwards.
        if (mayGo && Match(*node.children[0], at, [&](size_t after) { return (after > at || count < node.min) && Repeat(node, count + 1, after, next); }))
            return true;
        return mayStop && next(at);
    }
};
}  // namespace

SrgsGrammar::SrgsGrammar() = default;
// Defined here because destroying the rules needs the complete Node type, which exists only in
// this source.
SrgsGrammar::~SrgsGrammar() = default;

bool SrgsGrammar::Parse(const std::string& xml, std::string& error)
{
    error.clear();
    m_Rules.clear();
    m_RuleIds.clear();
    XmlNode document;
    if (!XmlReader(xml).ReadDocument(document, error))
        return false;
    if (document.name != "grammar")
        return error = "the root element is <" + document.name + ">, not <grammar>", false;
    const std::string* format = document.Attribute("tag-format");
    // Decides how Interpret reads the tags: as plain values, or as assignments to out.
    m_Literals = format != nullptr && format->find("literals") != std::string::npos;
    std::map<std::string, size_t> ids;
    // These point into document, whose children must stay untouched until the bodies are built.
    std::vector<const XmlNode*> rules;
    for (const XmlNode& child : document.children)
    {
        if (child.isText || child.name != "rule")
            continue;
        const std::string* id = child.Attribute("id");
        if (id == nullptr || id->empty())
            return error = "a rule without an id", false;
        // The index given to the id is the place the rule is about to take in rules, and m_RuleIds
        // grows in step with it.
        if (!ids.emplace(*id, rules.size()).second)
            return error = "the rule \"" + *id + "\" twice", false;
        rules.push_back(&child);
        m_RuleIds.push_back(*id);
    }
    if (rules.empty())
        return error = "a grammar without rules", false;
    const std::string* root = document.Attribute("root");
    // Without a root attribute the first rule in the document is the root.
    if (root != nullptr)
    {
        const auto found = ids.find(*root);
        if (found == ids.end())
            return error = "the root rule \"" + *root + "\" is not in the grammar", false;
        m_Root = found->second;
    }
    else
        m_Root = 0;
    Builder builder(ids, error);
    // A second pass, because all ids must be known before references are resolved. Bodies are
    // appended in the same order, so m_Rules[i] belongs to m_RuleIds[i].
    for (size_t i = 0; i < rules.size(); ++i)
    {
        std::unique_ptr<Node> body = NewNode(Node::kSequence);
        if (!builder.Content(*rules[i], i, *body, 0))
            return false;
        m_Rules.push_back(std::move(body));
    }
    // Rules made only of tags or special references parse well but give a recognizer nothing to
    // listen for.
    if (Words().empty())
        return error = "a grammar without words", false;
    return true;
}

std::string SrgsGrammar::ToJsgf() const
{
    // <root> is the only public rule, so it is the one found by a caller that asks for the
    // grammar's public rule. A single rule holding "stop" is written as <r0> = stop; with <root>
    // referring to <r0>.
    std::string out = "#JSGF V1.0;\ngrammar qorva;\npublic <root> = " + RuleName(m_Root) + ";\n";
    for (size_t i = 0; i < m_Rules.size(); ++i)
    {
        const std::string body = Jsgf(*m_Rules[i]);
        // A rule without words still needs a body, since other rules may refer to it by name.
        out += RuleName(i) + " = " + (body.empty() ? "<NULL>" : body) + ";\n";
    }
    return out;
}

std::vector<std::string> SrgsGrammar::Words() const
{
    std::vector<std::string> words;
    for (const auto& rule : m_Rules)
        CollectWords(*rule, words);
    return words;
}

bool SrgsGrammar::Interpret(const std::vector<std::string>& words, SemanticProperties& properties) const
{
    properties.clear();
    // Nothing has been parsed, so there is no root rule to index.
    if (m_Rules.empty())
        return false;
    Matcher matcher{m_Rules, words, {}};
    std::vector<const Node*> path;
    // Only a reading that takes all the words is accepted. Refusing a shorter one sends the
    // matcher back to its other choices, and no words at all can match if the root rule may be
    // empty.
    const bool matched = matcher.Match(*m_Rules[m_Root], 0, [&](size_t at) {
        if (at != words.size())
            return false;
        path = matcher.tags;
        return true;
    });
    if (!matched)
        return false;
    // Tags are evaluated after the match, in the order they were met, so abandoned branches set
    // nothing and a later tag overrides an earlier one with the same key.
    for (const Node* tag : path)
    {
        if (m_Literals)
        {
            const std::string value = Trimmed(tag->text);
            // The rule's id is the key: a tag "left" in the rule "dir" sets dir to left.
            if (!value.empty())
                Set(properties, m_RuleIds[tag->rule], value);
        }
        else
            RunTag(tag->text, properties);
    }
    return true;
}
}  // namespace SpeechKit

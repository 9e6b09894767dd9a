#pragma once

// Process-wide state of one parse, shared by the scanner, the grammar and the parse entry. Only one
// parse runs at a time.

#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <cstddef>
#include <vector>

namespace Tinctor
{
// Token texts: zero-terminated copies in blocks of 0x8000 bytes, dropped as a whole after the parse.
class TokenTextArena
{
public:
    enum { kBlockSize = 0x8000 };
    TokenTextArena() = default;
    TokenTextArena(const TokenTextArena&) = delete;
    ~TokenTextArena();
    char* Copy(const char* text, size_t length);

private:
    // The blocks are chained through a header at the start of each, newest first, so the arena
    // needs no list of its own beside them.
    struct Block
    {
        Block* next;
    };
    char* NewBlock(size_t size);

    Block* m_Head = nullptr;  // the block being filled, then the older ones
    Block* m_Large = nullptr;  // the blocks of single long texts
    size_t m_Used = kBlockSize;
};

struct ParserContext
{
    ParsedShader* result = nullptr;
    TinctorErrorList* errors = nullptr;
    int renderer = 0;
    std::vector<ParsedState*> scopes;
    ParsedProgram* programSlots[kParsedProgramSlotCount] = {};
    bool skipSubProgram = false;
    TokenTextArena* arena = nullptr;
    // Scratch values that a production hands straight to the one that uses it.
    float vector[4] = {0, 0, 0, 0};
    ParsedColor color;

    ParsedState& Top() { return *scopes.back(); }
    void PushCopy();
    void Pop();
    void ClearProgramSlots();
};

ParserContext& GetParserContext();
// True while a parse runs (one at a time).
bool IsParseRunning();

// Scanner (generated).
void BeginScanning(const char* text, size_t length);
void EndScanning();
int GetScannerLine();

// Grammar (generated): 0 accepted, 1 syntax error, 2 stack exhausted.
int ParseShaderText();

// Reduction counts per production of the grammar, for coverage tests: the grammar's productions
// are numbered 2 to count + 1.
int GetGrammarProductionCount();
const std::vector<uint32_t>& GetGrammarReductionCounts();
void ResetGrammarReductionCounts();
// The grammar file line of a production, for coverage reports.
int GetGrammarProductionLine(int production);
}  // namespace Tinctor

// Adds "Parse error: <message>" as an error at the scanner's current line.
void TinctorParseError(const char* message);

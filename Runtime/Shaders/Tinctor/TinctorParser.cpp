/*
 * Turns one shader text into a ParsedShader. ParseShader fills the process-wide context with the
 * renderer, the error list, a root scope and a text arena, lets the scanner and grammar work on
 * it, then takes the result out and clears the context. The flag gParseRunning guards that shared
 * state, so a second parse is turned away, not queued. TinctorParseError reaches the caller's list
 * through the same context, while the platform test needs only a name and the graphics
 * capabilities.
 */
#include "Shaders/Tinctor/TinctorParser.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/TinctorParserState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tinctor
{
namespace
{
ParserContext gContext;
std::atomic<bool> gParseRunning{false};
}  // namespace

TokenTextArena::~TokenTextArena()
{
    for (Block* list : {m_Head, m_Large})
        while (list != nullptr)
        {
            // The link lies inside the block, so it is read before the block is freed.
            Block* next = list->next;
            free(list);
            list = next;
        }
}

char* TokenTextArena::NewBlock(size_t size)
{
    return static_cast<char*>(malloc(sizeof(Block) + size));
}

char* TokenTextArena::Copy(const char* text, size_t length)
{
    char* out;
    // The extra byte is the terminating zero: 32767 characters just fill a block, and one more
    // goes to m_Large, leaving the block being filled as it is.
    if (length + 1 > kBlockSize)
    {
        // A text longer than a block gets a block of its own.
        Block* block = reinterpret_cast<Block*>(NewBlock(length + 1));
        block->next = m_Large;
        m_Large = block;
        out = reinterpret_cast<char*>(block + 1);
    }
    else
    {
        // m_Used starts at kBlockSize, so the first short text makes a block before m_Head is
        // read.
        if (m_Used + length + 1 > kBlockSize)
        {
            Block* block = reinterpret_cast<Block*>(NewBlock(kBlockSize));
            block->next = m_Head;
            m_Head = block;
            m_Used = 0;
        }
        out = reinterpret_cast<char*>(m_Head + 1) + m_Used;
        m_Used += length + 1;
    }
    memcpy(out, text, length);
    out[length] = 0;
    return out;
}

void ParserContext::PushCopy()
{
    ParsedState* state = new ParsedState();
    state->CopyFrom(Top());
    scopes.push_back(state);
}

// Undoes one PushCopy. The root is a local of ParseShader, not a heap object, so it must not reach
// the delete.
void ParserContext::Pop()
{
    // The root scope belongs to the parse entry.
    if (scopes.size() <= 1)
        return;
    scopes.back()->Destroy();
    delete scopes.back();
    scopes.pop_back();
}

void ParserContext::ClearProgramSlots()
{
    for (ParsedProgram*& p : programSlots)
    {
        delete p;
        p = nullptr;
    }
}

ParserContext& GetParserContext() { return gContext; }
bool IsParseRunning() { return gParseRunning.load(std::memory_order_relaxed); }

ParsedShader* ParseShader(const char* text, size_t length, int renderer, TinctorErrorList& errors)
{
    // Sets and reads the flag in one step, so of two threads starting together only one sees
    // false.
    const bool wasRunning = gParseRunning.exchange(true);
    if (wasRunning)
    {
        AssertString("Tinctor: a shader parse started while another was running (one parse at a time)");
        errors.Add("Parse error: another shader parse is running", 0, false);
        return nullptr;
    }

    // Skips a UTF-8 byte order mark; a text of just these three bytes goes on with length 0.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    ParserContext& c = gContext;
    c.renderer = renderer;
    ParsedState root;
    InitRootParsedState(root);
    QorvaStr& currentName = GetCurrentShaderName();
    currentName.assign(99, ' ');
    currentName.clear();
    c.scopes.clear();
    c.scopes.push_back(&root);
    c.errors = &errors;
    c.skipSubProgram = false;
    c.result = new ParsedShader();

    TokenTextArena arena;
    c.arena = &arena;
    BeginScanning(text, length);
    const int status = ParseShaderText();
    EndScanning();
    c.arena = nullptr;

    ParsedShader* result = c.result;
    c.result = nullptr;
    c.errors = nullptr;
    currentName.shrink_to_fit();
    // Copied scopes go first, then the pointer to the local root, which is destroyed separately
    // below.
    while (c.scopes.size() > 1)
        c.Pop();
    c.scopes.clear();
    c.ClearProgramSlots();
    c.skipSubProgram = false;
    // The status alone decides: 1 or 2 discards even a partly built result.
    if (status != 0)
    {
        delete result;
        result = nullptr;
    }
    root.Destroy();
    gParseRunning.store(false);
    return result;
}

bool IsSubProgramPlatformSkipped(int renderer, const char* name)
{
    if (!name)
        return false;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    bool skipped = false;
    switch (renderer)
    {
    case 0: skipped = !strstr(name, "opengl"); break;
    case 1: skipped = !strstr(name, "d3d9"); break;
    case 2:
        // Below feature level 3, "d3d11" is skipped and "d3d11_9x" kept; from level 3 on both are
        // kept.
        skipped = !strstr(name, "d3d11") || (caps.d3d11FeatureLevel < 3 && !strstr(name, "_9x"));
        break;
    case 3: skipped = !strstr(name, "ps3"); break;
    case 6: skipped = !strstr(name, "xbox360"); break;
    case 8:
    case 11:
    case 17:
    {
        bool found = false;
        for (int i = 0; i < caps.shaderPlatformNameCount && !found; ++i)
            found = caps.shaderPlatformNames[i] && strstr(name, caps.shaderPlatformNames[i]);
        skipped = !found;
        break;
    }
    case 12: skipped = !strstr(name, "psp2"); break;
    case 13: skipped = !strstr(name, "ps4"); break;
    case 14: skipped = !strstr(name, "xboxone"); break;
    default: break;
    }
    static const char* const kTierNames[] = {"hw_tier01", "hw_tier02", "hw_tier03"};
    // Can only add a skip. With activeTier 1, a name holding "hw_tier01" is skipped, and one
    // without a tier name keeps the verdict above.
    for (int tier = 0; tier < 3; ++tier)
        if (strstr(name, kTierNames[tier]) && tier != caps.activeTier)
            skipped = true;
    return skipped;
}
}  // namespace Tinctor

void TinctorParseError(const char* message)
{
    Tinctor::ParserContext& c = Tinctor::GetParserContext();
    if (!c.errors)
        return;
    QorvaStr text("Parse error: ");
    text += message;
    c.errors->Add(text.c_str(), Tinctor::GetScannerLine(), false);
}

#include "DemoD3D12.h"

#include "Shaders/Tinctor/Shader.h"

namespace demod3d12
{
namespace
{
bool gD3D12Game = false;
const char kGLCoreKey[] = "SubProgram \"glcore \" {";

// One past the closing brace of the block whose opening brace is at open (quoted text skipped).
size_t BlockEnd(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            size_t close = i + 1;
            while (close < text.size() && text[close] != '"')
                close += text[close] == '\\' ? 2 : 1;
            i = close;
        }
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i + 1;
    }
    return std::string::npos;
}
}  // namespace

void SetD3D12Game(bool on)
{
    gD3D12Game = on;
}

bool IsD3D12Game()
{
    return gD3D12Game;
}

std::string WithoutGLSubPrograms(const std::string& text)
{
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(kGLCoreKey); at != std::string::npos; at = text.find(kGLCoreKey, from))
    {
        const size_t end = BlockEnd(text, at + sizeof(kGLCoreKey) - 2);
        if (end == std::string::npos)
            break;
        result += text.substr(from, at - from);
        from = end;
    }
    return result + text.substr(from);
}

void PrepareShaderForD3D12(Shader& shader)
{
    if (!gD3D12Game)
        return;
    const std::string text = shader.GetScript().c_str();
    if (text.find("SubProgram \"d3d11 \"") == std::string::npos)
        return;
    shader.SetScriptDirect(WithoutGLSubPrograms(text).c_str());
}
}  // namespace demod3d12

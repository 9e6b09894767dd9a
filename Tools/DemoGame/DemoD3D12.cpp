/*
 * Cuts the GLSL sub-programs out of a shader's text when either Direct3D 12 flag is set, and
 * leaves text without d3d11 programs as it stands. The flags are process-wide, so they must be set
 * before the first shader is prepared.
 */
#include "DemoD3D12.h"

#include "DemoD3D11.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace demod3d12
{
namespace
{
bool gD3D12Game = false;
bool gD3D12Demo = false;
const char kGLCoreKey[] = "SubProgram \"glcore \" {";
}  // namespace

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

void SetD3D12Game(bool on)
{
    gD3D12Game = on;
}

bool IsD3D12Game()
{
    return gD3D12Game;
}

void SetD3D12Demo(bool on)
{
    gD3D12Demo = on;
}

std::string WithoutGLSubPrograms(const std::string& text)
{
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(kGLCoreKey); at != std::string::npos; at = text.find(kGLCoreKey, from))
    {
        // The key's size counts its closing zero, so 23 less 2 is 21, the offset of its last
        // character, the opening brace.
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
    // KeepOwnPrograms is more than a test: it also gives the probe's draw shader its own text and
    // blob again.
    if ((!gD3D12Game && !gD3D12Demo) || KeepOwnPrograms(shader))
        return;
    const std::string text = shader.GetScript().c_str();
    if (text.find("SubProgram \"d3d11 \"") == std::string::npos)
        return;
    shader.SetScriptDirect(WithoutGLSubPrograms(text).c_str());
}

}  // namespace demod3d12

// ShaderAssembler <program.asm> <program.dxbc>: assembles one Shader Model 4/5 program into a
// compiled shader container, or one Shader Model 2/3 program into its token stream.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "SM3Assembler.h"
#include "ShaderAssembler.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: ShaderAssembler <program.asm> <program.dxbc>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    dynamic_array<uint8_t> container;
    std::string error;
    // Shader Model 2/3 programs are Direct3D 9 token streams (little-endian words).
    std::vector<uint32_t> tokens;
    const bool model3 = IsShaderModel3Text(text.str());
    if (model3 && AssembleShaderModel3(text.str(), tokens, error))
        for (uint32_t token : tokens)
            for (int shift = 0; shift < 32; shift += 8)
                container.push_back(static_cast<uint8_t>(token >> shift));
    if (!model3 ? !AssembleShader(text.str(), container, error) : !error.empty())
    {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(container.data()), std::streamsize(container.size()));
    if (!out.flush())
    {
        fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}

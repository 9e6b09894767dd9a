// ShaderAssembler <program.asm> <program.dxbc>: assembles one Shader Model 4/5 program into a
// compiled shader container.
#include <cstdio>
#include <fstream>
#include <sstream>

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
    if (!AssembleShader(text.str(), container, error))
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

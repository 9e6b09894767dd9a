/*
 * Checks the assembler for Shader Model 4 and 5 text and the functions that checksum, validate and
 * search DXBC containers. Program text is read from .asm files or written inline, assembled into a
 * byte vector, and then compared with one of three references: containers cut out of installed
 * vkd3d demo binaries, tokens and fields written out by hand, or the verdict of vkd3d-compiler and
 * spirv-val. Both the demos and these tools must therefore be installed for the tests to pass.
 * Tests that write files or start processes share their steps through small helpers and keep their
 * files in a temporary folder that is deleted at scope end.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GfxDevice/d3d11/DXBCContainer.h"
#include "ShaderAssembler.h"

namespace
{
// The build supplies this path as a macro. File names are appended with a slash, so it needs none
// at its end.
const std::string kData = QORVA_SHADER_ASSEMBLER_TEST_DATA;

// Binary mode keeps the bytes unchanged, which lets ReadBytes build on this function. A file that
// can't be opened gives an empty string and no error here; the assembler then reports it as a text
// without a profile.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Builds the value from single bytes, so the pointer needs no alignment and the result doesn't
// depend on the byte order of the machine. The caller must make sure that four bytes are there.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every container compiled into a binary: "DXBC" followed by a header whose total size fits.
std::vector<std::vector<uint8_t>> ContainersIn(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<std::vector<uint8_t>> found;
    // The scan moves one byte at a time because a container may start at any address in the
    // binary. Adding the header size on the left, instead of subtracting it from size(), avoids an
    // unsigned wrap for a short or missing file, which simply gives no containers.
    for (size_t at = 0; at + kDXBCHeaderSize <= bytes.size(); ++at)
    {
        // The magic alone could also turn up as a constant in the binary's code. The field at byte
        // 20, which is 1 in a container, sorts out such chance matches.
        if (U32(&bytes[at]) != kDXBCMagic || U32(&bytes[at + 20]) != 1)
            continue;
        const uint32_t size = U32(&bytes[at + 24]);
        if (size < kDXBCHeaderSize || at + size > bytes.size())
            continue;
        // Containers are collected in file order, and ReproducesTheVendorContainers relies on that
        // order when it picks them by index.
        found.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    }
    return found;
}

// Copies the assembler's own array type into a std::vector, which gtest can compare with the
// result of ContainersIn and print. A failed assembly is recorded with its message, but the test
// goes on, so callers that index into the result check its size first where it matters.
std::vector<uint8_t> Assemble(const std::string& text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleShader(text, container, error)) << error;
    return std::vector<uint8_t>(container.begin(), container.end());
}

// The counterpart of Assemble for broken programs: the call must fail, and the message is handed
// back for comparison. A program that assembles after all is recorded as a failure together with
// its text.
std::string AssembleError(const std::string& text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    EXPECT_FALSE(AssembleShader(text, container, error)) << text;
    return error;
}

// A private folder for one test's files, removed with its contents.
struct TempFolder
{
    std::string path;
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/shaderassembler-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Runs also when an ASSERT_* leaves the test early. Two owners of one path would delete it
    // under each other, so pass a TempFolder by reference, as CheckWithVkd3d does.
    ~TempFolder()
    {
        if (DIR* dir = opendir(path.c_str()))
        {
            // unlink removes files but no folders, and rmdir needs an empty folder, so tests must
            // not create subfolders in here.
            while (dirent* e = readdir(dir))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    unlink((path + "/" + e->d_name).c_str());
            closedir(dir);
        }
        rmdir(path.c_str());
    }
};

// std::system returns a wait status in which the exit code is packed, so it has to be unpacked
// before it can be compared with 1. A process ended by a signal gives -1, and a command the shell
// can't find gives 127, so neither counts as success.
int RunCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The stream closes when the function returns, so a command started afterwards sees the complete
// file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// vkd3d-compiler checks the container's checksum, then translates the program; spirv-val checks
// the translation. Returns an empty text on success, else what failed with its output.
std::string CheckWithVkd3d(const std::vector<uint8_t>& container, const TempFolder& folder, const std::string& name)
{
    // The three paths depend only on the name, so a second call with the same name overwrites the
    // earlier files. That is harmless while the calls run one after another.
    const std::string dxbc = folder.path + "/" + name + ".dxbc", spv = folder.path + "/" + name + ".spv",
                      log = folder.path + "/" + name + ".log";
    WriteBytes(dxbc, container);
    if (RunCommand("vkd3d-compiler -x dxbc-tpf -b spirv-binary -o " + spv + " " + dxbc + " >" + log + " 2>&1") != 0)
        return "vkd3d-compiler refused " + name + ": " + ReadText(log);
    // Needs the .spv file of the step before, so it runs only after that step succeeded. Its
    // redirection empties the log first, which leaves just the output of the tool that failed.
    if (RunCommand("spirv-val " + spv + " >" + log + " 2>&1") != 0)
        return "spirv-val refused " + name + ": " + ReadText(log);
    return "";
}

// Lists the .asm files of a folder without their extension. A folder that can't be opened gives an
// empty list, not an error, so callers have to check the count.
std::vector<std::string> ProjectPrograms(const std::string& folder = kData)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(dir))
        {
            const std::string n = e->d_name;
            // The length test keeps size() - 4 from wrapping for short names and also leaves out a
            // file called just ".asm".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".asm") == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting makes the programs run in the same order each time.
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// The vendor compiler's containers in Debian's vkd3d demos: each stored checksum is recomputed
// exactly, and between them the tails after the whole 64-byte blocks take both final forms (one
// last block below 56 bytes, two from 56 on).
TEST(DXBCChecksum, RecomputesEveryVendorContainer)
{
    int containers = 0;
    // Sizes are taken without the first 20 bytes. A container of 136 bytes leaves 116, whose tail
    // is 116 - 64 = 52 and sets shortTail; one of 140 bytes leaves 120, whose tail is 56 and sets
    // longTail.
    bool shortTail = false, longTail = false;
    for (const char* binary : {"/usr/bin/vkd3d-gears", "/usr/bin/vkd3d-triangle"})
    {
        const auto found = ContainersIn(binary);
        EXPECT_FALSE(found.empty()) << binary << " holds no containers (package vkd3d-demos)";
        for (const std::vector<uint8_t>& c : found)
        {
            uint8_t checksum[16];
            // The checksum covers byte 20 to the end. The magic in bytes 0 to 3 and the checksum
            // itself in bytes 4 to 19 stay out, as it can't cover its own value.
            DXBCComputeChecksum(c.data() + 20, uint32_t(c.size() - 20), checksum);
            EXPECT_EQ(0, memcmp(checksum, c.data() + 4, 16)) << binary << ", container of " << c.size() << " bytes";
            EXPECT_EQ(kDXBCValid, DXBCCheckContainer(c.data(), c.size()));
            ((c.size() - 20) % 64 < 56 ? shortTail : longTail) = true;
            ++containers;
        }
    }
    // Three containers from the gears and two from the triangle. The fixed count notices when the
    // scan misses one, which the loop alone would pass over in silence.
    EXPECT_EQ(5, containers);
    EXPECT_TRUE(shortTail);
    EXPECT_TRUE(longTail);
}

// The demos' programs written as text (the gears' smooth pixel program is the triangle's) assemble into the vendor's containers byte for byte:
// signatures, declarations, operand encodings, literals, modifiers and the checksum.
TEST(ShaderAssembler, ReproducesTheVendorContainers)
{
    const auto gears = ContainersIn("/usr/bin/vkd3d-gears");
    const auto triangle = ContainersIn("/usr/bin/vkd3d-triangle");
    // Both sizes must hold before the table below takes the addresses of gears[2] and triangle[1].
    // The table stores pointers into these two vectors, so they have to outlive it unchanged.
    ASSERT_EQ(3u, gears.size());
    ASSERT_EQ(2u, triangle.size());
    const struct
    {
        const char* program;
        const std::vector<uint8_t>* container;
    } cases[] = {
        {"triangle_ps", &gears[0]}, {"gears_ps_flat", &gears[1]}, {"gears_vs", &gears[2]},
        {"triangle_ps", &triangle[0]}, {"triangle_vs", &triangle[1]},
    };
    // Whole containers are compared, so a single wrong token also shows up in the checksum bytes.
    // When a case fails, look at the first difference after byte 20 to find the cause.
    for (const auto& c : cases)
        EXPECT_EQ(*c.container, Assemble(ReadText(kData + "/" + c.program + ".asm"))) << c.program;
}

// Every program of the tests' data, every built-in program of the Direct3D 11 device and the demo
// tool's kernel passes vkd3d-compiler, which checks the checksum, and its SPIR-V passes spirv-val.
TEST(ShaderAssembler, ProgramsPassVkd3dAndSpirvVal)
{
    TempFolder folder;
    // Without these minimum counts a wrong path would give empty lists, and the loops below would
    // pass without having checked a program.
    ASSERT_GE(ProjectPrograms().size(), 10u);
    ASSERT_GE(ProjectPrograms(QORVA_D3D11_BUILTIN_PROGRAMS).size(), 2u);
    ASSERT_GE(ProjectPrograms(QORVA_DEMO_D3D11_PROGRAMS).size(), 1u);
    for (const std::string& from : {kData, std::string(QORVA_D3D11_BUILTIN_PROGRAMS), std::string(QORVA_DEMO_D3D11_PROGRAMS)})
        for (const std::string& name : ProjectPrograms(from))
        {
            const std::vector<uint8_t> container = Assemble(ReadText(from + "/" + name + ".asm"));
            ASSERT_FALSE(container.empty()) << name;
            EXPECT_EQ(kDXBCValid, DXBCCheckContainer(container.data(), container.size())) << name;
            // Comparing with an empty text, instead of testing a bool, puts the tool's own output
            // into the failure message.
            EXPECT_EQ("", CheckWithVkd3d(container, folder, name));
        }
}

// One program padded with 0 to 15 nops: the checksummed length meets every 4-byte tail of a
// 64-byte block, 56 and 60 (two final blocks) among them, and vkd3d accepts each checksum.
TEST(DXBCChecksum, EveryTailLengthIsAcceptedByVkd3d)
{
    TempFolder folder;
    const std::string program = ReadText(kData + "/texture_ps.asm");
    std::vector<uint32_t> tails;
    for (int nops = 0; nops < 16; ++nops)
    {
        std::string text = program;
        // rfind picks the last "ret" so that the nops land inside the program and ret stays the
        // final instruction, which the assembler demands.
        text.insert(text.rfind("ret"), [&] {
            std::string lines;
            for (int i = 0; i < nops; ++i)
                lines += "nop\n";
            return lines;
        }());
        const std::vector<uint8_t> container = Assemble(text);
        // A nop is one token of 4 bytes, so 16 successive lengths pass through all 16 tails that
        // are multiples of 4. Starting from a tail of 52, for example, the next ones would be 56,
        // 60 and then 0.
        tails.push_back(uint32_t(container.size() - 20) % 64);
        EXPECT_EQ("", CheckWithVkd3d(container, folder, "nops" + std::to_string(nops)));
    }
    // After sorting, entry i must be exactly 4 * i, with 56 at index 14 and 60 at index 15. This
    // proves that no tail is missing and none occurs twice, whatever length the program started
    // with.
    std::sort(tails.begin(), tails.end());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(4 * i, tails[i]);
}

// The container layout: header fields, chunk order and offsets, chunk codes by shader model.
TEST(ShaderAssembler, ContainerLayout)
{
    // The version token has the program type from bit 16 up, the major number in bits 4..7 and the
    // minor in bits 0..3. For hs_5_0 that is 3 << 16 | 5 << 4 = 0x00030050, and for ps_4_1, whose
    // type is 0, it is 0x41. The model also decides the code of the program chunk: SHDR for 4,
    // SHEX for 5.
    const struct
    {
        const char* profile;
        const char* program;
        uint32_t version;
    } cases[] = {
        {"vs_4_0", "SHDR", 0x00010040}, {"ps_4_1", "SHDR", 0x00000041}, {"gs_4_0", "SHDR", 0x00020040},
        {"vs_5_0", "SHEX", 0x00010050}, {"hs_5_0", "SHEX", 0x00030050}, {"ds_5_0", "SHEX", 0x00040050},
        {"cs_5_0", "SHEX", 0x00050050},
    };
    for (const auto& c : cases)
    {
        // The smallest program there is: it declares no signature, yet the container must still
        // hold an input and an output signature chunk.
        const std::vector<uint8_t> container = Assemble(std::string(c.profile) + "\nret\n");
        // 32 bytes of header and three chunk offsets of 4 bytes make 44, so the fixed reads below
        // stay inside the container once this holds.
        ASSERT_GE(container.size(), 44u) << c.profile;
        EXPECT_EQ(kDXBCMagic, U32(&container[0]));
        EXPECT_EQ(1u, U32(&container[20]));
        EXPECT_EQ(container.size(), U32(&container[24]));
        EXPECT_EQ(3u, U32(&container[28]));
        const char* codes[] = {"ISGN", "OSGN", c.program};
        for (int i = 0; i < 3; ++i)
        {
            DXBCChunk chunk;
            ASSERT_NE(nullptr, DXBCFindChunk(container.data(), container.size(),
                                             DXBCFourCC(codes[i][0], codes[i][1], codes[i][2], codes[i][3]), chunk))
                << c.profile << " " << codes[i];
            // An offset in the table points at the chunk's 8-byte header of code and size, while
            // DXBCFindChunk returns the data behind it. An offset of 44 therefore means data at
            // 52. Checking entry i against codes[i] also fixes the order of the chunks.
            EXPECT_EQ(U32(&container[32 + 4 * i]) + 8, uint32_t(static_cast<const uint8_t*>(chunk.data) - container.data()));
        }
        DXBCChunk program;
        // The result needs no check, since the loop above has just asserted the same search for
        // this code.
        DXBCFindChunk(container.data(), container.size(), DXBCFourCC(c.program[0], c.program[1], c.program[2], c.program[3]), program);
        const uint8_t* tokens = static_cast<const uint8_t*>(program.data);
        EXPECT_EQ(c.version, U32(tokens)) << c.profile;
        // The length counts tokens, not bytes, and includes the version token and itself.
        EXPECT_EQ(3u, U32(tokens + 4));            // version, length, ret
        EXPECT_EQ(0x0100003Eu, U32(tokens + 8));  // ret
    }
}

// Single instructions against their token encodings.
TEST(ShaderAssembler, InstructionEncodings)
{
    // The instruction token has its length in tokens from bit 24 up, itself included. For the add
    // case that is 1 + 2 for r0.x + 3 for the source with its modifier token + 2 for the literal =
    // 8. Bit 13 is _sat, and bit 18 separates _nz from _z. A literal written without a decimal
    // point is stored as an integer, so l(2) gives 2 and -3 gives 0xFFFFFFFD, while 1.0 gives
    // 0x3F800000. An index with an offset stores the offset before the register, and one without
    // it is a token shorter.
    const struct
    {
        const char* statement;
        std::vector<uint32_t> tokens;
    } cases[] = {
        {"mov_sat r0.xyzw, r1.xyzw", {0x05002036, 0x001000F2, 0, 0x00100E46, 1}},
        {"add r0.x, -|r1.y|, l(2)", {0x08000000, 0x00100012, 0, 0x8010001A, 0xC1, 1, 0x00004001, 2}},
        {"if_nz r0.x", {0x0304001F, 0x0010000A, 0}},
        {"if_z r0.w", {0x0300001F, 0x0010003A, 0}},
        {"discard_nz r2.y", {0x0304000D, 0x0010001A, 2}},
        {"mov r0.xyzw, cb2[r1.z + 7].xyzw", {0x08000036, 0x001000F2, 0, 0x06208E46, 2, 7, 0x0010002A, 1}},
        {"mov r0.xyzw, cb1[r1.x].xyzw", {0x07000036, 0x001000F2, 0, 0x04208E46, 1, 0x0010000A, 1}},
        {"sample r0.xyzw, v1.xyxx, t3.xyzw, s2", {0x09000045, 0x001000F2, 0, 0x00101046, 1, 0x00107E46, 3, 0x00106000, 2}},
        {"mov r0.xyzw, l(1.0, -2.5, 0x10, -3)", {0x08000036, 0x001000F2, 0, 0x00004002, 0x3F800000, 0xC0200000, 0x10, 0xFFFFFFFD}},
        {"sincos null, r1.x, r2.x", {0x0600004D, 0x0000D000, 0x00100012, 1, 0x0010000A, 2}},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> container = Assemble(std::string("ps_4_0\n") + c.statement + "\nret\n");
        DXBCChunk program;
        ASSERT_NE(nullptr, DXBCFindChunk(container.data(), container.size(), DXBCFourCC('S', 'H', 'D', 'R'), program));
        const uint8_t* tokens = static_cast<const uint8_t*>(program.data);
        std::vector<uint32_t> body;
        // Starts behind the version and length tokens and stops before the last one, which is ret.
        // For "if_nz r0.x" the chunk has 24 bytes, so at takes 8, 12 and 16 and yields the three
        // expected tokens.
        for (uint32_t at = 8; at + 4 < program.size; at += 4)
            body.push_back(U32(tokens + at));
        EXPECT_EQ(c.tokens, body) << c.statement;
    }
}

// Signature chunks: element fields, system values from the semantic, used masks, names.
TEST(ShaderAssembler, Signatures)
{
    // The elements vary what the fields depend on: a gap in the register numbers, semantic indices
    // above 0, the three component types, and an explicit used mask beside the default one.
    const std::vector<uint8_t> container = Assemble(
        "vs_4_0\n"
        "sig_input POSITION 0 v0.xyz float\n"
        "sig_input BLENDINDICES 1 v3.xy uint used:x\n"
        "sig_input SV_VertexID 0 v4.x uint\n"
        "sig_output SV_Position 0 o0.xyzw float\n"
        "sig_output TEXCOORD 2 o1.zw int\n"
        "ret\n");
    DXBCChunk in, out;
    ASSERT_NE(nullptr, DXBCFindChunk(container.data(), container.size(), DXBCFourCC('I', 'S', 'G', 'N'), in));
    ASSERT_NE(nullptr, DXBCFindChunk(container.data(), container.size(), DXBCFourCC('O', 'S', 'G', 'N'), out));
    // In masks the low byte is the declared mask and the next byte the used one. Input v0.xyz
    // without "used" gives 0x0707, and v3.xy with used:x gives 0x0103. For outputs the second byte
    // is 0. Component types are 1 for uint, 2 for int and 3 for float; a system value of 0 stands
    // for an ordinary semantic.
    const struct
    {
        const DXBCChunk* chunk;
        int element;
        const char* name;
        uint32_t index, systemValue, componentType, reg, masks;
    } cases[] = {
        {&in, 0, "POSITION", 0, 0, 3, 0, 0x0707},     {&in, 1, "BLENDINDICES", 1, 0, 1, 3, 0x0103},
        {&in, 2, "SV_VertexID", 0, 6, 1, 4, 0x0101},  {&out, 0, "SV_Position", 0, 1, 3, 0, 0x000F},
        {&out, 1, "TEXCOORD", 2, 0, 2, 1, 0x000C},
    };
    EXPECT_EQ(3u, U32(static_cast<const uint8_t*>(in.data)));
    EXPECT_EQ(2u, U32(static_cast<const uint8_t*>(out.data)));
    for (const auto& c : cases)
    {
        const uint8_t* data = static_cast<const uint8_t*>(c.chunk->data);
        // The element count and one more word come first, then elements of 24 bytes, so element 2
        // starts at 8 + 48 = 56.
        const uint8_t* e = data + 8 + 24 * c.element;
        // Name offsets count from the start of the chunk's data. The bound is asserted first
        // because the next line reads a C string at that place.
        ASSERT_LT(U32(e), c.chunk->size);
        EXPECT_STREQ(c.name, reinterpret_cast<const char*>(data + U32(e)));
        EXPECT_EQ(c.index, U32(e + 4)) << c.name;
        EXPECT_EQ(c.systemValue, U32(e + 8)) << c.name;
        EXPECT_EQ(c.componentType, U32(e + 12)) << c.name;
        EXPECT_EQ(c.reg, U32(e + 16)) << c.name;
        EXPECT_EQ(c.masks, U32(e + 20) & 0xFFFF) << c.name;
    }
    // The names have varying lengths, so the chunk must be padded. Here the fields take 8 + 3 * 24
    // = 80 bytes and the three names with their terminators 34, which makes 114 and isn't a
    // multiple of 4.
    EXPECT_EQ(0u, in.size % 4);
}

TEST(ShaderAssembler, ErrorsNameTheLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: no profile"},
        {"mov r0, r1\nret\n", "line 1: the first statement must be a profile such as vs_4_0, not \"mov\""},
        {"xs_4_0\nret\n", "line 1: unsupported profile \"xs_4_0\""},
        {"vs_6_0\nret\n", "line 1: unsupported profile \"vs_6_0\""},
        {"hs_4_0\nret\n", "line 1: unsupported profile \"hs_4_0\""},
        {"vs_4_0\nmov r0.xyzw\nret\n", "line 2: \"mov\" takes 2 operand(s), found 1"},
        {"vs_4_0\nfrob r0, r1\nret\n", "line 2: unknown instruction \"frob\""},
        {"vs_4_0\nif r0.x\nret\n", "line 2: unknown instruction \"if\""},
        {"vs_4_0\nmov r0.xyzw, q1\nret\n", "line 2: unknown register \"q1\""},
        {"vs_4_0\nmov r0.yx, r1\nret\n", "line 2: bad write mask \".yx\""},
        {"vs_4_0\nmov r0, l(1, 2)\nret\n", "line 2: a literal has 1 or 4 values: \"l(1, 2)\""},
        {"vs_4_0\nmov -r0, r1\nret\n", "line 2: a destination takes no modifier: \"-r0\""},
        {"vs_4_0\nmov r0, cb0\nret\n", "line 2: wrong number of indices in \"cb0\""},
        {"vs_4_0\nmov r0, cb0[r1 + 2]\nret\n", "line 2: a relative index takes one component, found \"r1\""},
        {"vs_4_0\nrcp r0, r1\nret\n", "line 2: \"rcp\" needs Shader Model 5"},
        {"vs_4_0\ndcl_frob v0\nret\n", "line 2: unknown declaration \"dcl_frob\""},
        {"vs_4_0\ndcl_output_siv o0, nowhere\nret\n", "line 2: unknown system value \"nowhere\""},
        {"ps_4_0\ndcl_input_ps smooth v0\nret\n", "line 2: unknown interpolation mode \"smooth\""},
        {"ps_4_0\ndcl_resource_texture4d (float,float,float,float) t0\nret\n",
         "line 2: unknown resource dimension in \"dcl_resource_texture4d\""},
        {"vs_4_0\nsig_input SV_Banana 0 v0 float\nret\n", "line 2: unknown system value \"SV_Banana\""},
        {"vs_4_0\nsig_input POSITION 0 v0 half\nret\n", "line 2: unknown component type \"half\""},
        {"vs_4_0\nmov r0, r1\n", "line 3: the program must end with ret"},
        {"vs_4_0\nmov r0, r99999999999\nret\n", "line 2: bad number \"99999999999\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, AssembleError(c.text)) << c.text;
}

// The program form: writes the container, and reports errors with the file name and status 1.
TEST(ShaderAssembler, ProgramWritesTheContainer)
{
    TempFolder folder;
    const std::string out = folder.path + "/gears_vs.dxbc";
    ASSERT_EQ(0, RunCommand(std::string(QORVA_SHADER_ASSEMBLER) + " " + kData + "/gears_vs.asm " + out));
    // Index 2 is the same container that the table in ReproducesTheVendorContainers pairs with
    // gears_vs. at() throws if it isn't there, which gtest reports as a failure.
    EXPECT_EQ(ContainersIn("/usr/bin/vkd3d-gears").at(2), ReadBytes(out));
    const std::string bad = folder.path + "/bad.asm", log = folder.path + "/log";
    std::ofstream(bad) << "vs_4_0\nmov r0\nret\n";
    EXPECT_EQ(1, RunCommand(std::string(QORVA_SHADER_ASSEMBLER) + " " + bad + " " + out + " 2>" + log));
    // The complete log is compared, line break included, so the program may print nothing else on
    // standard error.
    EXPECT_EQ(bad + ": line 2: \"mov\" takes 2 operand(s), found 1\n", ReadText(log));
}

// The container checks: magic, total size, chunk bounds, checksum.
TEST(DXBCContainer, ChecksRejectBrokenContainers)
{
    const std::vector<uint8_t> good = Assemble(ReadText(kData + "/texture_ps.asm"));
    // The first entry of the offset table, which leads to the header of the first chunk; its size
    // field lies 4 bytes further on.
    const uint32_t firstChunk = U32(&good[32]);
    // Each case overwrites one word and then cuts the data to size; "intact" writes the magic over
    // itself and changes nothing. Damage to the size or the chunk table also makes the checksum
    // stale, yet the structural result is expected, so DXBCCheckContainer has to test the
    // structure first. Two values aim at 32-bit wraps: a chunk count of 0x40000000 times 4 is 0,
    // and a chunk size of 0xFFFFFFF0 plus its start would come out small.
    const struct
    {
        const char* what;
        uint32_t offset;
        uint32_t value;
        size_t size;  // bytes kept
        DXBCCheckResult result;
    } cases[] = {
        {"intact", 0, 0x43425844, good.size(), kDXBCValid},
        {"magic", 0, 0x43425845, good.size(), kDXBCBadMagic},
        {"total size", 24, uint32_t(good.size() + 4), good.size(), kDXBCBadSize},
        {"cut short", 24, uint32_t(good.size()), good.size() - 4, kDXBCBadSize},
        {"header only", 24, uint32_t(good.size()), 16, kDXBCBadSize},
        {"chunk offset", 32, uint32_t(good.size() - 4), good.size(), kDXBCBadChunks},
        {"chunk count", 28, 0x40000000, good.size(), kDXBCBadChunks},
        {"chunk size", firstChunk + 4, 0xFFFFFFF0, good.size(), kDXBCBadChunks},
        {"checksum", 4, 0, good.size(), kDXBCBadChecksum},
        {"program byte", uint32_t(good.size() - 4), 0, good.size(), kDXBCBadChecksum},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        // Writes the lowest byte first, as U32 reads it. This must come before the resize, because
        // the "header only" case writes at byte 24 and then keeps just 16 bytes.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        bytes.resize(c.size);
        EXPECT_EQ(c.result, DXBCCheckContainer(bytes.data(), bytes.size())) << c.what;
        DXBCChunk chunk;
        // DXBCFindChunk walks the same chunk table on its own, so for a broken table it must
        // return null and not follow an offset or size out of the buffer.
        if (c.result == kDXBCBadChunks)
        {
            EXPECT_EQ(nullptr, DXBCFindChunk(bytes.data(), bytes.size(), DXBCFourCC('S', 'H', 'D', 'R'), chunk)) << c.what;
        }
    }
}

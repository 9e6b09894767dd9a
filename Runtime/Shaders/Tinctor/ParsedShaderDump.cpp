/*
 * Renders parse results and token streams as plain text. DumpParsedShader walks the shader, its
 * sub-shaders, passes and programs in stored order, indents each level further, and hands each
 * sub-program to DumpParsedSubProgram; small formatters in the unnamed namespace turn values, ids
 * and masks into text. DumpTokens is a separate path that drives the scanner itself through the
 * shared parser context. Labels, spacing and field order are part of the result, so changing one
 * changes the text that stored dumps are compared with.
 */
#include "Shaders/Tinctor/ParsedShaderDump.h"

#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/TinctorParserState.h"

#include <cstdio>
#include <sstream>

#include "TinctorGrammar.hpp"

// Declared at global scope because the scanner's function lives there; inside the namespace this
// would name a different function and fail to link.
int tinctor_yylex();

namespace Tinctor
{
const char* GetGrammarTokenName(int token);

namespace
{
// Nine significant digits are enough to tell two 32-bit floats apart, so values that differ only
// in the last bit still print differently. 0.1f prints as 0.100000001, while 1 stays 1.
std::string Float(float v)
{
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(v));
    return buffer;
}
std::string Prop(int id)
{
    if (id == -1)
        return "-";
    // The id is already known, so the index is set directly instead of being looked up from a name
    // through Init.
    FastPropertyName n;
    n.index = id;
    // The brackets keep a property reference distinct from a number and from the "-" of an unset
    // id.
    return std::string("[") + n.GetName() + "]";
}
std::string Value(const ParsedValue& v) { return v.propertyId == -1 ? Float(v.value) : Prop(v.propertyId); }
// The four components are printed even when a property supplies the whole colour. A default colour
// gives (0, 0, 0, 0); with a property _Tint for the whole, it gives (0, 0, 0, 0) [_Tint].
std::string Color(const ParsedColor& c)
{
    std::string s = "(" + Value(c.r) + ", " + Value(c.g) + ", " + Value(c.b) + ", " + Value(c.a) + ")";
    if (c.propertyId != -1)
        s += " " + Prop(c.propertyId);
    return s;
}
// Entries follow the map's order, which is by tag id, so the printed names need not be
// alphabetical.
std::string Tags(const ParsedTagMap& tags)
{
    std::string s = "{";
    bool first = true;
    for (const auto& kv : tags)
    {
        s += first ? "" : ", ";
        s += GetShaderTagName(kv.first).c_str();
        s += "=";
        s += GetShaderTagName(kv.second).c_str();
        first = false;
    }
    return s + "}";
}
std::string Channels(const ParsedChannelBindings& c)
{
    std::ostringstream o;
    // std::hex stays in force on the stream, so it is switched back before the channel numbers;
    // otherwise target 10 would print as a.
    o << "targets 0x" << std::hex << c.targetMask << " sources 0x" << c.sourceMask << std::dec;
    for (int t = 0; t < kParsedChannelTargetCount; ++t)
        if (c.source[t] != -1)
            o << " " << t << "<-" << c.source[t];
    return o.str();
}
// Built from pointer and length, so zero bytes inside the string are kept. The contents are copied
// between the quotes unescaped, and line breaks in them appear as they are.
std::string Text(const QorvaStr& s) { return "\"" + std::string(s.c_str(), s.size()) + "\""; }
std::string Hex(uint32_t v)
{
    // The text needs 11 bytes: two for 0x, eight digits and the terminator.
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "0x%08X", v);
    return buffer;
}

// Each line starts with the given indent, and properties show as bracketed names in place of
// values. The state is printed in full, defaults included, so a field that was never set still
// shows up.
void DumpState(std::ostringstream& o, const ParsedState& s, const std::string& in)
{
    o << in << "name " << Text(s.name) << "\n";
    o << in << "zTest " << Value(s.zTest) << " zWrite " << Value(s.zWrite) << " cull " << Value(s.cull) << "\n";
    o << in << "alphaTest " << s.alphaTestFunction << " ref " << Value(s.alphaTestRef) << " alphaToMask "
      << Value(s.alphaToMask) << "\n";
    o << in << "offset factor " << Value(s.offsetFactor) << " units " << Value(s.offsetUnits) << "\n";
    o << in << "blend " << Value(s.blendSrc) << " " << Value(s.blendDst) << ", " << Value(s.blendSrcAlpha) << " "
      << Value(s.blendDstAlpha) << " op " << Value(s.blendOpColor) << ", " << Value(s.blendOpAlpha) << " colorMask "
      << Value(s.colorMask) << "\n";
    // The stream has no boolalpha set, so the flags print as 0 or 1.
    o << in << "lighting " << s.lighting << " separateSpecular " << s.separateSpecular << " shininess "
      << Value(s.shininess) << " colorMaterial " << s.colorMaterial << "\n";
    o << in << "color " << Color(s.color) << "\n";
    o << in << "material ambient " << Color(s.ambient) << " diffuse " << Color(s.diffuse) << " specular "
      << Color(s.specular) << " emission " << Color(s.emission) << "\n";
    o << in << "stencil ref " << Value(s.stencilRef) << " read " << Value(s.stencilReadMask) << " write "
      << Value(s.stencilWriteMask) << "\n";
    // Each of the three groups lists pass, fail, depth fail and comparison in that order, without
    // labels of their own.
    o << in << "stencil both " << Value(s.stencilPass) << " " << Value(s.stencilFail) << " " << Value(s.stencilZFail)
      << " " << Value(s.stencilComp) << " front " << Value(s.stencilPassFront) << " " << Value(s.stencilFailFront)
      << " " << Value(s.stencilZFailFront) << " " << Value(s.stencilCompFront) << " back " << Value(s.stencilPassBack)
      << " " << Value(s.stencilFailBack) << " " << Value(s.stencilZFailBack) << " " << Value(s.stencilCompBack) << "\n";
    o << in << "fog mode " << s.fogMode << " color " << Color(s.fogColor) << " start " << Value(s.fogStart) << " end "
      << Value(s.fogEnd) << " density " << Value(s.fogDensity) << "\n";
    o << in << "gpuProgramId " << s.gpuProgramId << " lod " << s.lod << "\n";
    o << in << "channels " << Channels(s.channels) << "\n";
    o << in << "tags " << Tags(s.tags) << "\n";
}
}  // namespace

std::string DumpParsedSubProgram(const ParsedSubProgram& p, const std::string& in)
{
    std::ostringstream o;
    // The code bytes have no terminator, so they become a string through an explicit length.
    o << in << "type " << p.gpuProgramType << " index " << p.gpuProgramIndex << " code "
      << Text(QorvaStr(reinterpret_cast<const char*>(p.code.data()), p.code.size())) << "\n";
    o << in << "channels " << Channels(p.channels) << "\n";
    o << in << "keywords";
    // Walking indices 0 to 127 lists the enabled keywords in index order, whatever order they were
    // set in.
    for (int k = 0; k < 128; ++k)
        if (p.keywords.IsEnabled(k))
            o << " " << GetShaderKeywordName(k).c_str();
    o << "\n";
    // The indent is a parameter because the same records are printed at two depths: directly under
    // the sub-program and, two spaces further in, under a constant buffer.
    auto vectors = [&](const std::vector<ParsedVectorParam>& list, const std::string& in2) {
        for (const auto& v : list)
            o << in2 << "vector " << Text(v.name) << " index " << v.index << " array " << v.arraySize << " type "
              << v.type << " dim " << v.dimension << "\n";
    };
    auto matrices = [&](const std::vector<ParsedMatrixParam>& list, const std::string& in2) {
        for (const auto& m : list)
            o << in2 << "matrix " << Text(m.name) << " index " << m.index << " array " << m.arraySize << " type "
              << m.type << " rows " << m.rowCount << "\n";
    };
    vectors(p.vectorParams, in);
    matrices(p.matrixParams, in);
    for (const auto& t : p.textureParams)
        o << in << "texture " << Text(t.name) << " index " << t.index << " sampler " << t.samplerIndex << " dim "
          << t.dimension << "\n";
    for (const auto& b : p.bufferParams)
        o << in << "buffer " << Text(b.name) << " index " << b.index << "\n";
    for (const auto& cb : p.constantBuffers)
    {
        o << in << "cbuffer " << Text(cb.name) << " size " << cb.size << "\n";
        // Inside a constant buffer matrices come before vectors, the reverse of the sub-program
        // level above.
        matrices(cb.matrixParams, in + "  ");
        vectors(cb.vectorParams, in + "  ");
    }
    for (const auto& b : p.constantBufferBindings)
        o << in << "bindcb " << Text(b.name) << " index " << b.index << "\n";
    return o.str();
}

std::string DumpParsedShader(const ParsedShader& shader)
{
    std::ostringstream o;
    o << "shader " << Text(shader.name) << "\n";
    o << "customEditor " << Text(shader.customEditor) << "\n";
    o << "fallback " << Text(shader.fallback) << " off " << shader.fallbackOff << "\n";
    for (const auto& d : shader.dependencies)
        o << "dependency " << Text(d.name) << " = " << Text(d.shaderName) << "\n";
    for (const auto& p : shader.properties)
    {
        o << "property " << Text(p.name) << " " << Text(p.description) << " type " << p.type << " flags " << p.flags
          << " default (" << Float(p.defaultValue[0]) << ", " << Float(p.defaultValue[1]) << ", "
          << Float(p.defaultValue[2]) << ", " << Float(p.defaultValue[3]) << ") texture "
          << Text(p.defaultTextureName) << " dim " << p.textureDimension << " attributes";
        for (const auto& a : p.attributes)
            o << " " << Text(a);
        o << "\n";
    }
    int subIndex = 0;
    for (const ParsedSubShader* sub : shader.subShaders)
    {
        o << "subshader " << subIndex++ << " lod " << sub->lod << " tags " << Tags(sub->tags) << "\n";
        int passIndex = 0;
        for (const ParsedPass* pass : sub->passes)
        {
            o << "  pass " << passIndex++ << " kind " << pass->kind << "\n";
            // kind alone picks the cast, so it must match the object's real type.
            if (pass->kind == kParsedPassUse)
                o << "    use " << Text(static_cast<const ParsedUsePass*>(pass)->passName) << "\n";
            else if (pass->kind == kParsedPassGrab)
            {
                const auto* g = static_cast<const ParsedGrabPass*>(pass);
                o << "    grab name " << Text(g->name) << " texture " << Text(g->textureName) << " tags "
                  << Tags(g->tags) << "\n";
            }
            else
            {
                // This branch takes whatever is neither a use nor a grab pass, so a new pass kind
                // needs its own branch ahead of it.
                const auto* n = static_cast<const ParsedNormalPass*>(pass);
                DumpState(o, n->state, "    ");
                for (const auto& st : n->textureStages)
                    o << "    stage " << Prop(st.textureName) << " color " << Hex(st.colorCombiner) << " alpha "
                      << Hex(st.alphaCombiner) << " constant " << Color(st.constantColor) << " has "
                      << st.hasConstantColor << " matrix " << st.hasMatrix << "\n";
                // The printed number is the ParsedProgramType value. Empty slots are skipped, so a
                // pass with only vertex and geometry programs shows 1 and 3.
                for (int t = 0; t < kParsedProgramSlotCount; ++t)
                {
                    if (!n->programs[t])
                        continue;
                    o << "    program " << t << "\n";
                    int spIndex = 0;
                    // Entries are dereferenced without a test, so the list must hold no null
                    // pointers.
                    for (const ParsedSubProgram* sp : n->programs[t]->subPrograms)
                    {
                        o << "      subprogram " << spIndex++ << "\n";
                        o << DumpParsedSubProgram(*sp, "        ");
                    }
                }
            }
        }
    }
    return o.str();
}

// One line per entry in list order, warnings and errors mixed; an empty list gives an empty
// string.
std::string DumpErrors(const TinctorErrorList& errors)
{
    std::ostringstream o;
    for (const auto& e : errors)
        o << (e.warning ? "warning" : "error") << " line " << e.line << ": " << e.message.c_str() << "\n";
    return o.str();
}

std::string DumpTokens(const char* text, size_t length, TinctorErrorList& errors)
{
    ParserContext& c = GetParserContext();
    TokenTextArena arena;
    // The arena and the error list are put into the context before scanning begins, so both are in
    // place from the first token on.
    c.arena = &arena;
    c.errors = &errors;
    BeginScanning(text, length);
    std::ostringstream o;
    // The count caps the loop at a million tokens, so a scanner that never returns its end token
    // cannot hang the dump.
    for (int guard = 0; guard < 1000000; ++guard)
    {
        const int token = tinctor_yylex();
        // Read after the token was scanned, so this is the line the scanner has reached by then.
        o << GetScannerLine() << " ";
        // By the yacc convention a single-character token is its own character code and named
        // tokens lie above that range. The end token 0 also goes to the name lookup.
        if (token > 0 && token < 256)
            o << "'" << static_cast<char>(token) << "'";
        else
            o << GetGrammarTokenName(token);
        // Only the kinds listed here have their value read. For others tinctor_yylval may still
        // hold what an earlier token left, so a new token with a value must be added to the
        // matching case.
        switch (token)
        {
        case TK_IDENTIFIER:
        case TK_STRING:
        case TK_BRACKETNAME: o << " " << Text(tinctor_yylval.text); break;
        case TK_NUMBER: o << " " << Float(tinctor_yylval.number); break;
        case TK_CULLFACE: case TK_BLENDFACTOR: case TK_BLENDOPVAL: case TK_TEXDIM: case TK_COMBSRC: case TK_TEXGENMODE:
        case TK_VCHANNEL: case TK_CMPFUNC: case TK_COLORMASKVAL: case TK_CMATMODE: case TK_FOGMODE: case TK_STENCILOP:
            o << " " << tinctor_yylval.code;
            break;
        default: break;
        }
        o << "\n";
        // Tested after printing, so the end token gets its own line.
        if (token == 0)
            break;
    }
    EndScanning();
    // The context outlives this call but the arena is a local, so the pointers are cleared before
    // returning, and only after EndScanning has run.
    c.arena = nullptr;
    c.errors = nullptr;
    return o.str();
}
}  // namespace Tinctor

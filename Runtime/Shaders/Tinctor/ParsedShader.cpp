/*
 * Fills and frees the records that describe a shader: channel bindings, render state, properties
 * and sub-programs. Ownership runs down a tree, each destructor deleting the level beneath it,
 * from the shader through sub-shaders to the sub-programs. A compiled sub-program enters through
 * ReadSubProgramFromBlob, where ReadSubProgram pulls fields in a fixed order from a bounds-checked
 * BlobReader and stores them through Bind and the Add methods. The first field that does not fit
 * stops the read and the partial record is thrown away.
 */
#include "Shaders/Tinctor/ParsedShader.h"

#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <cstdio>
#include <cstring>

namespace Tinctor
{
ParsedChannelBindings::ParsedChannelBindings()
{
    // -1 marks a target without a source, since 0 is itself a valid source channel.
    for (int& s : source)
        s = -1;
}

bool IsValidChannelBinding(int source, int target, TinctorErrorList* errors)
{
    bool valid = false;
    // Target -1 and targets 12 to 27 take any source. The rest depend on the source: 0 goes only
    // to 0, 1 only to 2, 2 only to 1, and 3 to 7 to anything from 3 to 11, so 3 to 5 passes and 1
    // to 1 does not.
    if (target == -1 || (target >= 12 && target <= 27))
        valid = true;
    else if (source == 0)
        valid = target == 0;
    else if (source == 1)
        valid = target == 2;
    else if (source == 2)
        valid = target == 1;
    else if (source >= 3 && source <= 7)
        valid = target >= 3 && target <= 11;
    if (!valid && errors)
    {
        char message[96];
        snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
        errors->Add(message, 0, false);
    }
    return valid;
}

// Records the link both ways: Bind(1, 2) sets source[2] to 1, bit 2 of targetMask and bit 1 of
// sourceMask. With check set, a refused pair changes nothing and is reported when errors is given.
void ParsedChannelBindings::Bind(int sourceChannel, int target, bool check, TinctorErrorList* errors)
{
    if (check && !IsValidChannelBinding(sourceChannel, target, errors))
        return;
    // Targets outside the record (only possible from compiled data) bind nothing.
    if (target >= 0 && target < kParsedChannelTargetCount)
    {
        source[target] = sourceChannel;
        targetMask |= 1u << target;
    }
    // Done even when the target was not stored, so a source bound to target -1 is still marked as
    // used. The range test keeps the shift within the 32 bits of the mask.
    if (sourceChannel >= 0 && sourceChannel < 32)
        sourceMask |= 1u << sourceChannel;
}

// Where both sets bind a target, the other set wins; targets it does not bind keep their present
// source.
void ParsedChannelBindings::Merge(const ParsedChannelBindings& other)
{
    for (int t = 0; t < kParsedChannelTargetCount; ++t)
    {
        if (!(other.targetMask & (1u << t)))
            continue;
        source[t] = other.source[t];
        targetMask |= 1u << t;
        if (other.source[t] >= 0 && other.source[t] < 32)
            sourceMask |= 1u << other.source[t];
    }
}

// Copies only the material fields, so the rest of the target state survives. A new material field
// has to be added to this list by hand, and the same holds for fog below.
void ParsedState::TakeMaterial(const ParsedState& block, ParsedState& into)
{
    into.ambient = block.ambient;
    into.diffuse = block.diffuse;
    into.specular = block.specular;
    into.emission = block.emission;
    into.shininess = block.shininess;
}

void ParsedState::TakeFog(const ParsedState& block, ParsedState& into)
{
    into.fogColor = block.fogColor;
    into.fogMode = block.fogMode;
    into.fogDensity = block.fogDensity;
    into.fogStart = block.fogStart;
    into.fogEnd = block.fogEnd;
}

void ParsedState::TakeStencil(const ParsedState& block, ParsedState& into)
{
    // Assigning through the base type copies the whole stencil part and nothing else, so a field
    // added to ParsedStencilState is carried over without a change here.
    static_cast<ParsedStencilState&>(into) = block;
}

void ParsedState::Destroy()
{
    tags.clear();
    name.clear();
}

namespace
{
// A property id of -1 means the number itself is the value; any other id names the property it is
// tied to, as the fog values below show.
ParsedValue Fixed(float v) { return ParsedValue{v, -1}; }
ParsedColor FixedColor(float r, float g, float b, float a)
{
    ParsedColor c;
    c.r = Fixed(r);
    c.g = Fixed(g);
    c.b = Fixed(b);
    c.a = Fixed(a);
    return c;
}
}  // namespace

ParsedColor MakeZeroParsedColor() { return ParsedColor(); }

void InitRootParsedState(ParsedState& s)
{
    s.zTest = Fixed(4);
    s.zWrite = Fixed(1);
    s.cull = Fixed(2);
    s.alphaTestFunction = 0;
    s.lighting = false;
    s.separateSpecular = false;
    s.blendSrc = s.blendSrcAlpha = Fixed(1);
    s.blendDst = s.blendDstAlpha = Fixed(0);
    s.blendOpColor = s.blendOpAlpha = Fixed(0);
    s.colorMask = Fixed(15);
    s.color = FixedColor(0, 0, 0, 1.1f);
    s.diffuse = s.ambient = s.specular = s.emission = FixedColor(0, 0, 0, 1);
    s.stencilReadMask = s.stencilWriteMask = Fixed(255);
    s.stencilRef = Fixed(0);
    s.stencilComp = s.stencilCompFront = s.stencilCompBack = Fixed(8);
    s.stencilPass = s.stencilFail = s.stencilZFail = Fixed(0);
    s.stencilPassFront = s.stencilFailFront = s.stencilZFailFront = Fixed(0);
    s.stencilPassBack = s.stencilFailBack = s.stencilZFailBack = Fixed(0);
    s.fogColor = ParsedColor();
    // The fog colour, start, end and density are tied to named properties instead of being fixed
    // numbers like the other defaults here.
    s.fogColor.propertyId = FastPropertyName("qorva_FogColor").index;
    s.fogStart = ParsedValue{0, FastPropertyName("qorva_FogStart").index};
    s.fogEnd = ParsedValue{0, FastPropertyName("qorva_FogEnd").index};
    s.fogDensity = ParsedValue{0, FastPropertyName("qorva_FogDensity").index};
    s.fogMode = -1;
    s.gpuProgramId = -1;
    s.colorMaterial = 0;
    s.lod = 0;
}

ParsedSubProgram::ParsedSubProgram()
{
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

// Goes to the constant buffer added last, or to the program's own list while there is none.
// Constants outside any buffer must therefore be added before the first AddConstantBuffer call.
// AddMatrixParam follows the same rule.
void ParsedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension)
{
    auto& list = constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams;
    list.push_back(ParsedVectorParam{name, index, arraySize, type, dimension});
}

void ParsedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    auto& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(ParsedMatrixParam{name, index, arraySize, type, rowCount});
}

void ParsedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, int dimension)
{
    textureParams.push_back(ParsedTextureParam{name, index, samplerIndex, dimension});
}

void ParsedSubProgram::AddTextureParamAuto(const char* name, int dimension)
{
    // Uses the number of textures so far as both texture and sampler index: the third texture
    // added gets 2 for each.
    const int index = static_cast<int>(textureParams.size());
    AddTextureParam(name, index, index, dimension);
}

void ParsedSubProgram::AddConstantBuffer(const char* name, int size)
{
    ParsedConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    // From here on, vector and matrix parameters are added to this buffer until another one
    // follows.
    constantBuffers.push_back(std::move(buffer));
}

void ParsedSubProgram::AddConstantBufferBinding(const char* name, int index)
{
    // Kept apart from constantBuffers, so adding a binding does not change where later parameters
    // go.
    constantBufferBindings.push_back(ParsedBufferParam{name, index});
}

void ParsedSubProgram::AddBufferParam(const char* name, int index) { bufferParams.push_back(ParsedBufferParam{name, index}); }

void ParsedSubProgram::SetKeywords(const std::vector<QorvaStr>& names)
{
    // Starts from an empty set, so the names replace earlier keywords instead of adding to them.
    keywords = ShaderKeywordSet();
    for (const QorvaStr& n : names)
        keywords.Enable(GetOrCreateShaderKeyword(n.c_str()));
}

ParsedProgram::~ParsedProgram()
{
    for (ParsedSubProgram* p : subPrograms)
        delete p;
}

ParsedNormalPass::~ParsedNormalPass()
{
    // Slots without a program may stay null, as deleting null does nothing.
    for (ParsedProgram*& p : programs)
    {
        delete p;
        p = nullptr;
    }
}

ParsedSubShader::~ParsedSubShader()
{
    for (ParsedPass* p : passes)
        delete p;
}

ParsedShader::~ParsedShader()
{
    for (ParsedSubShader* s : subShaders)
        delete s;
}

namespace
{
bool EqualsNoCase(const QorvaStr& a, const char* b)
{
    // Lengths are compared first, so the loop can index both strings up to n. Only the letters A
    // to Z are folded; other bytes must match exactly.
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

ParsedProperty MakeParsedProperty(const char* name, const char* description, int type,
                                  const std::vector<QorvaStr>* attributes)
{
    // The position gives the flag bit, so reordering the names changes their meaning:
    // HideInInspector is 1 << 0, or 1, and HDR is 1 << 4, or 16. New names also need the loop
    // bound of 6 raised.
    static const char* const kFlagNames[] = {"HideInInspector", "PerRendererData", "NoScaleOffset", "Normal", "HDR", "Gamma"};
    ParsedProperty p;
    p.name = name;
    p.description = description;
    p.type = type;
    if (attributes)
    {
        for (const QorvaStr& a : *attributes)
        {
            int flag = 0;
            for (int i = 0; i < 6 && !flag; ++i)
                if (EqualsNoCase(a, kFlagNames[i]))
                    flag = 1 << i;
            // sRGB is a second spelling of Gamma and sets the same flag.
            if (!flag && EqualsNoCase(a, "sRGB"))
                flag = kParsedPropFlagGamma;
            // A recognised attribute becomes a flag only; any other is kept as text, in the order
            // given.
            if (flag)
                p.flags |= flag;
            else
                p.attributes.push_back(a);
        }
    }
    return p;
}

void ParsedPropertyList::AddColor(const char* name, const char* description, const Attributes* attributes,
                                  const float values[4])
{
    ParsedProperty p = MakeParsedProperty(name, description, kParsedPropColor, attributes);
    memcpy(p.defaultValue, values, sizeof(p.defaultValue));
    properties.push_back(std::move(p));
}

void ParsedPropertyList::AddVector(const char* name, const char* description, const Attributes* attributes,
                                   const float values[4])
{
    ParsedProperty p = MakeParsedProperty(name, description, kParsedPropVector, attributes);
    memcpy(p.defaultValue, values, sizeof(p.defaultValue));
    properties.push_back(std::move(p));
}

void ParsedPropertyList::AddFloat(const char* name, const char* description, const Attributes* attributes, float value)
{
    ParsedProperty p = MakeParsedProperty(name, description, kParsedPropFloat, attributes);
    p.defaultValue[0] = value;
    properties.push_back(std::move(p));
}

void ParsedPropertyList::AddRange(const char* name, const char* description, const Attributes* attributes, float value,
                                  float minimum, float maximum)
{
    ParsedProperty p = MakeParsedProperty(name, description, kParsedPropRange, attributes);
    // A range packs three numbers into the default: the value, then the minimum, then the maximum.
    // The value is stored as given, without clamping.
    p.defaultValue[0] = value;
    p.defaultValue[1] = minimum;
    p.defaultValue[2] = maximum;
    properties.push_back(std::move(p));
}

void ParsedPropertyList::AddTexture(const char* name, const char* description, const Attributes* attributes,
                                    const ParsedTextureDefault& textureDefault)
{
    ParsedProperty p = MakeParsedProperty(name, description, kParsedPropTexture, attributes);
    p.defaultTextureName = textureDefault.name;
    p.textureDimension = textureDefault.dimension;
    properties.push_back(std::move(p));
}

// ---- Compiled sub-program records ----

namespace
{
// Walks a byte range with one cursor. Each read reports false when too few bytes remain, and
// nothing past m_End is touched. After a failure the cursor may already be past a length word, so
// the caller should give up.
class BlobReader
{
public:
    BlobReader(const uint8_t* begin, const uint8_t* end) : m_Pos(begin), m_End(end) {}
    bool Word(uint32_t& out)
    {
        // Compares the remaining distance, so no pointer beyond the end is formed.
        if (m_End - m_Pos < 4)
            return false;
        // Puts the word together byte by byte, lowest first, which works at any alignment and on
        // any host: 01 02 00 00 reads as 513.
        out = uint32_t(m_Pos[0]) | uint32_t(m_Pos[1]) << 8 | uint32_t(m_Pos[2]) << 16 | uint32_t(m_Pos[3]) << 24;
        m_Pos += 4;
        return true;
    }
    bool Int(int& out)
    {
        uint32_t w;
        if (!Word(w))
            return false;
        out = static_cast<int>(w);
        return true;
    }
    // A length word, the bytes, then zero bytes up to a multiple of 4.
    bool Bytes(const uint8_t*& data, uint32_t& length)
    {
        if (!Word(length))
            return false;
        // Rounds up in 64 bits, so a length near the 32-bit limit cannot wrap to 0; a length of 5
        // takes 8 bytes. The pointer handed out refers to the blob itself, so callers must copy
        // what they keep.
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (uint64_t(m_End - m_Pos) < padded)
            return false;
        data = m_Pos;
        m_Pos += padded;
        return true;
    }
    bool String(QorvaStr& out)
    {
        const uint8_t* data;
        uint32_t length;
        if (!Bytes(data, length))
            return false;
        out.assign(reinterpret_cast<const char*>(data), length);
        return true;
    }

private:
    const uint8_t* m_Pos;
    const uint8_t* m_End;
};

// The order of the reads is the format, so no field may be moved or left out. On false, p holds
// whatever was read up to then.
bool ReadSubProgram(BlobReader& r, ParsedSubProgram& p)
{
    uint32_t version, skipped, count;
    if (!r.Word(version) || version != kSubProgramBlobVersion || !r.Int(p.gpuProgramType))
        return false;
    // These three words are not used, but they must be present and be stepped over to reach the
    // keyword count.
    for (int i = 0; i < 3; ++i)
        if (!r.Word(skipped))
            return false;
    if (!r.Word(count))
        return false;
    QorvaStr text;
    // Nothing is reserved from the count, so one larger than the data simply ends at the first
    // failed read. The other loops here work alike.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!r.String(text))
            return false;
        p.keywords.Enable(GetOrCreateShaderKeyword(text.c_str()));
    }
    const uint8_t* code;
    uint32_t codeLength;
    if (!r.Bytes(code, codeLength))
        return false;
    p.code.assign(code, code + codeLength);
    uint32_t sourceMask;
    if (!r.Word(sourceMask) || !r.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        int source, target;
        if (!r.Int(source) || !r.Int(target))
            return false;
        p.channels.Bind(source, target, false, nullptr);
    }
    // Added to the bits Bind has set, so sources listed only in the stored mask are kept too.
    p.channels.sourceMask |= sourceMask;
    if (!r.Word(count))
        return false;
    for (uint32_t b = 0; b < count; ++b)
    {
        int size;
        uint32_t constants;
        if (!r.String(text) || !r.Int(size) || !r.Word(constants))
            return false;
        // The buffer is added before its address is taken below, and no other is added while its
        // constants are read, so the pointer stays valid. The first entry's name and size are read
        // only to move the cursor.
        if (b > 0)
            p.AddConstantBuffer(text.c_str(), size);
        // The first entry stands for the constants outside any buffer.
        ParsedConstantBuffer* buffer = b > 0 ? &p.constantBuffers.back() : nullptr;
        for (uint32_t c = 0; c < constants; ++c)
        {
            int type, rows, dimension, isMatrix, arraySize, index;
            if (!r.String(text) || !r.Int(type) || !r.Int(rows) || !r.Int(dimension) || !r.Int(isMatrix) ||
                !r.Int(arraySize) || !r.Int(index))
                return false;
            // Each constant stores both rows and dimension; a matrix keeps the rows, a vector the
            // dimension.
            if (isMatrix)
            {
                auto& list = buffer ? buffer->matrixParams : p.matrixParams;
                list.push_back(ParsedMatrixParam{text, index, arraySize, type, rows});
            }
            else
            {
                auto& list = buffer ? buffer->vectorParams : p.vectorParams;
                list.push_back(ParsedVectorParam{text, index, arraySize, type, dimension});
            }
        }
    }
    if (!r.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        int kind, index;
        uint32_t extra;
        if (!r.String(text) || !r.Int(kind) || !r.Int(index) || !r.Word(extra))
            return false;
        // All four fields have been read by now, so an entry of another kind is passed over
        // without losing the place in the data.
        if (kind == 0)
        {
            // The low byte is the dimension and the upper 24 bits the sampler: 0x00000302 means
            // sampler 3, dimension 2. A sampler of 0xFFFFFF is stored as -1.
            const uint32_t sampler = extra >> 8;
            p.AddTextureParam(text.c_str(), index, sampler == 0xFFFFFF ? -1 : static_cast<int>(sampler),
                              static_cast<int>(extra & 0xFF));
        }
        else if (kind == 1)
            p.AddConstantBufferBinding(text.c_str(), index);
        else if (kind == 2)
            p.AddBufferParam(text.c_str(), index);
    }
    return true;
}
}  // namespace

// Looks at the first two words only, so a type can be returned for a record whose remainder would
// fail to read. A short record or another version gives 0.
int GetSubProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    BlobReader r(begin, end);
    uint32_t version, type;
    if (!r.Word(version) || version != kSubProgramBlobVersion || !r.Word(type))
        return 0;
    return static_cast<int>(type);
}

// The caller owns the result and must delete it; null means the record could not be read. Bytes
// left over after a complete record are not checked.
ParsedSubProgram* ReadSubProgramFromBlob(const uint8_t* begin, const uint8_t* end)
{
    // An empty range passes this test and fails at the version word instead.
    if (!begin || end < begin)
        return nullptr;
    BlobReader r(begin, end);
    ParsedSubProgram* p = new ParsedSubProgram();
    if (!ReadSubProgram(r, *p))
    {
        delete p;
        return nullptr;
    }
    return p;
}
}  // namespace Tinctor

/*
 * Declares the tree of records a parse fills: a ParsedShader lists sub-shaders, a sub-shader lists
 * passes, and a normal pass has one program slot per shader stage, each pointing to a list of
 * sub-programs. The links between these levels are raw pointers, so the holders declare
 * destructors, and the shader, sub-shader and program records refuse copy construction. Settings
 * that may come from a material stay unresolved here, as ParsedValue or ParsedColor.
 */
#pragma once

// The parsed form of one Tinctor shader text: plain records that keep every value as written (a
// value taken from a material property keeps the property's name id beside a zero value). The
// runtime shader build reads it once and destroys it. Sub-programs also come from the compiled
// sub-program records of a shader asset's program blob.

#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <vector>

class TinctorErrorList;

namespace Tinctor
{
// A propertyId of -1 means value is the setting itself; another id means the setting comes from
// that property and value carries nothing. A literal 0.5 is {0.5, -1}, a reference to property 7
// is {0, 7}.
struct ParsedValue
{
    float value = 0.0f;
    int propertyId = -1;
};

// Property references can sit at two levels: each component may name its own property, and
// propertyId may name one for the whole colour. Readers have to check both, as the dump does.
struct ParsedColor
{
    ParsedValue r, g, b, a;
    int propertyId = -1;
};

enum { kParsedChannelTargetCount = 28 };

struct ParsedChannelBindings
{
    // The source array has no initializer of its own, so its starting entries depend on this
    // constructor; the masks start at zero by themselves.
    ParsedChannelBindings();
    // Binds a source channel to a target component (-1: the source only); with check set, a pair
    // that IsValidChannelBinding refuses changes nothing.
    void Bind(int source, int target, bool check, TinctorErrorList* errors);
    void Merge(const ParsedChannelBindings& other);

    // Indexed by target: the entry is the source channel feeding that target, or -1 for none.
    // source[3] == 5 means target 3 is taken from source 5.
    int source[kParsedChannelTargetCount];
    uint32_t targetMask = 0;
    // A source bound with target -1 leaves no entry in the array, so the array alone cannot tell
    // which sources are in use.
    uint32_t sourceMask = 0;
};
bool IsValidChannelBinding(int source, int target, TinctorErrorList* errors);

// Key and value are both tag ids, turned back into text by GetShaderTagName. Iteration runs in id
// order, not alphabetically.
typedef std::map<int, int> ParsedTagMap;

// The values of a Stencil block (a block's are taken into its scope together).
struct ParsedStencilState
{
    ParsedValue stencilPass, stencilFail, stencilZFail, stencilComp;
    ParsedValue stencilPassFront, stencilFailFront, stencilZFailFront, stencilCompFront;
    ParsedValue stencilPassBack, stencilFailBack, stencilZFailBack, stencilCompBack;
    ParsedValue stencilReadMask, stencilWriteMask, stencilRef;
};

struct ParsedState : ParsedStencilState
{
    // Plain member-wise assignment: name, tags and channel bindings are replaced along with the
    // values, and nothing is merged.
    void CopyFrom(const ParsedState& source) { *this = source; }
    static void TakeMaterial(const ParsedState& block, ParsedState& into);
    static void TakeFog(const ParsedState& block, ParsedState& into);
    static void TakeStencil(const ParsedState& block, ParsedState& into);
    void Destroy();

    QorvaStr name;
    ParsedValue zTest, zWrite;
    int alphaTestFunction = 0;
    ParsedValue alphaTestRef, shininess, cull, offsetFactor, offsetUnits;
    bool lighting = false;
    ParsedValue alphaToMask, blendSrc, blendDst, blendSrcAlpha, blendDstAlpha, blendOpColor, blendOpAlpha, colorMask;
    ParsedColor color, diffuse, ambient, specular, emission;
    bool separateSpecular = false;
    ParsedValue fogStart, fogEnd, fogDensity;
    ParsedColor fogColor;
    int fogMode = 0;
    int gpuProgramId = 0;
    int colorMaterial = 0;
    ParsedChannelBindings channels;
    ParsedTagMap tags;
    int lod = 0;
};
// The values every scope inherits unless the text changes them.
void InitRootParsedState(ParsedState& state);

struct ParsedTextureStage
{
    // A property name id, with -1 for no texture.
    int textureName = -1;
    uint32_t colorCombiner = 0x01010000;
    uint32_t alphaCombiner = 0x01050004;
    ParsedColor constantColor;
    // constantColor starts as four literal zeros, so a zero colour that was set looks the same as
    // none; this flag tells them apart.
    bool hasConstantColor = false;
    bool hasMatrix = false;
};
ParsedColor MakeZeroParsedColor();

// The kind decides which derived type a ParsedPass pointer is cast to, with no run-time type
// check, so each derived constructor has to pass its own value.
enum ParsedPassKind { kParsedPassNormal = 0, kParsedPassUse = 1, kParsedPassGrab = 2 };
// These values index ParsedNormalPass::programs directly. None takes slot 0 so no offset is
// needed: fragment is 2, domain is 5 and the slot count comes out as 6. A new stage belongs before
// the count.
enum ParsedProgramType { kParsedProgramNone = 0, kParsedProgramVertex = 1, kParsedProgramFragment, kParsedProgramGeometry,
                         kParsedProgramHull, kParsedProgramDomain, kParsedProgramSlotCount };
enum ParsedParamType { kParsedParamFloat = 0, kParsedParamInt, kParsedParamBool, kParsedParamHalf, kParsedParamShort };

struct ParsedVectorParam
{
    QorvaStr name;
    int index = 0;
    int arraySize = 0;
    int type = 0;
    int dimension = 4;
};
struct ParsedMatrixParam
{
    QorvaStr name;
    int index = 0;
    int arraySize = 0;
    int type = 0;
    int rowCount = 4;
};
struct ParsedTextureParam
{
    QorvaStr name;
    int index = 0;
    int samplerIndex = -1;
    int dimension = 2;
};
struct ParsedBufferParam
{
    QorvaStr name;
    int index = 0;
};
// Describes the buffer's contents and size only; the index it is bound to is kept by name in
// ParsedSubProgram::constantBufferBindings.
struct ParsedConstantBuffer
{
    QorvaStr name;
    std::vector<ParsedMatrixParam> matrixParams;
    std::vector<ParsedVectorParam> vectorParams;
    int size = 0;
};

struct ParsedSubProgram
{
    ParsedSubProgram();
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dimension);
    void AddTextureParamAuto(const char* name, int dimension);
    void AddConstantBuffer(const char* name, int size);
    void AddConstantBufferBinding(const char* name, int index);
    void AddBufferParam(const char* name, int index);
    void SetKeywords(const std::vector<QorvaStr>& names);

    int gpuProgramType = 0;
    std::vector<uint8_t> code;
    int gpuProgramIndex = -1;
    ParsedChannelBindings channels;
    ShaderKeywordSet keywords;
    std::vector<ParsedVectorParam> vectorParams;
    std::vector<ParsedMatrixParam> matrixParams;
    std::vector<ParsedTextureParam> textureParams;
    std::vector<ParsedBufferParam> bufferParams;
    std::vector<ParsedConstantBuffer> constantBuffers;
    // Shares its record type with bufferParams but is a separate list: the dump labels these
    // entries bindcb and the others buffer.
    std::vector<ParsedBufferParam> constantBufferBindings;
};

struct ParsedProgram
{
    // Has to be spelled out, because declaring a copy constructor suppresses the implicit default
    // constructor.
    ParsedProgram() = default;
    // A copy would share the raw sub-program pointers with the original, leaving two destructors
    // facing the same objects.
    ParsedProgram(const ParsedProgram&) = delete;
    ~ParsedProgram();
    std::vector<ParsedSubProgram*> subPrograms;
};

struct ParsedPass
{
    explicit ParsedPass(ParsedPassKind k) : kind(k) {}
    // Passes are held as ParsedPass pointers, so deleting one through the base needs a virtual
    // destructor to reach the members of the derived type.
    virtual ~ParsedPass() {}
    ParsedPassKind kind;
};

struct ParsedNormalPass : ParsedPass
{
    ParsedNormalPass() : ParsedPass(kParsedPassNormal) {}
    ~ParsedNormalPass() override;
    ParsedState state;
    std::vector<ParsedTextureStage> textureStages;
    // Null marks a stage the pass has no program for; readers must test a slot before using it.
    ParsedProgram* programs[kParsedProgramSlotCount] = {};
};

struct ParsedUsePass : ParsedPass
{
    ParsedUsePass() : ParsedPass(kParsedPassUse) {}
    QorvaStr passName;
};

struct ParsedGrabPass : ParsedPass
{
    ParsedGrabPass() : ParsedPass(kParsedPassGrab) {}
    QorvaStr name;
    QorvaStr textureName;
    ParsedTagMap tags;
};

struct ParsedSubShader
{
    ParsedSubShader() = default;
    ParsedSubShader(const ParsedSubShader&) = delete;
    ~ParsedSubShader();
    std::vector<ParsedPass*> passes;
    ParsedTagMap tags;
    int lod = 0;
};

enum ParsedPropertyType { kParsedPropColor = 0, kParsedPropVector, kParsedPropFloat, kParsedPropRange, kParsedPropTexture };
// Single bits, combined in ParsedProperty::flags: hidden plus HDR is 1 + 16 = 17. A further flag
// needs the next free bit, 64.
enum ParsedPropertyFlags
{
    kParsedPropFlagHideInInspector = 1,
    kParsedPropFlagPerRendererData = 2,
    kParsedPropFlagNoScaleOffset = 4,
    kParsedPropFlagNormal = 8,
    kParsedPropFlagHDR = 16,
    kParsedPropFlagGamma = 32
};

struct ParsedProperty
{
    QorvaStr name;
    QorvaStr description;
    std::vector<QorvaStr> attributes;
    int type = kParsedPropFloat;
    int flags = 0;
    float defaultValue[4] = {0, 0, 0, 0};
    QorvaStr defaultTextureName;
    int textureDimension = 6;
};
ParsedProperty MakeParsedProperty(const char* name, const char* description, int type,
                                  const std::vector<QorvaStr>* attributes);

struct ParsedTextureDefault
{
    QorvaStr name;
    int dimension = 6;
};

struct ParsedPropertyList
{
    typedef std::vector<QorvaStr> Attributes;
    void AddColor(const char* name, const char* description, const Attributes* attributes, const float values[4]);
    void AddVector(const char* name, const char* description, const Attributes* attributes, const float values[4]);
    void AddFloat(const char* name, const char* description, const Attributes* attributes, float value);
    void AddRange(const char* name, const char* description, const Attributes* attributes, float value, float minimum,
                  float maximum);
    void AddTexture(const char* name, const char* description, const Attributes* attributes,
                    const ParsedTextureDefault& textureDefault);
    std::vector<ParsedProperty> properties;
};

struct ParsedDependency
{
    QorvaStr name;
    QorvaStr shaderName;
};

struct ParsedShader
{
    ParsedShader() = default;
    ParsedShader(const ParsedShader&) = delete;
    ~ParsedShader();
    // Copies the whole list over the previous one, so a second call drops the first list, and the
    // argument may be destroyed afterwards.
    void SetProperties(const ParsedPropertyList& list) { properties = list.properties; }

    std::vector<ParsedProperty> properties;
    std::vector<ParsedSubShader*> subShaders;
    QorvaStr name;
    QorvaStr customEditor;
    QorvaStr fallback;
    std::vector<ParsedDependency> dependencies;
    bool fallbackOff = false;
};

enum : uint32_t { kSubProgramBlobVersion = 0x0C02CD60 };
// The program type of a serialized sub-program, 0 when the record is short or of another version.
int GetSubProgramBlobType(const uint8_t* begin, const uint8_t* end);
// A new sub-program read from one serialized record, null when it is short, badly padded or of
// another version. The caller owns the result.
ParsedSubProgram* ReadSubProgramFromBlob(const uint8_t* begin, const uint8_t* end);
}  // namespace Tinctor

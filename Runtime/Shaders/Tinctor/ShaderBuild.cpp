/*
 * Builds a runtime shader from shader text. After the parse, the build descends through
 * sub-shaders, passes and stage programs to the variants, whose code comes from the text or from
 * the asset's program blob. Other shaders named by UsePass, Fallback or Dependency are resolved on
 * the way through one dependency list, which starts empty unless the shader is baked. A pass,
 * sub-shader or variant that cannot be built comes back null and its parent leaves it out. If no
 * sub-shader remains, the runtime shader is deleted and the caller gets null.
 */
#include "Shaders/Tinctor/ShaderBuild.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/TinctorParser.h"

#include <cstdio>
#include <cstring>

namespace Tinctor
{
namespace
{
// Limits a variant's layout must keep: larger values from a text or a blob are refused.
const int kMaxTextureIndex = 128;
// A buffer's size is checked against this before it is rounded up to 16 bytes, so the + 15 cannot
// overflow. The limit is itself a multiple of 16, so rounding never exceeds it.
const int kMaxConstantBufferSize = 65536;
const int kMaxConstantBufferBindIndex = 64;
const int kMaxConstantOffset = 65536;
const int kMaxConstantArraySize = 4096;

struct FixedSizeBuffer
{
    const char* name;
    int size;
};
// Sizes are in bytes and must match the declared size exactly, before any rounding.
const FixedSizeBuffer kFixedSizeBuffers[] = {
    {"QorvaStereoGlobals", 1088}, {"QorvaStereoEyeIndex", 16}, {"QorvaDrawCallInfo", 16}};

// Keeps the literal together with its property ID; ClearShadowCasterOffset treats an ID of -1 as a
// plain literal.
StateValue ToState(const ParsedValue& v) { return StateValue{v.value, v.propertyId}; }

// The inputs come as pass, fail, depth fail, compare, which is not the order of the assignments
// below. All four share one type, so a call with two of them swapped would still compile.
void CopyStencilFace(const ParsedValue& pass, const ParsedValue& fail, const ParsedValue& zFail,
                     const ParsedValue& compare, StencilFaceValues& out)
{
    out.compare = ToState(compare);
    out.passOp = ToState(pass);
    out.failOp = ToState(fail);
    out.zFailOp = ToState(zFail);
}

// Turns a literal offset of exactly 1, 1 into 0, 0 for a pass whose LightMode tag is SHADOWCASTER.
// Other values, such as 1, 2, are kept, and so is an offset driven by a property.
void ClearShadowCasterOffset(Pass& pass, const ParsedTagMap& tags)
{
    if (pass.offsetUnits.property != -1 || pass.offsetFactor.property != -1 || pass.offsetUnits.value != 1.0f ||
        pass.offsetFactor.value != 1.0f || tags.empty())
        return;
    static const int kShadowCaster = GetShaderTagID("SHADOWCASTER");
    auto it = tags.find(kShaderTagLightMode);
    if (it != tags.end() && it->second == kShadowCaster)
    {
        pass.offsetUnits.value = 0.0f;
        pass.offsetFactor.value = 0.0f;
    }
}

void CopyParsedPassState(const ParsedState& s, Pass& pass)
{
    pass.cull = ToState(s.cull);
    pass.offsetUnits = ToState(s.offsetUnits);
    pass.offsetFactor = ToState(s.offsetFactor);
    // Needs both offsets in place, as it tests and changes the copies in the pass.
    ClearShadowCasterOffset(pass, s.tags);
    pass.blendSrc = ToState(s.blendSrc);
    pass.blendDst = ToState(s.blendDst);
    pass.blendSrcAlpha = ToState(s.blendSrcAlpha);
    pass.blendDstAlpha = ToState(s.blendDstAlpha);
    pass.blendOpColor = ToState(s.blendOpColor);
    pass.blendOpAlpha = ToState(s.blendOpAlpha);
    pass.colorMask = ToState(s.colorMask);
    pass.alphaToMask = ToState(s.alphaToMask);
    pass.zTest = ToState(s.zTest);
    pass.zWrite = ToState(s.zWrite);
    pass.stencilRef = ToState(s.stencilRef);
    pass.stencilReadMask = ToState(s.stencilReadMask);
    pass.stencilWriteMask = ToState(s.stencilWriteMask);
    CopyStencilFace(s.stencilPass, s.stencilFail, s.stencilZFail, s.stencilComp, pass.stencilBoth);
    CopyStencilFace(s.stencilPassFront, s.stencilFailFront, s.stencilZFailFront, s.stencilCompFront, pass.stencilFront);
    CopyStencilFace(s.stencilPassBack, s.stencilFailBack, s.stencilZFailBack, s.stencilCompBack, pass.stencilBack);
    pass.gpuProgramId = s.gpuProgramId;
    // The stencil reference is the one state whose property joins the program property names here.
    // Negative IDs, which stand for no property, and IDs above the bound are left out.
    if (s.stencilRef.propertyId >= 0 && s.stencilRef.propertyId <= 0x3FFFFFFF)
        pass.programProperties.Insert(s.stencilRef.propertyId);
    ShaderPropertySheet& global = GetDefaultPassContext().properties;
    // Comes last, once all state values have been copied. No material is involved yet, so the
    // default pass context's properties serve as both sheets.
    pass.PrepareDeviceStates(0, &global, &global);
}

// True only for a buffer listed in the table with exactly the listed size. QorvaStereoGlobals
// passes with 1088 bytes, while 1072 gives a warning and false; a name outside the table gives
// false silently.
bool CheckStereoConstantBufferSize(const char* name, int size, Shader* asset)
{
    for (const FixedSizeBuffer& fixed : kFixedSizeBuffers)
    {
        if (strcmp(name, fixed.name) != 0)
            continue;
        if (size == fixed.size)
            return true;
        char message[512];
        snprintf(message, sizeof(message),
                 "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.",
                 fixed.name, fixed.size, size, Shader::GetMessageName(asset).c_str());
        WarningStringObject(static_cast<const char*>(message), asset);
        return false;
    }
    return false;
}

// A negative bufferSize means that the value lies outside any constant buffer, so only the general
// limits apply.
bool VectorInRange(const ParsedVectorParam& v, int bufferSize)
{
    if (v.index < 0 || v.index >= kMaxConstantOffset || v.arraySize < 0 || v.arraySize > kMaxConstantArraySize ||
        v.dimension < 1 || v.dimension > 4)
        return false;
    if (bufferSize < 0)
        return true;
    // An array size of 0 or 1 is a single value. Elements are 16 bytes apart and the last one
    // counts only its own components: four 3-component vectors at offset 32 end at 32 + 48 + 12 =
    // 92 and fit in 96 bytes.
    const int64_t elements = v.arraySize > 1 ? v.arraySize : 1;
    return int64_t(v.index) + (elements - 1) * 16 + int64_t(v.dimension) * 4 <= bufferSize;
}

bool MatrixInRange(const ParsedMatrixParam& m, int bufferSize)
{
    if (m.index < 0 || m.index >= kMaxConstantOffset || m.arraySize < 0 || m.arraySize > kMaxConstantArraySize ||
        m.rowCount < 1 || m.rowCount > 4)
        return false;
    if (bufferSize < 0)
        return true;
    // Each row takes 16 bytes, including the last: an array of three 3-row matrices at offset 0
    // needs 3 * 3 * 16 = 144 bytes.
    const int64_t elements = m.arraySize > 1 ? m.arraySize : 1;
    return int64_t(m.index) + elements * m.rowCount * 16 <= bufferSize;
}

// Every index and size the layout uses lies in its range (the values come from stored data).
bool SubProgramInRange(const ParsedSubProgram& p)
{
    for (const auto& v : p.vectorParams)
        if (!VectorInRange(v, -1))
            return false;
    for (const auto& m : p.matrixParams)
        if (!MatrixInRange(m, -1))
            return false;
    for (const auto& cb : p.constantBuffers)
    {
        if (cb.size < 0 || cb.size > kMaxConstantBufferSize)
            return false;
        // Values are checked against the rounded size because BuildProgramVariant creates the
        // buffer with that size; 20 declared bytes give 32.
        const int rounded = (cb.size + 15) & ~15;
        for (const auto& v : cb.vectorParams)
            if (!VectorInRange(v, rounded))
                return false;
        for (const auto& m : cb.matrixParams)
            if (!MatrixInRange(m, rounded))
                return false;
    }
    // An index of -1 is accepted, as it also stands for a buffer without a binding in
    // BuildProgramVariant.
    for (const auto& b : p.constantBufferBindings)
        if (b.index < -1 || b.index >= kMaxConstantBufferBindIndex)
            return false;
    for (const auto& t : p.textureParams)
        if (t.index < 0 || t.index >= kMaxTextureIndex || t.samplerIndex < -1 || t.samplerIndex >= kMaxTextureIndex ||
            t.dimension < 0 || t.dimension > 6)
            return false;
    for (const auto& b : p.bufferParams)
        if (b.index < 0 || b.index >= kMaxTextureIndex)
            return false;
    return true;
}

// Used for loose values, with a buffer index of -1, and for the contents of one constant buffer,
// with the index that AddConstantBuffer returned. Names become property IDs here, and the
// properties set is passed along with each parameter.
void AddParsedValueParams(GpuProgramParameters& params, const std::vector<ParsedVectorParam>& vectors,
                          const std::vector<ParsedMatrixParam>& matrices, int constantBufferIndex,
                          GpuProgramUsedNames* properties)
{
    for (const auto& v : vectors)
        params.AddValueParam(FastPropertyName(v.name.c_str()).index, v.index, v.arraySize, v.type, v.dimension,
                             constantBufferIndex, properties);
    for (const auto& m : matrices)
        // Flag 1 marks them as matrices, so the packed buffer carries 16 floats an element.
        params.AddMatrixParam(m.name.c_str(), FastPropertyName(m.name.c_str()).index, m.index, m.arraySize, m.type,
                              m.rowCount, 4, constantBufferIndex, 1, properties);
}

// Builds the variants of one stage in their parsed order. A variant that cannot be built is left
// out, so the program may end up with fewer variants than the text declares, or none.
ShaderProgram* BuildShaderProgram(int stage, int programId, GpuProgramUsedNames* properties, const ParsedProgram& parsed,
                                  Shader* asset)
{
    ShaderProgram* program = QORVA_NEW(ShaderProgram, kMemShader)(static_cast<int>(parsed.subPrograms.size()), stage);
    program->gpuProgramId = programId;
    bool first = true;
    for (const ParsedSubProgram* sub : parsed.subPrograms)
    {
        GpuProgramVariant* variant = BuildProgramVariant(*sub, properties, asset);
        if (!variant)
        {
            // Clears the flag for a failed variant too: if the first one fails, the second does
            // not take its place for early creation.
            first = false;
            continue;
        }
        // Only the first variant gets its device program at this point, which spares the cost of
        // creating all of them while loading.
        if (first)
            variant->EnsureDeviceProgram();
        first = false;
        program->AddVariant(variant);
    }
    return program;
}

Pass* BuildNormalPass(const ParsedNormalPass& parsed, Shader* asset)
{
    static const int kDeferred = GetShaderTagID("Deferred");
    static const int kInstancing = GetShaderTagID("InternalHasInstancingVariant");
    const ParsedState& state = parsed.state;
    // A pass for deferred shading is dropped when the device lacks it. BuildSubShader skips the
    // null and keeps the other passes.
    if (!GetGraphicsCapabilities().hasDeferredShading)
    {
        auto it = state.tags.find(kShaderTagLightMode);
        if (it != state.tags.end() && it->second == kDeferred)
            return nullptr;
    }
    Pass* pass = QORVA_NEW(Pass, kMemShader)(kPassNormal);
    CopyParsedPassState(state, *pass);
    pass->tags = state.tags;
    // Lighting without a LightMode tag makes this a vertex-lit pass. The tag is added to the
    // pass's copy, so the parsed state stays unchanged, and it must be there before
    // ResolveLightMode runs.
    if (state.lighting && pass->tags.find(kShaderTagLightMode) == pass->tags.end())
        pass->tags[kShaderTagLightMode] = kShaderTagVertex;
    pass->hasInstancingVariant = pass->tags.find(kInstancing) != pass->tags.end();
    pass->name = state.name;
    // Parsed program types and device stages share their numbers (1 vertex ... 5 domain).
    for (int stage = 1; stage < kParsedProgramSlotCount && stage < kShaderTypeCount; ++stage)
    {
        if (!parsed.programs[stage])
            continue;
        ShaderProgram* program =
            BuildShaderProgram(stage, state.gpuProgramId, &pass->programProperties, *parsed.programs[stage], asset);
        pass->SetStageProgram(stage, program);
        // Gives up the builder's own reference; from here the pass keeps the program alive.
        program->Release();
    }
    pass->ResolveLightMode();
    // Has to follow the loop above, which attaches the stage programs whose variants it examines.
    pass->RemoveFailedVariants();
    return pass;
}

Pass* BuildGrabPass(const ParsedGrabPass& parsed)
{
    Pass* pass = QORVA_NEW(Pass, kMemShader)(kPassGrab);
    pass->name = parsed.name;
    pass->tags = parsed.tags;
    // Without a texture name the pass keeps the grabTextureName it was constructed with.
    if (!parsed.textureName.empty())
        pass->grabTextureName = FastPropertyName(parsed.textureName.c_str()).index;
    pass->ResolveLightMode();
    return pass;
}

// Returns how many passes were added. Zero, for whatever reason, makes BuildSubShader discard the
// whole sub-shader.
int AddUsePass(const QorvaStr& text, SubShader& sub, ShaderDependencyList& dependencies, bool baked,
               TinctorErrorList& errors)
{
    // Splits at the last slash, because shader names contain slashes themselves:
    // "Custom/Glow/OUTLINE" gives shader "Custom/Glow" and pass "OUTLINE". A slash at position 0
    // would leave an empty shader name and is reported like a missing one.
    const size_t slash = text.rfind('/');
    if (slash == QorvaStr::npos || slash == 0)
    {
        QorvaStr message("UsePass: unable to separate shader/passname part in '");
        message += text;
        message += "'";
        errors.Add(message.c_str(), -1, false);
        return 0;
    }
    // The shader-name part holds at most 255 characters; a longer one names no shader.
    if (slash > 255)
        return 0;
    const QorvaStr shaderName = text.substr(0, slash);
    const QorvaStr passName = text.substr(slash + 1);
    Shader* shader = FindShaderForReference(shaderName.c_str(), dependencies, baked);
    if (!shader || !shader->GetRuntimeShader() || shader->GetRuntimeShader()->subShaders.empty())
        return 0;
    dynamic_array<Pass*> found(kMemTempAlloc);
    // Only the first sub-shader of the other shader is searched. The passes found are added as
    // they are, not copied, so both sub-shaders refer to the same Pass objects.
    shader->GetRuntimeShader()->subShaders[0]->AddUsePassMatches(passName, found);
    for (Pass* pass : found)
        sub.AddPass(pass);
    return static_cast<int>(found.size());
}

SubShader* BuildSubShader(const ParsedSubShader& parsed, ShaderDependencyList& dependencies, bool baked,
                          TinctorErrorList& errors, Shader* asset)
{
    SubShader* sub = QORVA_NEW(SubShader, kMemShader)();
    sub->passes.reserve(parsed.passes.size());
    for (const ParsedPass* parsedPass : parsed.passes)
    {
        if (parsedPass->kind == kParsedPassNormal)
        {
            if (Pass* pass = BuildNormalPass(*static_cast<const ParsedNormalPass*>(parsedPass), asset))
                sub->AddPass(pass);
        }
        else if (parsedPass->kind == kParsedPassUse)
        {
            if (AddUsePass(static_cast<const ParsedUsePass*>(parsedPass)->passName, *sub, dependencies, baked, errors) == 0)
            {
                // One unresolved UsePass invalidates the sub-shader, including the passes built so
                // far, since drawing it with a pass missing would give a different result.
                QORVA_DELETE(sub, kMemShader);
                return nullptr;
            }
        }
        else if (parsedPass->kind == kParsedPassGrab)
            sub->AddPass(BuildGrabPass(*static_cast<const ParsedGrabPass*>(parsedPass)));
    }
    sub->tags = parsed.tags;
    sub->lod = parsed.lod;
    return sub;
}
}  // namespace

ShaderPropertySheet* BuildDefaultProperties(const ParsedShader& parsed)
{
    ShaderPropertySheet* sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const ParsedProperty& p : parsed.properties)
    {
        const FastPropertyName name(p.name.c_str());
        // Marks colours, and also other values carrying the gamma flag, so a gamma-flagged float
        // is stored with the colour flag as well.
        const bool colour = p.type == kParsedPropColor || (p.flags & kParsedPropFlagGamma) != 0;
        const int flags = colour ? kShaderPropFlagColor : 0;
        switch (p.type)
        {
        case kParsedPropColor:
        case kParsedPropVector:
            sheet->SetVector(name, Vector4f(p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]), flags);
            break;
        case kParsedPropFloat:
        case kParsedPropRange: sheet->SetFloat(name, p.defaultValue[0], flags); break;
        case kParsedPropTexture:
        {
            TexturePropertyDefault declared;
            declared.expectedDim = static_cast<TextureDimension>(p.textureDimension);
            // An ID of -1 records that the text names no default texture.
            declared.defaultName = p.defaultTextureName.empty() ? -1 : FastPropertyName(p.defaultTextureName.c_str()).index;
            sheet->AddTextureProperty(name, &declared);
            break;
        }
        default: break;
        }
    }
    return sheet;
}

// Builds one variant, or returns null when its type, its ranges or, on one renderer, its device
// program rule it out. A sub-program with a blob index is first read from the asset's blob, and
// this function then calls itself on the result, so stored data passes the same checks as data
// from the text.
GpuProgramVariant* BuildProgramVariant(const ParsedSubProgram& sub, GpuProgramUsedNames* properties, Shader* asset)
{
    if (sub.gpuProgramIndex != -1)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (asset && asset->GetSubProgramData(sub.gpuProgramIndex, &data, &length))
        {
            const int type = GetSubProgramBlobType(data, data + length);
            // Type 0 is not judged here but left to the full read below. An unusable type ends the
            // build before anything is decoded, and without a warning.
            if (type != 0 && !CheckGpuProgramTypeUsable(type))
                return nullptr;
            if (ParsedSubProgram* fromBlob = ReadSubProgramFromBlob(data, data + length))
            {
                GpuProgramVariant* variant = BuildProgramVariant(*fromBlob, properties, asset);
                // Freed as soon as the variant exists, so a variant must not keep pointers into
                // the ParsedSubProgram it was built from.
                delete fromBlob;
                return variant;
            }
            char message[512];
            snprintf(message, sizeof(message), "Failed to load GpuProgram from binary shader data in '%s'.",
                     Shader::GetMessageName(asset).c_str());
            WarningStringObject(static_cast<const char*>(message), asset);
        }
        else
        {
            char message[512];
            snprintf(message, sizeof(message), "Failed to find expected binary shader data in '%s'.",
                     Shader::GetMessageName(asset).c_str());
            WarningStringObject(static_cast<const char*>(message), asset);
        }
    }
    // Reached without a blob index, and also after a warning above; in that case the type, code
    // and parameters held by the parsed sub-program itself are tried.
    if (!CheckGpuProgramTypeUsable(sub.gpuProgramType))
        return nullptr;
    // Checked before anything is allocated, because the indices and sizes below are passed on
    // without further tests.
    if (!SubProgramInRange(sub))
        return nullptr;
    GpuProgramVariant* variant = QORVA_NEW(GpuProgramVariant, kMemShader)(sub.gpuProgramType, sub.code.data(),
                                                                           sub.code.size(), properties, sub.keywords);
    // Named after the shader being built, so that the device's messages about its program name it.
    variant->debugName = GetCurrentShaderName();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    const int renderer = device ? device->GetRenderer() : -1;
    // This renderer gets the variant without channels, parameters or constant buffers from the
    // parsed data.
    if (renderer == 15)
        return variant;
    // Here the device program is created at once, so that an unsupported one is dropped before
    // parameters are added. Elsewhere BuildShaderProgram does this for the first variant only.
    if (renderer == 13)
    {
        variant->EnsureDeviceProgram();
        if (variant->program && !variant->program->IsSupported())
        {
            variant->Release();
            QORVA_DELETE(variant, kMemShader);
            return nullptr;
        }
    }
    // Channel assignments the variant already has take precedence; the parsed ones only fill an
    // empty set.
    if (variant->channelAssigns.targetMask == 0)
    {
        for (int t = 0; t < ChannelAssigns::kSlotCount; ++t)
            variant->channelAssigns.slots[t] = static_cast<int8_t>(sub.channels.source[t]);
        variant->channelAssigns.targetMask = sub.channels.targetMask;
        variant->channelAssigns.sourceMask = sub.channels.sourceMask;
        // With no parsed targets either, one channel is bound so that the assignment is not left
        // empty.
        if (sub.channels.targetMask == 0)
            variant->channelAssigns.Bind(0, 0);
    }
    // Existing parameters are kept, and the parsed ones are added to them.
    if (!variant->parameters)
        variant->parameters = QORVA_NEW(GpuProgramParameters, kMemShader)();
    GpuProgramParameters& params = *variant->parameters;
    AddParsedValueParams(params, sub.vectorParams, sub.matrixParams, -1, properties);
    for (const ParsedConstantBuffer& cb : sub.constantBuffers)
    {
        const int nameId = FastPropertyName(cb.name.c_str()).index;
        const int size = (cb.size + 15) & ~15;
        int bindIndex = -1;
        // Bindings are matched to buffers by name. If a name occurs twice the last one counts, and
        // without a match the index stays -1.
        for (const ParsedBufferParam& binding : sub.constantBufferBindings)
            if (binding.name == cb.name)
                bindIndex = binding.index;
        // Engine-filled buffers: the stereo and draw-call buffers of their fixed size, and the
        // instancing buffers. The size check warns about a fixed-size buffer of another size.
        const bool builtIn = CheckStereoConstantBufferSize(cb.name.c_str(), cb.size, asset) ||
                             strcmp(cb.name.c_str(), "QorvaDrawCallInfo") == 0 ||
                             strncmp(cb.name.c_str(), "QorvaInstancing", 15) == 0;
        if (GfxDevice* device = GetThreadOrMainGfxDevice())
            device->CreateConstantBuffer(nameId, size, nullptr);
        // The returned index links the buffer's values to it, so the buffer must be added before
        // its vectors and matrices.
        const int index = params.AddConstantBuffer(nameId, size, nullptr, bindIndex, builtIn);
        AddParsedValueParams(params, cb.vectorParams, cb.matrixParams, index, properties);
    }
    for (const ParsedTextureParam& t : sub.textureParams)
        params.AddTextureParam(FastPropertyName(t.name.c_str()).index, t.index, t.samplerIndex,
                               static_cast<TextureDimension>(t.dimension), properties);
    // Can only be judged after all textures have been added. The variant is still returned, with
    // its program flagged as not supported.
    if (variant->program && static_cast<int>(params.GetTextureParams().size()) > GetGraphicsCapabilities().maxTexturesPerProgram)
        variant->program->m_NotSupported = 1;
    for (const ParsedBufferParam& b : sub.bufferParams)
        params.AddBufferParam(FastPropertyName(b.name.c_str()).index, b.index, properties, -1, -1);
    // Must follow the last added parameter, as the size depends on the complete set.
    params.CalculateValuesSize();
    return variant;
}

RuntimeShader* BuildRuntimeShader(const ParsedShader& parsed, ShaderDependencyList& dependencies, bool baked,
                                  TinctorErrorList& errors, Shader* asset)
{
    // The lookups during the build fill this list again. A baked shader keeps its stored list,
    // since its references are resolved from that list alone.
    if (!baked)
        dependencies.clear();
    RuntimeShader* shader = QORVA_NEW(RuntimeShader, kMemShader)();
    // A shader naming itself as fallback gets an error instead, and fallbackName stays empty, so
    // AddFallbackSubShaders returns straight away.
    if (parsed.fallback.empty() || parsed.fallback != parsed.name)
        shader->fallbackName = parsed.fallback;
    else
    {
        char message[512];
        snprintf(message, sizeof(message), "can't fallback to the same shader name '%s'", parsed.fallback.c_str());
        errors.Add(message, 0, true);
    }
    shader->customEditorName = parsed.customEditor;
    for (const ParsedDependency& d : parsed.dependencies)
        shader->dependencies.emplace_back(d.name, d.shaderName);
    shader->defaultProperties = BuildDefaultProperties(parsed);
    for (const ParsedSubShader* parsedSub : parsed.subShaders)
        if (SubShader* sub = BuildSubShader(*parsedSub, dependencies, baked, errors, asset))
            shader->subShaders.push_back(sub);
    // Runs after the shader's own sub-shaders are in place, so the fallback's come behind them in
    // the list. FinishLoad follows once the list is complete.
    shader->AddFallbackSubShaders(dependencies, baked);
    shader->FinishLoad(dependencies, baked);
    return shader;
}

RuntimeShader* CreateRuntimeShader(const ParsedShader& parsed, ShaderDependencyList& dependencies, bool baked,
                                   TinctorErrorList& errors, Shader* asset)
{
    RuntimeShader* shader = BuildRuntimeShader(parsed, dependencies, baked, errors, asset);
    if (!shader)
        return nullptr;
    if (!shader->subShaders.empty())
        return shader;
    // With the fallback switched off, having no usable sub-shader is accepted silently; the result
    // is null either way.
    if (!parsed.fallbackOff)
    {
        // The first text is for an asset that is not persistent, such as one made from a string at
        // run time. Without an asset the general message is used.
        const char* message = asset && !asset->IsPersistent()
                                  ? "Shader is not supported. Are you creating a fixed function shader using Material(string) constructor?"
                                  : "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)";
        errors.Add(message, -1, true);
    }
    QORVA_DELETE(shader, kMemShader);
    return nullptr;
}

// The caller owns the parsed tree and has to delete it, also when the result is null: it is handed
// out before errors are checked.
RuntimeShader* ParseAndCreateRuntimeShader(const char* text, size_t length, ShaderDependencyList& dependencies, bool baked,
                                           ParsedShader** outParsed, TinctorErrorList& errors, int renderer,
                                           Shader* asset)
{
    errors.RemoveUnflagged();
    ParsedShader* parsed = ParseShader(text, length, renderer, errors);
    *outParsed = parsed;
    // An error in the list prevents the build even when the parser returned a tree.
    if (!parsed || errors.HasErrors())
        return nullptr;
    return CreateRuntimeShader(*parsed, dependencies, baked, errors, asset);
}

// ---- Runtime shader parts that look shaders up by name ----

void RuntimeShader::AddFallbackSubShaders(ShaderDependencyList& dependencyList, bool baked)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = FindShaderForReference(fallbackName.c_str(), dependencyList, baked);
    if (!fallback)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(), fallbackName.c_str());
        return;
    }
    RuntimeShader* source = fallback->GetRuntimeShader();
    if (!source)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", GetCurrentShaderName().c_str(),
                       fallbackName.c_str());
        return;
    }
    // A shader falling back (directly or not) to itself shares no sub-shaders with itself.
    if (source == this)
        return;
    subShaders.reserve(subShaders.size() + source->subShaders.size());
    // Copies are added, so this shader's list does not share SubShader objects with the fallback.
    // The fallback's list already holds what it took from its own fallback, so a chain needs no
    // further walk.
    for (SubShader* sub : source->subShaders)
        subShaders.push_back(SubShader::CopyForFallback(*sub));
}

void RuntimeShader::FinishLoad(ShaderDependencyList& dependencyList, bool baked)
{
    // Resolving each name now also records the shader in the dependency list when not baked. A
    // missing one is only reported on the console and does not stop the load.
    for (const auto& dependency : dependencies)
        if (!FindShaderForReference(dependency.second.c_str(), dependencyList, baked))
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(),
                           dependency.first.c_str(), dependency.second.c_str());
    FinishLoad();
}

// The first entry with the name wins. The result points into the dependencies list and is valid
// only while that list stays unchanged.
const QorvaStr* RuntimeShader::FindDependency(const char* name) const
{
    for (const auto& dependency : dependencies)
        if (dependency.first == name)
            return &dependency.second;
    return nullptr;
}
}  // namespace Tinctor

// A blob entry passes through this twice: with the type read ahead from its bytes, and again with
// the type of the decoded sub-program.
bool CheckGpuProgramTypeUsable(int programType) { return IsShaderProgramTypeUnsupported(programType) == 0; }

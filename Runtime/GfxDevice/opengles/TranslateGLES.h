#pragma once
// The translation tables of the GL core/ES device: engine enumerations to GL enumerations, and the
// table of 74 GL texture formats with the engine's texture, render-texture and depth formats mapped
// onto it. Built once per device start from the capabilities and the context level.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/opengles/GLESTypes.h"

struct GraphicsCapsGLES;

// Flags of a format entry.
enum
{
    kFormatFlagCompressed = 1,
    kFormatFlagBlock4x4 = 2,
    kFormatFlagImmutable = 4,
    kFormatFlagDepth = 8,
    kFormatFlagStencil = 16,
    kFormatFlagFloat = 32,
    kFormatFlagHalf = 64,
    kFormatFlagInteger = 128,
};

struct FormatDescGLES
{
    GLenum internalFormat;
    GLenum externalFormat;
    GLenum type;
    uint32_t flags;
    uint32_t swizzle;
    uint32_t blockSize;
};

enum
{
    kFormatEntryCount = 74,
    kTextureFormatSlotCount = 62,
    kRenderTextureFormatSlotCount = 23,
    kSwizzleKindCount = 9,
    kEnableCapCount = 27,
};

// Indices of the enable-capability table (the bound-state cache's mask bits).
enum GLEnableCap
{
    kGLBlend = 0,
    kGLColorLogicOp = 1,
    kGLCullFace = 2,
    kGLDebugOutput = 3,
    kGLDebugOutputSynchronous = 4,
    kGLDepthClamp = 5,
    kGLDepthTest = 6,
    kGLDither = 7,
    kGLFramebufferSRGB = 8,
    kGLLineSmooth = 9,
    kGLMultisample = 10,
    kGLPolygonOffsetFill = 11,
    kGLPolygonOffsetLine = 12,
    kGLPolygonOffsetPoint = 13,
    kGLPolygonSmooth = 14,
    kGLPrimitiveRestart = 15,
    kGLPrimitiveRestartFixedIndex = 16,
    kGLRasterizerDiscard = 17,
    kGLSampleAlphaToCoverage = 18,
    kGLSampleAlphaToOne = 19,
    kGLSampleCoverage = 20,
    kGLSampleShading = 21,
    kGLSampleMask = 22,
    kGLScissorTest = 23,
    kGLStencilTest = 24,
    kGLTextureCubeMapSeamless = 25,
    kGLProgramPointSize = 26,
};

enum GLFramebufferTarget { kGLDrawFramebuffer = 0, kGLReadFramebuffer = 1 };

// Buffer target indices (the buffer-target table).
enum GLBufferTarget
{
    kGLElementArrayBuffer = 0,
    kGLArrayBuffer,
    kGLCopyWriteBuffer,
    kGLCopyReadBuffer,
    kGLPixelPackBuffer,
    kGLPixelUnpackBuffer,
    kGLDispatchIndirectBuffer,
    kGLDrawIndirectBuffer,
    kGLParameterBuffer,
    kGLQueryBuffer,
    kGLUniformBuffer,
    kGLTransformFeedbackBuffer,
    kGLShaderStorageBuffer,
    kGLAtomicCounterBuffer,
    kGLBufferTargetCount
};

enum GLShaderStage
{
    kGLStageVertex = 0,
    kGLStageTessControl,
    kGLStageTessEvaluation,
    kGLStageGeometry,
    kGLStageFragment,
    kGLStageCompute,
    kGLStageCount
};

// Label types: indices into the object-label table.
enum GLObjectKind
{
    kGLObjectBuffer = 0,
    kGLObjectShader,
    kGLObjectProgram,
    kGLObjectVertexArray,
    kGLObjectQuery,
    kGLObjectProgramPipeline,
    kGLObjectTransformFeedback,
    kGLObjectSampler,
    kGLObjectTexture,
    kGLObjectRenderbuffer,
    kGLObjectFramebuffer,
    kGLObjectKindCount
};

class TranslateGLES
{
public:
    void Init(const GraphicsCapsGLES& caps, int level);

    const FormatDescGLES& GetFormatDesc(int entry) const { return m_Formats[entry]; }
    int GetTextureFormatEntry(TextureFormat format, bool sRGB) const;
    int GetRenderTextureFormatEntry(RenderTextureFormat format, bool sRGB) const;
    int GetDepthFormatEntry(DepthBufferFormat format) const;
    int GetSRGBEntry(int entry) const { return m_LinearToSRGB[entry]; }

    GLenum FramebufferTarget(GLFramebufferTarget t) const { return m_FramebufferTargets[t]; }
    GLenum TextureTarget(TextureDimension dim) const;
    GLenum VertexChannelFormat(int format) const { return format >= 0 && format < 5 ? m_VertexFormats[format] : kGLInvalidEnum; }
    GLenum BufferTarget(GLBufferTarget t) const { return m_BufferTargets[t]; }
    GLenum ObjectLabelType(GLObjectKind kind) const { return m_ObjectLabels[kind]; }
    GLenum ShaderStage(GLShaderStage stage) const { return m_ShaderStages[stage]; }
    int ShaderStageFromGL(GLenum type) const;
    static const char* ShaderStageName(GLShaderStage stage);
    const GLint* Swizzle(int kind) const { return m_Swizzles[kind]; }
    GLenum SRGBDecode(bool skip) const { return skip ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT; }
    GLenum CompareFunction(int func) const { return func >= 0 && func < 9 ? m_CompareFunctions[func] : kGLInvalidEnum; }
    GLenum StencilOperation(int op) const { return op >= 0 && op < 8 ? m_StencilOps[op] : kGLInvalidEnum; }
    GLenum BlendFactor(int factor) const { return factor >= 0 && factor < 11 ? m_BlendFactors[factor] : kGLInvalidEnum; }
    GLenum BlendEquation(int op) const { return op >= 0 && op < 36 ? m_BlendEquations[op] : kGLInvalidEnum; }
    GLenum Topology(GfxPrimitiveType topology) const { return topology >= 0 && topology < 6 ? m_Topologies[topology] : kGLInvalidEnum; }
    GLenum DrawBufferKind(int kind) const { return kind >= 0 && kind < 11 ? m_DrawBuffers[kind] : kGLInvalidEnum; }
    GLenum MinFilter(int filter, bool mips) const { return m_MinFilters[mips ? 1 : 0][filter]; }
    GLenum MagFilter(int filter) const { return m_MagFilters[filter]; }
    GLenum Wrap(int wrap) const { return wrap == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT; }
    GLenum EnableCap(int cap) const { return m_EnableCaps[cap]; }
    GLbitfield MemoryBarrier(int kind) const { return m_MemoryBarriers[kind]; }
    // The packed byte the vertex-attribute pointer cache compares: type, component count and kind.
    static uint8_t VertexAttributeKey(int type, int components, int kind);

private:
    FormatDescGLES m_Formats[kFormatEntryCount];
    int m_LinearToSRGB[kFormatEntryCount];
    int m_TextureFormats[kTextureFormatSlotCount];
    int m_RenderTextureFormats[kRenderTextureFormatSlotCount];
    GLenum m_FramebufferTargets[2];
    GLenum m_TextureTargets[4];
    GLenum m_VertexFormats[5];
    GLenum m_BufferTargets[kGLBufferTargetCount];
    GLenum m_ObjectLabels[kGLObjectKindCount];
    GLenum m_ShaderStages[kGLStageCount];
    GLint m_Swizzles[kSwizzleKindCount][4];
    GLenum m_CompareFunctions[9];
    GLenum m_StencilOps[8];
    GLenum m_BlendFactors[11];
    GLenum m_BlendEquations[36];
    GLenum m_Topologies[6];
    GLenum m_DrawBuffers[11];
    GLenum m_MinFilters[2][3];
    GLenum m_MagFilters[3];
    GLenum m_EnableCaps[kEnableCapCount];
    GLbitfield m_MemoryBarriers[13];
};

bool IsDepthStencilFormat(const FormatDescGLES& desc);
bool IsFloatFormat(const FormatDescGLES& desc);
bool IsIntegerFormat(const FormatDescGLES& desc);

// Whether the device cannot sample a compressed engine format, so its data is decompressed to
// RGBA32 on the CPU before upload.
bool MustDecompressTextureFormat(const GraphicsCapsGLES& caps, TextureFormat format);
// The engine format in which texture data of the format is uploaded (converted first when it
// differs).
TextureFormat GetUploadTextureFormat(const GraphicsCapsGLES& caps, TextureFormat format);
// Converts rowCount rows of width pixels from one engine format into the other; each side advances
// by its own row size.
void ConvertImageForUpload(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int rowCount,
                           const uint8_t* source, uint8_t* destination);

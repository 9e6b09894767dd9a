#include "RecordingGfxDevice.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace
{
struct RecordingBuffer : public GfxBuffer
{
    explicit RecordingBuffer(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    bool IsDataLost() const override { return false; }
    void ReleaseData() override {}
};

}  // namespace

// Writes one argument of a recorded call as text.
class ArgumentWriter
{
public:
    ArgumentWriter(RecordingGfxDevice& device, std::ostringstream& out) : m_Device(device), m_Out(out) {}

    void Write(bool value) { m_Out << (value ? "true" : "false"); }
    void Write(float value) { WriteFloat(value); }
    void Write(double value) { WriteFloat(value); }
    void Write(const char* text) { text ? m_Out << '"' << text << '"' : m_Out << "null"; }
    void Write(const Matrix4x4f& m)
    {
        m_Out << '[';
        for (int i = 0; i < 16; ++i)
        {
            if (i)
                m_Out << ' ';
            WriteFloat(m[i]);
        }
        m_Out << ']';
    }
    void Write(const RectInt& r) { m_Out << '(' << r.x << ',' << r.y << ',' << r.width << ',' << r.height << ')'; }
    void Write(const ColorRGBAf& c)
    {
        m_Out << '(';
        WriteFloat(c.r);
        m_Out << ',';
        WriteFloat(c.g);
        m_Out << ',';
        WriteFloat(c.b);
        m_Out << ',';
        WriteFloat(c.a);
        m_Out << ')';
    }
    void Write(const RenderSurfaceHandle& h) { m_Out << m_Device.PointerName(h.object); }
    void Write(const GfxRenderTargetSetup& s)
    {
        m_Out << "{colors " << s.colorCount;
        for (int i = 0; i < s.colorCount && i < kMaxSupportedRenderTargets; ++i)
            m_Out << ' ' << m_Device.PointerName(s.color[i]);
        m_Out << ", depth " << m_Device.PointerName(s.depth) << ", mip " << s.mipLevel << ", face " << s.cubemapFace
              << ", slice " << s.depthSlice << '}';
    }
    void Write(const ComputeProgramHandle& h) { m_Out << m_Device.PointerName(h.object); }
    void Write(const AsyncFence& f) { m_Out << f.value; }
    void Write(const JobGroupID& d) { m_Out << (d.IsEmpty() ? "none" : "set"); }

    template <class T>
    void Write(T* pointer)
    {
        m_Out << m_Device.PointerName(reinterpret_cast<const void*>(pointer));
    }
    template <class T>
    void Write(const T& value)
    {
        if constexpr (std::is_enum<T>::value)
            m_Out << static_cast<long long>(value);
        else if constexpr (std::is_integral<T>::value)
            m_Out << +value;
        else
            m_Out << '&' << m_Device.PointerName(&value);  // other objects by their address
    }

private:
    void WriteFloat(double value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value);
        m_Out << text;
    }

    RecordingGfxDevice& m_Device;
    std::ostringstream& m_Out;
};

namespace
{
template <class T>
const T& Reference()
{
    static T value{};
    return value;
}
}  // namespace

RecordingGfxDevice::RecordingGfxDevice() : m_Matrix(Matrix4x4f::identity)
{
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    m_Recording = false;
}

std::string RecordingGfxDevice::PointerName(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    auto inserted = m_PointerNames.emplace(pointer, static_cast<int>(m_PointerNames.size()) + 1);
    return "@" + std::to_string(inserted.first->second);
}

std::vector<std::string> RecordingGfxDevice::CallTexts() const
{
    std::vector<std::string> texts;
    for (const RecordedGfxCall& call : m_Calls)
        texts.push_back(call.text);
    return texts;
}

std::vector<std::string> RecordingGfxDevice::CallsOf(GfxDeviceOperation op) const
{
    std::vector<std::string> texts;
    for (const RecordedGfxCall& call : m_Calls)
        if (call.op == op)
            texts.push_back(call.text);
    return texts;
}

template <class Tuple>
void RecordingGfxDevice::RecordCall(GfxDeviceOperation op, const Tuple& args)
{
    if (!m_Recording)
        return;
    std::ostringstream out;
    out << GetGfxDeviceOperationName(op) << '(';
    ArgumentWriter writer(*this, out);
    std::apply(
        [&](const auto&... values) {
            bool first = true;
            ((out << (first ? "" : ", "), first = false, writer.Write(values)), ...);
        },
        args);
    out << ')';
    m_Calls.push_back(RecordedGfxCall{op, out.str()});
}

template <class Result>
Result RecordingGfxDevice::DefaultReply(GfxDeviceOperation op)
{
    if constexpr (std::is_same<Result, const Matrix4x4f&>::value)
        return m_Matrix;
    else if constexpr (std::is_reference<Result>::value)
        return Reference<typename std::remove_cv<typename std::remove_reference<Result>::type>::type>();
    else if constexpr (std::is_same<Result, bool>::value)
    {
        if (op == kGfxOp_CreateColorRenderSurfacePlatform || op == kGfxOp_CreateDepthRenderSurfacePlatform)
            return m_SurfaceCreationSucceeds;
        return op == kGfxOp_IsValidState || op == kGfxOp_HandleInvalidState;
    }
    else if constexpr (std::is_same<Result, int>::value)
        return op == kGfxOp_RenderSurfaceStructMemorySize ? int(sizeof(RenderSurfaceBase)) : 0;
    else
        return GfxDefaultResult<Result>();
}

// Per-operation results: the default reply, or an effect of its own for the operations below.
template <GfxDeviceOperation Op>
struct RecordingReply
{
    template <class Result, class... Args>
    static Result Run(RecordingGfxDevice& device, Args&...)
    {
        return device.template DefaultReply<Result>(Op);
    }
};

template <>
struct RecordingReply<kGfxOp_CreateIndexBuffer>
{
    template <class Result>
    static Result Run(RecordingGfxDevice&) { return QORVA_NEW(RecordingBuffer, kMemGfxDevice)(kGfxBufferIndex); }
};

template <>
struct RecordingReply<kGfxOp_CreateVertexBuffer>
{
    template <class Result>
    static Result Run(RecordingGfxDevice&) { return QORVA_NEW(RecordingBuffer, kMemGfxDevice)(kGfxBufferVertex); }
};

template <>
struct RecordingReply<kGfxOp_UpdateBuffer>
{
    template <class Result>
    static Result Run(RecordingGfxDevice&, GfxBuffer* buffer, int usage, int, uint64_t size, const void*, uint32_t)
    {
        if (buffer)
        {
            buffer->size = size;
            buffer->usage = usage;
        }
    }
};

template <>
struct RecordingReply<kGfxOp_BeginBufferWrite>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, GfxBuffer* buffer, uint64_t offset, uint64_t size)
    {
        if (buffer == nullptr)
            return nullptr;
        const uint64_t bytes = (offset == 0 && size == 0) ? buffer->size : size;
        std::vector<uint8_t>& memory = device.m_BufferMemory[buffer];
        memory.assign(bytes, 0);
        return memory.data();
    }
};

template <>
struct RecordingReply<kGfxOp_DeleteBuffer>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, GfxBuffer* buffer)
    {
        device.m_BufferMemory.erase(buffer);
        QORVA_DELETE(buffer, kMemGfxDevice);
    }
};

template <>
struct RecordingReply<kGfxOp_AllocRenderSurface>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, bool colorSurface)
    {
        return device.GfxDevice::AllocRenderSurface(colorSurface);
    }
};

template <>
struct RecordingReply<kGfxOp_DeallocRenderSurface>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, RenderSurfaceBase* surface)
    {
        device.GfxDevice::DeallocRenderSurface(surface);
    }
};

// Matrix setters keep the matrix that every matrix query of this device answers.
#define GFX_RECORDING_KEEPS_MATRIX(name)                                                 \
    template <>                                                                           \
    struct RecordingReply<kGfxOp_##name>                                                  \
    {                                                                                     \
        template <class Result>                                                           \
        static Result Run(RecordingGfxDevice& device, const Matrix4x4f& matrix)           \
        {                                                                                 \
            device.m_Matrix = matrix;                                                     \
        }                                                                                 \
    };
GFX_RECORDING_KEEPS_MATRIX(SetWorldMatrix)
GFX_RECORDING_KEEPS_MATRIX(SetViewMatrix)
GFX_RECORDING_KEEPS_MATRIX(SetProjectionMatrix)

#define GFX_RECORDING_REST(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_OP(kind, result, name, params, args)                                                          \
    result RecordingGfxDevice::name params                                                                \
    {                                                                                                     \
        RecordCall(kGfxOp_##name, std::forward_as_tuple args);                                            \
        return RecordingReply<kGfxOp_##name>::template Run<result>(*this GFX_RECORDING_REST args);        \
    }
#include "GfxDevice/GfxDeviceOperations.def"

void RecordingGfxDevice::OnDeviceCreated(bool callingFromRenderThread)
{
    RecordCall(kGfxOp_OnDeviceCreated, std::forward_as_tuple(callingFromRenderThread));
}

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                              const uint8_t* const* parameterData)
{
    RecordCall(kGfxOp_SetShadersThreadable, std::forward_as_tuple(programs, parameters, parameterData));
}

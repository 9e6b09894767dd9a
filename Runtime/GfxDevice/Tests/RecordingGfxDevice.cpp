/*
 * Implements a graphics device that turns the calls made on it into lines of text, which tests
 * compare with the lines they expect. The operation list expands into one method per operation,
 * and each method first records the call through RecordOperation and then lets RecordingReply
 * produce the result or effect. That order matters: the text is built while the arguments are
 * still alive, so a call that deletes an object can still name it. Pointers are written as small
 * numbers and bulk data as size and checksum, which keeps addresses out of the text. The call list
 * and the pointer numbers have a mutex each, since calls may come from several threads.
 */
#include "RecordingGfxDevice.h"

#include "Foundation/Memory/MemoryManager.h"

#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace
{
// A buffer without contents of its own. The UpdateBuffer reply fills in its size and usage, and
// bytes written through BeginBufferWrite live in the device's m_BufferMemory.
struct RecordingBuffer : public GfxBuffer
{
    explicit RecordingBuffer(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    bool IsDataLost() const override { return false; }
    void ReleaseData() override {}
};

// The specialization below is chosen when sizeof(T) compiles, so a type that is only forward
// declared gives false. The answer is fixed where the template is first instantiated, so the
// headers included above decide which types count as complete.
template <class T, class = void>
struct IsComplete : std::false_type
{
};
template <class T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type
{
};

// The completeness test comes first, as a default argument, because std::is_trivially_copyable
// must not be asked about an incomplete type. Such types end in this primary template and are
// written by address.
template <class T, bool = IsComplete<T>::value>
struct IsPlainStruct : std::false_type
{
};
template <class T>
struct IsPlainStruct<T, true> : std::is_trivially_copyable<T>
{
};

// FNV-1a of a block: bulk data is written by size and checksum.
uint32_t Checksum(const void* data, size_t size)
{
    // The byte is mixed in before the multiplication, and the product wraps modulo 2^32, which is
    // well defined for unsigned numbers. An empty block returns the start value, printed as
    // 811c9dc5.
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// A null pointer gives "null" whatever the size. Both possible results start with four letters,
// which callers cut off with substr(4) to put their own word in front: "data[64:...]" becomes
// "sheet[64:...]", and "null" leaves an empty rest.
std::string DataText(const void* data, size_t size)
{
    if (data == nullptr)
        return "null";
    // The longest text is 35 characters: "data[", 20 digits for a 64-bit size, a colon, 8 hex
    // digits and the bracket. It fits with its terminator.
    char text[48];
    std::snprintf(text, sizeof(text), "data[%zu:%08x]", size, Checksum(data, size));
    return text;
}

// Hands out ordinary memory as a chunk and records what the caller put into it. There is one pair
// of arrays, so a new GetChunk overwrites the previous chunk; a chunk has to be released before
// the next one is requested for its checksums to be right.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle* outChunk) override
    {
        // Kept for ReleaseChunk, which is told the number of vertices but not their size.
        m_Stride = stride;
        // Zero filling gives bytes that the caller leaves unwritten a fixed value, so the checksum
        // taken at release is the same in every run.
        m_Vertices.assign(size_t(stride) * vertexCount, 0);
        m_Indices.assign(indexCount, 0);
        DynamicVBOChunkHandle handle;
        // A count of zero gives a null pointer explicitly, because data() of an empty vector may
        // or may not be null.
        handle.vertexPointer = vertexCount ? m_Vertices.data() : nullptr;
        handle.indexPointer = indexCount ? m_Indices.data() : nullptr;
        handle.chunkNumber = m_Counter++;
        if (outChunk)
            *outChunk = handle;
        m_Device.RecordText("DynamicVBO.GetChunk(" + std::to_string(stride) + ", " + std::to_string(vertexCount) + ", " +
                            std::to_string(indexCount) + ", " + std::to_string(topology) + ")");
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertices, uint32_t indices) override
    {
        // Only the used part is summed, and never more than was handed out. With a stride of 12
        // and 100 vertices requested, releasing 40 covers 480 of the 1200 bytes, while releasing
        // 200 would still stop at 1200.
        const size_t vertexBytes = std::min(m_Vertices.size(), size_t(m_Stride) * vertices);
        const size_t indexCount = std::min<size_t>(m_Indices.size(), indices);
        m_Device.RecordText("DynamicVBO.ReleaseChunk(" + std::to_string(vertices) + ", " + std::to_string(indices) + ", " +
                            DataText(m_Vertices.data(), vertexBytes) + ", " +
                            DataText(m_Indices.data(), indexCount * 2) + ")");
    }
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns& channels, uint32_t mask, VertexDeclaration* declaration,
                   const DrawBuffersRange* ranges, int rangeCount) override
    {
        // A negative range count is treated as zero before the conversion to size_t, where it
        // would become a huge length for the checksum to read.
        m_Device.RecordText("DynamicVBO.DrawChunk(" + std::to_string(channels.sourceMask) + ", " + std::to_string(mask) +
                            ", " + m_Device.PointerName(declaration) + ", " +
                            DataText(ranges, size_t(rangeCount > 0 ? rangeCount : 0) * sizeof(DrawBuffersRange)) + ")");
    }
    void NewFrame(uint16_t frame) override { m_Device.RecordText("DynamicVBO.NewFrame(" + std::to_string(frame) + ")"); }
protected:
    // These base class hooks have to be overridden but do nothing: the public methods above
    // replace the steps that would use them, and none of them calls a hook.
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}


public:

    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;

private:
    // Held by reference, so the device has to outlive this object.
    RecordingGfxDevice& m_Device;
    uint32_t m_Stride = 0;
    uint32_t m_Counter = 0;
};

}  // namespace

// Writes one argument of a recorded call as text.
class ArgumentWriter
{
public:
    // Overload resolution picks the format. The overloads for named types win over the two
    // templates, and for pointers the T* template wins over the one taking a const reference. A
    // new overload for a type therefore takes effect wherever that type is an argument, and
    // changes the text that tests expect.
    ArgumentWriter(RecordingGfxDevice& device, std::ostringstream& out) : m_Device(device), m_Out(out) {}

    void Write(bool value) { m_Out << (value ? "true" : "false"); }
    void Write(float value) { WriteFloat(value); }
    void Write(double value) { WriteFloat(value); }
    // Text is quoted and a null pointer is not, so the string "null" and a missing string stay
    // distinct.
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
        // The count is written as given, but the loop also stops at kMaxSupportedRenderTargets, so
        // a larger count doesn't read past the color array.
        m_Out << "{colors " << s.colorCount;
        for (int i = 0; i < s.colorCount && i < kMaxSupportedRenderTargets; ++i)
            m_Out << ' ' << m_Device.PointerName(s.color[i]);
        m_Out << ", depth " << m_Device.PointerName(s.depth) << ", mip " << s.mipLevel << ", face " << s.cubemapFace
              << ", slice " << s.depthSlice << '}';
    }
    void Write(const ComputeProgramHandle& h) { m_Out << m_Device.PointerName(h.object); }
    void Write(const AsyncFence& f) { m_Out << m_Device.PointerName(f.instruction) << '#' << f.sequence; }
    // Which job group was handed out can differ between runs, so the text says only whether there
    // is one.
    void Write(const JobGroupID& d) { m_Out << (d.IsEmpty() ? "none" : "set"); }
    // The sheet is flattened into one block and written as "sheet[size:checksum]". Two sheets that
    // flatten to the same bytes give the same text, wherever they are stored.
    void Write(const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> flat(kMemTempAlloc);
        sheet.Flatten(flat);
        m_Out << "sheet" << DataText(flat.data(), flat.size()).substr(4);
    }
    void WriteData(const void* data, size_t size) { m_Out << DataText(data, size); }
    // Writes what the caller stored in the block that BeginBufferWrite returned. A buffer without
    // such a block gives "none", and a byte count beyond the block is cut to its size.
    void WriteBufferMemory(GfxBuffer* buffer, uint64_t bytes)
    {
        auto found = m_Device.m_BufferMemory.find(buffer);
        if (found == m_Device.m_BufferMemory.end())
            m_Out << "none";
        else
            m_Out << DataText(found->second.data(), std::min<uint64_t>(bytes, found->second.size()));
    }

    // The cast is needed for function pointers, such as the one ExecuteAsync takes, because they
    // don't convert to const void* by themselves.
    template <class T>
    void Write(T* pointer)
    {
        m_Out << m_Device.PointerName(reinterpret_cast<const void*>(pointer));
    }
    template <class T>
    void Write(const T& value)
    {
        // Enumerations become numbers through a cast, which also works for scoped ones. The unary
        // plus in the next branch promotes small integers to int, so a uint8_t of 65 is written as
        // 65 and not as the letter A. The completeness check behind IsPlainStruct keeps sizeof(T)
        // away from types that are only declared.
        if constexpr (std::is_enum<T>::value)
            m_Out << static_cast<long long>(value);
        else if constexpr (std::is_integral<T>::value)
            m_Out << +value;
        else if constexpr (IsPlainStruct<T>::value)
            m_Out << "bytes" << DataText(&value, sizeof(T)).substr(4);  // plain structures by content
        else
            m_Out << '&' << m_Device.PointerName(&value);  // other objects by their address
    }

private:
    // "%g" keeps six significant digits. 0.1f, which is slightly more than 0.1 once widened to
    // double, is written as 0.1, and 1000000 as 1e+06. Values that differ only beyond the sixth
    // digit look the same in the text.
    void WriteFloat(double value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value);
        m_Out << text;
    }

    // Both references belong to the RecordOperation call that creates the writer, so a writer must
    // not be kept after it.
    RecordingGfxDevice& m_Device;
    std::ostringstream& m_Out;
};

namespace
{
// Operations that return a reference need an object that outlives the call. There is one
// default-made object per type, shared by all devices and all operations returning that type.
template <class T>
const T& Reference()
{
    static T value{};
    return value;
}
}  // namespace

// Until a matrix setter is called, matrix queries answer the identity.
RecordingGfxDevice::RecordingGfxDevice() : m_Matrix(Matrix4x4f::identity)
{
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Switched off first so that the clean-up adds no calls to the list. The release has to happen
    // in this destructor: once the base class destructor runs, virtual calls no longer reach the
    // replies of this class, which free the buffers they made.
    m_Recording = false;
    // The default vertex streams and the immediate-mode buffers were made through this device.
    ReleaseSharedResources();
}

std::string RecordingGfxDevice::PointerName(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    std::lock_guard<std::recursive_mutex> lock(m_NamesMutex);
    // emplace inserts only when the pointer is new, and the number is the map size before the
    // insertion plus one. The first pointer becomes @1, the second @2, and the first one seen
    // again is still @1. The numbers thus depend on the order of first use: one more recorded
    // pointer argument early in a test shifts those that follow. Nothing is removed here, so an
    // object created later at an address already seen gets the old number.
    auto inserted = m_PointerNames.emplace(pointer, static_cast<int>(m_PointerNames.size()) + 1);
    return "@" + std::to_string(inserted.first->second);
}

std::vector<std::string> RecordingGfxDevice::CallTexts() const
{
    // Copies the list without taking the lock, so call it when no other thread is recording.
    std::vector<std::string> texts;
    for (const RecordedGfxCall& call : m_Calls)
        texts.push_back(call.text);
    return texts;
}

// Keeps the order of the calls. Lines added by RecordText carry kGfxOpCountWithThreadable in place
// of an operation, so asking for a real operation leaves them out.
std::vector<std::string> RecordingGfxDevice::CallsOf(GfxDeviceOperation op) const
{
    std::vector<std::string> texts;
    for (const RecordedGfxCall& call : m_Calls)
        if (call.op == op)
            texts.push_back(call.text);
    return texts;
}

void RecordingGfxDevice::RecordText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The text is complete before the lock is taken. PointerName, which callers use to build it,
    // has finished with its own lock by then, so the two are not nested.
    m_Calls.push_back(RecordedGfxCall{kGfxOpCountWithThreadable, text});
}

// Operations whose pointer arguments stand for data: written by content (see RecordCall).
template <int Op>
struct RecordingDataText
{
    // The general case writes nothing and returns false, which sends RecordOperation to the plain
    // list of arguments.
    template <class Tuple>
    static bool Write(ArgumentWriter&, std::ostringstream&, const Tuple&) { return false; }
};

// Specializes RecordingDataText for one operation; the body writes the whole argument list,
// separators included. The body is a single macro argument, so a comma in it has to stand inside
// parentheses or a string.
#define GFX_RECORDING_DATA_TEXT(name, body)                                                   \
    template <>                                                                               \
    struct RecordingDataText<kGfxOp_##name>                                                   \
    {                                                                                         \
        template <class Tuple>                                                                \
        static bool Write(ArgumentWriter& w, [[maybe_unused]] std::ostringstream& out, const Tuple& a)         \
        {                                                                                     \
            body;                                                                             \
            return true;                                                                      \
        }                                                                                     \
    };
// Arguments count from 0, in the order of the operation list. Changing an operation's parameters
// there means renumbering its body here.
#define A(i) std::get<i>(a)
#define SEP out << ", "
// The array is summed as a whole, with its byte size computed from the count argument in size_t. A
// null array gives "null".
GFX_RECORDING_DATA_TEXT(SetTextures, w.Write(A(0)); SEP; w.Write(A(1)); SEP;
                        w.WriteData(A(2), A(2) ? size_t(A(1)) * sizeof(GfxTextureParam) : 0))
GFX_RECORDING_DATA_TEXT(UpdateBuffer, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.Write(A(2)); SEP; w.Write(A(3)); SEP;
                        w.WriteData(A(4), A(3)); SEP; w.Write(A(5)))
GFX_RECORDING_DATA_TEXT(UpdateConstantBuffer, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.WriteData(A(2), A(1)))
GFX_RECORDING_DATA_TEXT(CreateConstantBuffer, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.WriteData(A(2), A(1)))
GFX_RECORDING_DATA_TEXT(SetStereoScissorRects, w.WriteData(A(0), A(0) ? 2 * sizeof(RectInt) : 0))
GFX_RECORDING_DATA_TEXT(UploadTexture2D, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.WriteData(A(2), A(3)); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)); SEP; w.Write(A(8));
                        SEP; w.Write(A(9)); SEP; w.Write(A(10)))
GFX_RECORDING_DATA_TEXT(UploadTextureSubData2D, w.Write(A(0)); SEP; w.WriteData(A(1), A(2)); SEP; w.Write(A(3)); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)); SEP; w.Write(A(8)))
GFX_RECORDING_DATA_TEXT(UploadTextureCube, w.Write(A(0)); SEP; w.WriteData(A(1), A(2)); SEP; w.Write(A(3)); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)); SEP; w.Write(A(8)))
GFX_RECORDING_DATA_TEXT(UploadTexture3D, w.Write(A(0)); SEP; w.WriteData(A(1), A(2)); SEP; w.Write(A(3)); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)); SEP; w.Write(A(8)))
GFX_RECORDING_DATA_TEXT(UploadTexture2DArray, w.Write(A(0)); SEP; w.WriteData(A(1), A(2)); SEP; w.Write(A(3)); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)); SEP; w.Write(A(8));
                        SEP; w.Write(A(9)); SEP; w.Write(A(10)))
GFX_RECORDING_DATA_TEXT(UploadSparseTextureTile, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.Write(A(2)); SEP;
                        w.Write(A(3)); SEP; w.WriteData(A(4), A(5)); SEP; w.Write(A(6)))
GFX_RECORDING_DATA_TEXT(SetComputeBufferData, w.Write(A(0)); SEP; w.WriteData(A(1), A(2)))
GFX_RECORDING_DATA_TEXT(SetComputeProgramUniform, w.Write(A(0)); SEP;
                        out << A(1).name.index << '/' << A(1).location << '/' << A(1).type << '/' << A(1).arraySize << '/'
                            << A(1).rowCount << '/' << A(1).colCount;
                        SEP; w.Write(A(2)); SEP; w.WriteData(A(3), A(2)))
GFX_RECORDING_DATA_TEXT(UpdateSkinBonePoses, w.Write(A(0)); SEP; w.Write(A(1)); SEP;
                        w.WriteData(A(2), A(2) ? size_t(A(1)) * sizeof(Matrix4x4f) : 0))
GFX_RECORDING_DATA_TEXT(ImmediateBegin, w.Write(A(0)); SEP;
                        A(1) ? w.WriteData(A(1), sizeof(ChannelAssigns)) : w.Write(static_cast<const void*>(nullptr)))
GFX_RECORDING_DATA_TEXT(PresentFrameToDisplays, A(0) ? w.WriteData(A(0), sizeof(ChannelAssigns)) : w.Write(static_cast<const void*>(nullptr)))
GFX_RECORDING_DATA_TEXT(DrawBuffers, w.Write(A(0)); SEP;
                        for (int i = 0; i < A(2); ++i) {
                            // Each stream is written as buffer number, slash, stride and a blank,
                            // and the separator follows the last one. Two streams with strides 32
                            // and 16 give "@1/32 @2/16 , 2" when their buffers are the first
                            // pointers seen.
                            w.Write(A(1)[i].buffer);
                            out << '/' << A(1)[i].stride << ' ';
                        } SEP;
                        w.Write(A(2)); SEP; w.WriteData(A(3), A(3) ? size_t(A(4)) * sizeof(DrawBuffersRange) : 0); SEP;
                        w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)))
GFX_RECORDING_DATA_TEXT(SkinOnGPU, w.Write(A(0) ? A(0)->buffer : nullptr); SEP; w.Write(A(1)); SEP; w.Write(A(2)); SEP;
                        w.Write(A(3)); SEP; w.Write(A(4)); SEP; w.Write(A(5)); SEP; w.Write(A(6)); SEP; w.Write(A(7)))
GFX_RECORDING_DATA_TEXT(ScheduleGeometryJobs, w.Write(A(0)); SEP; w.Write(A(2)))
GFX_RECORDING_DATA_TEXT(ScheduleDynamicVBOGeometryJobs, w.Write(A(0)); SEP; w.Write(A(2)); SEP; w.Write(A(3)))
GFX_RECORDING_DATA_TEXT(EndBufferWrite, w.Write(A(0)); SEP; w.Write(A(1)); SEP; w.WriteBufferMemory(A(0), A(1)))
#undef A
#undef SEP

template <class Tuple>
void RecordingGfxDevice::RecordCall(GfxDeviceOperation op, const Tuple& args)
{
    // With -1 no RecordingDataText is consulted, so the arguments are written one by one by type.
    // The hand-written methods at the end use this route.
    RecordOperation<-1>(op, args);
}

// The operation comes twice: as a template argument, to select the data text at compile time, and
// as a value, for the name and the stored entry.
template <int Op, class Tuple>
void RecordingGfxDevice::RecordOperation(GfxDeviceOperation op, const Tuple& args)
{
    // Returns before any text is built, so a call made while recording is off doesn't use up
    // pointer numbers either.
    if (!m_Recording)
        return;
    std::ostringstream out;
    out << GetGfxDeviceOperationName(op) << '(';
    ArgumentWriter writer(*this, out);
    bool written = false;
    if constexpr (Op >= 0)
        written = RecordingDataText<Op>::Write(writer, out, args);
    if (!written)
    std::apply(
        [&](const auto&... values) {
            // The fold expands over the comma operator, which runs from left to right, so the
            // arguments keep their order and every one but the first gets a separator. An empty
            // tuple writes nothing, which gives lines such as "BeforePluginRender()".
            bool first = true;
            ((out << (first ? "" : ", "), first = false, writer.Write(values)), ...);
        },
        args);
    out << ')';
    // Locked only for the append. Calls from several threads stay whole lines, in the order in
    // which they get here.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(RecordedGfxCall{op, out.str()});
}

template <class Result>
Result RecordingGfxDevice::DefaultReply(GfxDeviceOperation op)
{
    // This branch has to precede the general reference branch, which would also match and would
    // return the shared default object and not the matrix last set.
    if constexpr (std::is_same<Result, const Matrix4x4f&>::value)
        return m_Matrix;
    else if constexpr (std::is_reference<Result>::value)
        return Reference<typename std::remove_cv<typename std::remove_reference<Result>::type>::type>();
    else if constexpr (std::is_same<Result, bool>::value)
    {
        // Surface creation answers with a member, so it can be made to fail. Of the other
        // operations returning bool, only the two state queries below say true.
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
    // The generated methods pass their parameters by name, so they arrive as lvalues and bind to
    // Args&. This general version ignores them; a specialization lists the ones it uses.
    template <class Result, class... Args>
    static Result Run(RecordingGfxDevice& device, Args&...)
    {
        return device.template DefaultReply<Result>(Op);
    }
};

template <>
struct RecordingReply<kGfxOp_CreateIndexBuffer>
{
    // The caller owns the buffer and gives it back through DeleteBuffer, which frees it under the
    // same memory label.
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
    // Only size and usage are kept. The data itself is already in the recorded line as a checksum.
    template <class Result>
    static Result Run(RecordingGfxDevice&, GfxBuffer* buffer, int usage, int, uint64_t size, const void*, uint32_t)
    {
        if (buffer)
        {
            // BeginBufferWrite relies on this size when it is asked for the whole buffer.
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
        // Offset 0 with size 0 means the whole buffer. After an update with 256 bytes, a request
        // of (0, 0) gives 256 bytes and (64, 32) gives 32. The block holds just the requested
        // range, so the offset is not added to the returned pointer.
        const uint64_t bytes = (offset == 0 && size == 0) ? buffer->size : size;
        std::vector<uint8_t>& memory = device.m_BufferMemory[buffer];
        // Starts from zeros, so bytes the caller skips don't change the checksum from run to run.
        // A second write to the same buffer reuses the entry and discards what the first one left.
        memory.assign(bytes, 0);
        return memory.data();
    }
};

// Surface creation and destruction run the base class's steps through the recorded operations,
// as a back end does.
template <>
struct RecordingReply<kGfxOp_CreateRenderColorSurface>
{
    // Naming the base class switches off virtual dispatch for this call; without it the call would
    // come back to this reply and never end. The virtual calls that the base class makes in turn
    // still reach this device, and their lines follow that of the creation.
    template <class Result, class... A>
    static Result Run(RecordingGfxDevice& device, A&... a) { return device.GfxDevice::CreateRenderColorSurface(a...); }
};
template <>
struct RecordingReply<kGfxOp_CreateRenderDepthSurface>
{
    template <class Result, class... A>
    static Result Run(RecordingGfxDevice& device, A&... a) { return device.GfxDevice::CreateRenderDepthSurface(a...); }
};
template <>
struct RecordingReply<kGfxOp_DestroyRenderSurface>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, RenderSurfaceHandle& handle) { device.GfxDevice::DestroyRenderSurface(handle); }
};

template <>
struct RecordingReply<kGfxOp_CreateGPUSkinningInfo>
{
    // Raw memory, with no object constructed in it: what the tests need is a distinct pointer that
    // isn't null. It has to go back through DeleteGPUSkinningInfo, which frees it under the same
    // label.
    template <class Result>
    static Result Run(RecordingGfxDevice&) { return static_cast<GPUSkinningInfo*>(QORVA_MALLOC(kMemGfxDevice, 16)); }
};
template <>
struct RecordingReply<kGfxOp_DeleteGPUSkinningInfo>
{
    template <class Result>
    static Result Run(RecordingGfxDevice&, GPUSkinningInfo* info) { QORVA_FREE(kMemGfxDevice, info); }
};

template <>
struct RecordingReply<kGfxOp_CreateDynamicVBO>
{
    // The new object records into this same device, so its lines mix with the device's calls in
    // the order they happen.
    template <class Result>
    static Result Run(RecordingGfxDevice& device) { return QORVA_NEW(RecordingDynamicVBO, kMemGfxDevice)(device); }
};

// The shader code hands its variants to the device to destroy, as a real device does.
template <>
struct RecordingReply<kGfxOp_DestroyGpuProgramVariant>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, GpuProgramVariant* variant)
    {
        DestroyGpuProgramVariantShared(device, variant);
    }
};

// Shared mesh and texture data handed back to the device drop the reference they carry, as on
// every device: a test's meshes and textures go with their last user.
template <>
struct RecordingReply<kGfxOp_ReleaseSharedMeshData>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, ThreadSharedObject* data) { device.GfxDevice::ReleaseSharedMeshData(data); }
};
template <>
struct RecordingReply<kGfxOp_ReleaseSharedTextureData>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, ThreadSharedObject* data) { device.GfxDevice::ReleaseSharedTextureData(data); }
};

template <>
struct RecordingReply<kGfxOp_DeleteBuffer>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, GfxBuffer* buffer)
    {
        // The memory is keyed by address. If the entry stayed, a later buffer at the same address
        // would inherit it, and EndBufferWrite would write old bytes where "none" is expected.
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
        // Allocation and release both go to the base class, so a surface is freed by the
        // counterpart of the code that made it.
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

// Asynchronous commands run on this device, as the base device runs them.
template <>
struct RecordingReply<kGfxOp_ExecuteAsync>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands,
                      ThreadSharedObject* userData, GfxJobDependency dependency)
    {
        // The line for ExecuteAsync is already in the list at this point, so whatever the commands
        // record comes after it.
        device.GfxDevice::ExecuteAsync(count, function, commands, userData, dependency);
    }
};

// The asynchronous texture uploads run the base device's steps on this device, as a back end does.
template <>
struct RecordingReply<kGfxOp_AsyncResourceUpload>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, int timeSliceMs, int bufferSizeMB)
    {
        device.GfxDevice::AsyncResourceUpload(timeSliceMs, bufferSizeMB);
    }
};
template <>
struct RecordingReply<kGfxOp_SyncAsyncResourceUpload>
{
    template <class Result>
    static Result Run(RecordingGfxDevice& device, int timeSliceMs, AsyncFence fence, int bufferSizeMB)
    {
        device.GfxDevice::SyncAsyncResourceUpload(timeSliceMs, fence, bufferSizeMB);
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
// The three setters share one matrix, and the last call wins: after SetWorldMatrix(a) and
// SetViewMatrix(b), a query for the world matrix answers b as well.
GFX_RECORDING_KEEPS_MATRIX(SetWorldMatrix)
GFX_RECORDING_KEEPS_MATRIX(SetViewMatrix)
GFX_RECORDING_KEEPS_MATRIX(SetProjectionMatrix)

#define GFX_RECORDING_REST(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_OP(kind, result, name, params, args)                                                          \
    result RecordingGfxDevice::name params                                                                \
    {                                                                                                     \
        RecordOperation<kGfxOp_##name>(kGfxOp_##name, std::forward_as_tuple args);                                            \
        return RecordingReply<kGfxOp_##name>::template Run<result>(*this GFX_RECORDING_REST args);        \
    }
#include "GfxDevice/GfxDeviceOperations.def"

void RecordingGfxDevice::OnDeviceCreated(bool callingFromRenderThread)
{
    // Written by hand and only recorded: the base class version is not called.
    RecordCall(kGfxOp_OnDeviceCreated, std::forward_as_tuple(callingFromRenderThread));
}

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                              const uint8_t* const* parameterData)
{
    // The three arrays are written as pointer numbers. Their elements are not read, so the line
    // tells which arrays were passed but not what they hold.
    RecordCall(kGfxOp_SetShadersThreadable, std::forward_as_tuple(programs, parameters, parameterData));
}

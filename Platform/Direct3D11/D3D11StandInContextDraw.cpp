// The immediate context: draws and dispatches as they are recorded, stream output run on the CPU and
// draws rasterised into a swap chain's buffer.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Turns draws and dispatches into log entries that name the bindings in force at the call. Record
// copies the state first, then lets RunStreamOutput or RasteriseIntoSwapChain run a plain draw,
// and last adds the log entry and a trace line. Both of these get their programs from RunnerOf,
// which keeps a loaded runner on the shader object, and their inputs from FetchVertex.
// Stream-output offsets move on from draw to draw until SOSetTargets sets them again. Dispatches
// are checked and logged without being run.
void StandInContext::DrawIndexedInstanced(UINT count, UINT instances, UINT start, int32_t base, UINT)
{
    Record("DrawIndexedInstanced", count, instances, start, base);
}

void StandInContext::Dispatch(UINT x, UINT y, UINT z)
{
    Guard guard(*this, "Dispatch");
    // The limit holds for each dimension by itself. A count of zero passes and is recorded as it
    // stands.
    if (x > 65535 || y > 65535 || z > 65535)
        return Refuse("Dispatch: %u x %u x %u groups (at most 65535 each)", x, y, z);
    RecordDispatch(x, y, z, false);
}

void StandInContext::DispatchIndirect(ID3D11Buffer* arguments, UINT offset)
{
    Guard guard(*this, "DispatchIndirect");
    ResourceMemory* memory = MemoryOf(arguments);
    // The flag is fixed when the buffer is made, so a buffer created without it cannot serve here
    // whatever it contains.
    if (memory == nullptr || !(memory->misc & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS))
        return Refuse("DispatchIndirect: the arguments buffer was not made for indirect arguments");
    // The arguments are three 4-byte counts at an offset that is a multiple of 4. In a 64-byte
    // buffer 52 is the last offset that fits. The sum is made in 64 bits because 0xFFFFFFFC + 12
    // would wrap to 8 in 32 bits and pass.
    if ((offset % 4) != 0 || static_cast<uint64_t>(offset) + 12 > memory->width)
        return Refuse("DispatchIndirect: 12 bytes at %u outside the %u-byte arguments buffer", offset, memory->width);
    UINT groups[3];
    // The counts are copied at the time of the call, so later writes to the buffer do not alter
    // the record.
    std::memcpy(groups, memory->Data(0) + offset, 12);
    RecordDispatch(groups[0], groups[1], groups[2], true);
}

void StandInContext::RecordDispatch(UINT x, UINT y, UINT z, bool indirect)
{
    // Without a compute shader the dispatch is refused and leaves no record.
    if (m_Shaders[5] == nullptr)
        return Refuse("%s: no compute shader is set", indirect ? "DispatchIndirect" : "Dispatch");
    D3D11StandInDispatch dispatch;
    dispatch.x = x;
    dispatch.y = y;
    dispatch.z = z;
    dispatch.indirect = indirect;
    dispatch.shader = m_Shaders[5];
    UINT views = 0;
    for (int i = 0; i < 8; ++i)
    {
        // Records store bare addresses without a reference. They serve to compare with known
        // objects and must not be called through, since the object may be gone by the time the log
        // is read.
        dispatch.unorderedViews[i] = m_ComputeUnorderedViews[i];
        views += m_ComputeUnorderedViews[i] != nullptr;
    }
    // The record has room for the first 16 resource slots of the 128 that the stage can bind.
    for (int i = 0; i < 16; ++i)
        dispatch.resources[i] = m_Resources[5][i];
    for (int i = 0; i < 14; ++i)
        dispatch.constantBuffers[i] = m_ConstantBuffers[5][i];
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        // Dispatches share the size limit of the draws. Past it the record is dropped, while the
        // trace line is still written.
        if (gLog.dispatches.size() < kMaxRecordedDraws)
            gLog.dispatches.push_back(dispatch);
    }
    DXGIStandInTrace("%s %u %u %u uavs=%u", indirect ? "DispatchIndirect" : "Dispatch", x, y, z, views);
}

// One vertex's inputs as the layout's elements give them (missing components 0, 0, 0, 1).
bool StandInContext::FetchVertex(const StandInOpaque& layout, const dynamic_array<DXBCSignatureElement>& inputs, UINT vertex,
                                 std::vector<DXBCVertexProgram::Register>& registers)
{
    for (const DXBCSignatureElement& input : inputs)
    {
        // The caller reuses this array from vertex to vertex. It grows to the highest input
        // register and is then large enough for the rest of the draw.
        if (input.reg >= registers.size())
            registers.resize(input.reg + 1);
        uint32_t* out = registers[input.reg].data();
        // Component type 3 is float in a DXBC signature. The default w must have the right bits
        // for its type: 0x3F800000 is 1.0 as a float, while an integer input needs plain 1.
        // Writing the defaults first also removes what the previous vertex left.
        const bool integer = input.componentType != 3;
        out[0] = out[1] = out[2] = 0;
        out[3] = integer ? 1u : 0x3F800000u;
        const StandInInputElement* element = nullptr;
        for (const StandInInputElement& e : layout.m_Elements)
            if (strcasecmp(e.semantic.c_str(), input.semantic) == 0 && e.semanticIndex == input.semanticIndex)
                element = &e;
        // An input that the layout does not supply keeps its defaults and does not fail the
        // vertex.
        if (element == nullptr)
            continue;
        const ResourceMemory* buffer = MemoryOf(m_VertexBuffers[element->slot]);
        const uint32_t format = element->format;
        const int bits = DXGIFormatBitsPerElement(format);
        // With a buffer offset of 64, a stride of 32 and an element offset of 12, vertex 3 is read
        // at 64 + 96 + 12 = 172. Per-instance elements use index 0, the first instance.
        const size_t at = static_cast<size_t>(m_VertexOffsets[element->slot]) +
                          static_cast<size_t>(element->perInstance ? 0 : vertex) * m_VertexStrides[element->slot] + element->offset;
        // The whole element must lie inside the buffer: 12 bytes at 172 need at least 184. False
        // tells the caller that this vertex cannot be read.
        if (buffer == nullptr || bits <= 0 || at + static_cast<size_t>(bits / 8) > buffer->bytes.size())
            return false;
        const uint8_t* data = buffer->bytes.data() + at;
        // 32-bit float and integer components (formats 2-4, 6-8, 16-18, 41-43), and 8-bit
        // integers (30 R8G8B8A8_UINT); others are not read here.
        int components = 0;
        // The component count follows from the format, and components the format lacks keep the
        // defaults set above. A three-float position, for example, gets w = 1.
        if (format >= 2 && format <= 4) components = 4;
        else if (format >= 6 && format <= 8) components = 3;
        else if (format >= 16 && format <= 18) components = 2;
        else if (format >= 41 && format <= 43) components = 1;
        // The 32-bit components are copied as raw bits, so floats and integers take the same path;
        // the 8-bit ones below are widened one at a time.
        if (components)
            std::memcpy(out, data, static_cast<size_t>(components) * 4);
        else if (format == 30)
            for (int c = 0; c < 4; ++c)
                out[c] = data[c];
        else
            return false;
    }
    return true;
}

// Stream output of a point-list draw: the vertex program runs on the processor for each vertex
// and the geometry stage's declaration writes its outputs into the targets, one stride a
// vertex from each target's offset (writes stop at a target's end). Programs the runner cannot
// run leave the targets as they are (said once in the trace).
void StandInContext::RunStreamOutput(UINT count, UINT start)
{
    StandInShaderCode* vertex = dynamic_cast<StandInShaderCode*>(m_Shaders[0]);
    StandInShaderCode* geometry = dynamic_cast<StandInShaderCode*>(m_Shaders[2]);
    const StandInOpaque* layout = dynamic_cast<const StandInOpaque*>(m_InputLayout);
    // The draw is left as a record unless it is a point list with a vertex program, an input
    // layout and a geometry object that has a stream-output declaration.
    if (vertex == nullptr || geometry == nullptr || geometry->streamOutput.empty() || layout == nullptr || m_Topology != D3D11_PRIMITIVE_TOPOLOGY_POINTLIST)
        return;
    // This call also loads the runner on first use. The loop below uses vertex->runner directly
    // and depends on it having succeeded.
    if (RunnerOf(m_Shaders[0], "stream output") == nullptr)
        return;
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> inputs(kMemTempAlloc), outputs(kMemTempAlloc);
    // Inputs come from the vertex program's signature, outputs from the geometry object's. The
    // output registers found there index the vertex program's results directly, so both must lay
    // out their outputs in the same registers.
    if (DXBCFindChunk(vertex->bytes.data(), vertex->bytes.size(), DXBCFourCC('I', 'S', 'G', 'N'), chunk) == nullptr ||
        !DXBCReadSignature(chunk, inputs) ||
        DXBCFindChunk(geometry->bytes.data(), geometry->bytes.size(), DXBCFourCC('O', 'S', 'G', 'N'), chunk) == nullptr ||
        !DXBCReadSignature(chunk, outputs))
        return;
    // The vertex stage's typed buffer views: 16-byte elements of 32-bit components.
    auto fetch = [&](uint32_t slot, int32_t element, uint32_t* out) {
        StandInSRV* view = slot < 128 ? static_cast<StandInSRV*>(m_Resources[0][slot]) : nullptr;
        const ResourceMemory* memory = view ? MemoryOf(view->Target()) : nullptr;
        if (memory == nullptr || memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
            return false;
        const D3D11_SHADER_RESOURCE_VIEW_DESC& desc = view->Description();
        // The sign is tested before the cast, since a negative element would turn into a huge
        // index. The format must have 128 bits, because the read below copies 16 bytes.
        if (element < 0 || static_cast<UINT>(element) >= desc.Buffer.NumElements || DXGIFormatBitsPerElement(desc.Format) != 128)
            return false;
        // Elements count from the start of the view: with FirstElement 10, element 5 lies at (10 +
        // 5) * 16 = 240, and the buffer needs 256 bytes to hold it.
        const size_t at = (static_cast<size_t>(desc.Buffer.FirstElement) + static_cast<UINT>(element)) * 16;
        if (at + 16 > memory->bytes.size())
            return false;
        std::memcpy(out, memory->bytes.data() + at, 16);
        return true;
    };
    std::vector<DXBCVertexProgram::Register> registers(16);
    DXBCVertexProgram::Register results[32];
    size_t written[4] = {};
    // Writing starts at the stored offsets, where the previous draw into these targets stopped.
    for (UINT slot = 0; slot < 4; ++slot)
        written[slot] = m_StreamOutOffsets[slot];
    UINT vertices = 0;
    for (UINT v = start; v < start + count; ++v)
    {
        // Outputs that the program does not write read as 0 rather than as values of the vertex
        // before.
        for (DXBCVertexProgram::Register& r : results)
            r.fill(0);
        // The first vertex that cannot be fetched or run ends the loop; those written before it
        // stay in the targets.
        if (!FetchVertex(*layout, inputs, v, registers) ||
            !vertex->runner->Run(registers.data(), registers.size(), fetch, results, 32))
            break;
        bool fits = true;
        // Every target is checked before any is written, so a vertex goes out whole or not at all.
        // With a stride of 24 and a 100-byte target, four vertices fill 96 bytes and the fifth
        // would need 120. An empty slot or a stride of 0 sets no limit.
        for (UINT slot = 0; slot < 4 && slot < geometry->streamOutputStrides.size(); ++slot)
        {
            const ResourceMemory* target = MemoryOf(m_StreamOutTargets[slot]);
            fits &= target == nullptr || geometry->streamOutputStrides[slot] == 0 ||
                    written[slot] + geometry->streamOutputStrides[slot] <= target->bytes.size();
        }
        if (!fits)
            break;
        // These cursors walk through the entries of one vertex, while written stays at the
        // vertex's first byte until the whole vertex is done.
        size_t at[4] = {written[0], written[1], written[2], written[3]};
        for (size_t e = 0; e < geometry->streamOutput.size(); ++e)
        {
            const D3D11_SO_DECLARATION_ENTRY& entry = geometry->streamOutput[e];
            ResourceMemory* target = entry.OutputSlot < 4 ? MemoryOf(m_StreamOutTargets[entry.OutputSlot]) : nullptr;
            if (entry.Stream != 0 || target == nullptr)
                continue;
            const std::string& name = geometry->streamOutputNames[e];
            const DXBCSignatureElement* output = nullptr;
            for (const DXBCSignatureElement& o : outputs)
                if (!name.empty() && strcasecmp(o.semantic, name.c_str()) == 0 && o.semanticIndex == entry.SemanticIndex)
                    output = &o;
            // The copy starts at the entry's first component: StartComponent 1 with ComponentCount
            // 2 takes y and z, 8 bytes.
            if (output && output->reg < 32)
                std::memcpy(target->bytes.data() + at[entry.OutputSlot], results[output->reg].data() + entry.StartComponent,
                            static_cast<size_t>(entry.ComponentCount) * 4);
            // The cursor moves on even when nothing was copied, so an entry without a name or a
            // matching output leaves a gap of its size.
            at[entry.OutputSlot] += static_cast<size_t>(entry.ComponentCount) * 4;
        }
        // The step is the declared stride and not the sum of the entries, so bytes at the end of a
        // vertex that no entry covers keep their old contents.
        for (UINT slot = 0; slot < 4 && slot < geometry->streamOutputStrides.size(); ++slot)
            written[slot] += geometry->streamOutputStrides[slot];
        ++vertices;
    }
    // What the first target received, as floats (at most 1,024), for tests of whole player runs.
    if (const ResourceMemory* target = MemoryOf(m_StreamOutTargets[0]))
    {
        // The range is what this draw wrote: 96 bytes give 24 floats. The count declared here
        // hides the parameter of the same name inside this block.
        const size_t first = m_StreamOutOffsets[0], count = std::min<size_t>((written[0] - first) / 4, 1024);
        std::string values;
        char number[32];
        for (size_t i = 0; i < count; ++i)
        {
            float value;
            std::memcpy(&value, target->bytes.data() + first + 4 * i, 4);
            // Nine significant digits are enough to get the same float back from the text.
            std::snprintf(number, sizeof(number), i ? ",%.9g" : "%.9g", value);
            values += number;
        }
        DXGIStandInTrace("stream output values %s", values.c_str());
    }
    // Storing the ends back makes the next draw append to this one, as long as SOSetTargets is not
    // called in between.
    for (UINT slot = 0; slot < 4; ++slot)
        m_StreamOutOffsets[slot] = static_cast<UINT>(written[slot]);
    DXGIStandInTrace("stream output %u vertices", vertices);
}

// A program's runner, loaded once; null (the refusal traced once) when it runs instructions the
// runner does not.
const DXBCVertexProgram* StandInContext::RunnerOf(ID3D11DeviceChild* shader, const char* what)
{
    StandInShaderCode* code = shader ? dynamic_cast<StandInShaderCode*>(shader) : nullptr;
    if (code == nullptr)
        return nullptr;
    // No runner and no refusal text means that loading has not been tried. A failed Load leaves
    // its reason in runnerRefusal, and that text is what stops a second attempt and a second trace
    // line.
    if (!code->runner && code->runnerRefusal.empty())
    {
        auto runner = std::make_unique<DXBCVertexProgram>();
        if (runner->Load(code->bytes.data(), code->bytes.size(), code->runnerRefusal))
            code->runner = std::move(runner);
        else
            DXGIStandInTrace("%s not run: %s", what, code->runnerRefusal.c_str());
    }
    // The shader object owns the runner, so the pointer is good only as long as the shader lives.
    // After a refusal it is null.
    return code->runner.get();
}

// The texel of an 8-bit RGBA (or BGRA) texture as linear values (decoded from sRGB for an sRGB
// view).
void StandInContext::ReadTexel(const ResourceMemory& memory, UINT subresource, uint32_t viewFormat, int x, int y, float out[4])
{
    const SubresourceLayout& layout = memory.subresources[subresource];
    // There is no range check here: x and y must already lie inside the subresource, which
    // SampleTexture ensures by wrapping or clamping them. Each texel is 4 bytes.
    const uint8_t* p = memory.bytes.data() + layout.offset + static_cast<size_t>(y) * layout.rowPitch + static_cast<size_t>(x) * 4;
    const bool bgra = DXGIFormatTypelessFamily(memory.format) == DXGI_FORMAT_B8G8R8A8_TYPELESS;
    const bool srgb = DXGIFormatIsSRGB(viewFormat);
    for (int c = 0; c < 4; ++c)
    {
        // For BGRA memory, red (c = 0) is read from byte 2 and blue from byte 0; green and alpha
        // have the same place in both orders.
        const float v = p[bgra && c != 1 && c != 3 ? 2 - c : c] / 255.0f;
        // Alpha is linear even in an sRGB view and is not decoded. Byte 188 is 0.737 as stored and
        // about 0.503 once decoded, while byte 10 (0.039) falls in the straight part and gives
        // about 0.003.
        out[c] = srgb && c < 3 ? (v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f)) : v;
    }
}

bool StandInContext::IsRGBA8Family(uint32_t format)
{
    // The family folds the typeless, UNORM and sRGB variants together, so two comparisons cover
    // them.
    const uint32_t family = DXGIFormatTypelessFamily(format);
    return family == DXGI_FORMAT_R8G8B8A8_TYPELESS || family == DXGI_FORMAT_B8G8R8A8_TYPELESS;
}

// The pixel stage's 2D texture read: an 8-bit RGBA texture of one sample through its view, with
// the sampler's magnification filter (point or bilinear) and its wrap or clamp addressing (a
// missing sampler is the runtime's default: linear, clamped).
bool StandInContext::SampleTexture(uint32_t slot, uint32_t samplerSlot, float u, float v, float out[4])
{
    StandInSRV* view = slot < 128 ? dynamic_cast<StandInSRV*>(m_Resources[1][slot]) : nullptr;
    const ResourceMemory* memory = view ? MemoryOf(view->Target()) : nullptr;
    // False means that this texture cannot be read here. ReadTexel relies on the check, as it
    // takes 4 bytes and one sample per texel for granted.
    if (memory == nullptr || memory->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || memory->samples != 1 || !IsRGBA8Family(memory->format))
        return false;
    const D3D11_SHADER_RESOURCE_VIEW_DESC& desc = view->Description();
    // Only the view's most detailed mip is read, with no mip chosen by the size on screen. Both
    // indices are kept inside the texture before they form the subresource number.
    const UINT mip = std::min(desc.Range.MostDetailedMip, memory->mips - 1);
    const UINT slice = desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY ? std::min(desc.Range.FirstArraySlice, memory->arraySize - 1) : 0;
    const UINT subresource = D3D11CalcSubresource(mip, slice, memory->mips);
    const int width = static_cast<int>(memory->subresources[subresource].width);
    const int height = static_cast<int>(memory->subresources[subresource].height);
    D3D11_SAMPLER_DESC sampler{};
    // These defaults hold until a bound sampler state replaces the whole description.
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    if (samplerSlot < 16)
        if (StandInSamplerState* state = dynamic_cast<StandInSamplerState*>(m_Samplers[1][samplerSlot]))
            sampler = state->Description();
    // The second modulo is for negative indices: with size 4, -1 % 4 is -1, and adding 4 gives
    // texel 3. Clamping turns the same -1 into 0. Modes other than wrap take the clamping path.
    auto address = [](int i, int size, UINT mode) {
        if (mode == D3D11_TEXTURE_ADDRESS_WRAP)
            return ((i % size) + size) % size;
        return std::min(size - 1, std::max(0, i));
    };
    const float x = u * static_cast<float>(width), y = v * static_cast<float>(height);
    // Bit 0x4 of a Direct3D 11 filter is linear magnification: D3D11_FILTER_MIN_MAG_MIP_LINEAR
    // (0x15) has it and D3D11_FILTER_MIN_MAG_MIP_POINT (0) does not. For point sampling, u = 0.3
    // on a width of 4 gives 1.2 and so texel 1.
    if ((static_cast<UINT>(sampler.Filter) & 0x4) == 0)
    {
        ReadTexel(*memory, subresource, desc.Format, address(static_cast<int>(std::floor(x)), width, sampler.AddressU),
                  address(static_cast<int>(std::floor(y)), height, sampler.AddressV), out);
        return true;
    }
    // Texel centres lie at half positions, hence the shift. On a width of 4, u = 0.5 gives fx =
    // 1.5, an even mix of texels 1 and 2, and u = 0.375 gives exactly texel 1. At u = 0 the left
    // neighbour is -1, which is why the indices go through address.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    float corners[4][4];
    ReadTexel(*memory, subresource, desc.Format, address(x0, width, sampler.AddressU), address(y0, height, sampler.AddressV), corners[0]);
    ReadTexel(*memory, subresource, desc.Format, address(x0 + 1, width, sampler.AddressU), address(y0, height, sampler.AddressV), corners[1]);
    ReadTexel(*memory, subresource, desc.Format, address(x0, width, sampler.AddressU), address(y0 + 1, height, sampler.AddressV), corners[2]);
    ReadTexel(*memory, subresource, desc.Format, address(x0 + 1, width, sampler.AddressU), address(y0 + 1, height, sampler.AddressV),
              corners[3]);
    // The corners are stored as top left, top right, bottom left and bottom right; each row is
    // mixed by ax, then the two rows by ay.
    for (int c = 0; c < 4; ++c)
        out[c] = (corners[0][c] * (1 - ax) + corners[1][c] * ax) * (1 - ay) + (corners[2][c] * (1 - ax) + corners[3][c] * ax) * ay;
    return true;
}

// A triangle draw into a swap chain's buffer is rasterised, so that what a device draws into the
// window (its presentation blit) reaches the window's picture: both programs run on the
// processor, the target is an 8-bit RGBA single-sample buffer, blending is off and depth is
// neither tested nor written. Every other draw is only recorded.
void StandInContext::RasteriseIntoSwapChain(UINT count, UINT start)
{
    // Target slot 0 alone decides and receives the pixels; other bound targets are not written.
    StandInRTV* rtv = m_TargetCount ? dynamic_cast<StandInRTV*>(m_Targets[0]) : nullptr;
    ResourceMemory* target = rtv ? MemoryOf(rtv->Target()) : nullptr;
    if (target == nullptr || !target->swapChainBuffer || target->samples != 1 || !IsRGBA8Family(target->format))
        return;
    if (m_Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST && m_Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP)
        return;
    // Pixels replace what is in the target, so a draw that needs the old colour for blending
    // cannot be run and stays a record.
    if (StandInBlendState* blend = dynamic_cast<StandInBlendState*>(m_BlendState))
        if (blend->Description().RenderTarget[0].BlendEnable)
            return;
    // A bound depth view does not stop the draw if the test is off, or if it passes everything and
    // writes nothing, because ignoring depth then gives the same picture.
    if (m_DepthTarget)
        if (StandInDepthStencilState* depth = dynamic_cast<StandInDepthStencilState*>(m_DepthStencilState))
            if (depth->Description().DepthEnable &&
                (depth->Description().DepthFunc != D3D11_COMPARISON_ALWAYS || depth->Description().DepthWriteMask != 0))
                return;
    const StandInOpaque* layout = dynamic_cast<const StandInOpaque*>(m_InputLayout);
    const DXBCVertexProgram* vertexProgram = RunnerOf(m_Shaders[0], "vertex program");
    const DXBCVertexProgram* pixelProgram = RunnerOf(m_Shaders[1], "pixel program");
    // Program type 0 is a pixel program in DXBC.
    if (layout == nullptr || vertexProgram == nullptr || pixelProgram == nullptr || pixelProgram->ProgramType() != 0)
        return;
    // The casts cannot give null here, since RunnerOf returns a runner only for objects of this
    // class.
    const StandInShaderCode& vertexCode = *dynamic_cast<StandInShaderCode*>(m_Shaders[0]);
    const StandInShaderCode& pixelCode = *dynamic_cast<StandInShaderCode*>(m_Shaders[1]);
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> vsInputs(kMemTempAlloc), vsOutputs(kMemTempAlloc), psInputs(kMemTempAlloc), psOutputs(kMemTempAlloc);
    // The letter picks the signature chunk: 'I' makes ISGN, the inputs, and 'O' makes OSGN, the
    // outputs.
    const auto signature = [&](const StandInShaderCode& code, char last, dynamic_array<DXBCSignatureElement>& out) {
        return DXBCFindChunk(code.bytes.data(), code.bytes.size(), DXBCFourCC(last, 'S', 'G', 'N'), chunk) != nullptr &&
               DXBCReadSignature(chunk, out);
    };
    if (!signature(vertexCode, 'I', vsInputs) || !signature(vertexCode, 'O', vsOutputs) || !signature(pixelCode, 'I', psInputs) ||
        !signature(pixelCode, 'O', psOutputs))
        return;
    int positionReg = -1, colorReg = -1;
    // System value 1 is the position. Registers from 32 up are passed over because the result
    // arrays hold 32.
    for (const DXBCSignatureElement& e : vsOutputs)
        if (e.systemValue == 1 && e.reg < 32)
            positionReg = static_cast<int>(e.reg);
    for (const DXBCSignatureElement& e : psOutputs)
        if (strcasecmp(e.semantic, "SV_Target") == 0 && e.semanticIndex == 0 && e.reg < 32)
            colorReg = static_cast<int>(e.reg);
    if (positionReg < 0 || colorReg < 0)
        return;
    // Each pixel input comes from the vertex output of its semantic (-1: the pixel's position).
    std::vector<std::pair<uint32_t, int>> links;
    for (const DXBCSignatureElement& in : psInputs)
    {
        int from = -2;
        if (in.systemValue == 1)
            from = -1;
        for (const DXBCSignatureElement& out : vsOutputs)
            if (strcasecmp(out.semantic, in.semantic) == 0 && out.semanticIndex == in.semanticIndex && out.reg < 32)
                from = static_cast<int>(out.reg);
        // An input without a source gets no link and reads as 0 in the pixel program, as the
        // registers start out zeroed for each pixel.
        if (from != -2 && in.reg < 32)
            links.emplace_back(in.reg, from);
    }

    // The vertices, through the vertex program.
    std::vector<std::array<DXBCVertexProgram::Register, 32>> vertices(count);
    std::vector<DXBCVertexProgram::Register> registers(16);
    const DXBCVertexProgram::BufferFetch noBuffers;
    // All vertices are run before the first pixel is written, so a vertex that fails leaves the
    // target untouched.
    for (UINT i = 0; i < count; ++i)
    {
        for (DXBCVertexProgram::Register& r : vertices[i])
            r.fill(0);
        if (!FetchVertex(*layout, vsInputs, start + i, registers) ||
            !vertexProgram->Run(registers.data(), registers.size(), noBuffers, vertices[i].data(), 32))
            return;
    }
    const D3D11_RENDER_TARGET_VIEW_DESC& view = rtv->Description();
    // A view of unknown format takes the format of the texture it looks at, and EncodeColor needs
    // a real one.
    const uint32_t viewFormat = view.Format == DXGI_FORMAT_UNKNOWN ? target->format : view.Format;
    const UINT slice = view.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ? view.Range.FirstArraySlice : 0;
    const UINT subresource = D3D11CalcSubresource(view.Range.MostDetailedMip, slice, target->mips);
    if (subresource >= target->Count())
        return;
    const SubresourceLayout& out = target->subresources[subresource];
    // The pixels drawn: the viewport's, inside the target, and inside the scissor rectangle when on.
    float left = std::max(0.0f, m_Viewport.TopLeftX), top = std::max(0.0f, m_Viewport.TopLeftY);
    // A viewport at x = 600 with width 100 on a 640-wide target ends at 640, not 700, which keeps
    // the writes inside the row.
    float right = std::min(static_cast<float>(out.width), m_Viewport.TopLeftX + m_Viewport.Width);
    float bottom = std::min(static_cast<float>(out.height), m_Viewport.TopLeftY + m_Viewport.Height);
    if (StandInRasterizerState* raster = dynamic_cast<StandInRasterizerState*>(m_RasterizerState))
        if (raster->Description().ScissorEnable)
        {
            // The scissor rectangle can only shrink the area. If nothing is left, the pixel loops
            // below do not run.
            left = std::max(left, static_cast<float>(m_Scissor.left));
            top = std::max(top, static_cast<float>(m_Scissor.top));
            right = std::min(right, static_cast<float>(m_Scissor.right));
            bottom = std::min(bottom, static_cast<float>(m_Scissor.bottom));
        }
    const DXBCVertexProgram::TextureSample sample = [this](uint32_t slot, uint32_t sampler, float u, float v, float texel[4]) {
        return SampleTexture(slot, sampler, u, v, texel);
    };
    // Registers hold raw 32-bit words; memcpy reads them as floats without breaking the aliasing
    // rules.
    const auto asFloat = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    const auto asBits = [](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    };
    UINT pixels = 0;
    // Seven list vertices make two triangles and the seventh is dropped; four strip vertices also
    // make two. The test for 3 keeps the unsigned count - 2 from wrapping to a huge number.
    const UINT triangles = m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? count / 3 : (count >= 3 ? count - 2 : 0);
    for (UINT t = 0; t < triangles; ++t)
    {
        const UINT corner[3] = {m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t : t,
                                m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t + 1 : t + 1,
                                m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t + 2 : t + 2};
        float sx[3], sy[3], invW[3];
        bool behind = false;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t* p = vertices[corner[k]][positionReg].data();
            const float w = asFloat(p[3]);
            // Written as a negated comparison so that a w that is not a number is caught along
            // with zero and negative ones. Such a triangle is skipped whole, not clipped.
            behind |= !(w > 0.0f);
            invW[k] = 1.0f / w;
            // Clip space runs from -1 to 1 with y upward, the target from the top left with y
            // downward, hence the flipped sign below. In a 640-wide viewport at 0, x = 0 lands on
            // 320.
            sx[k] = m_Viewport.TopLeftX + (asFloat(p[0]) * invW[k] + 1.0f) * 0.5f * m_Viewport.Width;
            sy[k] = m_Viewport.TopLeftY + (1.0f - asFloat(p[1]) * invW[k]) * 0.5f * m_Viewport.Height;
        }
        // Twice the signed area. Its sign depends on the winding, and zero means a degenerate
        // triangle, which would make the division below impossible.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (behind || area == 0.0f)
            continue;
        // The box is rounded outward and its upper ends are exclusive: corners from 10.2 to 20.3
        // give the columns 10 to 20. Clipping it to the drawing area is what bounds the memory
        // writes.
        const int x0 = static_cast<int>(std::max(left, std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = static_cast<int>(std::min(right, std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = static_cast<int>(std::max(top, std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 = static_cast<int>(std::min(bottom, std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                // Coverage is tested at the pixel's centre.
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                float b[3];
                for (int k = 0; k < 3; ++k)
                {
                    const int i = (k + 1) % 3, j = (k + 2) % 3;
                    // The weight of corner k comes from the edge opposite to it. For corners
                    // (0,0), (4,0), (0,4) and the point (0.5,0.5) the weights are 0.75, 0.125 and
                    // 0.125. Dividing by the signed area makes inside points positive for both
                    // windings, so strip triangles need no reordering and no face is culled.
                    b[k] = ((sx[j] - sx[i]) * (py - sy[i]) - (px - sx[i]) * (sy[j] - sy[i])) / area;
                }
                // A centre exactly on an edge counts as inside, so two triangles that share the
                // edge leave no gap.
                if (b[0] < 0.0f || b[1] < 0.0f || b[2] < 0.0f)
                    continue;
                // Perspective-correct values of the vertex outputs at the pixel's centre.
                const float weight = b[0] * invW[0] + b[1] * invW[1] + b[2] * invW[2];
                std::vector<DXBCVertexProgram::Register> inputs(32);
                for (const auto& link : links)
                    for (int c = 0; c < 4; ++c)
                    {
                        float value;
                        if (link.second < 0)
                            value = c == 0 ? px : c == 1 ? py : c == 3 ? weight : 0.0f;
                        else
                        {
                            value = 0.0f;
                            // Values are weighted by 1/w and divided by the summed weight. Halfway
                            // on screen between w = 1 with value 0 and w = 3 with value 1, the
                            // result is 0.1667 / 0.6667 = 0.25, not 0.5.
                            for (int k = 0; k < 3; ++k)
                                value += b[k] * invW[k] * asFloat(vertices[corner[k]][link.second][c]);
                            value /= weight;
                        }
                        inputs[link.first][c] = asBits(value);
                    }
                DXBCVertexProgram::Register results[32];
                for (DXBCVertexProgram::Register& r : results)
                    r.fill(0);
                // A pixel the runner cannot run ends the draw at that point; pixels already
                // written stay, and no count is traced.
                if (!pixelProgram->Run(inputs.data(), inputs.size(), noBuffers, results, 32, &sample))
                    return;
                float color[4];
                for (int c = 0; c < 4; ++c)
                    color[c] = asFloat(results[colorReg][c]);
                uint8_t encoded[16];
                size_t size = 0;
                // The target has 4-byte texels, so an encoding of another size must not be
                // written. The larger array leaves room for wider formats.
                if (!EncodeColor(viewFormat, color, encoded, &size) || size != 4)
                    return;
                std::memcpy(target->bytes.data() + out.offset + static_cast<size_t>(y) * out.rowPitch + static_cast<size_t>(x) * 4, encoded, 4);
                ++pixels;
            }
    }
    DXGIStandInTrace("rasterised %u pixels", pixels);
}

// Gives the clip-space position, before the division by w, of the first vertex the draw would use.
// It changes no binding and returns false as soon as something it needs is missing, in which case
// Record leaves the position out of its line.
bool StandInContext::FirstVertexPosition(bool indexed, UINT start, int32_t base, float out[4])
{
    StandInShaderCode* code = m_Shaders[0] ? dynamic_cast<StandInShaderCode*>(m_Shaders[0]) : nullptr;
    const StandInOpaque* layout = dynamic_cast<const StandInOpaque*>(m_InputLayout);
    if (code == nullptr || layout == nullptr)
        return false;
    // This runner is separate from the one RunnerOf keeps, as Load gets an extra argument here.
    // The flag is set before loading, so a program that fails is not tried again; the reason is
    // not traced.
    if (!code->positionRunnerTried)
    {
        code->positionRunnerTried = true;
        auto runner = std::make_unique<DXBCVertexProgram>();
        std::string why;
        if (runner->Load(code->bytes.data(), code->bytes.size(), why, true) && runner->ProgramType() == 1)
            code->positionRunner = std::move(runner);
    }
    if (!code->positionRunner)
        return false;
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> inputs(kMemTempAlloc), outputs(kMemTempAlloc);
    if (DXBCFindChunk(code->bytes.data(), code->bytes.size(), DXBCFourCC('I', 'S', 'G', 'N'), chunk) == nullptr ||
        !DXBCReadSignature(chunk, inputs) ||
        DXBCFindChunk(code->bytes.data(), code->bytes.size(), DXBCFourCC('O', 'S', 'G', 'N'), chunk) == nullptr ||
        !DXBCReadSignature(chunk, outputs))
        return false;
    int positionReg = -1;
    for (const DXBCSignatureElement& e : outputs)
        if (e.systemValue == 1 && e.reg < 32)
            positionReg = static_cast<int>(e.reg);
    if (positionReg < 0)
        return false;
    // Signed 64 bits hold every sum of index and base: index 2 with base -5 gives -3, which the
    // range check below refuses instead of letting it wrap.
    int64_t vertex = start;
    if (indexed)
    {
        const ResourceMemory* indices = MemoryOf(m_IndexBuffer);
        const size_t size = m_IndexFormat == kIndexFormat32 ? 4 : 2;
        // With 16-bit indices, an offset of 100 and start 6, the index is read at 100 + 12 = 112.
        const size_t at = static_cast<size_t>(m_IndexOffset) + static_cast<size_t>(start) * size;
        if (indices == nullptr || at + size > indices->bytes.size())
            return false;
        // Zeroed first because a 16-bit index fills only the low two bytes.
        uint32_t index = 0;
        std::memcpy(&index, indices->bytes.data() + at, size);
        vertex = static_cast<int64_t>(index) + base;
    }
    if (vertex < 0 || vertex > 0xFFFFFFFFll)
        return false;
    std::vector<DXBCVertexProgram::Register> registers(16);
    if (!FetchVertex(*layout, inputs, static_cast<UINT>(vertex), registers))
        return false;
    const DXBCVertexProgram::ConstantFetch constants = [this](uint32_t slot, uint32_t reg, uint32_t* values) {
        const ResourceMemory* buffer = slot < 14 ? MemoryOf(m_ConstantBuffers[0][slot]) : nullptr;
        // A constant register is 16 bytes, so register 4 starts at byte 64 and the buffer must
        // have at least 80. A register outside the buffer makes the fetch fail.
        const size_t at = static_cast<size_t>(reg) * 16;
        if (buffer == nullptr || at + 16 > buffer->bytes.size())
            return false;
        std::memcpy(values, buffer->bytes.data() + at, 16);
        return true;
    };
    DXBCVertexProgram::Register results[32];
    for (DXBCVertexProgram::Register& r : results)
        r.fill(0);
    if (!code->positionRunner->Run(registers.data(), registers.size(), DXBCVertexProgram::BufferFetch(), results, 32, nullptr, &constants))
        return false;
    std::memcpy(out, results[positionReg].data(), 16);
    return true;
}

void StandInContext::Record(const char* kind, UINT count, UINT instances, UINT start, int32_t base)
{
    Guard guard(*this, kind);
    // The state is copied before any program runs, so the record shows what the draw was issued
    // with. As in a dispatch record, the objects are bare addresses.
    D3D11StandInDraw draw;
    draw.kind = kind;
    draw.count = count;
    draw.instanceCount = instances;
    draw.start = start;
    draw.baseVertex = base;
    draw.topology = m_Topology;
    draw.inputLayout = m_InputLayout;
    for (int i = 0; i < 6; ++i)
        draw.shaders[i] = m_Shaders[i];
    draw.blendState = m_BlendState;
    draw.depthStencilState = m_DepthStencilState;
    draw.stencilRef = m_StencilRef;
    draw.rasterizerState = m_RasterizerState;
    draw.viewport = m_Viewport;
    draw.scissor = m_Scissor;
    for (int stage = 0; stage < 6; ++stage)
        for (int slot = 0; slot < 14; ++slot)
            draw.constantBuffers[stage][slot] = m_ConstantBuffers[stage][slot];
    draw.renderTargetCount = m_TargetCount;
    // One loop serves three arrays because the record keeps eight of each; pixel views and
    // samplers in higher slots are not recorded.
    for (int i = 0; i < 8; ++i)
    {
        draw.renderTargets[i] = m_Targets[i];
        draw.pixelResources[i] = m_Resources[1][i];
        draw.pixelSamplers[i] = m_Samplers[1][i];
    }
    draw.depthTarget = m_DepthTarget;
    draw.vertexBuffer = m_VertexBuffers[0];
    draw.streamOutTarget = m_StreamOutTargets[0];
    // Indexed kinds are not run, because neither routine reads the index buffer. A bound
    // stream-output target takes precedence, and only a plain "Draw" without one may be
    // rasterised.
    if (m_StreamOutTargets[0] && (std::strcmp(kind, "Draw") == 0 || std::strcmp(kind, "DrawInstanced") == 0))
        RunStreamOutput(count, start);
    else if (m_StreamOutTargets[0] == nullptr && std::strcmp(kind, "Draw") == 0)
        RasteriseIntoSwapChain(count, start);
    {
        // The lock is taken after the programs have run, so it is held just for the append. Draws
        // past the limit are still run and traced.
        std::lock_guard<std::mutex> lock(gLogMutex);
        if (gLog.draws.size() < kMaxRecordedDraws)
            gLog.draws.push_back(draw);
    }
    // The first target's size and the first 16 constants of the vertex stage's buffer at slot 0
    // (where the engine's programs keep their per-draw matrices) go with the draw's line.
    char target[32] = "";
    if (m_Targets[0])
        if (const ResourceMemory* memory = MemoryOf(static_cast<StandInRTV*>(m_Targets[0])->Target()))
            std::snprintf(target, sizeof(target), " rt=%ux%u", memory->width, memory->height);
    // Room for 16 numbers: with nine digits the longest float takes 15 characters and a comma, so
    // the prefix and the values need at most 262 of the 296.
    char constants[16 * 18 + 8] = "";
    if (const ResourceMemory* buffer = MemoryOf(m_ConstantBuffers[0][0]))
        if (buffer->bytes.size() >= 64)
        {
            float values[16];
            std::memcpy(values, buffer->bytes.data(), 64);
            int at = std::snprintf(constants, sizeof(constants), " vscb0=");
            // snprintf returns the length it wanted to write, so at is tested before each number
            // to keep the remaining size positive.
            for (int i = 0; i < 16 && at < int(sizeof(constants)); ++i)
                at += std::snprintf(constants + at, sizeof(constants) - at, i ? ",%.9g" : "%.9g", values[i]);
        }
    // A draw into a stream-output buffer names its stride (the geometry stage's first).
    char streamOut[32] = "";
    if (m_StreamOutTargets[0])
        if (const StandInShaderCode* code = dynamic_cast<const StandInShaderCode*>(m_Shaders[2]))
            if (!code->streamOutputStrides.empty())
                std::snprintf(streamOut, sizeof(streamOut), " so=%u", code->streamOutputStrides[0]);
    // The viewport, and the clip-space position of the first vertex where the vertex program runs
    // here: what the draw puts where on its target.
    char placement[160];
    int at = std::snprintf(placement, sizeof(placement), " vp=%g,%g,%gx%g", m_Viewport.TopLeftX, m_Viewport.TopLeftY, m_Viewport.Width,
                           m_Viewport.Height);
    float position[4];
    // The 11 letters of "DrawIndexed" also match the start of "DrawIndexedInstanced", so both
    // kinds go through the index buffer.
    const bool indexed = std::strncmp(kind, "DrawIndexed", 11) == 0;
    // Tracing is tested before FirstVertexPosition, so the vertex program is not run for a line
    // that nobody will see. The position is added behind the viewport text, from at onward.
    if (m_StreamOutTargets[0] == nullptr && DXGIStandInTracing() && FirstVertexPosition(indexed, start, base, position))
        std::snprintf(placement + at, sizeof(placement) - at, " pos0=%.9g,%.9g,%.9g,%.9g", position[0], position[1], position[2], position[3]);
    DXGIStandInTrace("%s %u x%u start=%u topology=%u targets=%u%s%s%s%s", kind, count, instances, start, m_Topology, m_TargetCount, target,
                     constants, streamOut, placement);
}

}  // namespace d3d11standin

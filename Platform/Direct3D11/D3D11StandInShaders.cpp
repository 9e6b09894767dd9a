// Input layouts and shaders, with and without stream output.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Works in two stages: the signature and elements are checked against each other first, and only
// then is the layout made and each element given its final byte offset.
HRESULT StandInDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature, size_t size,
                                         ID3D11InputLayout** layout)
{
    CountCall("CreateInputLayout");
    if (layout)
        *layout = nullptr;
    // No elements at all is allowed, even with a null array. Such a layout passes only if the
    // signature's inputs are all system values.
    if ((count && elements == nullptr) || count > 32 || signature == nullptr || size == 0)
    {
        Refuse("CreateInputLayout: %u elements without a signature", count);
        return E_INVALIDARG;
    }
    // The signature is checked as a container; each input it reads (system values aside) needs an
    // element of the same semantic and index.
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> inputs(kMemTempAlloc);
    // The order matters: the container is validated before it is searched, and the chunk passed to
    // DXBCReadSignature is the one found by whichever search succeeded. The ISG1 form is tried
    // only when ISGN is absent.
    if (DXBCCheckContainer(signature, size) != kDXBCValid ||
        (DXBCFindChunk(signature, size, DXBCFourCC('I', 'S', 'G', 'N'), chunk) == nullptr &&
         DXBCFindChunk(signature, size, DXBCFourCC('I', 'S', 'G', '1'), chunk) == nullptr) ||
        !DXBCReadSignature(chunk, inputs))
    {
        Refuse("CreateInputLayout: the signature is not a valid container with an input signature");
        return E_INVALIDARG;
    }
    // Must run before the matching and offset loops: the first compares these names as strings,
    // the second uses the slot as an index into a table of 32.
    for (UINT i = 0; i < count; ++i)
        if (elements[i].SemanticName == nullptr || elements[i].InputSlot >= 32)
        {
            Refuse("CreateInputLayout: element %u has no semantic or input slot %u", i, elements[i].InputSlot);
            return E_INVALIDARG;
        }
    // The match goes one way. An input without an element is refused, but an element that no input
    // reads is accepted. Case is ignored, so "position" serves POSITION, while the semantic index
    // must be equal.
    for (const DXBCSignatureElement& input : inputs)
    {
        if (input.systemValue != 0)
            continue;
        bool found = false;
        for (UINT i = 0; i < count && !found; ++i)
            found = strcasecmp(elements[i].SemanticName, input.semantic) == 0 && elements[i].SemanticIndex == input.semanticIndex;
        if (!found)
        {
            Refuse("CreateInputLayout: the signature's %s%u has no element among %u", input.semantic, input.semanticIndex, count);
            return E_INVALIDARG;
        }
    }
    if (layout == nullptr)
        return S_FALSE;
    StandInOpaque* made = new StandInOpaque(m_Shared, signature, size);
    // One running offset for each input slot, so elements of different slots don't push each other
    // along.
    UINT nextOffset[32] = {};
    for (UINT i = 0; i < count; ++i)
    {
        StandInInputElement element;
        element.semantic = elements[i].SemanticName;
        element.semanticIndex = elements[i].SemanticIndex;
        element.format = elements[i].Format;
        element.slot = elements[i].InputSlot;
        // 0xFFFFFFFF asks for the element to be placed right after the previous one in its slot.
        // After a 96-bit element at offset 0, the next such element in that slot goes to 96 / 8 =
        // 12.
        element.offset = elements[i].AlignedByteOffset == 0xFFFFFFFFu ? nextOffset[element.slot] : elements[i].AlignedByteOffset;
        element.perInstance = elements[i].InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
        // Also advanced after an explicit offset, so an appended element follows the one declared
        // before it and not the furthest one in the slot.
        nextOffset[element.slot] = element.offset + static_cast<UINT>(DXGIFormatBitsPerElement(element.format) / 8);
        made->m_Elements.push_back(element);
    }
    *layout = made;
    DXGIStandInTrace("CreateInputLayout %u elements", count);
    return S_OK;
}

// Shared body of the six plain shader calls, which differ only in the interface, the type number
// and the name. The name is used for the call count, the refusals and the trace.
template <class Interface>
HRESULT StandInDevice::MakeShader(const char* call, uint32_t type, const void* code, size_t size, Interface** shader)
{
    CountCall(call);
    if (shader)
        *shader = nullptr;
    // The failure code is passed on unchanged. The check precedes the output pointer test, so a
    // call without one still reports bad code.
    const HRESULT checked = CheckShaderCode(call, m_Shared->featureLevel, code, size, type);
    if (checked < 0)
        return checked;
    if (shader == nullptr)
        return S_FALSE;
    *shader = new StandInShader<Interface>(m_Shared, code, size, type);
    DXGIStandInTrace("%s %zu bytes", call, size);
    return S_OK;
}

// The unnamed third argument is ignored, here and in the other shader calls.
HRESULT StandInDevice::CreateVertexShader(const void* code, size_t size, void*, ID3D11VertexShader** shader)
{
    return MakeShader("CreateVertexShader", 1, code, size, shader);
}

HRESULT StandInDevice::CreatePixelShader(const void* code, size_t size, void*, ID3D11PixelShader** shader)
{
    return MakeShader("CreatePixelShader", 0, code, size, shader);
}

// The type number must match the stage: 0 pixel, 1 vertex, 2 geometry, 3 hull, 4 domain, 5
// compute. It goes both to the code check and to the object made.
HRESULT StandInDevice::CreateGeometryShader(const void* code, size_t size, void*, ID3D11GeometryShader** shader)
{
    return MakeShader("CreateGeometryShader", 2, code, size, shader);
}

HRESULT StandInDevice::CreateHullShader(const void* code, size_t size, void*, ID3D11HullShader** shader)
{
    return MakeShader("CreateHullShader", 3, code, size, shader);
}

HRESULT StandInDevice::CreateDomainShader(const void* code, size_t size, void*, ID3D11DomainShader** shader)
{
    return MakeShader("CreateDomainShader", 4, code, size, shader);
}

HRESULT StandInDevice::CreateComputeShader(const void* code, size_t size, void*, ID3D11ComputeShader** shader)
{
    return MakeShader("CreateComputeShader", 5, code, size, shader);
}

// Stream output from a geometry or vertex program: every declared output names an element of the
// program's output signature (or is a gap without a name), fits its four components, goes to one of
// four buffer slots and fits that slot's stride; strides are multiples of 4 up to 2048 bytes.
HRESULT StandInDevice::CreateGeometryShaderWithStreamOutput(const void* code, size_t size, const D3D11_SO_DECLARATION_ENTRY* entries,
                                                            UINT entryCount, const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                            void*, ID3D11GeometryShader** shader)
{
    const char* call = "CreateGeometryShaderWithStreamOutput";
    CountCall(call);
    if (shader)
        *shader = nullptr;
    const HRESULT checked = CheckShaderCode(call, m_Shared->featureLevel, code, size, 2, true);
    if (checked < 0)
        return checked;
    if (entryCount == 0 || entries == nullptr || entryCount > 64)
    {
        Refuse("%s: %u declaration entries", call, entryCount);
        return E_INVALIDARG;
    }
    // Zero strides pass here, but the slot check further down then refuses the call, because each
    // entry takes at least one component in some slot.
    if (strideCount > 4 || (strideCount != 0 && strides == nullptr))
    {
        Refuse("%s: %u buffer strides", call, strideCount);
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < strideCount; ++i)
        if (strides[i] % 4 != 0 || strides[i] > 2048)
        {
            Refuse("%s: stride %u of slot %u is not a multiple of 4 up to 2048", call, strides[i], i);
            return E_INVALIDARG;
        }
    // 0xFFFFFFFF means that no stream is rasterized; otherwise the stream is 0 to 3.
    if (rasterizedStream != 0xFFFFFFFFu && rasterizedStream > 3)
    {
        Refuse("%s: rasterized stream %u", call, rasterizedStream);
        return E_INVALIDARG;
    }
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> outputs(kMemTempAlloc);
    if (DXBCFindChunk(code, size, DXBCFourCC('O', 'S', 'G', 'N'), chunk) == nullptr || !DXBCReadSignature(chunk, outputs))
    {
        Refuse("%s: the program has no readable output signature", call);
        return E_INVALIDARG;
    }
    UINT slotBytes[4] = {};
    for (UINT i = 0; i < entryCount; ++i)
    {
        const D3D11_SO_DECLARATION_ENTRY& e = entries[i];
        // The slot test also guards the index into slotBytes below. Components 2+2 end exactly at
        // 4 and pass; 3+2 are refused.
        if (e.OutputSlot > 3 || e.ComponentCount == 0 || e.StartComponent + e.ComponentCount > 4)
        {
            Refuse("%s: entry %u writes components %u+%u to slot %u", call, i, e.StartComponent, e.ComponentCount, e.OutputSlot);
            return E_INVALIDARG;
        }
        if (e.SemanticName != nullptr)
        {
            bool found = false;
            // All components asked for must be in one signature element's mask. Start 1 and count
            // 2 need the bits (1 << 2) - 1 = 3: a mask of 0xF shifted right by 1 is 7 and holds
            // both, while a mask of 1 becomes 0 and fails.
            for (const DXBCSignatureElement& out : outputs)
                found = found || (strcasecmp(out.semantic, e.SemanticName) == 0 && out.semanticIndex == e.SemanticIndex &&
                                  ((out.mask >> e.StartComponent) & ((1u << e.ComponentCount) - 1)) == ((1u << e.ComponentCount) - 1));
            if (!found)
            {
                Refuse("%s: entry %u names %s%u, which the program does not write", call, i, e.SemanticName, e.SemanticIndex);
                return E_INVALIDARG;
            }
        }
        // Gaps without a name count too, since they take up room in the vertex. Four components
        // and then two in one slot make 16 + 8 = 24 bytes.
        slotBytes[e.OutputSlot] += 4u * e.ComponentCount;
    }
    // A slot that is written needs a stride of its own, at least as large as its total: 24 bytes
    // fit a stride of 24 but not 20. The count is tested first, so strides is never read past its
    // end.
    for (UINT slot = 0; slot < 4; ++slot)
        if (slotBytes[slot] != 0 && (slot >= strideCount || slotBytes[slot] > strides[slot]))
        {
            Refuse("%s: slot %u takes %u bytes per vertex, more than its stride", call, slot, slotBytes[slot]);
            return E_INVALIDARG;
        }
    if (shader == nullptr)
        return S_FALSE;
    auto* made = new StandInShader<ID3D11GeometryShader>(m_Shared, code, size, 2);
    // The two lists stay in step, entry i with name i, which is why a gap adds an empty name
    // instead of being skipped.
    for (UINT i = 0; i < entryCount; ++i)
    {
        made->streamOutput.push_back(entries[i]);
        made->streamOutputNames.push_back(entries[i].SemanticName ? entries[i].SemanticName : "");
    }
    // Clears the pointers copied with the entries, which belong to the caller and may not outlive
    // this call.
    for (D3D11_SO_DECLARATION_ENTRY& e : made->streamOutput)
        e.SemanticName = nullptr;  // the names are kept beside the entries
    made->streamOutputStrides.assign(strides, strides + strideCount);
    *shader = made;
    DXGIStandInTrace("%s %zu bytes entries=%u strides=%u", call, size, entryCount, strideCount);
    return S_OK;
}
}  // namespace d3d11standin

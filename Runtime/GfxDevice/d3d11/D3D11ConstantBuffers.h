#pragma once
// Constant buffers shared by (name, size) for the whole device: every program that declares a buffer
// of that name and size writes one CPU copy; a buffer is uploaded (map-discard of the whole buffer)
// at most once per change and bound only where a stage's slot holds another buffer. Stereo rendering
// draws from per-eye alternates.

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/Direct3D11/D3D11.h"

#include <cstdint>

// Stages as the programs number them: 1 vertex, 2 pixel, 3 geometry, 4 hull, 5 domain (0 unused).
constexpr int kD3D11ConstantBufferStages = 6;
constexpr int kD3D11ConstantBufferSlots = 16;
// The largest buffer a program may declare: 4,096 registers of 16 bytes.
constexpr uint32_t kD3D11MaxConstantBufferSize = 65536;

struct D3D11ConstantBuffer
{
    int32_t bindIndex[kD3D11ConstantBufferStages];  // slot in each stage's program; -1 when unused
    uint32_t stageMask;                             // bit s: stage s uses the buffer
    uint8_t dirty;                                  // the CPU copy differs from the GPU buffer
    uint8_t* data;                                  // CPU copy, size bytes, 32-byte aligned
    ID3D11Buffer* buffer;                           // null when its creation failed
    uint32_t size;
    D3D11ConstantBuffer* eyeAlternates[2];          // used instead of this one for the left and right eye

    // Copies the whole size and marks the buffer dirty.
    void SetData(const void* bytes);
    // Writes count words, count 16-byte registers or count 4x4 float matrices at the offset; without
    // force, compares first and writes (marking dirty) only when different. A write that does not fit
    // the buffer is refused with an error and writes nothing.
    bool SetVector(uint32_t offset, const void* words, uint32_t count, bool force);
    bool SetVectorArray(uint32_t offset, const void* registers, uint32_t count, bool force);
    bool SetMatrixArray(uint32_t offset, const void* matrices, uint32_t count, bool force);
    // The general form: bytes at the offset.
    bool Write(uint32_t offset, const void* bytes, uint32_t count, bool force);
};

class D3D11ConstantBuffers
{
public:
    D3D11ConstantBuffers();
    ~D3D11ConstantBuffers() { Clear(); }
    D3D11ConstantBuffers(const D3D11ConstantBuffers&) = delete;
    D3D11ConstantBuffers& operator=(const D3D11ConstantBuffers&) = delete;

    // The buffer of (name id, size), its data replaced and marked dirty when data is given, or a new
    // one (zeros when no data). A size of 0 or above 65,536 bytes is refused: null, with an error.
    D3D11ConstantBuffer* Create(int nameId, uint32_t size, const void* data);
    // Records the stage's slot (when 0 or more) and sets the stage's bit; null when there is no such
    // buffer, or (with an error) when the stage or the slot is out of range.
    D3D11ConstantBuffer* SetBindIndex(int nameId, int stage, int bindIndex, uint32_t size);
    // Every buffer: the stage's slot -1 and its bit cleared.
    void ResetStage(int stage);
    // Bytes at the offset of the buffer of (name id, size) when they differ; nothing without a buffer.
    void SetBytes(int nameId, uint32_t size, uint32_t offset, const void* bytes, uint32_t count);
    // The buffer of (name id, size) draws from the buffers of (left, size) and (right, size) per eye.
    void SetAlternates(int leftNameId, int rightNameId, int nameId, uint32_t size);
    // Uploads the dirty buffers of the list and binds them where their slots hold another buffer.
    // Eye 0 or 1 takes the eye's alternates (with onlyAlternated, buffers whose two alternates are
    // the same are skipped); eye 2 uses the buffers themselves.
    void UpdateAndBind(D3D11ConstantBuffer* const* list, int count, int eye, bool onlyAlternated);
    // Forgets the bindings and releases every buffer.
    void Clear();
    // Forgets the bindings only (the context's state was cleared).
    void InvalidateBindings();

    D3D11ConstantBuffer* Find(int nameId, uint32_t size) const;
    int GetCount() const { return static_cast<int>(m_Buffers.size()); }

private:
    // Name id and size apart: a 65,536-byte buffer and name ids above 65,535 need more than a
    // packed 32-bit key holds.
    struct Key
    {
        int32_t nameId;
        uint32_t size;
    };
    dynamic_array<Key> m_Keys;
    dynamic_array<D3D11ConstantBuffer*> m_Buffers;
    ID3D11Buffer* m_Bound[kD3D11ConstantBufferStages][kD3D11ConstantBufferSlots];
};

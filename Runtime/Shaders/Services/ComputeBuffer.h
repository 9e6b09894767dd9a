#pragma once

// A GPU buffer of a fixed element count and element size that compute kernels read and write,
// draws take arguments from and scripts upload to and read back. The record owns one device
// buffer id; the memory itself lives in the graphics device. The scripting layer makes it on the
// global heap and deletes it after Release.

#include "GfxDevice/ShaderDeviceTypes.h"

#include <cstdint>

enum ComputeBufferType : uint32_t
{
    kComputeBufferDefault = 0,
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferIndirectArguments = 0x100,
};

class ComputeBuffer
{
public:
    // Takes the next id from the real device and makes the buffer on the current one. The record
    // checks nothing: a device that refuses the buffer reports it itself.
    // The buffer is linked into the list of live buffers until it is released or destroyed.
    ComputeBuffer(int32_t count, int32_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Destroys the device buffer and gives the id back; afterwards every operation does nothing.
    void Release();

    // Releases every live buffer's device buffer (run before the main device goes, so that a
    // buffer a script never released has nothing left to destroy when its owner lets it go).
    static void ReleaseAll();
    // Number of linked buffers.
    static int GetLiveCount();

    // Copy whole elements into or out of the buffer: at most count × stride bytes and at most
    // `size`, cut to a whole number of elements. Nothing for a null pointer, a size of 0 or a
    // released buffer.
    void SetData(const void* data, uint64_t size);
    void GetData(void* destination, uint64_t size);

    // Sets the hidden counter of an Append or Counter buffer (nothing for other kinds).
    void SetCounterValue(uint32_t value);

    // Writes the hidden counter of `source` (Append or Counter) into `destination` at the offset.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    int64_t GetCount() const { return m_Count; }
    int64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferID() const { return m_ID; }

private:
    uint64_t WholeElementBytes(uint64_t size) const;
    bool HasCounter() const { return (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }

    void Link();
    void Unlink();

    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
    bool m_Linked = false;
    int64_t m_Count;
    int64_t m_Stride;
    uint32_t m_Type;
    ComputeBufferID m_ID;
};

#pragma once
// The uniform-buffer list of the GL core/ES device: one buffer per constant-buffer name and size,
// written on the CPU by the programs' value uploads and sent to GL when bound after a change.

#include "GfxDevice/opengles/DataBufferGLES.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct UniformBufferGLES
{
    int nameId = -1;
    int size = 0;
    std::vector<uint8_t> data;
    DataBufferGLES* buffer = nullptr;
    bool dirty = true;

    void Write(int offset, const void* bytes, uint32_t count);
};

class UniformBufferListGLES
{
public:
    ~UniformBufferListGLES() { Clear(); }
    // The buffer of a name and size, made on first use. Name and size are separate parts of the key.
    UniformBufferGLES& Get(int nameId, int size);
    // Uploads a changed buffer (into a fresh pool buffer when the old one is in flight) and binds it.
    void Bind(int binding, UniformBufferGLES& buffer);
    void Clear();
    size_t GetCount() const { return m_Buffers.size(); }

private:
    std::map<std::pair<int, int>, UniformBufferGLES*> m_Buffers;
};

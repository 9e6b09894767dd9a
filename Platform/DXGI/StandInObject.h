#pragma once
// The common body of the in-memory DXGI and Direct3D 11 objects: an atomic reference count that
// deletes the object at zero, and the private data store (debug names).

#include "Platform/DXGI/DXGI.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace dxgistandin
{
struct GuidLess
{
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

class PrivateDataStore
{
public:
    HRESULT Set(const GUID& name, UINT size, const void* data)
    {
        if (data == nullptr || size == 0)
        {
            m_Entries.erase(name);
            return S_OK;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Entries[name].assign(bytes, bytes + size);
        return S_OK;
    }
    HRESULT Get(const GUID& name, UINT* size, void* data) const
    {
        if (size == nullptr)
            return E_INVALIDARG;
        auto it = m_Entries.find(name);
        if (it == m_Entries.end())
        {
            *size = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        const UINT stored = static_cast<UINT>(it->second.size());
        if (data == nullptr)
        {
            *size = stored;
            return S_OK;
        }
        if (*size < stored)
        {
            *size = stored;
            return E_INVALIDARG;
        }
        std::memcpy(data, it->second.data(), stored);
        *size = stored;
        return S_OK;
    }
    std::string Text(const GUID& name) const
    {
        auto it = m_Entries.find(name);
        return it == m_Entries.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }

private:
    std::map<GUID, std::vector<uint8_t>, GuidLess> m_Entries;
};

// Interface: the most derived interface the object implements (its chain of bases are answered by
// the object's QueryInterface).
template <class Interface>
class RefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG References() const { return m_References.load(); }
    virtual ~RefCounted() = default;

protected:
    // Hands out this object as one of its interfaces with a new reference.
    HRESULT Give(void** object)
    {
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_References{1};
};

// The same with the private data calls of IDXGIObject and ID3D11DeviceChild.
template <class Interface>
class WithPrivateData : public RefCounted<Interface>
{
public:
    HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_PrivateData.Set(name, size, data); }
    HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_PrivateData.Get(name, size, data); }
    std::string DebugName() const { return m_PrivateData.Text(WKPDID_D3DDebugObjectName); }

protected:
    PrivateDataStore m_PrivateData;
};
// An output of an adapter (which it holds a reference to): the identity calls; the description's name
// and desktop rectangle come from Describe (false fails GetDesc), attached to the desktop.
class OutputOfAdapter : public WithPrivateData<IDXGIOutput>
{
public:
    explicit OutputOfAdapter(IDXGIAdapter* adapter) : m_Adapter(adapter) { m_Adapter->AddRef(); }
    ~OutputOfAdapter() override { m_Adapter->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGIOutput))
            return Give(object);
        return E_NOINTERFACE;
    }
    HRESULT GetParent(const IID& iid, void** parent) override { return m_Adapter->QueryInterface(iid, parent); }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        std::memset(desc, 0, sizeof(*desc));
        if (!Describe(*desc))
            return E_FAIL;
        desc->AttachedToDesktop = TRUE;
        return S_OK;
    }

protected:
    virtual bool Describe(DXGI_OUTPUT_DESC& desc) = 0;

private:
    IDXGIAdapter* m_Adapter;
};
}  // namespace dxgistandin

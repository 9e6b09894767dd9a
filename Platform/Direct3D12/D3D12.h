#pragma once
// The Direct3D 12 interface as Debian's vkd3d declares it, kept in the namespace d3d12 so that its
// Windows types (HRESULT, GUID, IUnknown, DXGI_FORMAT, ...) stay apart from Platform/Windows' and
// Platform/DXGI's own. vkd3d implements the interface over Vulkan; "d3d12.dll" (D3D12Module.h) is our
// module on top of it. The objects' methods use the Windows calling convention, as vkd3d builds them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <vulkan/vulkan.h>

#pragma push_macro("WINAPI")
#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#pragma push_macro("CALLBACK")
#undef WINAPI
#undef TRUE
#undef FALSE
#ifndef NOMINMAX
#define NOMINMAX
#define QORVA_D3D12_UNDEF_NOMINMAX
#endif
// Methods that return a structure take the result's place as an argument, as vkd3d's objects do.
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_NO_VULKAN_H

namespace d3d12
{
// Declared first, so that vkd3d's "typedef struct IUnknown IUnknown" names this namespace's own and
// not Platform/DXGI's.
struct IUnknown;
#include <vkd3d/vkd3d.h>
#include <vkd3d/vkd3d_d3d12sdklayers.h>

// The interface id of an interface type (vkd3d's __uuidof).
template <class T>
inline const IID& IIDOf()
{
    return __vkd3d_uuidof<T>();
}
}  // namespace d3d12

#undef VKD3D_NO_VULKAN_H
#undef WIDL_EXPLICIT_AGGREGATE_RETURNS
#ifdef QORVA_D3D12_UNDEF_NOMINMAX
#undef NOMINMAX
#undef QORVA_D3D12_UNDEF_NOMINMAX
#endif
// vkd3d's Windows macros would shadow the engine's own names.
#undef interface
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_ABORT
#undef E_FAIL
#undef E_OUTOFMEMORY
#undef E_INVALIDARG
#undef DXGI_ERROR_NOT_FOUND
#undef DXGI_ERROR_MORE_DATA
#undef DXGI_ERROR_INVALID_CALL
#undef DXGI_ERROR_DEVICE_REMOVED
#undef SUCCEEDED
#undef FAILED
#undef WINAPI
#undef TRUE
#undef FALSE
#undef CALLBACK
#undef __uuidof
#undef IsEqualGUID
#undef REFIID
#undef REFGUID
#pragma pop_macro("WINAPI")
#pragma pop_macro("TRUE")
#pragma pop_macro("FALSE")
#pragma pop_macro("CALLBACK")

#pragma once

#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/ShaderPropertySheet.h"

// A sheet shared between threads by reference count (label "Shader"): the copy a threaded device
// hands to its worker, and the instancing buffers that stay alive until their draws have run.
class SharedShaderPropertySheet : public ThreadSharedObject
{
public:
    SharedShaderPropertySheet() {}
    explicit SharedShaderPropertySheet(const ShaderPropertySheet& sheet) : m_Sheet(sheet) {}
    ShaderPropertySheet& GetSheet() { return m_Sheet; }
    const ShaderPropertySheet& GetSheet() const { return m_Sheet; }
    void Release();

private:
    ShaderPropertySheet m_Sheet;
};

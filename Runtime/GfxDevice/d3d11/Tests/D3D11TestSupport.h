#pragma once
// The Direct3D 11 tests' fixture: each case starts from fresh options, a fresh adapter profile file and
// an empty call log, and makes the device through the real factory over the in-memory Direct3D 11.
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "GfxDevice/d3d11/D3D11SwapChain.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D11/D3D11StandIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace d3d11test
{
// The device made by the factory, destroyed at the end of the scope.
struct D3D11Device
{
    D3D11GfxDevice* device = nullptr;
    D3D11Device() { device = static_cast<D3D11GfxDevice*>(D3D11CreateGfxDevice()); }
    ~D3D11Device() { Destroy(); }
    // One device at a time: the back-buffer surface records are the process's own, and a second
    // device made while this one lives would take them over (and this one's would leak).
    void Destroy()
    {
        if (device)
            QORVA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    // Gives the device a swap chain for a window of this size (rendering size the same).
    bool MakeWindow(int width, int height, int antiAliasing = 1, bool stereo = false, int renderWidth = 0, int renderHeight = 0)
    {
        int outputs[4] = {};
        HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7000));
        return SetD3D11Resolution(*device, window, width, height, renderWidth ? renderWidth : width, renderHeight ? renderHeight : height, 60,
                                  false, stereo, 1, antiAliasing, outputs);
    }
};

// A 2D texture's description (zeros for anything else).
inline D3D11_TEXTURE2D_DESC DescOf(ID3D11Resource* resource)
{
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D* texture = nullptr;
    if (resource && resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)) >= 0)
    {
        texture->GetDesc(&desc);
        texture->Release();
    }
    return desc;
}

// What the last recorded draw used.
struct DrawRecord
{
    D3D11StandInDraw draw;
    ID3D11RasterizerState* raster = nullptr;
    ID3D11DepthStencilState* depthStencil = nullptr;
    UINT stencilRef = 0;
};

inline DrawRecord DrawOnce(D3D11GfxDevice& device)
{
    device.DrawProcedural(kPrimitiveTriangles, 3, 1);
    DrawRecord record;
    const auto& draws = GetD3D11StandInLog().draws;
    if (draws.empty())
        return record;
    record.draw = draws.back();
    record.raster = static_cast<ID3D11RasterizerState*>(const_cast<void*>(record.draw.rasterizerState));
    record.depthStencil = static_cast<ID3D11DepthStencilState*>(const_cast<void*>(record.draw.depthStencilState));
    record.stencilRef = record.draw.stencilRef;
    return record;
}

class D3D11Backend : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterD3D11StandIn();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        ShutdownD3D11Device();
        unsetenv("QORVA_D3D11_ADAPTERS");
        ResetDXGIStandIn();
        static const char* kArgs[] = {"", "d3d11_tests"};
        SetupARGV(2, kArgs);
        if (!m_ProfilePath.empty())
            std::remove(m_ProfilePath.c_str());
    }

    // Fresh options (after the program name) and adapter profiles (the built-in ones when empty).
    void Restart(const std::vector<std::string>& options, const std::string& profile)
    {
        ShutdownD3D11Device();
        m_Args = options;
        m_Argv.assign({"", "d3d11_tests"});
        for (const std::string& option : m_Args)
            m_Argv.push_back(option.c_str());
        SetupARGV(static_cast<int>(m_Argv.size()), m_Argv.data());
        if (profile.empty())
            unsetenv("QORVA_D3D11_ADAPTERS");
        else
        {
            m_ProfilePath = testing::TempDir() + "/d3d11_device_profiles_" + std::to_string(getpid()) + ".json";
            if (FILE* f = std::fopen(m_ProfilePath.c_str(), "w"))
            {
                std::fputs(profile.c_str(), f);
                std::fclose(f);
            }
            setenv("QORVA_D3D11_ADAPTERS", m_ProfilePath.c_str(), 1);
        }
        ResetDXGIStandIn();
        ResetD3D11StandInLog();
    }

    std::vector<std::string> m_Args;
    std::vector<const char*> m_Argv;
    std::string m_ProfilePath;
};
}  // namespace d3d11test

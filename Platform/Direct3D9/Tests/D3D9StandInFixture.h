#pragma once
// A fixture over the in-memory Direct3D 9: one adapter of the given caps and display modes, a
// windowed device with a back buffer of the given size; at the end every object the test made must
// have been released.
#include "Platform/Direct3D9/D3D9StandIn.h"

#include <gtest/gtest.h>

#include <vector>

struct D3D9StandInFixture : testing::Test
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp{};

    void Create(const D3DCAPS9& caps, const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height)
    {
        ResetD3D9StandIn();
        D3D9StandInProfiles profiles;
        D3D9AdapterProfile adapter;
        adapter.caps = caps;
        adapter.modes = modes;
        profiles.adapters.push_back(adapter);
        SetD3D9StandInProfiles(profiles);
        d3d = D3D9StandInCreate(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        pp = D3DPRESENT_PARAMETERS{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device));
    }
    void TearDown() override
    {
        if (device)
        {
            EXPECT_EQ(0u, device->Release());
        }
        if (d3d)
        {
            EXPECT_EQ(0u, d3d->Release());
        }
        device = nullptr;
        d3d = nullptr;
        EXPECT_EQ(0, GetD3D9StandInLiveObjects());
        ResetD3D9StandIn();
    }
};

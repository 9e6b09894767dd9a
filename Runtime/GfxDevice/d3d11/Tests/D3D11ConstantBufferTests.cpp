// Constant buffers of the Direct3D 11 device over the in-memory Direct3D 11: sharing by (name, size),
// uploads once per change, bindings only where a slot changes, per-eye alternates and the bounds of
// what shader data may ask for.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/d3d11/D3D11ConstantBuffers.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <cstring>

using namespace d3d11test;

namespace
{
constexpr int kVertex = 1, kPixel = 2, kGeometry = 3, kDomain = 5;

std::vector<uint8_t> GpuBytes(const D3D11ConstantBuffer* cb)
{
    size_t size = 0;
    const uint8_t* data = GetD3D11StandInSubresource(cb->buffer, 0, nullptr, nullptr, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

std::vector<uint8_t> CpuBytes(const D3D11ConstantBuffer* cb)
{
    return std::vector<uint8_t>(cb->data, cb->data + cb->size);
}

// Context stage (0 vertex) and slot → the buffer the next draw uses there.
const void* BoundAt(D3D11GfxDevice& device, int contextStage, int slot)
{
    return DrawOnce(device).draw.constantBuffers[contextStage][slot];
}
}  // namespace

// One buffer per (name id, size): the same pair again is the same buffer, any other pair is its
// own, also where a key of name | size << 16 would collide: 65,536 bytes, and name 5 + 16 * 65536
// with 64 bytes against name 5 with 80.
TEST_F(D3D11Backend, ConstantBuffersAreSharedByNameAndSize)
{
    D3D11Device d;
    ResetD3D11StandInLog();
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    const int builtIn = cbs.GetCount();  // the device's own camera and eye-index buffers
    const struct
    {
        int nameId;
        uint32_t size;
        int expectedIndex;  // the buffer it is: the index of the first creation of its pair
    } cases[] = {
        {5, 64, 0}, {5, 64, 0}, {5, 128, 2}, {7, 64, 3}, {1048581, 64, 4}, {5, 80, 5}, {7, 65536, 6}, {7, 0x10040, -1},
        {7, 0, -1}, {1048581, 64, 4}, {7, 65536, 6},
    };
    std::vector<D3D11ConstantBuffer*> made;
    for (const auto& c : cases)
    {
        D3D11ConstantBuffer* cb = cbs.Create(c.nameId, c.size, nullptr);
        made.push_back(cb);
        if (c.expectedIndex < 0)
        {
            EXPECT_EQ(nullptr, cb) << c.nameId << " " << c.size;
            continue;
        }
        ASSERT_NE(nullptr, cb);
        EXPECT_EQ(made[size_t(c.expectedIndex)], cb) << c.nameId << " " << c.size;
        EXPECT_EQ(c.size, cb->size);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(cb->data) % 32);
        EXPECT_EQ("ConstantBuffer-" + std::to_string(c.nameId) + "-" + std::to_string(c.size), GetD3D11StandInDebugName(cb->buffer));
    }
    EXPECT_EQ(builtIn + 6, cbs.GetCount());
    EXPECT_EQ(6, CountD3D11StandInCalls("CreateBuffer"));
    // Through the device operation the program factory calls: data given replaces the copy.
    const std::vector<uint8_t> values(64, 0x5A);
    d.device->CreateConstantBuffer(5, 64, values.data());
    EXPECT_EQ(values, CpuBytes(made[0]));
    EXPECT_EQ(1, made[0]->dirty);
    EXPECT_EQ(builtIn + 6, cbs.GetCount());
}

// Writing the same value twice marks the buffer dirty once; the next update maps once and binds
// once; an unchanged buffer neither maps nor binds again; a change maps again without rebinding.
TEST_F(D3D11Backend, ConstantBuffersUploadOncePerChange)
{
    D3D11Device d;
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    D3D11ConstantBuffer* cb = cbs.Create(11, 32, nullptr);
    ASSERT_NE(nullptr, cbs.SetBindIndex(11, kVertex, 2, 32));
    ASSERT_NE(nullptr, cbs.SetBindIndex(11, kPixel, 0, 32));
    D3D11ConstantBuffer* list[] = {cb};
    cbs.UpdateAndBind(list, 1, 2, false);
    ResetD3D11StandInLog();

    const float value[4] = {1, 2, 3, 4};
    cbs.SetBytes(11, 32, 16, value, 16);
    EXPECT_EQ(1, cb->dirty);
    cb->dirty = 0;
    cbs.SetBytes(11, 32, 16, value, 16);
    EXPECT_EQ(0, cb->dirty) << "the same bytes again change nothing";
    cb->dirty = 1;

    const struct
    {
        const char* step;
        bool change;
        int maps, binds;
    } steps[] = {{"changed", false, 1, 0}, {"unchanged", false, 0, 0}, {"changed again", true, 1, 0}};
    for (const auto& s : steps)
    {
        ResetD3D11StandInLog();
        if (s.change)
        {
            const float other[4] = {5, 6, 7, 8};
            cbs.SetBytes(11, 32, 0, other, 16);
        }
        cbs.UpdateAndBind(list, 1, 2, false);
        EXPECT_EQ(s.maps, CountD3D11StandInCalls("Map")) << s.step;
        EXPECT_EQ(s.binds, CountD3D11StandInCalls("SetConstantBuffers")) << s.step;
        EXPECT_EQ(0, cb->dirty) << s.step;
        EXPECT_EQ(CpuBytes(cb), GpuBytes(cb)) << s.step;
    }
    EXPECT_EQ(cb->buffer, BoundAt(*d.device, 0, 2));
    EXPECT_EQ(cb->buffer, BoundAt(*d.device, 1, 0));
    float gpu[4];
    memcpy(gpu, GpuBytes(cb).data() + 16, 16);
    EXPECT_EQ(0, memcmp(gpu, value, 16));
}

// Bindings follow the stages' slots; a reset stage stops being bound; a stage whose slot holds
// another buffer is bound again.
TEST_F(D3D11Backend, ConstantBufferBindingsFollowTheStages)
{
    D3D11Device d;
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    D3D11ConstantBuffer* a = cbs.Create(1, 16, nullptr);
    D3D11ConstantBuffer* b = cbs.Create(2, 16, nullptr);
    cbs.SetBindIndex(1, kGeometry, 3, 16);
    cbs.SetBindIndex(1, kDomain, 13, 16);
    cbs.SetBindIndex(2, kPixel, 3, 16);
    D3D11ConstantBuffer* list[] = {a, b};
    cbs.UpdateAndBind(list, 2, 2, false);
    EXPECT_EQ(a->buffer, BoundAt(*d.device, 2, 3));
    EXPECT_EQ(a->buffer, BoundAt(*d.device, 4, 13));
    EXPECT_EQ(b->buffer, BoundAt(*d.device, 1, 3));
    EXPECT_EQ((1u << kGeometry) | (1u << kDomain), a->stageMask);

    cbs.ResetStage(kGeometry);
    EXPECT_EQ(-1, a->bindIndex[kGeometry]);
    EXPECT_EQ(1u << kDomain, a->stageMask);
    // b takes a's geometry slot: bound there; a is not bound again.
    cbs.SetBindIndex(2, kGeometry, 3, 16);
    ResetD3D11StandInLog();
    cbs.UpdateAndBind(list, 2, 2, false);
    EXPECT_EQ(1, CountD3D11StandInCalls("SetConstantBuffers"));
    EXPECT_EQ(b->buffer, BoundAt(*d.device, 2, 3));
    // A buffer no stage uses is neither uploaded nor bound.
    cbs.ResetStage(kDomain);
    a->dirty = 1;
    ResetD3D11StandInLog();
    cbs.UpdateAndBind(list, 1, 2, false);
    EXPECT_EQ(0, CountD3D11StandInCalls("Map"));
    EXPECT_EQ(1, a->dirty);
}

// Per-eye alternates: eye 1 binds the right-eye buffer at the slots of the buffer it stands for,
// with its own contents; switching eyes with only-alternated rebinds only buffers whose alternates
// differ; eye 2 binds the buffer itself.
TEST_F(D3D11Backend, ConstantBufferEyeAlternates)
{
    D3D11Device d;
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    const std::vector<uint8_t> left(64, 1), right(64, 2), plain(64, 3);
    D3D11ConstantBuffer* camera = cbs.Create(20, 64, plain.data());
    D3D11ConstantBuffer* cameraLeft = cbs.Create(21, 64, left.data());
    D3D11ConstantBuffer* cameraRight = cbs.Create(22, 64, right.data());
    D3D11ConstantBuffer* object = cbs.Create(30, 64, nullptr);
    cbs.SetAlternates(21, 22, 20, 64);
    cbs.SetAlternates(21, 22, 99, 64);  // no such buffer: nothing
    EXPECT_EQ(cameraLeft, camera->eyeAlternates[0]);
    EXPECT_EQ(cameraRight, camera->eyeAlternates[1]);
    cbs.SetBindIndex(20, kVertex, 1, 64);
    cbs.SetBindIndex(30, kVertex, 0, 64);
    D3D11ConstantBuffer* list[] = {camera, object};

    const struct
    {
        int eye;
        bool onlyAlternated;
        const D3D11ConstantBuffer* atSlot1;
        int binds;
    } steps[] = {
        {1, false, cameraRight, 2},  // first binding of both
        {0, true, cameraLeft, 1},    // only the camera buffer changes
        {0, true, cameraLeft, 0},
        {2, false, camera, 1},
        {1, true, cameraRight, 1},
    };
    for (const auto& s : steps)
    {
        ResetD3D11StandInLog();
        cbs.UpdateAndBind(list, 2, s.eye, s.onlyAlternated);
        EXPECT_EQ(s.binds, CountD3D11StandInCalls("SetConstantBuffers")) << "eye " << s.eye;
        EXPECT_EQ(s.atSlot1->buffer, BoundAt(*d.device, 0, 1)) << "eye " << s.eye;
        EXPECT_EQ(object->buffer, BoundAt(*d.device, 0, 0)) << "eye " << s.eye;
    }
    EXPECT_EQ(right, GpuBytes(cameraRight));
    EXPECT_EQ(left, GpuBytes(cameraLeft));
    EXPECT_EQ(plain, GpuBytes(camera));
}

// What shader data may ask for is checked: writes past the end, stages and slots out of range.
TEST_F(D3D11Backend, ConstantBufferBoundsFromShaderData)
{
    D3D11Device d;
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    D3D11ConstantBuffer* cb = cbs.Create(3, 64, nullptr);
    const std::vector<uint8_t> before = CpuBytes(cb);
    const float m[32] = {};
    const struct
    {
        const char* what;
        bool (*write)(D3D11ConstantBuffer*, const float*);
        bool accepted;
        const char* log;
    } writes[] = {
        {"last register", [](D3D11ConstantBuffer* c, const float* v) { return c->SetVectorArray(48, v, 1, true); }, true, ""},
        {"one word past", [](D3D11ConstantBuffer* c, const float* v) { return c->SetVector(61, v, 1, true); }, false,
         "d3d11: constant buffer write of 4 bytes at 61 is outside its 64 bytes\n"},
        {"two matrices", [](D3D11ConstantBuffer* c, const float* v) { return c->SetMatrixArray(0, v, 2, true); }, false,
         "d3d11: constant buffer write of 128 bytes at 0 is outside its 64 bytes\n"},
        {"offset wraps", [](D3D11ConstantBuffer* c, const float* v) { return c->SetVector(0xFFFFFFFCu, v, 2, true); }, false,
         "d3d11: constant buffer write of 8 bytes at 4294967292 is outside its 64 bytes\n"},
        {"huge count", [](D3D11ConstantBuffer* c, const float* v) { return c->SetMatrixArray(0, v, 0x4000000u, true); }, false, ""},
    };
    for (const auto& w : writes)
    {
        OutputCapture capture;
        EXPECT_EQ(w.accepted, w.write(cb, m)) << w.what;
        EXPECT_EQ(w.log, capture.Stop()) << w.what;
    }
    EXPECT_EQ(before, CpuBytes(cb));

    const struct
    {
        int stage, slot;
        bool accepted;
    } binds[] = {{kVertex, 15, true}, {kVertex, 16, false}, {0, 0, false}, {6, 0, false}, {kPixel, -1, true}};
    for (const auto& b : binds)
    {
        OutputCapture capture;
        D3D11ConstantBuffer* result = cbs.SetBindIndex(3, b.stage, b.slot, 64);
        EXPECT_EQ(b.accepted ? cb : nullptr, result) << b.stage << " " << b.slot;
        EXPECT_EQ(b.accepted, capture.Stop().empty()) << b.stage << " " << b.slot;
    }
    EXPECT_EQ(-1, cb->bindIndex[kPixel]) << "slot -1 sets only the stage's bit";
    EXPECT_NE(0u, cb->stageMask & (1u << kPixel));
    OutputCapture capture;
    EXPECT_EQ(nullptr, cbs.Create(3, 65537, nullptr));
    EXPECT_EQ("d3d11: constant buffer 3 of 65537 bytes refused (1 to 65536 bytes)\n", capture.Stop());
}

// Clear releases every Direct3D buffer; the device's destruction does the same.
TEST_F(D3D11Backend, ConstantBuffersReleaseTheirBuffers)
{
    D3D11Device d;
    const int before = GetD3D11StandInLiveObjects();
    D3D11ConstantBuffers& cbs = d.device->GetConstantBuffers();
    const int builtIn = cbs.GetCount();  // the device's own camera and eye-index buffers
    for (int i = 0; i < 4; ++i)
        cbs.Create(i, 16 * (i + 1), nullptr);
    EXPECT_EQ(before + 4, GetD3D11StandInLiveObjects());
    cbs.Clear();
    EXPECT_EQ(0, cbs.GetCount());
    EXPECT_EQ(before - builtIn, GetD3D11StandInLiveObjects());
    cbs.Create(1, 16, nullptr);
}

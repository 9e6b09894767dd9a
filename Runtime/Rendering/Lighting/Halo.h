#pragma once
// Halos: soft camera-facing discs around points of the world, owned by lights that draw a halo
// and by the Halo component. Their records live in the HaloManager; every camera draws all of
// them in one strip whose vertices geometry jobs write into the device's dynamic vertex buffer.

#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/SerializeRenderingTypes.h"

#include <vector>

class Material;
struct CullResults;
struct ShaderPassContext;
struct MessageData;

struct HaloRecord
{
    Vector3f position;
    ColorRGBA32 color;
    float size;
    int handle;
    uint32_t layerMask;
};

// One vertex of the halo strip (24 bytes).
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};

enum { kHaloVerticesPerHalo = 21, kMaxHalosPerBatch = 64 };

class HaloManager
{
public:
    // Handle = last record's + 1, or 1 for an empty manager.
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
    void DeleteHalo(int handle);
    const std::vector<HaloRecord>& GetRecords() const { return m_Records; }

    // Draws every halo the current camera sees (nothing with a replacement shader).
    virtual void RenderHalos(const CullResults& results, ShaderPassContext& context, const Matrix4x4f& worldToCamera);
    virtual ~HaloManager() {}

private:
    std::vector<HaloRecord> m_Records;
};

void CreateHaloManager();
void DestroyHaloManager();
HaloManager* GetHaloManagerPtr();

// The halos of one camera in batches of at most 64, with their view depths; halos the camera is
// inside of or behind, and those on layers it does not render, are left out.
struct HaloBatch
{
    std::vector<HaloRecord> halos;
    std::vector<float> depths;
};
void CollectHaloBatches(const std::vector<HaloRecord>& records, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                        std::vector<HaloBatch>& batches);
// Writes the 21 strip vertices of one halo: faded when within 2 × size of the camera, linearised
// when asked, red and blue swapped when the device takes colours blue first.
void BuildHaloVertices(const HaloRecord& halo, float depth, const Vector3f& cameraPosition, bool linear, bool swapRedBlue,
                       HaloVertex out[kHaloVerticesPerHalo]);
// The colour of a halo at view depth z (negative in front of the camera).
ColorRGBA32 FadeHaloColor(const ColorRGBA32& color, float depth, float size);

// The halo material: the built-in light halo shader's, once graphics settings provide it.
typedef Material* (*HaloMaterialFunction)();
void SetHaloMaterialFunction(HaloMaterialFunction function);

class Halo : public Behaviour
{
    DECLARE_OBJECT_CLASS(Halo, Behaviour)
public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Halo() override;

    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 8; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }
    void UpdateHaloRecord();

    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);

private:
    ColorRGBA32 m_Color;
    float m_Size;
    int m_Handle;
};

// A behaviour without effect: every camera draws halos.
class HaloLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(HaloLayer, Behaviour)
public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

void RegisterHaloClasses();

// The halo colour's stored form: "ColorRGBA" version 2 holding "rgba", the four bytes from r up.
struct HaloColorField
{
    ColorRGBA32* color;
};
template<>
struct SerializeTraits<HaloColorField>
{
    static const char* GetTypeString(const void* = NULL) { return "ColorRGBA"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(HaloColorField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ColorRGBA32& c = *data.color;
        uint32_t rgba = uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
        transfer.Transfer(rgba, "rgba", 0x1);
        c.r = uint8_t(rgba);
        c.g = uint8_t(rgba >> 8);
        c.b = uint8_t(rgba >> 16);
        c.a = uint8_t(rgba >> 24);
    }
};

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    HaloColorField color = {&m_Color};
    transfer.Transfer(color, "m_Color", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}

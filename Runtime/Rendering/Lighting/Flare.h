#pragma once
// Lens flares: the Flare asset (a texture of sprite images, their layout and the elements placed
// on the line from a source to the screen centre), the LensFlare and FlareLayer components, and
// the FlareManager that keeps the sources, fades each camera's view of them in and out and draws
// the sprites of a camera in one geometry-job pass.

#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture.h"

#include <map>
#include <vector>

class Camera;
class Material;
struct MessageData;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.0f;
    ColorRGBAf m_Color = ColorRGBAf(0, 0, 0, 0);
    bool m_UseLightColor = false;
    bool m_Rotate = false;
    bool m_Zoom = false;
    bool m_Fade = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
        transfer.Transfer(m_Position, "m_Position", 0x800);
        transfer.Transfer(m_Size, "m_Size", 0x800);
        transfer.Transfer(m_Color, "m_Color", 0x800);
        transfer.Transfer(m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(m_Rotate, "m_Rotate");
        transfer.Transfer(m_Zoom, "m_Zoom");
        transfer.Transfer(m_Fade, "m_Fade");
    }
};

template<>
struct SerializeTraits<FlareElement>
{
    static const char* GetTypeString(const void* = NULL) { return "FlareElement"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(FlareElement& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject)
public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Flare() override;
    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
        transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
        transfer.Transfer(m_Elements, "m_Elements", 0x800);
        transfer.Transfer(m_UseFog, "m_UseFog");
    }

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout;
    bool m_UseFog;
};

// The texture rectangle of an image of a layout, inset by the half texel where the layout says.
void GetFlareElementUVRect(int layout, uint32_t imageIndex, const Vector2f& halfTexel, Vector2f& low, Vector2f& high);

struct FlareRecord
{
    ColorRGBAf color;
    Vector3f position;  // a direction for directional sources
    int32_t flare;      // the asset's instance id, 0 for none
    uint32_t layerMask;
    uint32_t ignoredLayers;
    float brightness;
    float fadeSpeed;
    uint8_t directional;
    uint8_t inUse;
};

// One vertex of a flare sprite (24 bytes).
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};

class FlareManager
{
public:
    int AddFlare();
    void UpdateFlare(int handle, const Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     float fadeSpeed, uint32_t layerMask, uint32_t ignoredLayers);
    void DeleteFlare(int handle);
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    // The occlusion test of the current camera's sources; deltaTime × fade speed a step (× 1 while
    // the world does not play), half of it when fading out.
    void UpdateVisibility();
    void RenderFlares(const Matrix4x4f& worldToCamera);

    const std::vector<FlareRecord>& GetRecords() const { return m_Records; }
    // The camera's visibility values, null when it has no flare layer.
    const std::vector<float>* GetVisibility(const Camera* camera) const;

private:
    std::vector<FlareRecord> m_Records;
    std::map<const Camera*, std::vector<float> > m_Visibility;
};

FlareManager& GetFlareManager();
void DestroyFlareManager();

// One source's step of the occlusion test: the target is 1 inside the view (and, for point
// sources, nearer than the far distance) unless the ray hits something; the value moves towards it.
float StepFlareVisibility(float value, const Vector3f& viewport, bool directional, float farDistance, bool rayHit, float step);

// Writes the four vertices of one element (position on the source-to-centre line, size scaled by
// depth, rotated towards the centre when asked).
void BuildFlareElementVertices(const FlareElement& element, float brightness, const ColorRGBAf& sourceColor, int layout,
                               const Vector3f& viewPosition, const Vector2f& halfTexel, const Matrix4x4f& cameraToWorld, bool linear,
                               bool swapRedBlue, FlareVertex out[4]);

// The element counts of the geometry batches (at most 64 elements each) for flares of the given
// element counts, in order: a flare that does not fit the open batch starts a new one, and one of
// more than 64 elements fills whole batches and continues in the next.
void SplitFlareBatches(const std::vector<int>& elementCounts, std::vector<int>& batchSizes);

// The draws of a camera's flares (four vertices an element, in order): consecutive flares with the
// same texture share one draw.
struct FlareDrawRun
{
    const Texture* texture;
    uint32_t firstVertex;
    uint32_t vertexCount;
};
void MergeFlareDrawRuns(const std::vector<const Texture*>& textures, const std::vector<int>& elementCounts, std::vector<FlareDrawRun>& runs);

// The flare material: the built-in lens flare shader's, once graphics settings provide it.
typedef Material* (*FlareMaterialFunction)();
void SetFlareMaterialFunction(FlareMaterialFunction function);

class LensFlare : public Behaviour
{
    DECLARE_OBJECT_CLASS(LensFlare, Behaviour)
public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LensFlare() override;

    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 8; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Flare, "m_Flare", 0x800);
        transfer.Transfer(m_Color, "m_Color", 0x800);
        transfer.Transfer(m_Brightness, "m_Brightness");
        transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
        transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
        transfer.Transfer(m_Directional, "m_Directional");
    }

    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    void SetColor(const ColorRGBAf& color);
    void SetFlare(Flare* flare);
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    Flare* GetFlare() const { return m_Flare.Dereference(); }
    int GetHandle() const { return m_Handle; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    void UpdateFlareRecord();

    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    LayerBitField m_IgnoreLayers;
    int m_Handle;
    bool m_Directional;
};

class FlareLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

void RegisterFlareClasses();

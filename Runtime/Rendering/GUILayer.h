#pragma once
// The legacy screen-space GUI: GUI elements (textures, and texts through a subclass) placed on the
// screen by their transform and drawn on top of a camera's image by the camera's GUILayer.
// Enabled elements register in one global registry of instance ids; the changes are queued and
// applied only when a layer starts drawing, so elements that enable or disable themselves while
// others draw do not change the set being walked.

#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/GUITextureDrawing.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture.h"

#include <cstdint>
#include <vector>

class ShaderPropertySheet;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour)
public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // Queue the element's addition to (removal from) the registry.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element in the camera's pixel space.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in the camera's pixel space (origin at the lower-left corner, y up).
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // True when the point lies in the element's rectangle: left and bottom edges inside, right and
    // top edges outside; a NaN coordinate never hits.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// The ids of the enabled elements, ascending, and the queue of changes not yet applied.
class GUIElementRegistry
{
public:
    enum { kRemove = 0, kAdd = 1 };
    struct Change
    {
        uint8_t kind;
        int32_t instanceID;
    };

    void QueueChange(uint8_t kind, int32_t instanceID) { m_Pending.push_back(Change{kind, instanceID}); }
    // In queue order: an add inserts the id unless it is there, a remove erases it; then the queue
    // is emptied.
    void ApplyPendingChanges();

    // The registered ids, ascending.
    std::vector<int32_t> GetIDs() const;
    size_t GetCount() const;
    size_t GetPendingCount() const { return m_Pending.size(); }
    bool Contains(int32_t instanceID) const;

    GUIElementRegistry();
    ~GUIElementRegistry();
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;

private:
    struct Set;
    Set* m_Set;
    std::vector<Change> m_Pending;
};

// The registry; null before the GUI layer class is initialised and after its cleanup.
GUIElementRegistry* GetGUIElementRegistryPtr();

class GUILayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    // The layer itself is never registered.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the queued registry changes, then draws the registered elements on the layer of the
    // camera's culling mask, smaller local z first, in the camera's pixel space.
    void RenderGUILayer();
    // The topmost element (greatest local z, the lower instance id on a tie) under a screen point,
    // among the elements on the camera's layers except layer 2; null without a camera, outside the
    // camera's viewport or when nothing is hit.
    GUIElement* HitTest(const Vector2f& screenPosition);

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class GUITexture : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUITexture, GUIElement)
public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUITexture() override;

    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    // From the transform's world position p and lossy scale s, over a camera of W x H pixels:
    // x = (p.x - s.x/2) W + inset.x, right = (p.x + s.x/2) W + inset.x + inset.width, and so for y.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const { return m_Texture.Dereference(); }
    // Stores the texture, caches its data size and mip limit, and rebuilds the draw properties.
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    // Pixel inset and borders change the rectangle the next time it is computed; nothing is rebuilt.
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void GetBorders(int& left, int& right, int& top, int& bottom) const
    {
        left = m_LeftBorder;
        right = m_RightBorder;
        top = m_TopBorder;
        bottom = m_BottomBorder;
    }
    void SetBorders(int left, int right, int top, int bottom)
    {
        m_LeftBorder = left;
        m_RightBorder = right;
        m_TopBorder = top;
        m_BottomBorder = bottom;
    }
    // The element's own property sheet (null until it has drawn with a texture).
    const ShaderPropertySheet* GetPropertySheet() const { return m_Sheet; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Texture, "m_Texture", 0x800);
        transfer.Transfer(m_Color, "m_Color", 0x800);
        transfer.Transfer(m_PixelInset, "m_PixelInset");
        transfer.Transfer(m_LeftBorder, "m_LeftBorder");
        transfer.Transfer(m_RightBorder, "m_RightBorder");
        transfer.Transfer(m_TopBorder, "m_TopBorder");
        transfer.Transfer(m_BottomBorder, "m_BottomBorder");
    }

private:
    void RebuildPropertySheet();
    void DrawSlicedMesh(const Rectf& rect);
    static int TextureLimitOf(const Texture& texture);

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    ShaderPropertySheet* m_Sheet = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedLimit;
};

// Writes the sliced 4 x 4 grid of a GUI texture (rows from the rectangle's bottom up, u and v from
// the source's low corner): 16 vertices, 54 indices.
void BuildGUITextureMesh(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left, int right, int top,
                         int bottom, const ColorRGBA32& color, GUIVertex* vertices, uint16_t* indices);

// Enters GUIElement (133), GUILayer (92) and GUITexture (131) into the class registry.
void RegisterGUILayerClasses();

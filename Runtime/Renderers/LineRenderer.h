#pragma once
// LineRenderer (class id 120, renderer type 6): draws a polyline as a camera-facing ribbon, one
// triangle strip of two vertices per point; width and colour run from start to end values along
// the points, and u runs from 0 to 1 over them. The strip depends on the camera: after culling,
// each camera's visible lines get their strips built by geometry jobs into one chunk of the
// device's dynamic vertex buffer; the render node carries where the line's vertices are.

#include "Renderers/LineBuilder.h"
#include "Renderers/Renderer.h"

class Camera;
struct RenderMultipleData;

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateRenderer() override;
    void UpdateLocalAABB() override {}
    void UpdateTransformInfo() override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    void SetVertexCount(int count);
    int GetVertexCount() const { return static_cast<int>(m_Positions->positions.size()); }
    void SetPosition(int index, const Vector3f& position);
    void SetPositions(const Vector3f* positions, int n);
    const Vector3f* GetPositions() const { return m_Positions->positions.data(); }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    const LineParameters& GetParameters() const { return m_Parameters; }
    const LineGeometryState& GetGeometryState() const { return m_GeometryState; }
    LinePositionList* GetPositionList() const { return m_Positions; }

    // The before-render callback of the lines a camera sees: builds the strips that are not
    // valid for this camera into one chunk.
    static void PrepareLineGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera);
    static void DrawLineNodes(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void MakePositionsUnique();
    void GeometryChanged();

    bool m_UseWorldSpace;
    LineParameters m_Parameters;
    LinePositionList* m_Positions;
    LineGeometryState m_GeometryState;
};

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading())
        MakePositionsUnique();
    transfer.Transfer(m_Positions->positions, "m_Positions", 0x800);
    transfer.Transfer(m_Parameters, "m_Parameters", 0x800);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

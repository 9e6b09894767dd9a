#pragma once
// TrailRenderer (class id 96, renderer type 5): a fading ribbon behind a moving game object. It
// samples the object's world position whenever it has moved far enough, stamps each sample with
// the game time, forgets samples older than m_Time seconds, and draws the samples from the
// object's current position as a camera-facing strip (the line strip builder in gradient mode,
// built per camera into the dynamic vertex buffer as lines are).

#include "Renderers/LineBuilder.h"
#include "Renderers/Renderer.h"

class Camera;

// The game clock trails stamp and expire their points with (the time manager's time; tests give a
// scripted one, null restores it).
void SetTrailClock(double (*clock)());

struct TrailPoint
{
    Vector3f position;
    float time;
};

// The ring of samples: the trail holds one reference, a geometry job another.
class TrailPointList
{
public:
    explicit TrailPointList(MemLabelIdentifier label) : m_RefCount(1), m_Label(label), points(label) {}
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Acquire: a count of 1 means the jobs that read the ring have let it go, and their reads come
    // before the trail's next write into it.
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount;
    MemLabelIdentifier m_Label;

public:
    dynamic_array<TrailPoint> points;  // the ring; its size is the capacity
};

// The five colour keys of a trail, stored as "Gradient" with children "m_Color[0]" .. "m_Color[4]".
struct TrailGradient
{
    ColorRGBA32 keys[kLineGradientKeys];

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kLineGradientKeys] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < kLineGradientKeys; ++i)
            transfer.Transfer(keys[i], kNames[i]);
    }
};

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void UpdateRenderer() override;
    void UpdateLocalAABB() override {}
    void UpdateTransformInfo() override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    void Clear();
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetStartWidth() const { return m_Parameters.startWidth; }
    void SetStartWidth(float width) { m_Parameters.startWidth = width; }
    float GetEndWidth() const { return m_Parameters.endWidth; }
    void SetEndWidth(float width) { m_Parameters.endWidth = width; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    const ColorRGBA32* GetColors() const { return m_Colors.keys; }
    void SetColor(int key, const ColorRGBA32& color) { m_Colors.keys[key] = color; }

    int GetPointCount() const { return m_Count; }
    // Point i from the newest (0) to the oldest (count - 1).
    const TrailPoint& GetPointFromNewest(int i) const;
    const MinMaxAABB& GetBounds() const { return m_Bounds; }
    bool IsArmed() const { return m_Armed; }
    const LineGeometryState& GetGeometryState() const { return m_GeometryState; }

    static void PrepareTrailGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    void MakePointsUnique();
    void AddPoint(const Vector3f& position, float now);

    bool m_Moved;
    bool m_Armed;
    TrailPointList* m_Points;
    int m_Head;
    int m_Tail;
    int m_Count;
    MinMaxAABB m_Bounds;
    TrailGradient m_Colors;
    LineParameters m_Parameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
    LineGeometryState m_GeometryState;
};

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    const int kFlags = 0x800;
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kFlags);
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", kFlags);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", kFlags);
    transfer.Transfer(m_Colors, "m_Colors", kFlags);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if (transfer.IsReading() && !m_Autodestruct)
        m_Armed = false;
}

#pragma once
// The tree imposter atlas: every tree prototype of a terrain drawn side by side into one render
// texture, seen from the viewing camera's pitch and yaw, so that far trees drawn as billboards
// match the view. Nothing is made when the device cannot render into textures.

#include "Math/Matrix4x4.h"
#include "Math/Rect.h"

#include <vector>

class Camera;
class RenderTexture;
class TreeDatabase;

class ImposterRenderTexture
{
public:
    static const int kImposterHeight = 256;
    static const int kMaximumWidth = 2048;

    explicit ImposterRenderTexture(const TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Renders every prototype again when the viewer turned; answers whether the texture changed
    // (it is always the same texture object, so false).
    bool UpdateImposters(Camera& viewer);
    void GetBillboardParams(float& verticalFade, float& pitchTerm) const;

    bool IsSupported() const { return m_Supported; }
    RenderTexture* GetTexture() const { return m_Texture; }
    Camera* GetCamera() const { return m_Camera; }
    const std::vector<RectT<float> >& GetAreas() const { return m_Areas; }
    const Matrix4x4f& GetCameraMatrix() const { return m_CameraMatrix; }
    int GetSkippedUpdates() const { return m_SkippedUpdates; }
    int GetRenderCount() const { return m_RenderCount; }
    int GetWidth() const { return m_Width; }
    // Sets the stored view angles (radians) as a render at them would.
    void SetAnglesForTests(float pitch, float yaw)
    {
        m_LastPitch = pitch;
        m_LastYaw = yaw;
    }

private:
    void UpdateImposter(const RectT<float>& area, int prototype);

    const TreeDatabase* m_Database;
    std::vector<RectT<float> > m_Areas;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Texture = nullptr;
    bool m_Supported = false;
    float m_LastPitch;
    float m_LastYaw;
    int m_SkippedUpdates = 0;
    int m_RenderCount = 0;
    int m_Width = 0;
    Matrix4x4f m_CameraMatrix;
};

// The atlas's width for these aspect ratios (each limited to 1): the nearest power of two to the
// summed shares (ties upward), at most the maximum width; and each prototype's rectangle.
int ImposterAtlasWidth(const float* aspectRatios, int count, std::vector<RectT<float> >* areas);

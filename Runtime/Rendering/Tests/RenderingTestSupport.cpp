#include "RenderingTestSupport.h"

#include <algorithm>

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"

Camera& NewCamera(const char* name)
{
    GameObject& go = CreateGameObject(name, "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    return *camera;
}

void DestroyCamera(Camera& camera) { DestroyObjectHighLevel(camera.GetGameObjectPtr()); }

RenderTexture& NewRenderTexture(int width, int height)
{
    // The texture's surfaces are made on a null device (with the format and sizes these tests use),
    // whatever device the test records with; the thread keeps that device afterwards when it had
    // none, so that releasing the texture destroys its surfaces.
    static NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.supportsRenderTextureFormat[0] = true;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->Create();
    if (previous != nullptr)
        SetGfxDeviceForCurrentThread(previous);
    return *texture;
}

Tetrahedron ProbeCell(const std::vector<Vector3f>& positions, const int corners[4])
{
    Tetrahedron tet = {};
    for (int c = 0; c < 4; ++c)
        tet.indices[c] = corners[c];
    const Vector3f o = positions[(size_t)corners[3]];
    double m[3][3];
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f e = positions[(size_t)corners[c]] - o;
        m[0][c] = e.x, m[1][c] = e.y, m[2][c] = e.z;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            tet.matrix.e[r][c] = (float)((m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det);
        }
    return tet;
}

#pragma once
// Skybox: a camera's own skybox material, and the drawing of a skybox around a camera. A
// six-pass unlit skybox shader draws the six faces of a cube, every other skybox shader a
// tessellated sphere; both are placed at the camera with a projection whose far plane is
// infinite, so the sky lands just short of the far depth.

#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/TransferPPtr.h"
#include "Shaders/Materials/Material.h"

#include <vector>

class Camera;

class Skybox : public Behaviour
{
    DECLARE_OBJECT_CLASS(Skybox, Behaviour)
public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Skybox() override;

    // A skybox is only read by cameras.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
    }

    Material* GetMaterial() const { return m_CustomSkybox.Dereference(); }
    void SetMaterial(Material* material) { m_CustomSkybox.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0); }

private:
    PPtr<Material> m_CustomSkybox;
};

void RegisterSkyboxClass();

// The camera's skybox material: its enabled Skybox component's, else the render settings', or null.
Material* FindSkyboxMaterial(const Camera& camera);

void DrawSkybox(Material* material, const Camera& camera);
// One face (0…5) of the cube with the pass of the same index.
void DrawSkyboxCubeFace(Material* material, int face);
// The sphere with every pass of light mode always, vertex or forward base.
void DrawSkyboxSphere(Material* material);
// Whether the material draws as six faces (six passes, no lit pass in any sub-shader).
bool UsesSkyboxCube(Material* material);
bool SkyboxDrawsAsCube(int passCount, bool shaderHasLitPass);
// Light modes that make a shader lit (vertex, forward base and add, prepass base and final).
bool IsLitLightMode(int lightMode);
// Light modes the sphere draws (always, vertex, forward base).
bool IsSkyboxSpherePassMode(int lightMode);
// World: at the camera, scaled 10 × far; projection: the skybox projection (identity when
// orthographic) with an infinite far plane.
void CalculateSkyboxTransforms(const Camera& camera, Matrix4x4f& world, Matrix4x4f& projection);
void SetupSkyboxTransforms(const Camera& camera);
void SetupSkyboxLighting();
void ReleaseSkyboxBuffers();

// The geometry (position, white colour, texture coordinate), as the buffers hold it.
struct SkyboxCubeVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct SkyboxSphereVertex
{
    float x, y, z;
    uint32_t color;
    float u, v, w;
};
void BuildSkyboxCubeVertices(SkyboxCubeVertex out[36]);
void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out);
int GetSkyboxSphereVertexCount();
// Reflection probe captures in progress: the skybox then sees a black light colour.
int& GetReflectionProbeCaptureCounter();

// The demo's drawn scene as plain data: its meshes and the description of what it draws, from
// which the scene's objects are made (and which the picture tests' plain GL program reads).
#include "DemoGameFiles.h"
#include "DemoKit.h"

namespace demogame
{
// The quad mesh of the scene's shared assets: four vertices with normals and texture coordinates,
// two triangles, read-only after load.
Mesh* MakeDemoQuad()
{
    Mesh* mesh = demokit::NewQuadMesh("DemoQuad", -0.5f, -0.5f, 0.5f, 0.5f, 0.0f, 1);
    mesh->SetIsReadable(false);
    return mesh;
}

// The drawn scene's meshes as plain data, the way the game's mesh objects are built from them.
// Triangles are clockwise seen from the front.

// A cube one unit on a side around its centre: 24 vertices (four a face) with normals and
// texture coordinates, twelve triangles.
demoscene::MeshData CubeMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoCube";
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * side;
            const Vector3f u = axes[(axis + 1) % 3] * 0.5f;
            const Vector3f v = axes[(axis + 2) % 3] * 0.5f;
            const uint16_t first = static_cast<uint16_t>(mesh.positions.size() / 3);
            const Vector3f centre = n * 0.5f;
            const Vector3f corners[4] = {centre - u - v, centre + u - v, centre + u + v, centre - u + v};
            const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            for (int c = 0; c < 4; ++c)
            {
                mesh.positions.insert(mesh.positions.end(), {corners[c].x, corners[c].y, corners[c].z});
                mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
                mesh.uvs.insert(mesh.uvs.end(), {uvs[c * 2], uvs[c * 2 + 1]});
            }
            const uint16_t a[6] = {0, 1, 2, 0, 2, 3};
            const uint16_t b[6] = {0, 2, 1, 0, 3, 2};
            for (uint16_t i : (side > 0 ? a : b))
                mesh.indices.push_back(static_cast<uint16_t>(first + i));
        }
    return mesh;
}

// The ground: a square ten units on a side in the x-z plane, facing up.
demoscene::MeshData GroundMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoGround";
    mesh.positions = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5};
    mesh.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 3, 2, 0, 2, 1};
    return mesh;
}

// A pane: a square one unit on a side in the x-y plane around its centre, facing -z.
demoscene::MeshData PaneMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoPane";
    mesh.positions = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    mesh.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 3, 2, 0, 2, 1};
    return mesh;
}

// A sphere of radius 0.5: rings from the bottom pole to the top, segments around (the seam's
// vertices twice, for the texture coordinates).
demoscene::MeshData SphereMeshData()
{
    const int rings = 12, segments = 24;
    demoscene::MeshData mesh;
    mesh.name = "DemoSphere";
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j)
        {
            const double polar = pi * i / rings, around = 2.0 * pi * j / segments;
            const float nx = static_cast<float>(std::sin(polar) * std::cos(around));
            const float ny = static_cast<float>(-std::cos(polar));
            const float nz = static_cast<float>(std::sin(polar) * std::sin(around));
            mesh.positions.insert(mesh.positions.end(), {nx * 0.5f, ny * 0.5f, nz * 0.5f});
            mesh.normals.insert(mesh.normals.end(), {nx, ny, nz});
            mesh.uvs.insert(mesh.uvs.end(), {static_cast<float>(j) / segments, static_cast<float>(i) / rings});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const uint16_t a = static_cast<uint16_t>(i * (segments + 1) + j), b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + segments + 1), d = static_cast<uint16_t>(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    return mesh;
}

// A surface of revolution about the y axis: each strip is a profile of (radius, height, normal's
// radial part, normal's height part) from bottom to top, turned through segments around (the seam's
// vertices twice, for the texture coordinates).
struct ProfilePoint
{
    float radius, y, normalRadius, normalY;
};

demoscene::MeshData LatheMeshData(const char* name, const std::vector<std::vector<ProfilePoint>>& strips)
{
    const int segments = 24;
    const double pi = 3.14159265358979323846;
    demoscene::MeshData mesh;
    mesh.name = name;
    for (const std::vector<ProfilePoint>& strip : strips)
    {
        const uint16_t first = static_cast<uint16_t>(mesh.positions.size() / 3);
        for (size_t i = 0; i < strip.size(); ++i)
            for (int j = 0; j <= segments; ++j)
            {
                const double around = 2.0 * pi * j / segments;
                const float c = static_cast<float>(std::cos(around)), s = static_cast<float>(std::sin(around));
                const ProfilePoint& p = strip[i];
                mesh.positions.insert(mesh.positions.end(), {p.radius * c, p.y, p.radius * s});
                mesh.normals.insert(mesh.normals.end(), {p.normalRadius * c, p.normalY, p.normalRadius * s});
                mesh.uvs.insert(mesh.uvs.end(),
                                {static_cast<float>(j) / segments, static_cast<float>(i) / static_cast<float>(strip.size() - 1)});
            }
        for (size_t i = 0; i + 1 < strip.size(); ++i)
            for (int j = 0; j < segments; ++j)
            {
                const uint16_t a = static_cast<uint16_t>(first + i * (segments + 1) + j), b = static_cast<uint16_t>(a + 1);
                const uint16_t c = static_cast<uint16_t>(a + segments + 1), d = static_cast<uint16_t>(c + 1);
                mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
            }
    }
    return mesh;
}

// A cylinder two units high and one across, with its two caps.
demoscene::MeshData CylinderMeshData()
{
    return LatheMeshData("Cylinder", {{{0, -1, 0, -1}, {0.5f, -1, 0, -1}},
                                      {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}},
                                      {{0.5f, 1, 0, 1}, {0, 1, 0, 1}}});
}

// A capsule two units high and one across: half spheres of radius 0.5 on a unit-high side.
demoscene::MeshData CapsuleMeshData()
{
    const int quarter = 6;
    const double pi = 3.14159265358979323846;
    std::vector<ProfilePoint> profile;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i <= quarter; ++i)
        {
            const double angle = pi / 2.0 * (half == 0 ? i - quarter : i) / quarter;  // -90..0, then 0..90
            const float nr = static_cast<float>(std::cos(angle)), ny = static_cast<float>(std::sin(angle));
            profile.push_back({0.5f * nr, (half == 0 ? -0.5f : 0.5f) + 0.5f * ny, nr, ny});
        }
    return LatheMeshData("Capsule", {profile});
}

// The bent strip: half a unit wide (x -0.25 .. 0.25) and 1.6 high (y 0 .. 1.6) in nine rows of two
// vertices, facing -z. Its second bone's weight rises from 0 at y 0.6 to 1 at y 1.4 (the joint
// stands at y 1).
demoscene::MeshData StripMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "BentStrip";
    const int rows = 9;
    for (int row = 0; row < rows; ++row)
        for (int side = 0; side < 2; ++side)
        {
            const float x = side == 0 ? -0.25f : 0.25f, y = 0.2f * static_cast<float>(row);
            mesh.positions.insert(mesh.positions.end(), {x, y, 0.0f});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, -1.0f});
            mesh.uvs.insert(mesh.uvs.end(), {static_cast<float>(side), y / 1.6f});
        }
    for (int row = 0; row + 1 < rows; ++row)
    {
        const uint16_t a = static_cast<uint16_t>(row * 2), b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + 2),
                       d = static_cast<uint16_t>(a + 3);
        // Clockwise seen from -z.
        mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
    return mesh;
}

std::vector<float> StripSecondBoneWeights(const demoscene::MeshData& mesh)
{
    std::vector<float> weights;
    for (size_t i = 1; i < mesh.positions.size(); i += 3)
        weights.push_back(std::clamp((mesh.positions[i] - 0.6f) / 0.8f, 0.0f, 1.0f));
    return weights;
}

// A read-only mesh object made from its data.
Mesh* MakeMesh(const demoscene::MeshData& data)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(data.name.c_str());
    const size_t count = data.positions.size() / 3;
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(data.positions.data()), count);
    mesh->SetNormals(reinterpret_cast<const Vector3f*>(data.normals.data()), count);
    mesh->SetUv(0, data.uvs.data(), 2, count);
    mesh->SetIndices(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(false);
    return mesh;
}

Quaternionf AboutAxis(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979323846f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

// The drawn scene: the main camera looks down at a spinning cube, a sphere beside it and the
// ground, lit by one directional light and a point light. Meshes: 0 cube, 1 ground, 2 sphere.
demoscene::SceneData DescribeDrawnScene()
{
    demoscene::SceneData scene;
    const Quaternionf cameraRotation = AboutAxis(Vector3f(1, 0, 0), 20.0f);
    const float cameraPosition[3] = {0, 3, -6};
    std::copy(cameraPosition, cameraPosition + 3, scene.camera.position);
    std::copy(cameraRotation.GetPtr(), cameraRotation.GetPtr() + 4, scene.camera.rotation);
    scene.camera.background[0] = 49.0f / 255.0f;  // the camera's default background
    scene.camera.background[1] = 77.0f / 255.0f;
    scene.camera.background[2] = 121.0f / 255.0f;
    scene.camera.background[3] = 0.0f;
    // The sun: a directional light shining down and forward onto the cube (Euler angles 50, -30, 0).
    scene.light.present = true;
    const Quaternionf lightRotation = EulerToQuaternion(Vector3f(50.0f, -30.0f, 0.0f) * (3.14159265f / 180.0f));
    std::copy(lightRotation.GetPtr(), lightRotation.GetPtr() + 4, scene.light.rotation);
    const float lightColor[4] = {1.0f, 0.956f, 0.839f, 1.0f};
    std::copy(lightColor, lightColor + 4, scene.light.color);
    scene.light.intensity = 1.0f;
    scene.shaderName = "Standard";
    scene.shaderGLSL = NthGLSLText(kStandardShaderText, 0);
    scene.shaderShadowedGLSL = NthGLSLText(kStandardShaderText, 1);
    scene.shaderAddGLSL = NthGLSLText(kStandardShaderText, 2);
    scene.shadowCasterGLSL = NthGLSLText(kStandardShaderText, 3);
    // The sun casts hard shadows within 12 units of the camera.
    scene.shadows.present = true;
    scene.shadows.distance = 12.0f;
    scene.shadows.mapSize = 1024;
    scene.shadows.bias = 0.05f;
    scene.shadows.strength = 1.0f;
    scene.shadows.nearPlaneOffset = 2.0f;
    // Every hardware tier uses cascaded shadow maps: two cascades side by side in a map of 1024 x
    // 512 texels, the first over the nearest third of the covered range, collected to screen space.
    scene.screenSpaceShadowsGLSL = NthGLSLText(kScreenSpaceShadowsShaderText, 0);
    scene.shadows.cascades = 2;
    scene.shadows.cascadeSplits[0] = 1.0f / 3.0f;
    // A warm point light between the cube and the sphere, drawn per pixel in the additive pass.
    scene.pointLight.present = true;
    const float pointPosition[3] = {1.2f, 1.8f, -1.4f};
    std::copy(pointPosition, pointPosition + 3, scene.pointLight.position);
    const float pointColor[4] = {1.0f, 0.55f, 0.25f, 1.0f};
    std::copy(pointColor, pointColor + 4, scene.pointLight.color);
    scene.pointLight.range = 4.0f;
    scene.pointLight.intensity = 1.2f;
    scene.pointLight.drawHalo = true;
    // The environment: a cool sky over a warm ground for the ambient gradient, a light blue-grey
    // fog thick enough to show on the far ground, a gradient skybox and the default halo strength.
    demoscene::EnvironmentData& environment = scene.environment;
    const float ambientSky[4] = {0.36f, 0.42f, 0.52f, 1.0f};
    const float ambientEquator[4] = {0.26f, 0.26f, 0.25f, 1.0f};
    const float ambientGround[4] = {0.16f, 0.13f, 0.10f, 1.0f};
    std::copy(ambientSky, ambientSky + 4, environment.ambientSky);
    std::copy(ambientEquator, ambientEquator + 4, environment.ambientEquator);
    std::copy(ambientGround, ambientGround + 4, environment.ambientGround);
    environment.fog = true;
    const float fogColor[4] = {0.62f, 0.68f, 0.74f, 1.0f};
    std::copy(fogColor, fogColor + 4, environment.fogColor);
    environment.fogDensity = 0.035f;
    environment.skybox = true;
    environment.skyboxGLSL = NthGLSLText(kSkyboxShaderText, 0);
    const float skyColor[4] = {0.24f, 0.42f, 0.72f, 1.0f};
    const float horizonColor[4] = {0.62f, 0.68f, 0.74f, 1.0f};
    const float skyGroundColor[4] = {0.30f, 0.28f, 0.25f, 1.0f};
    std::copy(skyColor, skyColor + 4, environment.skyColor);
    std::copy(horizonColor, horizonColor + 4, environment.horizonColor);
    std::copy(skyGroundColor, skyGroundColor + 4, environment.groundColor);
    environment.haloGLSL = NthGLSLText(kHaloShaderText, 0);
    environment.haloStrength = 0.5f;
    scene.meshes = {CubeMeshData(), GroundMeshData(), SphereMeshData(), PaneMeshData(), StripMeshData()};
    scene.captureFramerate = 30;

    demoscene::ObjectData cube;
    cube.name = "Cube";
    cube.materialName = "DemoMaterial";
    cube.mesh = 0;
    const float cubeColor[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    std::copy(cubeColor, cubeColor + 4, cube.color);
    cube.textureST[0] = cube.textureST[1] = 2.0f;
    cube.position[1] = 1.0f;
    const Quaternionf cubeRotation = AboutAxis(Vector3f(0, 1, 0), 30.0f);
    std::copy(cubeRotation.GetPtr(), cubeRotation.GetPtr() + 4, cube.rotation);
    cube.scale[0] = cube.scale[1] = cube.scale[2] = 1.5f;
    cube.spinDegreesPerSecond = 45.0f;
    demoscene::ObjectData ground;
    ground.name = "Ground";
    ground.materialName = "DemoGroundMaterial";
    ground.mesh = 1;
    const float groundColor[4] = {0.8f, 0.9f, 0.8f, 1.0f};
    std::copy(groundColor, groundColor + 4, ground.color);
    ground.textureST[0] = ground.textureST[1] = 5.0f;
    demoscene::ObjectData sphere;
    sphere.name = "Sphere";
    sphere.materialName = "DemoSphereMaterial";
    sphere.mesh = 2;
    const float spherePosition[3] = {2.3f, 0.8f, 0.6f};
    std::copy(spherePosition, spherePosition + 3, sphere.position);
    sphere.scale[0] = sphere.scale[1] = sphere.scale[2] = 1.6f;
    const float sphereColor[4] = {1.0f, 0.75f, 0.55f, 1.0f};
    std::copy(sphereColor, sphereColor + 4, sphere.color);
    sphere.textureST[0] = 4.0f;
    sphere.textureST[1] = 2.0f;
    sphere.textureST[2] = 0.25f;
    scene.objects = {cube, ground, sphere};
    // The bent strip in front of the panes, left of the cube, standing on the ground turned a little
    // towards the light; its joint bone bends 90 degrees a second.
    demoscene::SkinnedObjectData strip;
    strip.name = "Bent Strip";
    strip.materialName = "DemoStripMaterial";
    strip.mesh = 4;
    strip.secondBoneWeights = StripSecondBoneWeights(scene.meshes[4]);
    const float stripPosition[3] = {-1.3f, 0.0f, -2.6f};
    std::copy(stripPosition, stripPosition + 3, strip.rootPosition);
    const Quaternionf stripRotation = AboutAxis(Vector3f(0, 1, 0), 15.0f);
    std::copy(stripRotation.GetPtr(), stripRotation.GetPtr() + 4, strip.rootRotation);
    strip.bendDegreesPerSecond = 90.0f;
    const float stripColor[4] = {0.95f, 0.8f, 0.45f, 1.0f};
    std::copy(stripColor, stripColor + 4, strip.color);
    strip.textureST[0] = 1.0f;
    strip.textureST[1] = 3.0f;
    scene.skinnedObjects = {strip};
    // Two GUI textures over the main camera's image, in its lower-left corner, four screen pixels a
    // texel: behind, the checker as it is (default tint) at 8 pixels from the corner; in front, at a
    // tenth of the screen less 24 pixels, nine-sliced by 4-pixel borders and tinted half transparent.
    demoscene::GUITextureData back;
    back.name = "GUI Back";
    back.position[2] = 1.0f;
    back.scale[0] = back.scale[1] = 0.0f;
    const float backInset[4] = {8.0f, 8.0f, 64.0f, 64.0f};
    std::copy(backInset, backInset + 4, back.pixelInset);
    demoscene::GUITextureData front;
    front.name = "GUI Front";
    front.position[0] = front.position[1] = 0.1f;
    front.position[2] = 2.0f;
    front.scale[0] = front.scale[1] = 0.0f;
    const float frontInset[4] = {-24.0f, -24.0f, 64.0f, 64.0f};
    std::copy(frontInset, frontInset + 4, front.pixelInset);
    front.borders[0] = front.borders[1] = front.borders[2] = front.borders[3] = 4;
    const float frontColor[4] = {0.5f, 0.35f, 0.25f, 0.25f};
    std::copy(frontColor, frontColor + 4, front.color);
    scene.guiTextures = {back, front};
    scene.guiGLSL = NthGLSLText(kGUITextureShaderText, 0);
    // Three see-through panes left of the cube, overlapping on the screen, listed nearest first so
    // that only drawing them farthest first gives the right picture.
    scene.transparentShaderName = "Demo/Transparent";
    scene.transparentGLSL = NthGLSLText(kTransparentShaderText, 0);
    const struct
    {
        const char* name;
        float position[3];
        float color[4];
    } panes[] = {{"Near Pane", {-1.9f, 1.6f, 0.8f}, {0.9f, 0.2f, 0.2f, 0.5f}},
                 {"Middle Pane", {-2.6f, 1.15f, 1.8f}, {0.2f, 0.9f, 0.3f, 0.5f}},
                 {"Far Pane", {-3.3f, 0.7f, 2.8f}, {0.2f, 0.3f, 0.9f, 0.6f}}};
    for (const auto& pane : panes)
    {
        demoscene::ObjectData object;
        object.name = pane.name;
        object.materialName = std::string("Demo") + pane.name;
        object.materialName.erase(std::remove(object.materialName.begin(), object.materialName.end(), ' '), object.materialName.end());
        object.mesh = 3;
        std::copy(pane.position, pane.position + 3, object.position);
        std::copy(pane.color, pane.color + 4, object.color);
        object.scale[0] = object.scale[1] = object.scale[2] = 1.4f;
        scene.transparentObjects.push_back(object);
    }
    // A mirror ball on the ground in front of the sphere, and a real-time reflection probe at its
    // centre that captures the sky for it every third frame (all faces at once, then its mips in
    // two steps).
    demoscene::ReflectionProbeData& probe = scene.probe;
    probe.present = true;
    const float mirrorPosition[3] = {1.4f, 0.6f, -2.6f};
    std::copy(mirrorPosition, mirrorPosition + 3, probe.position);
    probe.boxSize[0] = probe.boxSize[1] = probe.boxSize[2] = 3.0f;
    probe.resolution = 64;
    probe.intensity = 0.9f;
    probe.mirrorShaderName = "Demo/Mirror";
    probe.mirrorGLSL = NthGLSLText(kMirrorShaderText, 0);
    demoscene::ObjectData mirror;
    mirror.name = "Mirror Ball";
    mirror.materialName = "DemoMirror";
    mirror.mesh = 2;
    std::copy(mirrorPosition, mirrorPosition + 3, mirror.position);
    mirror.scale[0] = mirror.scale[1] = mirror.scale[2] = 1.2f;
    probe.mirrors.push_back(mirror);
    return scene;
}
}  // namespace demogame

#pragma once
// The car of the physics test game: a Rigidbody box of 1000 kg on four WheelColliders (radius 0.35,
// the front axle nearer its centre of mass than the rear), left to settle on the ground; its probe
// (Scripts/DemoVehicleProbe.cs) logs the wheels' ground-hit forces against its weight.

class DemoFileWriter;
class MonoManager;
class PreloadData;

namespace demovehicle
{
const float kBodyStart[3] = {6.0f, 0.9f, 8.0f};
const float kBodySize[3] = {1.6f, 0.4f, 3.0f};
const float kMass = 1000.0f;
const float kWheelRadius = 0.35f;
// The wheels' places on the body (x across, z along): front at +1.2, rear at -1.6, 0.3 below.
const float kWheelX = 0.8f, kWheelY = -0.3f, kFrontZ = 1.2f, kRearZ = -1.6f;

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace demovehicle

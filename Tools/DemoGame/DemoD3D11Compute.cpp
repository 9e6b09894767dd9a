// The compute test game's kernel for Direct3D 11: "CSMain" assembled from Shader Model 5 text, with
// the slots the shader compiler would have given it ("CGlobals" at constant-buffer slot 0, "$Globals"
// at slot 1, "Result" and "ResultFloat" at unordered-view slots 0 and 1).
#include "DemoD3D11.h"

#include "GfxDevice/GfxDeviceTypes.h"
#include "Shaders/Services/ComputeShader.h"

namespace demod3d11
{
namespace
{
// The GL kernel's arithmetic: stripe = (x / 8 + y / 8) % _Stripes; colour (x / 63, y / 63,
// frac(_Phase + stripe / 4), 1) into Result, red and blue exchanged into ResultFloat.
const char* const kKernelText = R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_constantbuffer cb1[1], immediateIndexed
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_uav_typed_texture2d (float,float,float,float) u1
dcl_input vThreadID.xy
dcl_temps 2
dcl_thread_group 8, 8, 1
ushr r0.xy, vThreadID.xyxx, l(3, 3, 0, 0)
iadd r0.x, r0.y, r0.x
udiv null, r0.x, r0.x, cb1[0].x
utof r0.x, r0.x
mad r0.x, r0.x, l(0.250000), cb0[0].x
frc r1.z, r0.x
utof r1.xy, vThreadID.xyxx
mul r1.xy, r1.xyxx, l(0.015873017, 0.015873017, 0.000000, 0.000000)
mov r1.w, l(1.000000)
store_uav_typed u0.xyzw, vThreadID.xyyy, r1.xyzw
store_uav_typed u1.xyzw, vThreadID.xyyy, r1.zyxw
ret
)";

ComputeShaderResource Slot(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = Tinctor::FastPropertyName(name);
    resource.generatedName = resource.name;
    resource.bindPoint = bindPoint;
    return resource;
}

ComputeShaderCB Buffer(const char* name, const char* parameter, int type)
{
    ComputeShaderCB buffer;
    buffer.name = Tinctor::FastPropertyName(name);
    buffer.byteSize = 16;
    ComputeShaderParam param;
    param.name = Tinctor::FastPropertyName(parameter);
    param.type = type;
    param.offset = 0;
    param.rowCount = 1;
    param.colCount = 1;
    buffer.params.push_back(param);
    return buffer;
}
}  // namespace

const std::vector<uint8_t>& GetComputeKernelContainer()
{
    static const std::vector<uint8_t> code = AssembleOrAbort(kKernelText);
    return code;
}

void AddComputeVariant(std::vector<ComputeShaderVariant>& variants)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D11;
    variant.targetLevel = 0;
    variant.resourcesResolved = true;
    variant.constantBuffers.buffers.push_back(Buffer("CGlobals", "_Phase", 0));
    variant.constantBuffers.buffers.push_back(Buffer("$Globals", "_Stripes", 1));
    ComputeShaderKernel kernel;
    kernel.name = Tinctor::FastPropertyName("CSMain");
    kernel.cbs = {Slot("CGlobals", 0), Slot("$Globals", 1)};
    kernel.outBuffers = {Slot("Result", 0), Slot("ResultFloat", 1)};
    kernel.code = GetComputeKernelContainer();
    kernel.threadGroupSize[0] = 8;
    kernel.threadGroupSize[1] = 8;
    kernel.threadGroupSize[2] = 1;
    variant.kernels.push_back(kernel);
    variants.push_back(variant);
}
}  // namespace demod3d11

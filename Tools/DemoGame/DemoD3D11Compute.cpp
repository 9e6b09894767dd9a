// The compute test game's kernel for Direct3D 11: "CSMain" assembled from the Shader Model 5 text of
// D3D11Programs/compute_kernel.asm (compiled in as DemoD3D11KernelText.h), with
// the slots the shader compiler would have given it ("CGlobals" at constant-buffer slot 0, "$Globals"
// at slot 1, "Result" and "ResultFloat" at unordered-view slots 0 and 1).
#include "DemoD3D11.h"
#include "DemoD3D11KernelText.h"

#include "GfxDevice/GfxDeviceTypes.h"
#include "Shaders/Services/ComputeShader.h"

namespace demod3d11
{
namespace
{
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
    static const std::vector<uint8_t> code = AssembleOrAbort(kDemoD3D11ComputeKernelText);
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

// GPU skinning on the GL core/ES device: the engine's skinning operations queue one transform
// feedback draw per skinned mesh; the queue runs grouped by program, with rasterisation off.
#include "GfxDevice/opengles/GfxDeviceGLES.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/SkinningGLES.h"

#include "Foundation/Memory/MemoryManager.h"

GPUSkinningInfo* GfxDeviceGLES::CreateGPUSkinningInfo()
{
    // The skinned vertices are captured by transform feedback, so a device without a feedback
    // buffer gets null instead of an info object.
    if (GetGraphicsCapsGLES().transformFeedbackBuffers <= 0)
        return nullptr;
    return QORVA_NEW(GPUSkinningInfoGLES, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    GPUSkinningInfoGLES* gles = static_cast<GPUSkinningInfoGLES*>(info);
    // A queued job must not outlive the bones it reads.
    for (auto it = m_Skinning.jobs.begin(); it != m_Skinning.jobs.end();)
        it = it->second.info == gles ? m_Skinning.jobs.erase(it) : std::next(it);
    QORVA_DELETE(gles, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    if (info == nullptr || poses == nullptr || boneCount <= 0)
        return;
    // The poses go over as one run of floats from the first matrix on, so the array must hold
    // boneCount matrices back to back.
    SetBoneMatricesGLES(*static_cast<GPUSkinningInfoGLES*>(info), poses[0].GetPtr(), boneCount, m_Api,
                        GetGraphicsCapsGLES());
}

// Only queues a job; the draw runs in RunSkinningJobs. The job keeps raw pointers, so its buffers
// must stay alive until a call with lastThisFrame set has run the queue. The info may go earlier,
// because DeleteGPUSkinningInfo takes its jobs out.
void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info,
                              GfxBuffer* boneBuffer, int vertexCount, int stride, int flags, bool lastThisFrame)
{
    GPUSkinningInfoGLES* gles = static_cast<GPUSkinningInfoGLES*>(info);
    // Here stride carries the number of bone influences per vertex, not a byte size; 1, 2 and 4
    // are accepted below.
    const int bonesPerVertex = stride;
    const uint32_t mask = uint32_t(flags) & (kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent);
    const bool valid = gles != nullptr && gles->storage != nullptr && sourceStreams != nullptr &&
                       sourceStreams[0].buffer != nullptr && destination != nullptr && boneBuffer != nullptr &&
                       vertexCount > 0 && (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4) &&
                       (mask & kSkinChannelPosition);
    if (valid)
    {
        const bool es = m_Level >= 1 && m_Level <= 4;
        const SkinningProgramGLES* program = m_Skinning.GetSkinningProgram(
            m_Api, mask, bonesPerVertex, gles->paddedBoneCount, gles->storage->GetKind(), es);
        // Without a program the mesh is left out of the queue, and its destination buffer is not
        // written.
        if (program != nullptr)
            m_Skinning.jobs.emplace(program->program,
                                    SkinningProgramsGLES::Job{program, sourceStreams[0].buffer, sourceStreams[0].stride,
                                                              boneBuffer, gles, destination, vertexCount, bonesPerVertex,
                                                              mask});
    }
    // This stands outside the test above: if the last mesh of the frame is rejected, the jobs
    // queued before it still have to run.
    if (lastThisFrame)
        RunSkinningJobs();
}

void GfxDeviceGLES::RunSkinningJobs()
{
    if (m_Skinning.jobs.empty())
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const int attributeLimit = std::min(caps.maxVertexAttributes, int(kGLMaxVertexAttributes));
    // The draws below serve the captured vertices alone, so their points must not reach the
    // framebuffer.
    m_Api.Enable(kGLRasterizerDiscard);
    for (auto& entry : m_Skinning.jobs)
    {
        const SkinningProgramsGLES::Job& job = entry.second;
        BufferGLES& source = *static_cast<BufferGLES*>(job.source);
        BufferGLES& skin = *static_cast<BufferGLES*>(job.skin);
        BufferGLES& output = *static_cast<BufferGLES*>(job.output);
        // A job skipped here is not retried, since the whole queue is cleared after the loop.
        if (source.data == nullptr || skin.data == nullptr || job.info->storage == nullptr)
            continue;

        // The output: a buffer of the needed size that no earlier frame may still read.
        const uint64_t outputSize = uint64_t(job.vertexCount) * uint64_t(SkinningOutputStride(job.channelMask));
        EnsureBufferSize(output, outputSize, false);
        output.data->EnsureStorage(static_cast<int>(outputSize));
        // The recorded size only grows, so a smaller mesh leaves the size of a larger buffer as it
        // was.
        if (output.usedSize < outputSize)
            output.usedSize = output.size = outputSize;
        m_Api.BindTransformFeedbackBufferBase(0, output.data->GetName());

        m_Api.UseProgram(job.program->program, false);
        job.info->storage->BindBones(job.program->bonesLocation);

        // Stream 0: position, then normal and tangent as the mask has them; stream 1: the influences.
        uint32_t used = 0;
        auto attribute = [&](int location, GLuint buffer, int components, GLenum type, uint8_t kind, int strideBytes,
                             uintptr_t offset) {
            if (location >= attributeLimit)
                return;
            m_Api.EnableVertexAttribArray(location);
            m_Api.VertexAttribPointer(location, buffer, components, type, kind, strideBytes, offset);
            used |= 1u << location;
        };
        const GLuint vertices = source.data->GetName();
        const int sourceStride = static_cast<int>(job.sourceStride);
        attribute(0, vertices, 3, GL_FLOAT, 0, sourceStride, 0);
        uintptr_t offset = 12;
        if (job.channelMask & kSkinChannelNormal)
        {
            attribute(2, vertices, 3, GL_FLOAT, 0, sourceStride, offset);
            offset += 12;
        }
        // Without normals the tangent starts at byte 12, right after the three position floats;
        // with them it starts at 24.
        if (job.channelMask & kSkinChannelTangent)
            attribute(3, vertices, 4, GL_FLOAT, 0, sourceStride, offset);
        const GLuint influences = skin.data->GetName();
        // A single influence is one bare 4-byte bone index without a weight. Two take 16 bytes,
        // with two float weights and then two int indices at byte 8; four take 32, with the
        // indices at 16.
        if (job.bonesPerVertex == 1)
            attribute(4, influences, 1, GL_INT, 2, 4, 0);
        else if (job.bonesPerVertex == 2)
        {
            attribute(5, influences, 2, GL_FLOAT, 0, 16, 0);
            attribute(4, influences, 2, GL_INT, 2, 16, 8);
        }
        else
        {
            attribute(5, influences, 4, GL_FLOAT, 0, 32, 0);
            attribute(4, influences, 4, GL_INT, 2, 32, 16);
        }
        // Arrays left enabled by an earlier job would still be read by this draw. After a
        // four-bone mesh with normals, a one-bone mesh of positions alone uses 0 and 4, so 2 and 5
        // are switched off here. Location 0 needs no check because each job has a position.
        for (int location = 1; location < attributeLimit; ++location)
            if (!(used & (1u << location)))
                m_Api.DisableVertexAttribArray(location);

        m_Api.DrawTransformFeedback(kPrimitivePoints, job.vertexCount);

        job.info->storage->EndFrame();
        output.data->RecordUse();
        source.data->RecordUse();
        skin.data->RecordUse();
    }
    m_Skinning.jobs.clear();
    // Left on, rasteriser discard would suppress the output of later draws.
    m_Api.Disable(kGLRasterizerDiscard);
    if (caps.hasUniformBuffers)
        m_Api.BindUniformBufferBase(0, 0);
    m_Api.BindTransformFeedbackBufferBase(0, 0);
}

/*
 * Turns an operation number into a set of flags through a single constexpr switch, so that code
 * handling an operation can be selected at compile time. The flags fall into groups: which mode
 * test applies, whether a command exists at all, who has code of its own, and what follows the
 * command. Client and worker have to read the same entry, because some flags describe two halves
 * of one exchange, such as waiting for a reply and releasing it. HasGfxPolicy is the shorthand for
 * testing a flag of an entry.
 */
#pragma once

// How the client and the worker treat each operation: which mode test decides between writing a
// command and forwarding, what the client does itself, and what each side does after the command
// (publish its position, wait for or release the reply, free the scratch data).

#include "GfxDevice/Threaded/GfxCommands.h"

// Each flag except the first has a bit of its own, so an entry is built by OR-ing flags together.
// Without kPolicyOwnBase, kPolicyOwnNothing or kPolicyReal, an entry does not rule out a command.
enum GfxCommandPolicyFlags : uint32_t
{
    // Being 0, this cannot be tested as a bit: HasGfxPolicy returns false for it with any
    // operation. The serialize test applies when neither kPolicyTestThreaded nor kPolicyTestEither
    // is set.
    kPolicyTestSerialize = 0,         // a command while the serialize flag is set
    kPolicyTestThreaded = 1 << 0,     // a command while the threaded flag is set
    kPolicyTestEither = 1 << 1,       // a command while either flag is set
    kPolicyPublish = 1 << 2,          // the client publishes right after the command
    // The wait needs a published command, since the worker cannot answer one it cannot see yet.
    // Each entry below with this flag therefore also has kPolicyPublish.
    kPolicyReply = 1 << 3,            // the client waits for the worker's reply; the worker releases it
    kPolicyNotReplayable = 1 << 4,    // marks a recording not replayable
    kPolicyBaseFirst = 1 << 5,        // the base-class behaviour runs on the client's state first
    kPolicyClientCustom = 1 << 6,     // the client has an operation of its own
    kPolicyWorkerCustom = 1 << 7,     // the worker has a handler of its own
    kPolicyOwnBase = 1 << 8,          // no command: the base-class behaviour on the client
    kPolicyOwnNothing = 1 << 9,       // no command: nothing, a default result
    kPolicyReal = 1 << 10,            // no command: the real device answers, on the client's thread
    kPolicyWorkerPublish = 1 << 11,   // the worker publishes its read position after the command
    kPolicyWorkerFreeScratch = 1 << 12,
    kPolicyOwnerForward = 1 << 13     // also forwards when called on the real device's thread
};

// Each case returns the complete set for its operations; nothing is added afterwards. Operations
// that share a return share all their flags, so changing the policy of one means first moving its
// label to another return.
constexpr uint32_t GetGfxCommandPolicy(int op)
{
    // Both covers the two position updates only; it implies neither a reply nor a mode test.
    constexpr uint32_t Pub = kPolicyPublish, WPub = kPolicyWorkerPublish, Both = Pub | WPub;
    switch (op)
    {
        case kGfxOp_InvalidateState: return kPolicyClientCustom;
        case kGfxOp_BeforePluginRender:
        case kGfxOp_AfterPluginRender:
        case kGfxOp_ReservedHook:
        case kGfxOp_ReapplyShaders:
        // The matching creations, CreateTextureID and CreateComputeBufferID, run the base-class
        // behaviour on the client, while freeing an id does nothing there.
        case kGfxOp_FreeTextureID:
        case kGfxOp_FreeComputeBufferID: return kPolicyOwnNothing;
        // These reach the real device without passing through the stream, so they are not ordered
        // against commands still waiting in it.
        case kGfxOp_GetGLLevel:
        case kGfxOp_IsRenderTextureSizeSupported:
        case kGfxOp_GetDefaultRTFormat:
        case kGfxOp_GetDefaultHDRRTFormat:
        case kGfxOp_GetBackBufferCount: return kPolicyReal;
        // The matrix getters in this group answer from the client's own state. They stay correct
        // because the matching setters below carry kPolicyBaseFirst.
        case kGfxOp_SetActiveTier:
        case kGfxOp_SetWorldMatrixAndType:
        case kGfxOp_GetStereoMatrix:
        case kGfxOp_GetWorldViewMatrix:
        case kGfxOp_GetWorldMatrix:
        case kGfxOp_GetViewMatrix:
        case kGfxOp_GetProjectionMatrix:
        case kGfxOp_GetDeviceProjectionMatrix:
        case kGfxOp_CalculateDeviceProjectionMatrix:
        case kGfxOp_SyncAsyncJobs:
        case kGfxOp_CreateRenderColorSurface:
        case kGfxOp_CreateRenderDepthSurface:
        case kGfxOp_GetBackBufferColorSurface:
        case kGfxOp_GetBackBufferDepthSurface:
        case kGfxOp_CreateTextureID:
        case kGfxOp_CreateComputeBufferID:
        case kGfxOp_ImmediateShape: return kPolicyOwnBase;
        // These update the client's state and still go to the worker. Without the base-first flag
        // on SetViewMatrix, for example, GetViewMatrix would keep returning the previous matrix on
        // the client.
        case kGfxOp_SetMaxBufferedFrames:
        case kGfxOp_SetWorldMatrix:
        case kGfxOp_SetViewMatrix:
        case kGfxOp_SetProjectionMatrix:
        case kGfxOp_UpdateViewProjectionMatrix:
        case kGfxOp_SetStereoMatrix:
        case kGfxOp_SaveDrawStats:
        case kGfxOp_RestoreDrawStats: return kPolicyBaseFirst;
        case kGfxOp_SetGlobalDepthBias: return kPolicyBaseFirst | WPub;
        // With only the serialize flag set this is not written as a command, unlike the other
        // base-first entries.
        case kGfxOp_SetShaderStencilRef: return kPolicyBaseFirst | kPolicyTestThreaded;
        case kGfxOp_Clear: return kPolicyClientCustom | Both;
        // The client returns a state record at once and the device object is stored in its
        // realState later, so both sides need code of their own. No reply is requested, so
        // creation does not stall the client.
        case kGfxOp_CreateBlendState:
        case kGfxOp_CreateDepthState:
        case kGfxOp_CreateStencilState:
        case kGfxOp_CreateRasterState: return kPolicyClientCustom | kPolicyWorkerCustom | Both;
        case kGfxOp_SetTextureParams: return kPolicyTestEither | Both;
        case kGfxOp_SetTextures:
        case kGfxOp_SetShaderPropertiesCopied:
        case kGfxOp_SetShaderPropertiesShared:
        case kGfxOp_SetStereoScissorRects: return kPolicyClientCustom | kPolicyWorkerCustom;
        // The client does not publish here, so the command may stay unseen until a later publish;
        // the worker still reports its progress.
        case kGfxOp_UpdateConstantBuffer:
        case kGfxOp_CreateConstantBuffer: return kPolicyClientCustom | kPolicyWorkerCustom | WPub;
        case kGfxOp_CreateGpuProgram: return kPolicyClientCustom | kPolicyWorkerCustom;
        case kGfxOp_SetShadersMainThread: return kPolicyClientCustom;
        case kGfxOp_DestroyGpuProgramVariant: return kPolicyClientCustom | kPolicyNotReplayable;
        case kGfxOp_DestroyGpuProgram:
            // Gives 0x2051: client custom 0x40, threaded test 0x1, owner forward 0x2000 and not
            // replayable 0x10.
            return kPolicyClientCustom | kPolicyTestThreaded | kPolicyOwnerForward | kPolicyNotReplayable;
        // Only the client's publish is requested; the entry asks for no read position update from
        // the worker.
        case kGfxOp_CreateIndexBuffer:
        case kGfxOp_CreateVertexBuffer:
        case kGfxOp_UpdateBuffer:
        case kGfxOp_EndBufferWrite:
        case kGfxOp_DeleteBuffer: return kPolicyClientCustom | kPolicyWorkerCustom | Pub;
        case kGfxOp_DrawBuffers: return kPolicyTestThreaded | kPolicyClientCustom | kPolicyWorkerCustom | Both;
        case kGfxOp_ScheduleGeometryJobs:
        case kGfxOp_ScheduleDynamicVBOGeometryJobs:
            return kPolicyTestThreaded | kPolicyClientCustom | kPolicyWorkerCustom | Both;
        // Ending a single job publishes nothing; ending the job frame, in the next case, publishes
        // on both sides.
        case kGfxOp_EndGeometryJob: return kPolicyTestThreaded | kPolicyClientCustom;
        case kGfxOp_EndGeometryJobFrame: return kPolicyTestThreaded | kPolicyClientCustom | Both;
        case kGfxOp_BeginDynamicBatching:
        case kGfxOp_AddSetPassCall:
        case kGfxOp_ReleaseSharedMeshData:
        case kGfxOp_ReleaseSharedTextureData:
        case kGfxOp_ReleaseSharedRendererScene: return kPolicyTestThreaded;
        case kGfxOp_DynamicBatchMesh:
        case kGfxOp_EndDynamicBatching:
        case kGfxOp_BeginDynamicVBOFrame: return kPolicyTestThreaded | Both;
        // Skinning goes through ClientGPUSkinningInfo records, whose realInfo has to be set before
        // a later command can resolve them to the device's object.
        case kGfxOp_CreateGPUSkinningInfo:
        case kGfxOp_DeleteGPUSkinningInfo:
        case kGfxOp_UpdateSkinBonePoses:
        case kGfxOp_SkinOnGPU: return kPolicyTestThreaded | kPolicyClientCustom | kPolicyWorkerCustom | Both;
        case kGfxOp_SetRenderTargets: return kPolicyClientCustom | kPolicyWorkerCustom | Both;
        // No custom flag on either side: these use the common path, with the serialize test and
        // both position updates.
        case kGfxOp_ResolveColorSurface:
        case kGfxOp_ResolveDepthIntoTexture:
        case kGfxOp_DestroyRenderSurfacePlatform:
        case kGfxOp_SetSurfaceUseResolvedBuffer:
        case kGfxOp_GrabIntoRenderTexture:
        case kGfxOp_Flush: return Both;
        case kGfxOp_SetBackBufferSurfaces:
        case kGfxOp_AliasRenderSurfacePlatform: return kPolicyClientCustom | Both;
        case kGfxOp_DiscardContents:
        case kGfxOp_CreateRenderSurfaceTexture:
        case kGfxOp_CreateColorRenderSurfacePlatform:
        case kGfxOp_CreateDepthRenderSurfacePlatform:
        case kGfxOp_AllocRenderSurface:
        case kGfxOp_DeallocRenderSurface: return kPolicyClientCustom | kPolicyWorkerCustom | Both;
        // The client's own operation carries the behaviour of this whole group. The entry asks for
        // no publish, reply or worker handler, and it does not say whether an operation writes a
        // command; that has to be read in the operation itself.
        case kGfxOp_DestroyRenderSurface:
        case kGfxOp_MarkActiveSurfacesRestoreExpected:
        case kGfxOp_MarkSurfaceRestoreExpected:
        case kGfxOp_GetActiveRenderColorSurface:
        case kGfxOp_GetActiveRenderDepthSurface:
        case kGfxOp_GetActiveRenderTargetCount:
        case kGfxOp_GetActiveRenderTargetWidth:
        case kGfxOp_GetActiveRenderTargetHeight:
        case kGfxOp_RenderSurfaceStructMemorySize:
        case kGfxOp_GetSRGBWrite:
        case kGfxOp_GetWireframe:
        case kGfxOp_GetStereoViewport:
        case kGfxOp_GetViewport:
        case kGfxOp_IsScissorEnabled:
        case kGfxOp_GetScissorRect:
        case kGfxOp_IsShaderActive:
        case kGfxOp_GetVertexDeclaration:
        case kGfxOp_SetGlobalStencilRefBits:
        case kGfxOp_BeginBufferWrite:
        case kGfxOp_IsThreaded:
        case kGfxOp_IsValidState:
        case kGfxOp_HandleInvalidState:
        case kGfxOp_ResetDynamicResources:
        case kGfxOp_GetNextCPUFence:
        case kGfxOp_WaitOnCPUFence:
        case kGfxOp_BeginDisplayListRecording:
        case kGfxOp_EndDisplayListRecording:
        case kGfxOp_BeforeDrawCall:
        case kGfxOp_WakeWorker:
        case kGfxOp_GetNativeGfxDevice:
        case kGfxOp_GetNativeTexturePointer:
        case kGfxOp_GetNativeRenderBufferPointer:
        case kGfxOp_HasActiveRandomWriteTargets:
        case kGfxOp_GetBackBufferIndex:
        case kGfxOp_ActivateDisplay:
        case kGfxOp_DefersAsyncJobSync:
        case kGfxOp_CopyContextDataFrom:
        case kGfxOp_CreateDynamicVBO:
        case kGfxOp_PresentFrameToDisplays:
        case kGfxOp_SetInvertProjectionMatrix:
        case kGfxOp_SetSRGBWrite:
        case kGfxOp_SetUserBackfaceMode:
        case kGfxOp_SetForceCullMode:
        case kGfxOp_SetWireframe:
        case kGfxOp_SetStereoViewport:
        case kGfxOp_SetViewport:
        case kGfxOp_SetScissorRect:
        case kGfxOp_DisableScissor:
        case kGfxOp_SetRandomWriteTargetTexture:
        case kGfxOp_SetRandomWriteTargetBuffer:
        case kGfxOp_ClearRandomWriteTargets:
        case kGfxOp_SetSinglePassStereo:
        case kGfxOp_ResetFrameStats:
        case kGfxOp_SetActiveDisplay:
        case kGfxOp_DestroyComputeBuffer:
        case kGfxOp_ImmediateEnd: return kPolicyClientCustom;
        // Frame boundaries request no publish of their own, whereas PresentFrame below publishes
        // on both sides.
        case kGfxOp_BeginFrame:
        case kGfxOp_EndFrame: return kPolicyClientCustom;
        case kGfxOp_BeginFrameStats:
        case kGfxOp_EndFrameStats: return kPolicyClientCustom | kPolicyWorkerCustom;
        case kGfxOp_PresentFrame: return kPolicyClientCustom | kPolicyWorkerCustom | Both;
        case kGfxOp_RegisterNativeTexture:
        case kGfxOp_UnregisterNativeTexture: return Pub;
        // The uploads share one path: a command in either mode, custom code on both sides, and
        // scratch data that the worker frees once the command is done. The set adds up to 0x18D6.
        case kGfxOp_UploadTexture2D:
        case kGfxOp_UploadTextureSubData2D:
        case kGfxOp_UploadTextureCube:
        case kGfxOp_UploadTexture3D:
        case kGfxOp_UploadTexture2DArray:
            return kPolicyTestEither | kPolicyClientCustom | kPolicyWorkerCustom | kPolicyNotReplayable | Both |
                   kPolicyWorkerFreeScratch;
        // Differs from the uploads above only in its mode test: without kPolicyTestEither the
        // serialize test applies.
        case kGfxOp_UploadSparseTextureTile:
            return kPolicyClientCustom | kPolicyWorkerCustom | kPolicyNotReplayable | Both | kPolicyWorkerFreeScratch;
        case kGfxOp_DeleteTexture: return kPolicyClientCustom | Both;
        case kGfxOp_CopyTextureRegion:
        case kGfxOp_CopyTextureElement:
        case kGfxOp_CopyTexture: return kPolicyTestEither | kPolicyNotReplayable | WPub;
        // The client waits here, unlike in the state creations above, which return a record
        // without a reply.
        case kGfxOp_CreateSparseTexture:
            return kPolicyClientCustom | kPolicyWorkerCustom | kPolicyNotReplayable | Both | kPolicyReply;
        // The reply makes the client wait until the worker has reached this command, and so has
        // gone through those written before it.
        case kGfxOp_FinishRendering: return Pub | kPolicyReply;
        case kGfxOp_InsertCPUFence:
        case kGfxOp_AcquireThreadOwnership:
        case kGfxOp_ReleaseThreadOwnership: return kPolicyTestThreaded | kPolicyClientCustom | kPolicyWorkerCustom;
        // A vertex publishes, which also makes the attributes written before it readable. The
        // attribute calls below can therefore leave out the client's publish.
        case kGfxOp_ImmediateVertex: return Both;
        case kGfxOp_ImmediateNormal:
        case kGfxOp_ImmediateColor:
        case kGfxOp_ImmediateTexCoord:
        case kGfxOp_ImmediateTexCoordForUnit: return WPub;
        case kGfxOp_ImmediateBegin: return kPolicyClientCustom | kPolicyWorkerCustom | Pub;
        // The reply holds the client until the worker has handled the request, so the call does
        // not return ahead of its result.
        case kGfxOp_CaptureScreenshot:
        case kGfxOp_ReadbackImage: return kPolicyClientCustom | kPolicyWorkerCustom | Both | kPolicyReply;
        case kGfxOp_SetActiveContext: return kPolicyClientCustom | kPolicyWorkerCustom | Pub | kPolicyReply;
        // Names need no prompt delivery: nothing is published, so they become readable with a
        // later publish.
        case kGfxOp_SetTextureName:
        case kGfxOp_SetRenderSurfaceName:
        case kGfxOp_SetBufferName:
        case kGfxOp_SetGpuProgramName: return kPolicyNotReplayable;
        // Setting data needs no reply, and the worker frees the scratch copy; reading data back,
        // in the next case, has to wait for the worker.
        case kGfxOp_SetComputeBufferData:
            return kPolicyClientCustom | kPolicyWorkerCustom | kPolicyNotReplayable | Pub | kPolicyWorkerFreeScratch;
        case kGfxOp_GetComputeBufferData: return kPolicyClientCustom | kPolicyWorkerCustom | Both | kPolicyReply;
        case kGfxOp_CreateComputeProgram:
            return kPolicyClientCustom | kPolicyWorkerCustom | kPolicyNotReplayable | Pub | kPolicyWorkerFreeScratch;
        // Destroying a program or handling its constant buffers leaves the client's publish to a
        // later command, unlike creating a program.
        case kGfxOp_DestroyComputeProgram:
        case kGfxOp_CreateComputeConstantBuffers:
        case kGfxOp_DestroyComputeConstantBuffers: return kPolicyClientCustom | kPolicyWorkerCustom | WPub;
        case kGfxOp_ResolveComputeProgramResources:
            return kPolicyClientCustom | kPolicyWorkerCustom | Pub | kPolicyReply;
        // Unlike the other entries that free scratch data, these do not mark a recording as not
        // replayable.
        case kGfxOp_UpdateComputeConstantBuffers:
        case kGfxOp_SetComputeProgramUniform:
            return kPolicyClientCustom | kPolicyWorkerCustom | Both | kPolicyWorkerFreeScratch;
        case kGfxOp_UpdateComputeResources: return kPolicyClientCustom | kPolicyWorkerCustom | WPub;
        case kGfxOp_SetComputeProgram:
        case kGfxOp_DispatchComputeProgram:
        case kGfxOp_DispatchComputeProgramIndirect: return kPolicyClientCustom;
        // Starting an upload only publishes it; the sync operation below is the one that waits for
        // the worker.
        case kGfxOp_AsyncResourceUpload: return Pub;
        case kGfxOp_SyncAsyncResourceUpload: return Pub | kPolicyReply;
        case kGfxOp_ExecuteAsync:
        case kGfxOp_SynchronizeStats: return kPolicyClientCustom | kPolicyWorkerCustom;
        // The result is 0: a command under the serialize test, with no publish, reply or custom
        // code. A new operation lands here without any diagnostic, so one that returns a result or
        // needs its own handler must get a case above.
        default: return kPolicyTestSerialize;
    }
}

// True when at least one of the given bits is set. Passing two flags at once asks for either, not
// both: publish | reply is already true for an operation that only publishes.
constexpr bool HasGfxPolicy(int op, uint32_t flag) { return (GetGfxCommandPolicy(op) & flag) != 0; }

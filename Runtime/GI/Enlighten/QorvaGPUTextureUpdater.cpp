/*
 * Holds one output's write target, size and row pitch for the solver to fetch through the
 * interface's getters. The destination memory stays the caller's, as nothing here frees it.
 */
#include "GI/Enlighten/QorvaGPUTextureUpdater.h"

#include "Foundation/Memory/MemoryManager.h"

QorvaGPUTextureUpdater::QorvaGPUTextureUpdater(int32_t rowPitch, void* destination, int32_t width, int32_t height, int32_t colorSpace,
                                               int32_t outputIndex)
{
    // IsKind compares against this value, so as set here it answers true to 3 alone.
    m_Kind = 3;
    m_RowPitch = rowPitch;
    m_Width = width;
    m_Height = height;
    m_Destination = destination;
    m_ColorSpace = colorSpace;
    m_Constant = 5;
    m_OutputIndex = outputIndex;
}

QorvaGPUTextureUpdater* QorvaGPUTextureUpdater::Create(int32_t rowPitch, void* destination, int32_t width, int32_t height, int32_t colorSpace,
                                                       int32_t outputIndex)
{
    return QORVA_NEW(QorvaGPUTextureUpdater, kMemGI)(rowPitch, destination, width, height, colorSpace, outputIndex);
}

void QorvaGPUTextureUpdater::Release() { QORVA_DELETE(this, kMemGI); }

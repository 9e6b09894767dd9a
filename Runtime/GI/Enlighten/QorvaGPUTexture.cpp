/*
 * Ties an updater's life to its texture, which takes the updater over and releases it before
 * deleting itself.
 */
#include "GI/Enlighten/QorvaGPUTextureUpdater.h"

#include "Foundation/Memory/MemoryManager.h"

QorvaGPUTexture* QorvaGPUTexture::Create(QorvaGPUTextureUpdater* updater) { return QORVA_NEW(QorvaGPUTexture, kMemGI)(updater); }

void QorvaGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    QORVA_DELETE(this, kMemGI);
}

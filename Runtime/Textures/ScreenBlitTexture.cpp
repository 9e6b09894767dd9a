/*
 * Builds the texture object that carries the screen's size: Create allocates and registers it, and
 * SetScreenSize keeps its dimensions and texel size in step.
 */
#include "Textures/ScreenBlitTexture.h"

#include "Foundation/Memory/MemoryManager.h"

ScreenBlitTexture::ScreenBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

ScreenBlitTexture* ScreenBlitTexture::Create()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(ScreenBlitTexture), 16);
    ScreenBlitTexture* texture = new (memory) ScreenBlitTexture(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->SetHideFlags(61);
    return texture;
}

void ScreenBlitTexture::SetScreenSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    // An axis of zero or less takes 1 instead of dividing by zero; 1920 gives about 0.00052.
    SetTexelSize(width > 0 ? 1.0f / float(width) : 1.0f, height > 0 ? 1.0f / float(height) : 1.0f);
}

/*
 * Each Release() drops one reference, and the call that drops the last one frees the sheet, so a
 * caller must not use it afterwards.
 */
#include "GfxDevice/SharedShaderPropertySheet.h"

#include "Foundation/Memory/MemoryManager.h"

void SharedShaderPropertySheet::Release()
{
    if (DropRef())
    {
        SharedShaderPropertySheet* self = this;
        QORVA_DELETE(self, kMemShader);
    }
}

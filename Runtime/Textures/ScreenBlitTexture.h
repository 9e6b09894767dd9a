#pragma once
// The texture that stands for the screen in the present blit's material: it has no pixels of its
// own (the device binds the frame it presents), only the screen's size and texel size, which the
// blit shader reads. Made by the screen manager (Input/ScreenManager.h), with the object system's
// base label and hidden from saving and the hierarchy.

#include "Textures/Texture.h"

class ScreenBlitTexture : public Texture
{
public:
    ScreenBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode);

    // A new one, registered with the object system (hide flags 61).
    static ScreenBlitTexture* Create();

    // The screen's size; the texel size becomes its reciprocals.
    void SetScreenSize(int width, int height);

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImageImpl(ImageReference*, ImageReference::BlitMode, bool, int) const override { return false; }

private:
    int m_Width = 0;
    int m_Height = 0;
};

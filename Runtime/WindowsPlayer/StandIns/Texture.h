#pragma once
// STAND-IN until the texture classes land: the texture base as far as the video textures need it
// (a named object whose picture size the concrete class reports).

#include "Objects/BaseClasses/EditorExtension.h"

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject)
public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
};

#pragma once
// What the immediate-mode GUI draws through: the 16 x 16 clip texture (an opaque 14 x 14 interior
// inside a one-texel transparent border, the global "_GUIClipTexture") and the blit, blend and text
// materials, made on first use and kept; and the built-in GUI font and skin.

class Font;
class Material;
class Texture2D;
struct MonoObject;

Texture2D* GetGUIClipTexture();

Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUITextMaterial();
// "Arial.ttf" from the built-in resources; logs "Couldn't load default font or font material!" and
// gives null while it is missing.
Font* GetBuiltinGUIFont();
// The managed object of the built-in skin "GameSkin/GameSkin.guiskin"; null when the player's
// resources have none (the managed GUI then makes its own).
MonoObject* GetBuiltinGUISkin();

#pragma once
// The immediate-mode GUI test game: its scene: a black camera picture, an object whose OnGUI script draws a label and a
// button, and the spinner script that takes the screen shot.

#include "DemoFileWriter.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;
class ScriptMapper;
class Shader;

namespace demogui
{
const int kPictureWidth = 640;
const int kPictureHeight = 480;
// The label (the default skin's label style: white text on the built-in font, padding 3) and the
// button (DemoGUIScript.cs's style: a generated 16 x 16 background nine-sliced with borders 4, black
// text centred), in GUI points from the top-left corner.
const int kLabelX = 40, kLabelY = 40, kLabelWidth = 200, kLabelHeight = 30;
const int kButtonX = 40, kButtonY = 100, kButtonWidth = 160, kButtonHeight = 40;
const int kBackgroundSize = 16;
const int kBorder = 4;
// The button's background texel (x, y), row 0 at the bottom: the 4-texel frame is (40, 60, 200),
// the inside (230, 200, 60); every texel opaque.
const char* const kButtonText = "Press";
// The disabled copy of the button (no text) and the image-only label (default label style, padding 3:
// the image scaled to the 14-point content height, at the content rectangle's corner).
const int kDisabledX = 340, kDisabledY = 100;
const int kImageLabelX = 340, kImageLabelY = 160, kImageLabelHeight = 20;
// The window (its own style: a generated 16 x 16 background, a 4-texel frame of (120, 40, 40) around
// (20, 90, 30), nine-sliced with borders 4, padding 4, the white title centred at the top); its
// function draws the label "Inside" (default label style) at (8, 24) in the window, and its title bar
// (the top 20 points) drags it.
const int kWindowX = 40, kWindowY = 160, kWindowWidth = 240, kWindowHeight = 70;
const char* const kWindowTitle = "Window";
const char* const kWindowLabel = "Inside";
const int kWindowLabelX = 8, kWindowLabelY = 24;
// One style drawn hovered, hovered and active, and on: 40 x 40 each at y 260, from x 340, 60 apart;
// every state a 16 x 16 background with a 4-texel frame, nine-sliced with borders 4.
const int kStatesX = 340, kStatesY = 260, kStatesSide = 40, kStatesStep = 60;

// The built-in skin "GameSkin/GameSkin.guiskin" (11000, a GUISkin whose styles are GUIStyle fields)
// and its textures 11001 .. 11026, each 16 x 16 with a 4-texel frame around an inside colour that
// SkinTextureFrame and SkinTextureInside give by index (0 is "box"). The default skin's box, button,
// toggle, label (white text, padding 3, wrapping) and window styles use them.
const int64_t kSkinLocalID = 11000;
const int64_t kSkinTextureLocalID = 11001;
const int kSkinTextureCount = 26;
const int kSkinTextureSize = 16;
const int kSkinBox = 0;
const int kSkinTextField = 23, kSkinTextFieldOn = 24, kSkinTextFieldHover = 25;
struct SkinColour
{
    uint8_t r, g, b;
};
inline SkinColour SkinTextureFrame(int index) { return SkinColour{uint8_t(30 + 8 * index), uint8_t(200 - 5 * index), 90}; }
inline SkinColour SkinTextureInside(int index) { return SkinColour{uint8_t(220 - 6 * index), uint8_t(40 + 7 * index), 160}; }
// A box of the default skin, drawn by the script (no text).
const int kBoxX = 560, kBoxY = 40, kBoxWidth = 60, kBoxHeight = 40;

// Text drawn with a selection (the label style: white, padding 3): "one\ntwo\nthree" selected from
// index 1 to 10 in (340, 330, 200, 70), selection colour (51, 102, 153); "one" with the cursor after
// it in (340, 410, 200, 30), cursor colour (255, 153, 0), not flashing.
const int kFieldX = 340, kFieldY = 330, kFieldWidth = 200, kFieldHeight = 70;
const int kCursorFieldY = 410, kCursorFieldHeight = 30;
// A text field of the skin (padding and border 4, white text, clipped), focused with its cursor after
// the text, which is too long for it: scrolled so that the cursor is the content's last column.
const int kTextFieldX = 40, kTextFieldY = 300, kTextFieldWidth = 120, kTextFieldHeight = 28;
const char* const kTextFieldText = "The quick brown fox jumps";
// A slider of the skin (track 12 high, border 4, texture 11009; thumb 12 x 12, texture 11011) at 0.25
// of 0..1: the thumb's left edge a quarter of the way along the track less the thumb.
const int kSliderX = 40, kSliderY = 350, kSliderWidth = 200, kSliderHeight = 12, kSliderThumb = 12;
const int kSkinSliderTrack = 8, kSkinSliderThumb = 10;
// Laid out in an area of 110 x 80 at (520, 90): an empty text field of the skin (padding 4, no
// margins) and, under it, a button of the skin with the text "Under" (padding 6 across, 3 down).
const int kEmptyAreaX = 520, kEmptyAreaY = 90, kEmptyAreaWidth = 110, kEmptyAreaHeight = 80;

void SetGUIGame(bool guiGame);
bool IsGUIGame();
// The script asset, which the managers' assets file holds.
void AddGUIScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddGUIRuntimeScript(MonoManager& mono, DemoFileWriter& managers);

// The immediate-mode GUI's three shaders (clip, clip text, blit), which every game's built-in
// resources hold.
const char* const kGUIShaderNames[3] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureBlit"};
Shader* GUIShader(int index);

// Adds the skin and its textures to the built-in resources file (every game's).
bool AddBuiltinSkin(DemoFileWriter& file, MonoScript& skinScript);

bool WriteGUILevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate);
}  // namespace demogui

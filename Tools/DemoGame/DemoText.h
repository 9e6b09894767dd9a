#pragma once
// The demo's text content: the built-in font resources ("Arial.ttf" as a dynamic Font over the
// bytes of Liberation Sans, its glyph texture, its material on "Font.shader") and the text test
// game's scene (a GUIText and a TextMesh under an orthographic camera of one pixel per unit).

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;

namespace demotext
{
// Built-in resource ids of the font's objects.
const int64_t kFontMaterialLocalID = 10100;
const int64_t kFontShaderLocalID = 10101;
const int64_t kFontLocalID = 10102;
const int64_t kFontTextureLocalID = 10103;

// The picture of the text game and where its two texts stand.
const int kPictureWidth = 640;
const int kPictureHeight = 480;
const char* const kGUITextString = "Hello, Qorva! 0123";
const float kGUITextX = 0.1f;  // viewport position of the GUIText's upper-left corner
const float kGUITextY = 0.85f;
const char* const kTextMeshString = "TextMesh jumps";
const float kTextMeshX = 96.0f;  // world position of the TextMesh's upper-left corner (pixels)
const float kTextMeshY = 200.3f;

// The counter texts that DemoTextCounter.cs writes once a second ("Count N").
const char* const kCounterCaptionName = "Counter Caption";
const float kCounterGUITextX = 0.1f;  // viewport position of the counter GUIText's upper-left corner
const float kCounterGUITextY = 0.5f;
const char* const kCounterSignName = "Counter Sign";
const float kCounterTextMeshX = 96.0f;  // world position of the counter TextMesh's upper-left corner
const float kCounterTextMeshY = 120.0f;
// The installed family the counter script makes the sign's font from, at this size.
const char* const kCounterFontFamily = "DejaVu Serif";
const int kCounterFontSize = 16;

// The text game's own switch (set from the tool's option) and its counter script asset, which the
// managers' assets file holds and the managers list among the runtime scripts.
void SetTextGame(bool textGame);
bool IsTextGame();
void AddCounterScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddCounterRuntimeScript(MonoManager& mono, DemoFileWriter& managers);

// Adds the font, its texture, its material and "Font.shader" to the built-in resources file;
// false when the font file cannot be read.
bool AddBuiltinFontResources(DemoFileWriter& file);

// The text game's scene "level0": the camera with its GUI layer, the two texts, and the spinner
// script (on an empty object) that takes the screen shot. The spinner's script asset lives in the
// managers' assets file under `spinnerLocalID`.
bool WriteTextLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                     int captureFramerate);
}  // namespace demotext

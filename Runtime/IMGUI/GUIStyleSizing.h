#pragma once
// The sizes a style wants for a content, as the managed layout asks for them: the content size
// (text from the cached layout, image scaled to the limits) plus padding, fixed sizes winning.

#include "IMGUI/GUIStyleDrawing.h"

// The colour sizes and cursor queries lay text out with: GUI colour x content colour x normal text
// colour, alpha halved when disabled.
ColorRGBAf GetGUIStyleMeasuringColor(const GUIStyle& style, const GUIState& state);

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIState& state, const GUIContent& content);
// (0, 0) limits mean none.
Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIState& state, const GUIContent& content, const Vector2f& limits);
float CalcGUIStyleHeight(const GUIStyle& style, const GUIState& state, const GUIContent& content, float width);
void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth);

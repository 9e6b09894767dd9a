#pragma once
// The text rendering module: its ITextRendering interface, the maintenance of the text mesh cache
// (per-frame drop of stale entries, flushes on scene loads, shutdown and font rebuilds).

class Font;

// The text meshes of the old glyph coordinates go: the cache is flushed and every TextMesh rebuilds.
void RefreshTextAfterFontRebuild();

// Scripts learn that a font's texture was rebuilt. The scripting side installs the call; until
// then nothing listens and nothing is told.
typedef void (*FontTextureRebuiltCallback)(Font& font);
void SetFontTextureRebuiltCallback(FontTextureRebuiltCallback callback);
void InvokeFontTextureRebuilt(Font& font);

// Player-loop hook 48 belongs to the player; the player installs the function that sets it, and the
// module's setup hands it the cache's per-frame drop of stale entries (null at cleanup).
typedef void (*TextFrameHookInstaller)(void (*hook)());
void SetTextFrameHookInstaller(TextFrameHookInstaller installer);

// The module's class registration, setup and cleanup (the module manager calls them).
void TextRenderingModuleSetup();
void TextRenderingModuleCleanup();
void RegisterTextRenderingClasses();

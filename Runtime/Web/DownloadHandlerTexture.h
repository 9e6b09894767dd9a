#pragma once
// The download handler that makes a Texture2D of the body: kept like the buffer handler's, decoded
// on the job thread when the body is complete (PNG, JPEG, or the placeholder picture for anything
// else) and registered by a main-thread job that the completion waits for.

#include "Web/DownloadHandler.h"

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}

    // An empty body makes no texture and leaves the handler not done.
    void OnCompleteContent() override;
    // The texture once done (null before).
    Texture2D* GetTexture() const { return IsDone() ? m_Texture : nullptr; }
    bool IsNonReadable() const { return m_NonReadable; }

private:
    Texture2D* m_Texture = nullptr;
    bool m_NonReadable;
};

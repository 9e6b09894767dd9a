#pragma once
// The objects through which the solver writes one output of one system straight into the CPU copy
// of its atlas texture.

#include "Platform/GIKit/GIKit.h"

class QorvaGPUTextureUpdater : public Enlighten::ITextureUpdater
{
public:
    QorvaGPUTextureUpdater(int32_t rowPitch, void* destination, int32_t width, int32_t height, int32_t colorSpace, int32_t outputIndex);
    static QorvaGPUTextureUpdater* Create(int32_t rowPitch, void* destination, int32_t width, int32_t height, int32_t colorSpace,
                                          int32_t outputIndex);
    void Release() override;
    void Destroy() override {}
    void* GetTextureDestination() override { return m_Destination; }
    int32_t GetRowPitch() override { return m_RowPitch; }
    int32_t QueryZero() override { return 0; }
    int32_t QueryOne() override { return 1; }
    void NotifyA() override {}
    void NotifyB() override {}
    void NotifyC() override {}
    void NotifyD() override {}
    bool IsKind(int32_t kind) override { return kind == m_Kind; }
    // Public for the engine's allocator; the kit releases through Release.
    ~QorvaGPUTextureUpdater() override {}
};

class QorvaGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit QorvaGPUTexture(QorvaGPUTextureUpdater* updater) : m_Updater(updater) {}
    static QorvaGPUTexture* Create(QorvaGPUTextureUpdater* updater);
    void Release() override;
    void Destroy() override {}
    Enlighten::ITextureUpdater* GetUpdater() override { return m_Updater; }
    ~QorvaGPUTexture() override {}

private:
    QorvaGPUTextureUpdater* m_Updater;
};

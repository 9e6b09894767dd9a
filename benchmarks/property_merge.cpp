// Per-draw property additions: 64 floats, vectors and matrices (in turn, as the per-object state
// writes them) added to a reused PendingPropertySheet and merged once, against the anchor, the same
// 64 additions made directly on a reused ShaderPropertySheet (each moving the later entries), in
// the same run. Both sheets are cleared keeping their memory between batches, as the batcher does.
#include <benchmark/benchmark.h>

#include "GfxDevice/ShaderPropertySheet.h"

namespace
{
const int kAdditions = 64;

Tinctor::FastPropertyName Id(int index)
{
    Tinctor::FastPropertyName name;
    name.index = index;
    return name;
}

// The values of one batch, made once so that both sides time only the sheet's work.
struct Batch
{
    Matrix4x4f matrices[kAdditions];
    Vector4f vectors[kAdditions];
    float floats[kAdditions];
    Batch()
    {
        for (int i = 0; i < kAdditions; ++i)
        {
            for (int k = 0; k < 16; ++k)
                matrices[i][k] = float(i + k);
            vectors[i] = Vector4f(float(i), 1, 2, 3);
            floats[i] = float(i) * 0.5f;
        }
    }
};

template <class AddFloat, class AddVector, class AddMatrix>
void AddSeries(const Batch& batch, AddFloat addFloat, AddVector addVector, AddMatrix addMatrix)
{
    // Matrices first in each group of three, then vectors, then floats: each later addition goes
    // into a lower range, the order that makes direct additions move the most.
    for (int i = 0; i < kAdditions; ++i)
    {
        switch (i % 3)
        {
            case 0: addMatrix(Id(100 + i), batch.matrices[i]); break;
            case 1: addVector(Id(100 + i), batch.vectors[i]); break;
            default: addFloat(Id(100 + i), batch.floats[i]); break;
        }
    }
}
}  // namespace

static void BM_PendingSheet_64AdditionsMergedOnce(benchmark::State& state)
{
    PendingPropertySheet sheet(kMemTempJobAlloc);
    const Batch batch;
    for (auto _ : state)
    {
        AddSeries(batch, [&](Tinctor::FastPropertyName n, float v) { sheet.SetFloatPending(n, v, kShaderPropFlagAppend); },
                  [&](Tinctor::FastPropertyName n, const Vector4f& v) { sheet.SetVectorPending(n, v, kShaderPropFlagAppend); },
                  [&](Tinctor::FastPropertyName n, const Matrix4x4f& v) { sheet.SetMatrixPending(n, v, kShaderPropFlagAppend); });
        sheet.MergePendingProperties();
        benchmark::DoNotOptimize(sheet.GetNameID(kAdditions - 1));
        sheet.Clear(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAdditions);
}
BENCHMARK(BM_PendingSheet_64AdditionsMergedOnce);

static void BM_DirectSheet_64Additions(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemTempJobAlloc);
    const Batch batch;
    for (auto _ : state)
    {
        AddSeries(batch, [&](Tinctor::FastPropertyName n, float v) { sheet.SetFloat(n, v, kShaderPropFlagAppend); },
                  [&](Tinctor::FastPropertyName n, const Vector4f& v) { sheet.SetVector(n, v, kShaderPropFlagAppend); },
                  [&](Tinctor::FastPropertyName n, const Matrix4x4f& v) { sheet.SetMatrix(n, v, kShaderPropFlagAppend); });
        benchmark::DoNotOptimize(sheet.GetNameID(kAdditions - 1));
        sheet.Clear(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAdditions);
}
BENCHMARK(BM_DirectSheet_64Additions);

BENCHMARK_MAIN();

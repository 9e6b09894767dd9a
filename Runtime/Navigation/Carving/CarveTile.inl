// The triangle query of the tile surface index (a template: the collectors are small lambdas).
#pragma once

template<class F>
void QueryTriangles(const TileSurfaceIndex& index, const SurfacePolygonRecord& record, const Vector3f& boxMin, const Vector3f& boxMax, F&& collector)
{
    int32_t batch[32];
    int n = 0;
    auto report = [&](int32_t t) {
        if (n == 32)
        {
            collector(batch, n);
            n = 0;
        }
        batch[n++] = t;
    };
    if (record.nodeCount == 0)
    {
        for (int t = 0; t < record.triangleCount; ++t)
            report(record.triangleBase + t);
    }
    else
    {
        const SurfaceTreeNode* nodes = index.nodes.data() + record.nodeBase;
        int i = 0;
        while (i < record.nodeCount)
        {
            const SurfaceTreeNode& node = nodes[i];
            const bool overlap = !(boxMin.x > node.max.x || node.min.x > boxMax.x || boxMin.z > node.max.z || node.min.z > boxMax.z);
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                report(record.triangleBase + node.index);
            if (overlap || leaf)
                ++i;
            else
                i += 1 - node.index;
        }
    }
    if (n > 0)
        collector(batch, n);
}

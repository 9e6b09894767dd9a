// The kit's brute-force precompute: clusters on flat rectangles, point-to-point form factors with
// ray-cast occlusion, the environment faces seen by each cluster and each probe over a fixed
// Fibonacci set of 2,048 directions, and bilinear texel weights.
#include "GIKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
// Turns a list of rectangles and probe positions into six serialized blobs, so that the runtime
// solve has no rays to trace. Rectangles flagged as part of the system are first cut into
// clusters, and the cluster index made there is the shared key: form-factor rows, sky weights,
// texel slots and probe transfers are addressed by it. Rectangles outside the system get no
// clusters but still block rays. Visibility goes through one ray-against-rectangle test in double
// precision, and results are narrowed to float when stored. The stages must run in this order,
// because the later ones read the cluster list and the first index kept per rectangle.
const double kPi = 3.14159265358979323846;
const int kDirections = 2048;

struct V3
{
    double x, y, z;
};
V3 Make(const float* f) { return V3{f[0], f[1], f[2]}; }
V3 Add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Mul(V3 a, double s) { return V3{a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }

// Ray (o + d t, t in (tMin, tMax)) against a quad; gives t and the quad coordinates.
bool HitQuad(const PrecomputeQuad& q, V3 o, V3 d, double tMin, double tMax, double& t, double& s, double& u)
{
    const V3 e0 = Make(q.edgeU), e1 = Make(q.edgeV), n = Cross(e0, e1);
    const double denom = Dot(n, d);
    // n is not normalised, so denom grows with the rectangle's area. A value near zero means a ray
    // parallel to the plane or a rectangle without area; leaving here also keeps a zero-length
    // edge away from the divisions by squared length below.
    if (std::fabs(denom) < 1e-12)
        return false;
    // The scale of n cancels in the quotient. Callers pass unit directions, so t is a distance.
    t = Dot(n, Sub(Make(q.origin), o)) / denom;
    // The negated form also rejects a NaN t. The outputs may already be written when this returns
    // false, so they count only after a true result.
    if (!(t > tMin && t < tMax))
        return false;
    const V3 rel = Sub(Add(o, Mul(d, t)), Make(q.origin));
    // Projection on the edge over its squared length gives 0 at the origin and 1 at the far end: 1
    // unit along a 4-unit edge is 4 / 16 = 0.25. Treating the two edges separately presumes that
    // they are at right angles.
    s = Dot(rel, e0) / Dot(e0, e0);
    u = Dot(rel, e1) / Dot(e1, e1);
    return s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0;
}

// The component of largest magnitude picks the face, in the order +x, -x, +y, -y, +z, -z, and ties
// go to x, then y. For example (0.5, -0.7, 0.5) gives 3. The solver's kFaceAxes table relies on
// the same order.
int FaceOf(V3 d)
{
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x >= 0 ? 0 : 1;
    if (ay >= az)
        return d.y >= 0 ? 2 : 3;
    return d.z >= 0 ? 4 : 5;
}

// Evaluates the real spherical harmonics of bands 0 to 2: entry 0, entries 1 to 3, entries 4 to 8.
// The direction must have unit length, since y[6] has x and y folded into its constant term.
void Basis(V3 d, double* y)
{
    y[0] = 0.2820948;
    y[1] = -0.4886025 * d.y;
    y[2] = 0.4886025 * d.z;
    y[3] = -0.4886025 * d.x;
    y[4] = 1.0925485 * d.x * d.y;
    y[5] = -1.0925485 * d.y * d.z;
    y[6] = 0.9461747 * (d.z * d.z - 1.0 / 3.0);
    y[7] = -1.0925485 * d.x * d.z;
    y[8] = 0.5462742 * (d.x * d.x - d.y * d.y);
}

// The convolution factors the engine's probes carry (as its sky projection applies them).
void Factors(double* f)
{
    const double rootPi = std::sqrt(kPi), r3 = std::sqrt(3.0), r5 = std::sqrt(5.0), r15 = std::sqrt(15.0);
    // Entry k multiplies entry k of Basis, so both lists must keep one order. The minus signs at
    // 1, 3, 5 and 7 cancel those in Basis.
    const double values[9] = {1.0 / (2.0 * rootPi), -r3 / (3.0 * rootPi), r3 / (3.0 * rootPi), -r3 / (3.0 * rootPi), r15 / (8.0 * rootPi),
                              -r15 / (8.0 * rootPi), r5 / (16.0 * rootPi), -r15 / (8.0 * rootPi), r15 / (16.0 * rootPi)};
    memcpy(f, values, sizeof(values));
}

// One cell of a rectangle: quad indexes the input list, cu and cv count cells along the two edges.
// Cells are stored row by row, so the index is first + cv * clustersU + cu, which the texel and
// probe stages compute again.
struct Cluster
{
    V3 position, normal;
    double area;
    int quad, cu, cv;
};

// data() of an empty vector need not be null, so the empty case is made explicit.
template<class T> T* Array(std::vector<T>& v) { return v.empty() ? nullptr : v.data(); }
}  // namespace

// A bad size, too many clusters or a failed texture returns false with out untouched. A failed
// write also returns false, but by then out has been assigned from the streams. The pair loop
// grows with the square of the cluster count times the number of rectangles.
bool Precompute(const GeoGuid& systemId, const GeoGuid& probeSetId, const std::vector<GeoGuid>& instances,
                const std::vector<PrecomputeQuad>& quads, const std::vector<PrecomputeProbe>& probes, int32_t outputWidth,
                int32_t outputHeight, PrecomputeOutput& out)
{
    if (outputWidth <= 0 || outputHeight <= 0 || outputWidth > kMaxOutputSize || outputHeight > kMaxOutputSize)
        return false;
    std::vector<Cluster> clusters;
    // -1 marks a rectangle without clusters; the texel and probe stages test for it.
    std::vector<int> firstCluster(quads.size(), -1);
    for (size_t qi = 0; qi < quads.size(); ++qi)
    {
        const PrecomputeQuad& q = quads[qi];
        if (!q.inSystem || q.clustersU <= 0 || q.clustersV <= 0)
            continue;
        firstCluster[qi] = (int)clusters.size();
        const V3 e0 = Make(q.edgeU), e1 = Make(q.edgeV), n = Cross(e0, e1);
        const double area = Length(n) / (q.clustersU * q.clustersV);
        for (int v = 0; v < q.clustersV; ++v)
            for (int u = 0; u < q.clustersU; ++u)
            {
                // The half steps put the point at the cell's middle: with 4 cells, cell 0 sits at
                // 0.125 of the edge.
                const V3 p = Add(Make(q.origin), Add(Mul(e0, (u + 0.5) / q.clustersU), Mul(e1, (v + 0.5) / q.clustersV)));
                // The facing side follows edgeU x edgeV, so swapping the two edges turns the
                // rectangle round.
                clusters.push_back(Cluster{p, Mul(n, 1.0 / Length(n)), area, (int)qi, u, v});
            }
    }
    const int n = (int)clusters.size();
    // Tested before the n * n form-factor table is allocated.
    if (n > kMaxClusters)
        return false;
    // The end points' own rectangles are skipped, and both ends are pulled in by 1e-4 so that a
    // surface touching an end point does not block. Blocking works from either side of a
    // rectangle. A skip value of -1 matches none.
    auto occluded = [&](V3 from, V3 dir, double distance, int skipA, int skipB) {
        for (size_t qi = 0; qi < quads.size(); ++qi)
        {
            double t, s, u;
            if ((int)qi != skipA && (int)qi != skipB && HitQuad(quads[qi], from, dir, 1e-4, distance - 1e-4, t, s, u))
                return true;
        }
        return false;
    };
    std::vector<V3> directions(kDirections);
    for (int k = 0; k < kDirections; ++k)
    {
        // z takes the midpoints of 2,048 equal steps, from 2047/2048 down to -2047/2048, so the
        // poles are not hit. Equal steps in z cut equal areas from the sphere, which is why one
        // solid angle serves all directions.
        const double z = 1.0 - (2.0 * k + 1.0) / kDirections;
        // phi advances by the golden angle, about 2.4 radians, which keeps neighbouring directions
        // from lining up.
        const double r = std::sqrt(1.0 - z * z), phi = k * kPi * (3.0 - std::sqrt(5.0));
        directions[(size_t)k] = V3{r * std::cos(phi), r * std::sin(phi), z};
    }
    const double solidAngle = 4.0 * kPi / kDirections;

    // Visibility stays at 1 for each cluster, a neutral factor where the solver multiplies direct
    // light by it.
    std::vector<float> positions, normals, areas, visibility((size_t)n, 1.0f), formFactors((size_t)n * n, 0.0f), sky((size_t)n * 6, 0.0f);
    std::vector<int32_t> clusterInstance;
    std::vector<float> uv, albedo, emission;
    for (int i = 0; i < n; ++i)
    {
        const Cluster& c = clusters[(size_t)i];
        const PrecomputeQuad& q = quads[(size_t)c.quad];
        const float p[3] = {(float)c.position.x, (float)c.position.y, (float)c.position.z};
        const float nn[3] = {(float)c.normal.x, (float)c.normal.y, (float)c.normal.z};
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), nn, nn + 3);
        areas.push_back((float)c.area);
        clusterInstance.push_back(q.instance);
        // The cluster's centre in the system's albedo image (0..1).
        const double cx = q.outputRect[0] + (c.cu + 0.5) / q.clustersU * q.outputRect[2];
        const double cy = q.outputRect[1] + (c.cv + 0.5) / q.clustersV * q.outputRect[3];
        // outputRect is x, y, width, height in texels. With x = 8, width 16 and 4 cells, cell 0
        // has its centre at 8 + 0.5 / 4 * 16 = 10, and in an image 32 wide that is 0.3125.
        uv.push_back((float)(cx / outputWidth));
        uv.push_back((float)(cy / outputHeight));
        albedo.insert(albedo.end(), q.albedo, q.albedo + 3);
        emission.insert(emission.end(), q.emission, q.emission + 3);
        // Form factors: what i gathers from every j, with the row's sum kept at or below 1.
        double rowSum = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // Clusters of one rectangle share a plane and exchange no light, so their factors stay
            // 0.
            if (j == i || clusters[(size_t)j].quad == c.quad)
                continue;
            const V3 v = Sub(clusters[(size_t)j].position, c.position);
            const double r2 = Dot(v, v), r = std::sqrt(r2);
            const V3 d = Mul(v, 1.0 / r);
            const double ci = Dot(c.normal, d), cj = -Dot(clusters[(size_t)j].normal, d);
            // Both cosines must be positive, meaning that the two clusters face each other. The
            // cheap tests come first, so that rays are cast just for pairs that can exchange
            // light.
            if (ci <= 0.0 || cj <= 0.0 || occluded(c.position, d, r, c.quad, clusters[(size_t)j].quad))
                continue;
            // Adding the sender's area to pi r2 bounds the factor at short range: with both
            // cosines 1, area 1 and r = 1 it is 1 / (pi + 1), about 0.24, and as r shrinks it
            // tends to 1 instead of growing without limit.
            const double f = ci * cj * clusters[(size_t)j].area / (kPi * r2 + clusters[(size_t)j].area);
            formFactors[(size_t)i * n + j] = (float)f;
            rowSum += f;
        }
        // A row above 1 would hand on more light than arrives and could keep the solver's bounces
        // from settling. Dividing keeps the proportions: 0.9 and 0.6 become 0.6 and 0.4.
        if (rowSum > 1.0)
            for (int j = 0; j < n; ++j)
                formFactors[(size_t)i * n + j] = (float)(formFactors[(size_t)i * n + j] / rowSum);
        // The environment faces it sees (cosine-weighted, over pi).
        for (const V3& d : directions)
        {
            // The cosine integrates to pi over a hemisphere, so the six weights of an unblocked
            // cluster add up to about 1.
            const double cosine = Dot(c.normal, d);
            if (cosine > 0.0 && !occluded(c.position, d, 1e30, c.quad, -1))
                sky[(size_t)i * 6 + FaceOf(d)] += (float)(cosine * solidAngle / kPi);
        }
    }
    // Texel weights: bilinear among the four nearest cluster centres of the texel's quad.
    const size_t texels = (size_t)outputWidth * outputHeight;
    // A slot left at -1 is skipped by the solver, so uncovered texels gather nothing.
    std::vector<int32_t> texelClusters(texels * kTexelClusterSlots, -1);
    std::vector<float> texelWeights(texels * kTexelClusterSlots, 0.0f);
    Geo::GeoRGBXTexture* systemTexture = Geo::GeoRGBXTexture::Create();
    // The texture is held by a bare pointer: this exit releases it, and so does the end of the
    // function once it is written.
    if (systemTexture == nullptr || !systemTexture->Resize(outputWidth, outputHeight))
    {
        if (systemTexture != nullptr)
            systemTexture->Release();
        return false;
    }
    for (size_t qi = 0; qi < quads.size(); ++qi)
    {
        const PrecomputeQuad& q = quads[qi];
        if (firstCluster[qi] < 0)
            continue;
        for (int ty = q.outputRect[1]; ty < q.outputRect[1] + q.outputRect[3]; ++ty)
            for (int tx = q.outputRect[0]; tx < q.outputRect[0] + q.outputRect[2]; ++tx)
            {
                if (tx < 0 || ty < 0 || tx >= outputWidth || ty >= outputHeight)
                    continue;
                // Shifted by half a cluster so that whole numbers fall on cluster centres. For 8
                // texels over 4 clusters, texel 0 gives -0.25 and texel 3 gives 1.25, a quarter of
                // the way from cluster 1 to cluster 2.
                const double gs = (tx - q.outputRect[0] + 0.5) / q.outputRect[2] * q.clustersU - 0.5;
                const double gt = (ty - q.outputRect[1] + 0.5) / q.outputRect[3] * q.clustersV - 0.5;
                // At the border -0.25 floors to -1 and is raised to 0; fs is clamped to 0 as well,
                // so the texel takes the edge cluster whole.
                const int s0 = std::max(0, std::min((int)std::floor(gs), q.clustersU - 1));
                const int t0 = std::max(0, std::min((int)std::floor(gt), q.clustersV - 1));
                const int s1 = std::min(s0 + 1, q.clustersU - 1), t1 = std::min(t0 + 1, q.clustersV - 1);
                const double fs = std::max(0.0, std::min(1.0, gs - s0)), ft = std::max(0.0, std::min(1.0, gt - t0));
                const size_t t = ((size_t)ty * outputWidth + tx) * kTexelClusterSlots;
                const int ids[4] = {t0 * q.clustersU + s0, t0 * q.clustersU + s1, t1 * q.clustersU + s0, t1 * q.clustersU + s1};
                // Same order as ids, and the four weights sum to 1. At the far border s1 equals
                // s0, so one cluster fills two slots and its shares add up.
                const double ws[4] = {(1 - fs) * (1 - ft), fs * (1 - ft), (1 - fs) * ft, fs * ft};
                for (int k = 0; k < 4; ++k)
                {
                    texelClusters[t + k] = firstCluster[qi] + ids[k];
                    texelWeights[t + k] = (float)ws[k];
                }
                systemTexture->GetPixels()[(size_t)ty * outputWidth + tx] = 0xff7f7f7fu;
            }
    }
    // Probes: the radiance each direction brings, from a cluster or from the environment.
    double factors[9];
    Factors(factors);
    const int p = (int)probes.size();
    // Laid out by probe, then cluster or face, then nine coefficients.
    std::vector<float> clusterTransfer((size_t)p * n * 9, 0.0f), environmentTransfer((size_t)p * 6 * 9, 0.0f);
    for (int pi = 0; pi < p; ++pi)
    {
        const V3 o = Make(probes[(size_t)pi].position);
        for (const V3& d : directions)
        {
            double best = 1e30, bs = 0, bu = 0;
            int hit = -1;
            for (size_t qi = 0; qi < quads.size(); ++qi)
            {
                double t, s, u;
                // best is passed as the far limit, so each accepted hit is nearer than the last
                // and the loop ends on the nearest rectangle.
                if (HitQuad(quads[qi], o, d, 1e-4, best, t, s, u))
                {
                    best = t;
                    hit = (int)qi;
                    bs = s;
                    bu = u;
                }
            }
            double y[9];
            Basis(d, y);
            if (hit < 0)
            {
                for (int k = 0; k < 9; ++k)
                    environmentTransfer[((size_t)pi * 6 + FaceOf(d)) * 9 + k] += (float)(y[k] * solidAngle * factors[k]);
                continue;
            }
            const PrecomputeQuad& q = quads[(size_t)hit];
            // A rectangle without clusters hides what lies behind it but has no light of its own
            // to send.
            if (firstCluster[(size_t)hit] < 0)
                continue;
            const V3 qn = Cross(Make(q.edgeU), Make(q.edgeV));
            if (Dot(qn, d) >= 0.0)
                continue;  // the back of a surface sends nothing
            // A hit on the far edge has a coordinate of exactly 1, which would index one cell too
            // many: with 4 cells, 0.6 gives 2, while 1.0 gives 4 and is held at 3.
            const int cu = std::min((int)(bs * q.clustersU), q.clustersU - 1), cv = std::min((int)(bu * q.clustersV), q.clustersV - 1);
            const int j = firstCluster[(size_t)hit] + cv * q.clustersU + cu;
            for (int k = 0; k < 9; ++k)
                clusterTransfer[((size_t)pi * n + j) * 9 + k] += (float)(y[k] * solidAngle * factors[k]);
        }
    }

    // Array takes a non-const vector, hence the copy.
    std::vector<GeoGuid> instanceList = instances;
    InputWorkspace iws;
    iws.systemId = systemId;
    iws.clusterCount = n;
    // The structures point into the local vectors, which must not be resized before the writes
    // below.
    iws.positions = Array(positions);
    iws.normals = Array(normals);
    iws.areas = Array(areas);
    PrecomputedVisibilityData vis;
    vis.systemId = systemId;
    vis.clusterCount = n;
    vis.lightVisibility = Array(visibility);
    ClusterAlbedoWorkspaceMaterialData caw;
    caw.systemId = systemId;
    caw.clusterCount = n;
    caw.instanceCount = (int32_t)instanceList.size();
    caw.instanceGuids = Array(instanceList);
    caw.clusterInstance = Array(clusterInstance);
    caw.clusterUV = Array(uv);
    caw.defaultAlbedo = Array(albedo);
    caw.defaultEmission = Array(emission);
    RadSystemCore core;
    core.systemId = systemId;
    core.outputWidth = outputWidth;
    core.outputHeight = outputHeight;
    core.clusterCount = n;
    core.formFactors = Array(formFactors);
    core.skyWeights = Array(sky);
    core.texelClusters = Array(texelClusters);
    core.texelWeights = Array(texelWeights);
    RadProbeSetCore rpc;
    rpc.probeSetId = probeSetId;
    rpc.systemId = systemId;
    rpc.probeCount = p;
    rpc.clusterCount = n;
    rpc.clusterTransfer = Array(clusterTransfer);
    rpc.environmentTransfer = Array(environmentTransfer);
    Geo::MemoryStream a, b, c, d, e, f;
    // Writers after a failing one are not run. The result is kept in ok so that the texture is
    // released either way.
    const bool ok = WriteInputWorkspace(iws, a) && WritePrecomputedVisibilityData(vis, b) && WriteClusterAlbedoWorkspaceMaterialData(caw, c) &&
                    WriteRadSystemCore(core, d) && WriteRadProbeSetCore(rpc, e) && systemTexture->WriteToStream(f);
    systemTexture->Release();
    out.inputWorkspace = a.GetData();
    out.visibility = b.GetData();
    out.materialData = c.GetData();
    out.core = d.GetData();
    out.probeSetCore = e.GetData();
    out.systemTexture = f.GetData();
    return ok;
}
}  // namespace Enlighten

// The billboard writers: one vertex loop per render mode, path (full: pivot or 3D size; uniform:
// neither) and rotation kind, chosen once per system. Every loop computes the corner offsets its
// own way and hands them to one writer of positions, normals, colours and texture coordinates.
#include "Particles/Rendering/ParticleRenderData.h"

#include "Math/Rotations.h"
#include "Particles/ParticleBuffer.h"

#include <cmath>
#include <cstring>

// Turns a system's particles into quads of four vertices each and supplies the index pattern that
// draws a quad as two triangles. GenerateBillboardGeometry gathers the channels and render arrays
// into one BillboardInputs, picks a loop by render mode, path and rotation kind, and runs it from
// `start` to the last particle. Each loop clamps the size, builds corners relative to the
// particle's world position and hands them to WriteQuad, which adds that position back. Corners
// run around the quad's edge, an order the texture coordinates and WriteQuadIndices also count on.
// Nothing is kept between calls.
void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out)
{
    // Elements of out are stored while a and b are still being read, so out must be a different
    // matrix from both.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
}

// Two triangles per quad, 0-1-2 and 0-2-3, sharing the diagonal from vertex 0 to vertex 2: quad 1
// gives 4, 5, 6, 4, 6, 7. The caller provides room for 6 × quads indices.
void WriteQuadIndices(uint16_t* out, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q)
    {
        // Sixteen bits reach as far as quad 16383, whose last vertex is 65535; a larger count
        // would wrap back to vertex 0.
        const uint16_t v = uint16_t(q * 4);
        out[0] = v;
        out[1] = uint16_t(v + 1);
        out[2] = uint16_t(v + 2);
        out[3] = v;
        out[4] = uint16_t(v + 2);
        out[5] = uint16_t(v + 3);
        out += 6;
    }
}

namespace
{
// Uniform kinds build one matrix from the first particle drawn and use it for the whole run;
// per-particle kinds build one inside the loop. The 2D kinds turn about z alone and accept a
// missing z channel.
enum BillboardRotation
{
    kRotation3DUniform,
    kRotation3DPerParticle,
    kRotation2DUniform,
    kRotation2DPerParticle
};

// A zero vector stays zero instead of dividing by zero, so a quad of no size ends up with the
// plain normal offset as its normal rather than NaN.
inline Vector3f Unit(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

inline Vector3f Mul(const Matrix3x3f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

// diag(scale.x, scale.z, scale.y) × b: the world y axis of the quads takes the z scale.
Matrix3x3f ScaleRows(const Vector3f& scale, const Matrix3x3f& b)
{
    // Rows are the output axes, so the scale acts after the basis has turned the quad. A scale of
    // (2, 3, 4) multiplies rows 0, 1 and 2 by 2, 4 and 3.
    const float s[3] = {scale.x, scale.z, scale.y};
    Matrix3x3f out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = s[r] * b.Get(r, c);
    return out;
}

// What every loop reads, gathered once per call.
struct BillboardInputs
{
    const ParticleRenderParams* params;
    const ParticleRendererSettings* settings;
    const float* position[3];
    const float* velocity[3];
    const float* animatedVelocity[3];
    const float* rotation[3];  // x and y only with 3D rotation; z may be null
    const uint32_t* colors;
    const float* sizeX;
    const float* sizeY;
    const float* frames;
    uint32_t mask;
    uint32_t tilesX;
    float tileWidth, tileHeight;
    bool identityLocalToWorld;
};

// The corners of the particle's quad relative to its world position, and its two normal
// directions (vertices 2 and 3 take them negated).
struct QuadCorners
{
    Vector3f corner[4];
    Vector3f d0, d1;
};

// Half extents after the screen-size clamp (the ratio of x to y kept).
__attribute__((always_inline)) inline void ClampedHalfSize(const BillboardInputs& in, const Vector3f& p, float sx, float sy, float& hx, float& hy)
{
    const ParticleRenderParams& pr = *in.params;
    // The depth row is applied to the simulation space position, before localToWorld, so callers
    // pass `p` and not `w`. Both limits are linear in this depth. For sizes 2 and 1 with limits 0
    // and 1, the larger size 2 gives h = 1, the upper limit cuts it to 0.5, and the half extents
    // become 0.5 and 0.25.
    const float z = pr.depthRow[0] * p.x + pr.depthRow[1] * p.y + pr.depthRow[2] * p.z + pr.depthRow[3];
    const float minLimit = z * pr.sizeLimitScale.x + pr.sizeLimitBias.x;
    const float maxLimit = z * pr.sizeLimitScale.y + pr.sizeLimitBias.y;
    const float m = sy > sx ? sy : sx;
    float h;
    // A negative or NaN lower limit collapses the quad to nothing. NaN needs its own test, since
    // every ordered comparison with it is false and it would otherwise fall through to the else
    // branch.
    if (minLimit < 0.0f || std::isnan(minLimit))
        h = 0.0f;
    else
        h = 0.5f * (minLimit > m ? minLimit : m);
    // A negative upper limit means no upper clamp. The cap comes after the lower limit, so it wins
    // when the two conflict.
    if (maxLimit >= 0.0f && h > 0.5f * maxLimit)
        h = 0.5f * maxLimit;
    // A size of exactly 0 stays 0 even when the lower limit asks for more, so a particle shrunk to
    // nothing is not blown up to the minimum screen size.
    if (sx == sy)
    {
        // One size (always on the uniform path): the clamp's ratio is 1.
        hx = hy = m != 0.0f ? h : 0.0f;
    }
    else if (m != 0.0f)
    {
        hx = sx * h / m;
        hy = sy * h / m;
    }
    else
    {
        // Reached when the larger size is 0 and the other is negative; scaling by h / m would
        // divide by zero here.
        hx = hy = 0.0f;
    }
}

// Frames count from the top left tile, left to right and then down, while v grows upwards. With 4
// × 2 tiles, frame 5 is row 1, column 1: left = 0.25 and bottom = 0.5 - 0.5 = 0. The row is not
// wrapped, so the frame after the last one lies just below v = 0, where a repeating texture shows
// the top row again.
inline void TileCorners(const BillboardInputs& in, int frame, Vector2f out[4])
{
    const int tilesX = int(in.tilesX);
    const int row = frame / tilesX;
    const int col = frame - row * tilesX;
    const float left = float(col) * in.tileWidth;
    const float bottom = (1.0f - in.tileHeight) - float(row) * in.tileHeight;
    out[0] = Vector2f(left, bottom + in.tileHeight);
    out[1] = Vector2f(left + in.tileWidth, bottom + in.tileHeight);
    out[2] = Vector2f(left + in.tileWidth, bottom);
    out[3] = Vector2f(left, bottom);
}

// The one writer: positions, normals, colour, texture coordinates and tangent of a particle.
__attribute__((always_inline)) inline void WriteQuad(const BillboardInputs& in, size_t i, const Vector3f& w, const QuadCorners& q, BillboardVertex* out)
{
    static const Vector2f kDefaultUV[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
    const ParticleRenderParams& pr = *in.params;
    // With normalBend 0 all four normals equal normalOffset and the quad is lit as flat; a larger
    // bend leans each normal towards its own side of the quad.
    const Vector3f bend0 = q.d0 * pr.normalBend, bend1 = q.d1 * pr.normalBend;
    const Vector3f normals[4] = {pr.normalOffset + bend0, pr.normalOffset + bend1, pr.normalOffset - bend0, pr.normalOffset - bend1};
    Vector2f uv[4] = {kDefaultUV[0], kDefaultUV[1], kDefaultUV[2], kDefaultUV[3]};
    Vector2f next[4] = {kDefaultUV[0], kDefaultUV[1], kDefaultUV[2], kDefaultUV[3]};
    float blend = 0.0f;
    if (in.mask != 0 && in.frames != nullptr)
    {
        // The whole part of the scaled frame picks the tile and the fraction is the blend towards
        // the next one: 0.3 of 8 frames is 2.4, so tile 2 blended 0.4 towards tile 3. Bit 0 of the
        // mask puts the current tile in uv0, bit 1 puts the next tile in the tangent; a clear bit
        // leaves the whole texture there.
        const float f = in.frames[i] * pr.frameCount;
        const int fi = int(f);
        blend = f - float(fi);
        if (in.mask & 1u)
            TileCorners(in, fi, uv);
        if (in.mask & 2u)
            TileCorners(in, fi + 1, next);
    }
    const float rotation = in.rotation[2] != nullptr ? in.rotation[2][i] : 0.0f;
    const uint32_t color = in.colors[i];
    for (int k = 0; k < 4; ++k)
    {
        BillboardVertex& v = out[k];
        v.position = w + q.corner[k];
        v.normal = normals[k];
        v.color = color;
        v.uv0 = uv[k];
        // The tangent slot carries no tangent: it holds the second texture coordinate, the blend
        // and the z rotation for the shader, so this order is part of the vertex format.
        v.tangent[0] = next[k].x;
        v.tangent[1] = next[k].y;
        v.tangent[2] = blend;
        v.tangent[3] = rotation;
    }
}

inline Vector3f Position(const BillboardInputs& in, size_t i) { return Vector3f(in.position[0][i], in.position[1][i], in.position[2][i]); }

// The world position: simulation space is world space when the system does not move with its
// transform (the identity matrix then), which the loops skip.
inline Vector3f WorldPosition(const BillboardInputs& in, const Vector3f& p)
{
    return in.identityLocalToWorld ? p : in.params->localToWorld.MultiplyPoint3(p);
}

// Angles are negated, so a positive z rotation turns the quad clockwise in its own plane. The 3D
// branch reads all three channels without a null check; GenerateBillboardGeometry picks a 3D kind
// only when all three are present.
inline Matrix3x3f RotationOf(const BillboardInputs& in, size_t i, bool threeD)
{
    if (threeD)
        return EulerToMatrix(Vector3f(-in.rotation[0][i], -in.rotation[1][i], -in.rotation[2][i]));
    const float rz = in.rotation[2] != nullptr ? in.rotation[2][i] : 0.0f;
    return EulerToMatrix(Vector3f(0.0f, 0.0f, -rz));
}

// The quad is built in its own plane, turned by the particle's rotation, then by the alignment
// basis, then scaled by particleScale. Both template arguments are constants, so the tests on them
// inside the loop cost nothing per particle.
template<bool kFull, BillboardRotation kRotation>
void BillboardLoop(const BillboardInputs& in, size_t start, size_t count, BillboardVertex* out)
{
    const ParticleRenderParams& pr = *in.params;
    const ParticleRendererSettings& st = *in.settings;
    Matrix3x3f basis;
    if (st.renderAlignment == kParticleRenderAlignmentWorld)
        basis.SetIdentity();
    else if (st.renderAlignment == kParticleRenderAlignmentLocal)
        basis = ParticleUpper3x3(pr.systemRotation);
    else
        basis = ParticleUpper3x3(pr.cameraToWorld);
    const Matrix3x3f m = ScaleRows(pr.particleScale, basis);
    const bool threeD = kRotation == kRotation3DUniform || kRotation == kRotation3DPerParticle;
    const bool uniform = kRotation == kRotation3DUniform || kRotation == kRotation2DUniform;
    Matrix3x3f t;
    // The particle at `start` stands for all the others here, which is right only when the
    // caller's uniformRotation flag holds. The range test keeps an empty run from reading its
    // rotation.
    if (uniform && start < count)
        MultiplyMatrices3x3(m, RotationOf(in, start, threeD), t);
    for (size_t i = start; i < count; ++i, out += 4)
    {
        const Vector3f p = Position(in, i);
        const Vector3f w = WorldPosition(in, p);
        const float sx = in.sizeX[i], sy = in.sizeY[i];
        float hx, hy;
        ClampedHalfSize(in, p, sx, sy, hx, hy);
        QuadCorners q;
        if (!kFull && kRotation == kRotation2DPerParticle)
        {
            // This is the product of the 2D rotation and the corners (-hx, hx) and (hx, hx)
            // written out, which spares a matrix multiplication per particle. At rz = 0 it gives
            // those corners back; at a quarter turn (s = 1, c = 0) corner 0 moves to (hx, hx).
            const float rz = in.rotation[2] != nullptr ? in.rotation[2][i] : 0.0f;
            const float s = std::sin(rz), c = std::cos(rz);
            q.corner[0] = Mul(m, Vector3f(hx * (s - c), hx * (s + c), 0.0f));
            q.corner[1] = Mul(m, Vector3f(hx * (c + s), hx * (c - s), 0.0f));
        }
        else
        {
            if (!uniform)
            {
                Matrix3x3f rotation;
                if (kRotation == kRotation2DPerParticle)
                {
                    const float rz = in.rotation[2] != nullptr ? in.rotation[2][i] : 0.0f;
                    const float s = std::sin(rz), c = std::cos(rz);
                    rotation.SetBasis(Vector3f(c, -s, 0.0f), Vector3f(s, c, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
                }
                else
                {
                    rotation = RotationOf(in, i, true);
                }
                MultiplyMatrices3x3(m, rotation, t);
            }
            if (kFull)
            {
                // The pivot is in units of the particle's size before the screen clamp, and z
                // borrows the x size. With pivot.x = 0.5 and an unclamped size of 2, px and hx are
                // both 1, so the quad spans x from 0 to 2.
                const float px = st.pivot.x * sx, py = st.pivot.y * sy, pz = st.pivot.z * sx;
                q.corner[0] = Mul(t, Vector3f(px - hx, py + hy, pz));
                q.corner[1] = Mul(t, Vector3f(px + hx, py + hy, pz));
                q.corner[2] = Mul(t, Vector3f(px + hx, py - hy, pz));
                q.corner[3] = Mul(t, Vector3f(px - hx, py - hy, pz));
            }
            else
            {
                q.corner[0] = Mul(t, Vector3f(-hx, hx, 0.0f));
                q.corner[1] = Mul(t, Vector3f(hx, hx, 0.0f));
            }
        }
        // Without a pivot the quad is centred on the particle, so opposite corners are negatives
        // of each other and two transforms are enough. The full path has to transform all four.
        if (!kFull)
        {
            q.corner[2] = -q.corner[0];
            q.corner[3] = -q.corner[1];
        }
        q.d0 = Unit(q.corner[0]);
        q.d1 = Unit(q.corner[1]);
        WriteQuad(in, i, w, q, out);
    }
}

// Works in view space, where the camera sits at the origin: the head is the particle, the tail
// trails behind it against its velocity relative to the camera, and the width is laid across both.
// Particle rotation does not turn the quad; it only reaches the shader through WriteQuad.
template<bool kFull>
void StretchedLoop(const BillboardInputs& in, size_t start, size_t count, BillboardVertex* out)
{
    const ParticleRenderParams& pr = *in.params;
    const ParticleRendererSettings& st = *in.settings;
    Matrix4x4f view;
    Matrix4x4f::Invert_General3D(pr.cameraToWorld, view);
    const Matrix3x3f e = ScaleRows(pr.particleScale, ParticleUpper3x3(pr.cameraToWorld));
    const Matrix3x3f modelView = ParticleUpper3x3(pr.modelView);
    const Vector3f cameraVelocity = pr.cameraVelocity * st.cameraVelocityScale;
    for (size_t i = start; i < count; ++i, out += 4)
    {
        const Vector3f p = Position(in, i);
        const Vector3f w = WorldPosition(in, p);
        const float sx = in.sizeX[i], sy = in.sizeY[i];
        float hx, hy;
        ClampedHalfSize(in, p, sx, sy, hx, hy);
        const Vector3f vp = view.MultiplyPoint3(w);
        const Vector3f velocity(in.velocity[0][i] + in.animatedVelocity[0][i], in.velocity[1][i] + in.animatedVelocity[1][i],
                                in.velocity[2][i] + in.animatedVelocity[2][i]);
        const Vector3f u = Mul(modelView, velocity) - cameraVelocity;
        const float qq = u.x * u.x + u.y * u.y + u.z * u.z;
        // An almost motionless particle has no usable direction: r = 0 removes the part of the
        // length that depends on size and avoids dividing by zero.
        const float r = qq > 0.00001f ? 1.0f / std::sqrt(qq) : 0.0f;
        const Vector3f dir = u * r;
        Vector3f head = vp;
        if (kFull)
            head = head + dir * (st.pivot.y * sy);
        // The tail lies sy × lengthScale behind the head along the direction, plus velocityScale
        // times the velocity itself. With speed 2, sy = 1, lengthScale = 2 and velocityScale = 0.5
        // the factor is 2 × 0.5 + 0.5 = 1.5, a streak of length 3.
        Vector3f tail = head - u * (sy * st.lengthScale * r + st.velocityScale);
        // The x and y parts of tail × head, a vector at right angles to the lines of sight to both
        // ends. Dropping z keeps the width parallel to the screen. When head and tail line up with
        // the camera the length is 0 and the quad gets no width.
        const float ax = tail.y * head.z - tail.z * head.y, ay = tail.z * head.x - tail.x * head.z;
        const float alen = std::sqrt(ax * ax + ay * ay);
        const Vector3f side = alen > 0.0f ? Vector3f(ax, ay, 0.0f) * (hx / alen) : Vector3f(0, 0, 0);
        if (kFull)
        {
            const Vector3f shift = side * (st.pivot.x * sx);
            head = head + shift;
            tail = tail + shift;
        }
        // Without a pivot the head is the particle itself, so its known world position is used
        // instead of a round trip through view space.
        const Vector3f h = kFull ? pr.cameraToWorld.MultiplyPoint3(head) : w;
        const Vector3f tl = pr.cameraToWorld.MultiplyPoint3(tail);
        const Vector3f o = Mul(e, side);
        QuadCorners q;
        // WriteQuad adds `w` to each corner, so it is taken off here. Corners 0 and 3 lie at the
        // head and 1 and 2 at the tail, which runs the texture's u axis from head to tail.
        q.corner[0] = h + o - w;
        q.corner[1] = tl + o - w;
        q.corner[2] = tl - o - w;
        q.corner[3] = h - o - w;
        q.d0 = q.d1 = Unit(o);
        WriteQuad(in, i, w, q, out);
    }
}

// Horizontal and vertical billboards: a square turned about its normal in the plane of axisA and
// axisB; on the full path the pivot moves it within that plane (x along axisA, y along axisB) and
// the two sizes stretch its diagonals.
template<bool kFull>
void PlanarLoop(const BillboardInputs& in, size_t start, size_t count, BillboardVertex* out)
{
    const ParticleRenderParams& pr = *in.params;
    const ParticleRendererSettings& st = *in.settings;
    const Matrix3x3f e = ScaleRows(pr.particleScale, ParticleUpper3x3(pr.cameraToWorld));
    for (size_t i = start; i < count; ++i, out += 4)
    {
        const Vector3f p = Position(in, i);
        const Vector3f w = WorldPosition(in, p);
        const float sx = in.sizeX[i], sy = in.sizeY[i];
        float hx, hy;
        ClampedHalfSize(in, p, sx, sy, hx, hy);
        const float rz = in.rotation[2] != nullptr ? in.rotation[2][i] : 0.0f;
        // The added eighth of a turn points e1 and e2 at the corners rather than the edges. With
        // rz = 0 and hx = hy = 1 they are about (0.707, 0.707) and (-0.707, 0.707) along axisA and
        // axisB, so the half extent measures half the diagonal here, not half the side.
        const float phi = rz + 0.78539813f;
        const float a = std::sin(phi) * hx, b = std::cos(phi) * hy;
        const Vector3f e1 = pr.axisA * b + pr.axisB * a;
        const Vector3f e2 = pr.axisB * b - pr.axisA * a;
        const Vector3f o1 = Mul(e, e1), o2 = Mul(e, e2);
        Vector3f pivot(0, 0, 0);
        if (kFull)
            pivot = Mul(e, pr.axisA * (st.pivot.x * sx) + pr.axisB * (st.pivot.y * sy));
        QuadCorners q;
        q.corner[0] = pivot + o1;
        q.corner[1] = pivot + o2;
        q.corner[2] = pivot - o1;
        q.corner[3] = pivot - o2;
        q.d0 = Unit(o1);
        q.d1 = Unit(o2);
        WriteQuad(in, i, w, q, out);
    }
}
}  // namespace

// `out` receives the particle at `start` first, so it needs 4 × (count - start) vertices, not room
// for the skipped ones. A mesh render mode, an empty range or a null output writes nothing.
void GenerateBillboardGeometry(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const ParticleBuffer& particles,
                               const ParticleRenderArrays& arrays, BillboardVertex* out, size_t start)
{
    const size_t count = particles.GetCount();
    if (settings.renderMode > kParticleRenderModeVerticalBillboard || start >= count || out == nullptr)
        return;
    BillboardInputs in;
    in.params = &params;
    in.settings = &settings;
    for (int a = 0; a < 3; ++a)
    {
        // Adding `a` relies on the x, y and z channels of each group having consecutive numbers.
        in.position[a] = particles.Channel(kParticlePositionX + a);
        in.velocity[a] = particles.Channel(kParticleVelocityX + a);
        in.animatedVelocity[a] = particles.Channel(kParticleAnimatedVelocityX + a);
        in.rotation[a] = particles.IsChannelPresent(kParticleRotationX + a) ? particles.Channel(kParticleRotationX + a) : nullptr;
    }
    in.colors = arrays.colors;
    in.sizeX = arrays.sizeX;
    in.sizeY = arrays.sizeY;
    in.frames = arrays.frames;
    in.mask = SheetChannelMask(params.sheetLayout);
    // A bitwise comparison: a matrix that equals the identity only numerically, for instance
    // through a negative zero, takes the multiplication and gets the same positions.
    in.identityLocalToWorld = std::memcmp(params.localToWorld.GetPtr(), Matrix4x4f::identity.GetPtr(), sizeof(float) * 16) == 0;
    // Tile counts of 0 (a script can store them) count as one tile.
    const uint32_t tilesX = SheetTilesX(params.sheetLayout), tilesY = SheetTilesY(params.sheetLayout);
    in.tilesX = tilesX > 0 ? tilesX : 1;
    in.tileWidth = 1.0f / float(in.tilesX);
    in.tileHeight = 1.0f / float(tilesY > 0 ? tilesY : 1);
    const Vector3f& pivot = settings.pivot;
    // A 3D size needs the full path even without a pivot, because the uniform billboard loop uses
    // hx for both directions.
    const bool full = pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z > 0.00001f || particles.Uses3DSize();
    const bool threeD = particles.Uses3DRotation() && in.rotation[0] != nullptr && in.rotation[1] != nullptr && in.rotation[2] != nullptr;
    switch (settings.renderMode)
    {
    case kParticleRenderModeBillboard:
    {
        const bool uniform = params.uniformRotation;
        if (full)
        {
            if (threeD)
                (uniform ? BillboardLoop<true, kRotation3DUniform> : BillboardLoop<true, kRotation3DPerParticle>)(in, start, count, out);
            else
                (uniform ? BillboardLoop<true, kRotation2DUniform> : BillboardLoop<true, kRotation2DPerParticle>)(in, start, count, out);
        }
        else
        {
            if (threeD)
                (uniform ? BillboardLoop<false, kRotation3DUniform> : BillboardLoop<false, kRotation3DPerParticle>)(in, start, count, out);
            else
                (uniform ? BillboardLoop<false, kRotation2DUniform> : BillboardLoop<false, kRotation2DPerParticle>)(in, start, count, out);
        }
        break;
    }
    case kParticleRenderModeStretch:
        (full ? StretchedLoop<true> : StretchedLoop<false>)(in, start, count, out);
        break;
    // The check at the top leaves only the two planar modes for this case; they differ only in the
    // axes that params supplies.
    default:
        (full ? PlanarLoop<true> : PlanarLoop<false>)(in, start, count, out);
        break;
    }
}

#pragma once
// The results of culling one camera, made on the caller's stack before culling and destroyed after
// rendering. Scene culling fills it once the renderer scene exists; until then it is empty.

struct CullResults
{
    int visibleRendererCount = 0;
};

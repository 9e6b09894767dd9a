#pragma once
// Two-dimensional improved Perlin noise (the 2002 reference, at z = 0), roughly within [-1, 1] and
// not rescaled. Symmetric in the signs of x and y; 0 at integer coordinates; wraps every 256 units.

float PerlinNoise2D(float x, float y);

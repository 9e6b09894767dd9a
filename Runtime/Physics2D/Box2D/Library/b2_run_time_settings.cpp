// Storage of Box2D's run-time solver tunables (b2_user_settings.h).
#include "box2d/b2_settings.h"

b2SolverTunables b2_solverTunables = {0.2f, 0.13962635f, 100.0f, 100.0f * 100.0f, 157.07964f, 157.07964f * 157.07964f,
                                      0.2f, 0.75f,       0.5f,   0.01f,            0.03490659f};

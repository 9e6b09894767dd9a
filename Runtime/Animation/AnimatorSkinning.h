#pragma once
// The skin-matrix callback of an Animator whose transform hierarchy was optimised away (the
// animation module installs it as gCalculateAnimatorSkinMatricesFunc).
#include "Objects/Modules/ModuleInterfaces.h"

struct MatrixPose;

// Fills the task's matrices from the Animator's global skeleton pose, root-relative and, as far as
// the mesh has bind poses, bind-pose corrected; frees the task (label "TempJobAlloc").
void CalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task);
// Frees a temporary pose that GetSkinningPose handed out.
void ReleaseSkinningPose(const MatrixPose* pose);

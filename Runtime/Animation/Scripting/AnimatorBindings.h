#pragma once
// The Animator's table of internal calls (AnimatorClipInfo's clip lookup first, then the Animator's
// calls in their fixed order), ended by a null name, as the animation module registers it.
const char* const* GetAnimatorBindingNames();

#pragma once
// Enters the legacy animation internal calls (Animation, AnimationState, the clip's events) and
// starts the cache of the managed animation classes.
void RegisterLegacyAnimationBindings();

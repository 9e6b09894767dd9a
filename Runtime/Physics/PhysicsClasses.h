#pragma once
// Enters the physics module's classes (Rigidbody, PhysicsManager, Collider and the box, sphere and
// capsule colliders) with their class hooks; PhysicsManager's initialisation starts the kit.
void RegisterPhysicsClasses();

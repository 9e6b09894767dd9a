// How the materials of two bodies in contact combine.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
float Combine(PxCombineMode::Enum mode, float a, float b)
{
    switch (mode)
    {
        // For 0.2 and 0.8, eMIN gives 0.2, eMULTIPLY 0.16 and eMAX 0.8; whatever reaches the
        // default gets the average, 0.5.
        case PxCombineMode::eMIN: return a < b ? a : b;
        case PxCombineMode::eMULTIPLY: return a * b;
        case PxCombineMode::eMAX: return a > b ? a : b;
        default: return 0.5f * (a + b);
    }
}

// Contacts mix the two actors' first materials; the higher combine mode of the two wins.
BulletMaterial* MaterialOf(const btCollisionObject* object)
{
    // The user pointer is read as an ActorCore with no type check, so a collision object that
    // reaches these functions must carry an ActorCore or null there.
    const ActorCore* actor = static_cast<const ActorCore*>(object->getUserPointer());
    return actor != nullptr && actor->shapes.size() > 0 ? actor->shapes[0]->FirstMaterial() : nullptr;
}

btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    BulletMaterial* ma = MaterialOf(a);
    BulletMaterial* mb = MaterialOf(b);
    // An object with no actor, no shapes or no first material has no combine mode to offer, so the
    // pair falls back to the product of the values Bullet holds on the objects.
    if (ma == nullptr || mb == nullptr)
        return a->getFriction() * b->getFriction();
    const PxCombineMode::Enum mode = ma->getFrictionCombineMode() > mb->getFrictionCombineMode() ? ma->getFrictionCombineMode()
                                                                                               : mb->getFrictionCombineMode();
    return Combine(mode, ma->Friction(), mb->Friction());
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    BulletMaterial* ma = MaterialOf(a);
    BulletMaterial* mb = MaterialOf(b);
    if (ma == nullptr || mb == nullptr)
        return a->getRestitution() * b->getRestitution();
    // Restitution has its own combine mode, so one contact may average its friction and still take
    // the maximum restitution.
    const PxCombineMode::Enum mode = ma->getRestitutionCombineMode() > mb->getRestitutionCombineMode()
                                         ? ma->getRestitutionCombineMode() : mb->getRestitutionCombineMode();
    return Combine(mode, ma->getRestitution(), mb->getRestitution());
}
}  // namespace bulletkit

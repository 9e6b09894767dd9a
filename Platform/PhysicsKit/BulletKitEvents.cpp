// The scene's simulation events: contacts, triggers, rest offsets and joint projection around the solver.

#include "Platform/PhysicsKit/BulletKitJoints.h"

namespace bulletkit
{
// --- simulation events ---
namespace
{
// The kit shape of a manifold point's side: the compound child it was found on.
BulletShape* ShapeOfPoint(const btCollisionObject* object, int childIndex)
{
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    if (compound == nullptr || !compound->isCompound() || childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return nullptr;
    return static_cast<BulletShape*>(compound->getChildShape(childIndex)->getUserPointer());
}

const int kMaxPointsPerManifold = 4;
}  // namespace

const BulletScene::PairEntry* BulletScene::ValidEntry(const BulletShape& a, const BulletShape& b) const
{
    const PairKey key(&a, &b);
    const PairEntry* entry = m_Pairs.Find(key.a, key.b);
    if (entry == nullptr || entry->generationA != key.a->Generation() || entry->generationB != key.b->Generation())
        return nullptr;
    return entry;
}

void BulletScene::NoteTriggersAndStripUnsolved()
{
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            if (a == nullptr || b == nullptr)
                continue;
            const PairEntry* entry = ValidEntry(*a, *b);
            if (entry != nullptr && entry->collide)
                continue;
            if (entry != nullptr && point.getDistance() <= 0)
                NoteTrigger(*a, *b, entry->pairFlags);
            manifold->removeContactPoint(i);
        }
    }
}

void BulletScene::ShiftByRestOffsets(float sign)
{
    if (sign > 0.0f)
    {
        for (int i = 0; i < m_RestShifted.size(); ++i)
            m_RestShifted[i]->m_distance1 += m_RestShifts[i];
        m_RestShifted.clear();
        m_RestShifts.clear();
        return;
    }
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        for (int i = 0; i < manifold->getNumContacts(); ++i)
        {
            btManifoldPoint& point = manifold->getContactPoint(i);
            const BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            const BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            const float rest = (a != nullptr ? a->getRestOffset() : 0.0f) + (b != nullptr ? b->getRestOffset() : 0.0f);
            if (rest == 0.0f)
                continue;
            point.m_distance1 -= rest;
            m_RestShifted.push_back(&point);
            m_RestShifts.push_back(rest);
        }
    }
}

void BulletScene::CloseJointGaps()
{
    // The locked joints' gaps the step's motion opened (a velocity that holds the frames together
    // still moves them apart as the bodies turn) are closed after the motion, as the push out of
    // overlaps closes contacts: each joint as many passes as its bodies' position iterations (the
    // most of the two), all joints in turn, until no gap is left.
    m_GapJoints.resize(0);
    int passes = 0;
    for (int i = 0; i < gJoints.size(); ++i)
    {
        BulletJointBase& joint = *gJoints[i];
        if (joint.constraint == nullptr || joint.world != m_World || joint.LockedLinearAxes() == 0)
            continue;
        PxU32 count = 0;
        for (PxRigidActor* actor : joint.actors)
            if (actor != nullptr)
                count = std::max(count, CoreOf(*actor).positionIterations);
        m_GapJoints.push_back(GapJoint{&joint, (int)count});
        passes = std::max(passes, (int)count);
    }
    for (int pass = 0; pass < passes; ++pass)
    {
        float widest = 0.0f;
        for (int i = 0; i < m_GapJoints.size(); ++i)
            if (pass < m_GapJoints[i].passes)
                widest = std::fmax(widest, m_GapJoints[i].joint->CloseLockedGap());
        if (!(widest > 1e-5f))
            break;
    }
}

void BulletScene::ProjectJoints()
{
    for (int i = 0; i < gJoints.size(); ++i)
        if (gJoints[i]->constraint != nullptr && gJoints[i]->world == m_World)
            gJoints[i]->Project();
}

void BulletScene::ForgetShape(const BulletShape* shape)
{
    // Each record set finds the shape's own records from its lists.
    m_Touching.RemoveShape(shape);
    m_Triggers.RemoveShape(shape);
    m_Pairs.RemoveShape(shape);
}

void BulletScene::ReportEvents()
{
    ReportTriggers();
    ReportContacts();
    if (m_Events == nullptr || m_BrokenJoints.size() == 0)
        return;
    btAlignedObjectArray<PxConstraintInfo> infos;
    for (int i = 0; i < m_BrokenJoints.size(); ++i)
    {
        BulletJointBase& joint = *m_BrokenJoints[i];
        infos.push_back(PxConstraintInfo{&joint.constraintObject, &joint.self, joint.self.getConcreteType()});
    }
    m_BrokenJoints.clear();
    m_Events->onConstraintBreak(&infos[0], (PxU32)infos.size());
}

void BulletScene::ReportContacts()
{
    // This step's touching shape pairs and their points, gathered from Bullet's manifolds.
    btHashMap<PairKey, CurrentTouch> current;
    btAlignedObjectArray<PxContactPairPoint> points;
    btAlignedObjectArray<PairKey> order;
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        // Points of one pair sit together: gather each pair's points of this manifold at once.
        for (int i = 0; i < manifold->getNumContacts(); ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            if (a == nullptr || b == nullptr)
                continue;
            const PairEntry* entry = ValidEntry(*a, *b);
            const PxPairFlags kNotify = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
            if (entry == nullptr || !entry->collide || !(entry->pairFlags & kNotify))
                continue;
            const PairKey key(a, b);
            CurrentTouch* touch = current.find(key);
            if (touch == nullptr)
            {
                // A moving shape comes before a static one, so that points lie on the static surface.
                const bool staticFirst = !a->Actor().dynamic && b->Actor().dynamic;
                CurrentTouch fresh = {staticFirst ? b : a, staticFirst ? a : b, entry->pairFlags, 0, 0, false};
                current.insert(key, fresh);
                order.push_back(key);
                touch = current.find(key);
            }
            // Points of a pair from another manifold (a second child pairing) are not expected;
            // a pair keeps the points of the manifold it was first seen in.
            if (touch->pointCount > 0 && touch->firstPoint + touch->pointCount != points.size())
                continue;
            if (touch->pointCount == 0)
                touch->firstPoint = points.size();
            const bool swapped = touch->shape0 != a;
            PxContactPairPoint out;
            // On the surface of shape 1.
            const btVector3 position = swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
            out.position = ToPx(position);
            out.separation = point.getDistance();
            // Bullet's normal points from B towards A; report it from shape 1 towards shape 0.
            out.normal = ToPx(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            btVector3 impulse = point.m_normalWorldOnB * point.m_appliedImpulse + point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
            out.impulse = ToPx(swapped ? -impulse : impulse);
            touch->hasImpulse = touch->hasImpulse || point.m_appliedImpulse != 0;
            points.push_back(out);
            ++touch->pointCount;
        }
    }
    static_cast<void>(kMaxPointsPerManifold);

    btAlignedObjectArray<PxContactPair> found;
    btAlignedObjectArray<PairKey> foundKeys;
    for (int i = 0; i < order.size(); ++i)
    {
        const CurrentTouch& touch = *current.find(order[i]);
        const bool persists = m_Touching.Find(order[i].a, order[i].b) != nullptr;
        PxContactPair pair;
        pair.shapes[0] = touch.shape0;
        pair.shapes[1] = touch.shape1;
        pair.events = touch.pairFlags & (persists ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND);
        pair.flags = touch.hasImpulse ? PxContactPairFlag::eHAS_IMPULSES : 0;
        pair.contactCount = (touch.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS) ? touch.pointCount : 0;
        pair.contacts = pair.contactCount ? &points[touch.firstPoint] : nullptr;
        if (pair.events != 0)
            found.push_back(pair);
    }
    btAlignedObjectArray<PxContactPair> lost;
    for (int i = 0; i < m_Touching.Size(); ++i)
    {
        const TouchEntry& e = m_Touching.At(i);
        if (current.find(PairKey(e.shape0, e.shape1)) != nullptr || !(e.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            continue;
        PxContactPair pair;
        pair.shapes[0] = e.shape0;
        pair.shapes[1] = e.shape1;
        pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
        pair.flags = 0;
        pair.contactCount = 0;
        pair.contacts = nullptr;
        lost.push_back(pair);
    }
    // The set for the next step's diff.
    m_Touching.Clear();
    for (int i = 0; i < order.size(); ++i)
    {
        const CurrentTouch& touch = *current.find(order[i]);
        TouchEntry e = {touch.shape0, touch.shape1, touch.pairFlags};
        m_Touching.Put(touch.shape0, touch.shape1, e);
    }
    if (m_Events == nullptr)
        return;
    for (int pass = 0; pass < 2; ++pass)
    {
        btAlignedObjectArray<PxContactPair>& list = pass == 0 ? found : lost;
        for (int i = 0; i < list.size(); ++i)
        {
            PxContactPairHeader header;
            header.actors[0] = list[i].shapes[0]->getActor();
            header.actors[1] = list[i].shapes[1]->getActor();
            header.flags = 0;
            m_Events->onContact(header, &list[i], 1);
        }
    }
}

void BulletScene::ReportTriggers()
{
    // The pairs first seen in this step (in the order they were), then those not seen again.
    btAlignedObjectArray<PxTriggerPair> reports;
    btAlignedObjectArray<PairKey> gone;
    for (int i = 0; i < m_Triggers.Size(); ++i)
    {
        TriggerEntry& e = m_Triggers.At(i);
        if (e.held || e.seen == m_TriggerStep)
        {
            if (e.found)
            {
                reports.push_back(PxTriggerPair{e.trigger, e.trigger->getActor(), e.other, e.other->getActor(), PxPairFlag::eNOTIFY_TOUCH_FOUND, 0});
                e.found = false;
            }
            continue;
        }
        gone.push_back(m_Triggers.KeyAt(i));
    }
    for (int i = 0; i < gone.size(); ++i)
    {
        const TriggerEntry& e = *m_Triggers.Find(gone[i].a, gone[i].b);
        // The pair's filter result, or (its record gone with the bodies' broad-phase pair) the flags
        // noted with it while neither shape was filtered again since.
        const PairEntry* entry = ValidEntry(*e.trigger, *e.other);
        const bool sameFilter = entry != nullptr ||
                                (e.generationTrigger == e.trigger->Generation() && e.generationOther == e.other->Generation());
        const PxPairFlags flags = entry != nullptr ? entry->pairFlags : e.pairFlags;
        if (!sameFilter || (flags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            reports.push_back(PxTriggerPair{e.trigger, e.trigger->getActor(), e.other, e.other->getActor(), PxPairFlag::eNOTIFY_TOUCH_LOST, 0});
        m_Triggers.Remove(gone[i].a, gone[i].b);
    }
    ++m_TriggerStep;
    if (m_Events != nullptr && reports.size() > 0)
        m_Events->onTrigger(&reports[0], reports.size());
}
}  // namespace bulletkit

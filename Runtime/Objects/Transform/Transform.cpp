#include "Objects/Transform/Transform.h"

IMPLEMENT_OBJECT_CLASS(Transform, "Transform", false, false)
IMPLEMENT_OBJECT_CLASS(RectTransform, "RectTransform", false, true)

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Father(NULL), m_Children(label)
{
}

Transform::~Transform()
{
    // Never leave a parent or children pointing at freed memory.
    SetParentInternal(NULL);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->m_Father = NULL;
}

int Transform::Find(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return (int)i;
    return (int)m_Children.size();
}

void Transform::SetParentInternal(Transform* parent)
{
    if (m_Father)
    {
        int index = m_Father->Find(this);
        if (index < m_Father->GetChildrenCount())
            m_Father->RemoveChildAtIndexInternal(index);
    }
    m_Father = parent;
    if (parent)
        parent->m_Children.push_back(this);
}

/*
 * Compares a NamedObject's new name by content, so only a different text reaches
 * ConstantString::Assign and replaces the stored one.
 */
#include "Objects/BaseClasses/EditorExtension.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(EditorExtension, "EditorExtension", false, false)
IMPLEMENT_OBJECT_CLASS(NamedObject, "NamedObject", true, false)

void NamedObject::SetName(const char* name)
{
    if (std::strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

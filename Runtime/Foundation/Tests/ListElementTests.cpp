/*
 * Checks a circular, intrusive list by reading its links back. Walk turns the list behind a head
 * into a vector of element addresses, so a test can insert, move or remove elements and then
 * compare order and membership in a single assertion.
 */
#include "Foundation/Containers/ListElement.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    std::vector<ListElement*> Walk(ListElement& head)
    {
        std::vector<ListElement*> out;
        for (ListElement* e = head.GetNext(); e != &head; e = e->GetNext())
        {
            // Forward order alone would not show a stale back link; for the last element the next
            // one is the head.
            EXPECT_EQ(e, e->GetNext()->GetPrev());
            out.push_back(e);
        }
        return out;
    }
}

TEST(ListElement, InsertBeforeHeadAppendsAndRemoveTwiceFails)
{
    ListElement head, a, b, c;
    head.MakeListHead();
    a.InsertInList(&head);
    b.InsertInList(&head);
    c.InsertInList(&b);
    EXPECT_EQ((std::vector<ListElement*>{ &a, &c, &b }), Walk(head));
    EXPECT_TRUE(c.IsInList());

    EXPECT_TRUE(c.RemoveFromList());
    EXPECT_FALSE(c.IsInList());
    EXPECT_FALSE(c.RemoveFromList());
    EXPECT_EQ((std::vector<ListElement*>{ &a, &b }), Walk(head));
}

TEST(ListElement, InsertingMovesBetweenListsAndBeforeItselfDoesNothing)
{
    ListElement one, two, a, b, x;
    one.MakeListHead();
    two.MakeListHead();
    a.InsertInList(&one);
    b.InsertInList(&one);
    x.InsertInList(&two);

    a.InsertInList(&two);
    EXPECT_EQ((std::vector<ListElement*>{ &b }), Walk(one));
    EXPECT_EQ((std::vector<ListElement*>{ &x, &a }), Walk(two));

    ListElement* prev = a.GetPrev();
    ListElement* next = a.GetNext();
    // Unlinking the element first would lose the very position it is to be inserted at.
    a.InsertInList(&a);
    EXPECT_EQ(prev, a.GetPrev());
    EXPECT_EQ(next, a.GetNext());
    EXPECT_EQ((std::vector<ListElement*>{ &x, &a }), Walk(two));
}

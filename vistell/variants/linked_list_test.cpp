/*
 * Checks the list through its links as well as its count, so that a node joined in one direction
 * alone would be noticed. Nodes carry small heap integers, which the fixture frees by removing
 * whatever a test leaves behind. A test that clears the list has to free the data itself.
 */
#include "vistell/variants/linked_list.h"

#include <gtest/gtest.h>

#include "vistell/gfx/gfx_context.h"

namespace {

void* Block(int value) {
  auto* block = static_cast<int*>(GfxAlloc(sizeof(int)));
  *block = value;
  return block;
}

// Gives -1 where there is no node; the tests store no negative values, so it cannot be mistaken
// for data.
int ValueAt(const LinkedList* list, int32_t position) {
  LinkedListNode* node = LinkedListGetAt(list, position);
  return node ? *static_cast<int*>(node->data) : -1;
}

struct ListFixture : ::testing::Test {
  LinkedList* list = LinkedListCreate();
  // Removal frees the data with the node, so nothing but the empty head is left to free
  // afterwards.
  ~ListFixture() override {
    while (list->first) LinkedListRemove(list, list->first);
    FreeAndNull(&list);
  }
};

TEST_F(ListFixture, AppendKeepsOrderAndLinksBothWays) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(LinkedListAppend(list, Block(i * 10)), nullptr);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(ValueAt(list, 0), 0);
  EXPECT_EQ(ValueAt(list, 2), 20);
  EXPECT_EQ(LinkedListGetAt(list, 3), nullptr) << "a position equal to the count names no node";
  EXPECT_EQ(LinkedListGetAt(list, -1), nullptr);
  EXPECT_EQ(list->first->previous, nullptr);
  EXPECT_EQ(list->last->next, nullptr);
  // In a list of three, two steps back from the last node must reach the first.
  EXPECT_EQ(list->last->previous->previous, list->first);
}

TEST_F(ListFixture, RemoveJoinsNeighboursAndFollowsEnds) {
  for (int i = 0; i < 3; ++i) LinkedListAppend(list, Block(i));
  EXPECT_TRUE(LinkedListRemove(list, LinkedListGetAt(list, 1)));
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->first->next, list->last);
  EXPECT_EQ(list->last->previous, list->first);
  // Removing an end must move the head's pointer: one node is left, which is then both first and
  // last.
  EXPECT_TRUE(LinkedListRemove(list, list->last));
  EXPECT_EQ(list->first, list->last);
  EXPECT_TRUE(LinkedListRemove(list, list->first));
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(list->last, nullptr);
  EXPECT_FALSE(LinkedListRemove(list, nullptr));
  EXPECT_FALSE(LinkedListRemove(nullptr, nullptr));
}

TEST_F(ListFixture, NullArgumentsChangeNothing) {
  EXPECT_EQ(LinkedListAppend(list, nullptr), nullptr);
  EXPECT_EQ(LinkedListAppend(nullptr, list), nullptr);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(LinkedListClear(list), list) << "clearing an empty list keeps it";
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(LinkedListClear(nullptr), nullptr);
  EXPECT_EQ(LinkedListGetAt(nullptr, 0), nullptr);
  EXPECT_EQ(LinkedListFind(nullptr, list), nullptr);
}

TEST_F(ListFixture, ClearLeavesTheDataToTheCallerAndFindComparesPointers) {
  void* a = Block(1);
  void* b = Block(2);
  LinkedListAppend(list, a);
  LinkedListNode* second = LinkedListAppend(list, b);
  EXPECT_EQ(LinkedListFind(list, b), second);
  // The address of the fixture's own pointer was not stored in a node, so the search runs to the
  // end.
  EXPECT_EQ(LinkedListFind(list, &list), nullptr);
  LinkedListClear(list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(*static_cast<int*>(a), 1) << "the data outlive the nodes";
  FreeAndNull(&a);
  FreeAndNull(&b);
  EXPECT_EQ(a, nullptr);
  FreeAndNull(&a);  // a second time finds nothing to free
}

}  // namespace

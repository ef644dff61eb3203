// A small doubly linked list of untyped data pointers with plain functions
// over a head record. The list owns its nodes; the data belong to the
// caller, except that removing a node frees its data (GfxFree). A caller that
// frees the data itself sets the node's data to null first; walkers skip
// nodes whose data are null.
#pragma once

#include <cstdint>

struct LinkedListNode {
  void* data;
  LinkedListNode* next;
  LinkedListNode* previous;
};

struct LinkedList {
  int32_t count;
  LinkedListNode* first;
  LinkedListNode* last;
};

// A new empty head; null when out of memory.
LinkedList* LinkedListCreate();
// A new last node holding data; null, with nothing added, for null data or head.
LinkedListNode* LinkedListAppend(LinkedList* head, void* data);
// Unlinks and frees the node and its data; false for a null head or node.
bool LinkedListRemove(LinkedList* head, LinkedListNode* node);
// Frees every node (not their data) and empties the head, which stays.
LinkedList* LinkedListClear(LinkedList* head);
// The node at the 0-based position; null past the end.
LinkedListNode* LinkedListGetAt(const LinkedList* head, int32_t position);
// The first node holding data; null when none.
LinkedListNode* LinkedListFind(const LinkedList* head, const void* data);
// Frees the block the variable holds, if any, and sets the variable to null.
template <typename T>
void FreeAndNull(T** variable);
void FreeBlockAndNull(void** variable);

template <typename T>
void FreeAndNull(T** variable) {
  if (!variable) return;
  void* block = *variable;
  FreeBlockAndNull(&block);
  *variable = nullptr;
}

/*
 * Keeps the head's count, first and last in step with the node links on every append and removal,
 * so adding at the end needs no walk. Lookups walk from the first node and take time in proportion
 * to its distance. New heads and nodes count on GfxAlloc returning zeroed memory, since a node's
 * next is not set here.
 */
#include "vistell/variants/linked_list.h"

#include "vistell/gfx/gfx_context.h"

LinkedList* LinkedListCreate() { return static_cast<LinkedList*>(GfxAlloc(sizeof(LinkedList))); }

LinkedListNode* LinkedListAppend(LinkedList* head, void* data) {
  if (!head || !data) return nullptr;
  auto* node = static_cast<LinkedListNode*>(GfxAlloc(sizeof(LinkedListNode)));
  if (!node) return nullptr;
  node->data = data;
  node->previous = head->last;
  if (head->last)
    head->last->next = node;
  else
    head->first = node;
  head->last = node;
  ++head->count;
  return node;
}

// The node must belong to this list, because its neighbours and the head's ends are patched
// without a search.
bool LinkedListRemove(LinkedList* head, LinkedListNode* node) {
  if (!head || !node) return false;
  if (node->previous)
    node->previous->next = node->next;
  else
    head->first = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    head->last = node->previous;
  GfxFree(node->data);
  GfxFree(node);
  --head->count;
  return true;
}

LinkedList* LinkedListClear(LinkedList* head) {
  if (!head) return nullptr;
  for (LinkedListNode* node = head->first; node;) {
    // The successor is read before the node that holds it is freed.
    LinkedListNode* next = node->next;
    GfxFree(node);
    node = next;
  }
  head->count = 0;
  head->first = nullptr;
  head->last = nullptr;
  return head;
}

LinkedListNode* LinkedListGetAt(const LinkedList* head, int32_t position) {
  if (!head || position < 0) return nullptr;
  LinkedListNode* node = head->first;
  for (int32_t i = 0; node && i < position; ++i) node = node->next;
  return node;
}

LinkedListNode* LinkedListFind(const LinkedList* head, const void* data) {
  if (!head) return nullptr;
  for (LinkedListNode* node = head->first; node; node = node->next) {
    if (node->data == data) return node;
  }
  return nullptr;
}

void FreeBlockAndNull(void** variable) {
  if (!variable || !*variable) return;
  GfxFree(*variable);
  *variable = nullptr;
}

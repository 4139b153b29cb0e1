// clsMRE_Stack: page allocation and the operations that look below the top.
#include "Plugin_regexp_stack.h"

#include <new>

bool clsMRE_Stack::NextPage() {
  if (Current->Next == nullptr) {
    clsMRE_StackPage* page = new (std::nothrow) clsMRE_StackPage;
    if (page == nullptr) return false;
    page->Previous = Current;
    Current->Next = page;
  }
  Current = Current->Next;
  Count = 0;
  return true;
}

bool clsMRE_Stack::DropItems(int32_t count) {
  clsMRE_StackPage* page = Current;
  int32_t left = Count - count;
  while (left < 0) {
    if (page->Previous == nullptr) return false;
    page = page->Previous;
    left += clsMRE_StackPage::kItems;
  }
  Current = page;
  Count = left;
  return true;
}

bool clsMRE_Stack::PeekItem(int32_t depth, clsMRE_StackItem*& item) const {
  if (depth < 1) return false;
  clsMRE_StackPage* page = Current;
  int32_t index = Count - depth;
  while (index < 0) {
    if (page->Previous == nullptr) return false;
    page = page->Previous;
    index += clsMRE_StackPage::kItems;
  }
  item = &page->Items[index];
  return true;
}

void clsMRE_Stack::FreePages() {
  clsMRE_StackPage* page = First.Next;
  while (page != nullptr) {
    clsMRE_StackPage* next = page->Next;
    delete page;
    page = next;
  }
  First.Next = nullptr;
  Current = &First;
  Count = 0;
}

int clsMRE_Stack::PageCount() const {
  int pages = 0;
  for (const clsMRE_StackPage* page = &First; page != nullptr; page = page->Next) ++pages;
  return pages;
}

bool clsMRE_Stack::UpdateFailureBelow(int32_t textPos) {
  clsMRE_StackItem* point = nullptr;
  if (Generation == INT32_MAX || !PeekItem(SaveCount + 1, point)) return false;
  if (point->UpdateMark) {
    // The saves since the point are dropped so the groups keep what this repetition
    // reached. Their stamps still go back: a stamp of a generation that is given out
    // again after backtracking would wrongly count as already saved.
    for (int32_t depth = 1; depth <= SaveCount; ++depth) {
      clsMRE_StackItem* save = nullptr;
      if (PeekItem(depth, save)) Stamps[save->Group] = save->PrevStamp;
    }
    if (!DropItems(SaveCount)) return false;
    point->TextPos = textPos;
  } else {
    clsMRE_StackItem* slot = NewItem();
    if (slot == nullptr) return false;
    // `point` stays valid: pages are never freed during an attempt.
    clsMRE_StackItem moved{};
    moved.SaveCount = SaveCount;
    moved.Generation = Generation;
    moved.UpdateMark = true;
    moved.CodePos = point->CodePos;
    moved.TextPos = textPos;
    moved.EntryPos = kNone;
    *slot = moved;
  }
  SaveCount = 0;
  ++Generation;
  return true;
}

clsMRE_Stack::Repetition clsMRE_Stack::RepetitionSince(int32_t codePos, int32_t textPos) const {
  // Down the stack point by point, skipping each point's saves, one page at a time.
  const clsMRE_StackPage* page = Current;
  int32_t index = Count - (SaveCount + 1);
  for (;;) {
    while (index < 0) {
      if (page->Previous == nullptr) return kConsumed;
      page = page->Previous;
      index += clsMRE_StackPage::kItems;
    }
    const clsMRE_StackItem& point = page->Items[index];
    if (point.CodePos == codePos) {
      if (point.TextPos != kNone) return point.TextPos == textPos ? kEmpty : kConsumed;
      return point.EntryPos == textPos ? kEmptyFirst : kConsumed;
    }
    index -= 1 + point.SaveCount;
  }
}

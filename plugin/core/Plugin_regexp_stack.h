// clsMRE_Stack: the matcher's backtracking stack for one match attempt: failure points
// and saved group positions in pages of 256 items, the first page held inline. The hot
// operations are inline: a search makes one stack per start position tried.
#pragma once

#include <cstdint>

// One item: either a group save (first four fields) or a failure point (the rest).
struct clsMRE_StackItem {
  int32_t Group;
  int32_t PrevStamp;
  int32_t PrevStart;
  int32_t PrevEnd;
  int32_t SaveCount;
  int32_t Generation;
  bool UpdateMark;
  int32_t CodePos;
  int32_t TextPos;  // -1 for a dummy point
  // Where the repetition that a dummy point opens began: lets an empty first repetition
  // of a one-or-more loop be recognised like any later one.
  int32_t EntryPos;
};

struct clsMRE_StackPage {
  static constexpr int kItems = 256;
  clsMRE_StackItem Items[kItems];
  clsMRE_StackPage* Previous = nullptr;
  clsMRE_StackPage* Next = nullptr;
};

class clsMRE_Stack {
 public:
  static constexpr int kGroups = 256;
  static constexpr int32_t kNone = -1;

  explicit clsMRE_Stack(int groupCount) : Current(&First) { Reset(groupCount); }
  // Back to the state of a new stack: no items, extra pages freed, groups unset.
  void Reset(int groupCount) {
    if (First.Next != nullptr) FreePages();
    Current = &First;
    Count = 0;
    SaveCount = 0;
    Generation = 0;
    if (groupCount > kGroups) groupCount = kGroups;
    for (int g = 0; g < groupCount; ++g) {
      GroupStarts[g] = kNone;
      GroupEnds[g] = kNone;
      Stamps[g] = 0;
    }
  }
  ~clsMRE_Stack() {
    if (First.Next != nullptr) FreePages();
  }
  clsMRE_Stack(const clsMRE_Stack&) = delete;
  clsMRE_Stack& operator=(const clsMRE_Stack&) = delete;

  // Each answers true when it worked.
  bool SetGroupStart(int group, int32_t textPos) {
    if (group < 0 || group >= kGroups) return false;
    if (Stamps[group] < Generation && !SaveGroup(group)) return false;
    GroupStarts[group] = textPos;
    return true;
  }
  bool SetGroupEnd(int group, int32_t textPos) {
    if (group < 0 || group >= kGroups) return false;
    if (Stamps[group] < Generation && !SaveGroup(group)) return false;
    GroupEnds[group] = textPos;
    return true;
  }
  bool PushFailure(int32_t codePos, int32_t textPos, int32_t entryPos = kNone) {
    if (Generation == INT32_MAX) return false;  // stamps compare against it: never wrap
    clsMRE_StackItem* slot = NewItem();
    if (slot == nullptr) return false;
    // Written whole, so that reading it back soon after is not stalled by partial stores.
    clsMRE_StackItem point{};
    point.SaveCount = SaveCount;
    point.Generation = Generation;
    point.CodePos = codePos;
    point.TextPos = textPos;
    point.EntryPos = entryPos;
    *slot = point;
    SaveCount = 0;
    ++Generation;
    return true;
  }
  bool UpdateFailure(int32_t textPos) {
    // Usual case, straight after a repeat: the loop's point is on top of this page.
    if (SaveCount != 0 || Count == 0 || Generation == INT32_MAX) return UpdateFailureBelow(textPos);
    clsMRE_StackItem* point = &Current->Items[Count - 1];
    if (point->UpdateMark) {
      point->TextPos = textPos;
    } else {
      clsMRE_StackItem moved = *point;
      clsMRE_StackItem* slot = NewItem();
      if (slot == nullptr) return false;
      moved.UpdateMark = true;
      moved.SaveCount = 0;
      moved.Generation = Generation;
      moved.TextPos = textPos;
      *slot = moved;
    }
    ++Generation;
    return true;
  }
  // After a greedy repeat: moving the loop's failure point and failing at once pops that
  // same point again. When it is the unmarked point on top, that round trip leaves the
  // stack as it was, so it is skipped: answers true with the code position to resume at.
  bool ResumeAfterRepeat(int32_t& codePos) const {
    if (SaveCount != 0 || Count == 0 || Generation == INT32_MAX) return false;
    const clsMRE_StackItem& point = Current->Items[Count - 1];
    if (point.UpdateMark) return false;
    codePos = point.CodePos;
    return true;
  }
  // Undoes group changes back to the newest real failure point and pops it; false when
  // no failure point is left.
  bool Backtrack(int32_t& codePos, int32_t& textPos) {
    for (;;) {
      while (SaveCount > 0) {
        const clsMRE_StackItem* save = TakeItem();
        if (save == nullptr) return false;
        GroupStarts[save->Group] = save->PrevStart;
        GroupEnds[save->Group] = save->PrevEnd;
        Stamps[save->Group] = save->PrevStamp;
        --SaveCount;
      }
      const clsMRE_StackItem* point = TakeItem();
      if (point == nullptr) return false;
      SaveCount = point->SaveCount;
      Generation = point->Generation;
      codePos = point->CodePos;
      textPos = point->TextPos;
      if (textPos != kNone) return true;  // a dummy point is passed over
    }
  }
  // What the newest failure point resuming at `codePos` (a loop's exit) says of the
  // repetition it opened, now at `textPos`.
  enum Repetition { kConsumed, kEmpty, kEmptyFirst };
  Repetition RepetitionSince(int32_t codePos, int32_t textPos) const;

  bool PushItem(const clsMRE_StackItem& item) {
    clsMRE_StackItem* slot = NewItem();
    if (slot == nullptr) return false;
    *slot = item;
    return true;
  }
  bool PopItem(clsMRE_StackItem& item) {
    const clsMRE_StackItem* top = TakeItem();
    if (top == nullptr) return false;
    item = *top;
    return true;
  }
  bool DropItems(int32_t count);
  bool PeekItem(int32_t depth, clsMRE_StackItem*& item) const;
  void FreePages();

  int PageCount() const;

  int32_t SaveCount = 0;
  int32_t Generation = 0;
  int32_t GroupStarts[kGroups];
  int32_t GroupEnds[kGroups];
  int32_t Stamps[kGroups];
  int32_t Count = 0;  // items on the current page
  clsMRE_StackPage* Current;
  clsMRE_StackPage First;

 private:
  // The slot for a new item, or null when no page can be had.
  clsMRE_StackItem* NewItem() {
    if (Count == clsMRE_StackPage::kItems && !NextPage()) return nullptr;
    return &Current->Items[Count++];
  }
  // The newest item, removed; null when the stack is empty.
  const clsMRE_StackItem* TakeItem() {
    if (Count == 0) {
      if (Current->Previous == nullptr) return nullptr;
      Current = Current->Previous;
      Count = clsMRE_StackPage::kItems;
    }
    return &Current->Items[--Count];
  }
  bool NextPage();
  bool UpdateFailureBelow(int32_t textPos);
  bool SaveGroup(int group) {
    clsMRE_StackItem* save = NewItem();
    if (save == nullptr) return false;
    save->Group = group;
    save->PrevStamp = Stamps[group];
    save->PrevStart = GroupStarts[group];
    save->PrevEnd = GroupEnds[group];
    Stamps[group] = Generation;
    ++SaveCount;
    return true;
  }
};

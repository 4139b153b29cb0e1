/*
 * Keeps two singly linked lists of script requests, immediate and timed, plus the one request
 * being worked on, and starts each through the host's services. RunQueuedScripts moves one step
 * per call: a call with no current request takes the next due one, and a later call tries to start
 * it, retrying on failure. NextDueScript always serves the immediate list before the timed one,
 * and it judges timed requests in whole seconds from Clock. A repeating request can be both
 * current and in the timed list at once, so Clear and Finish check for that before deleting it.
 */
#include "Plugin_scripts.h"

#include <cmath>

// Example: 2.5 (two days and noon) gives 2 * 86400 + 43200 = 216000; milliseconds are dropped.
uint32_t DateTimeToSeconds(TDateTime t) {
  double days = std::trunc(t);
  int hour, minute, second, msec;
  DecodeTime(t, hour, minute, second, msec);
  return static_cast<uint32_t>(static_cast<int64_t>(days) * 86400) +
         static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

void clsFMPScripts::Clear() {
  bool currentListed = false;
  for (clsFMPScriptItem* head : {immediateHead_, timedHead_}) {
    while (head) {
      clsFMPScriptItem* next = head->Next;
      // A repeating request stays linked while it is current, so this loop frees it and it must
      // not be deleted again below.
      if (head == current_) currentListed = true;
      delete head;
      head = next;
    }
  }
  if (!currentListed) delete current_;
  immediateHead_ = immediateTail_ = timedHead_ = timedTail_ = current_ = nullptr;
}

void clsFMPScripts::Append(clsFMPScriptItem*& head, clsFMPScriptItem*& tail, clsFMPScriptItem* item) {
  item->Next = nullptr;
  if (tail)
    tail->Next = item;
  else
    head = item;
  tail = item;
}

void clsFMPScripts::AddImmediate(clsFMPScriptItem* item) { Append(immediateHead_, immediateTail_, item); }
void clsFMPScripts::AddTimed(clsFMPScriptItem* item) { Append(timedHead_, timedTail_, item); }

bool clsFMPScripts::InTimedList(const clsFMPScriptItem* item) const {
  for (const clsFMPScriptItem* i = timedHead_; i; i = i->Next)
    if (i == item) return true;
  return false;
}

clsFMPScriptItem* clsFMPScripts::NextDueScript() {
  if (immediateHead_) {
    clsFMPScriptItem* item = immediateHead_;
    immediateHead_ = item->Next;
    if (!immediateHead_) immediateTail_ = nullptr;
    item->Next = nullptr;
    return item;
  }
  const uint32_t now = DateTimeToSeconds(Clock());
  clsFMPScriptItem* prev = nullptr;
  for (clsFMPScriptItem* item = timedHead_; item; prev = item, item = item->Next) {
    // A request with no Time counts from 0, so kind 1 is then due on the first look.
    const uint32_t at = item->Time ? DateTimeToSeconds(*item->Time) : 0;
    bool due = item->Kind == 0 || (item->Kind == 1 && now >= at) ||
               (item->Kind == 2 && now >= at + static_cast<uint32_t>(item->Interval));
    if (!due) continue;
    // A repeating kind 2 request stays in the list and its Time moves to now, so with Interval 60
    // the next run falls 60 seconds after this one.
    if (item->Kind == 2 && item->Repeat) {
      item->Time.reset(new TDateTime(Clock()));
      return item;
    }
    (prev ? prev->Next : timedHead_) = item->Next;
    if (timedTail_ == item) timedTail_ = prev;
    item->Next = nullptr;
    return item;
  }
  return nullptr;
}

void clsFMPScripts::Finish() {
  // A repeating request stays where it is in the timed list; one that came
  // through the immediate list belongs to no list any more and goes.
  if (!(current_->Kind == 2 && current_->Repeat && InTimedList(current_))) delete current_;
  current_ = nullptr;
}

void clsFMPScripts::RunQueuedScripts(bool allowed) {
  if (!current_) {
    // Picking and starting happen on separate calls, so a newly picked request waits for the next
    // call before it runs.
    current_ = NextDueScript();
    if (current_) current_->Attempts = 0;
    return;
  }
  if (!allowed) {
    Finish();
    return;
  }
  Label1Text = current_->Label1;
  Label2Text = current_->Label2;
  if (StartHostScript(current_->DatabaseName, current_->ScriptName)) {
    Finish();
    return;
  }
  Label1Text.clear();
  Label2Text.clear();
  // Each failed start is retried on the next call; after the 21st failure the request is dropped,
  // or, if it repeats, left for its next time.
  if (++current_->Attempts > 20) Finish();
}

namespace {

// One length byte and the bytes; false for a name the host cannot take.
bool PascalName(const std::string& name, std::string& out) {
  if (name.size() > 255) return false;
  out.assign(1, static_cast<char>(name.size()));
  out += name;
  return true;
}

}  // namespace

bool clsFMPScripts::StartHostScript(const std::string& databaseName, const std::string& scriptName) {
  ExternCallRecord* rec = Host ? Host() : nullptr;
  if (!rec || !rec->getHostFlag || !rec->setHostFlag) return false;
  const uint8_t saved = rec->getHostFlag();
  // The flag is 255 for the duration of the host calls and is restored afterwards, even when a
  // call throws.
  rec->setHostFlag(255);
  bool ok = false;
  try {
    std::string db, script;
    if (rec->findDatabase && rec->findScript && rec->performScript && PascalName(databaseName, db) &&
        PascalName(scriptName, script)) {
      void* database = rec->findDatabase(reinterpret_cast<const uint8_t*>(db.data()));
      uint32_t reference = 0;
      ok = database &&
           rec->findScript(database, reinterpret_cast<const uint8_t*>(script.data()), &reference) &&
           rec->performScript(database, reference);
    }
  } catch (...) {
    ok = false;
  }
  rec->setHostFlag(saved);
  return ok;
}

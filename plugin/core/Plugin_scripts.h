// The host script queue: requests to run a script of an open database,
// worked off one step per idle call, with retries and timed or repeating
// requests. Nothing in the plug-in adds requests yet; the queue is reached
// only through this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FMExtern.h"
#include "SysUtils.h"

class clsFMPScriptItem {
 public:
  int Kind = 0;  // 0 due at once, 1 due at Time, 2 due Interval seconds after Time
  int Attempts = 0;
  std::string Label1;
  std::string DatabaseName;
  std::string ScriptName;
  std::string Label2;
  std::unique_ptr<TDateTime> Time;
  int Interval = 0;
  bool Repeat = false;
  clsFMPScriptItem* Next = nullptr;
};

// Whole days since 30 December 1899 times 86400 plus the seconds of the day.
uint32_t DateTimeToSeconds(TDateTime t);

class clsFMPScripts {
 public:
  // host: the record whose services run the scripts (the current call's).
  explicit clsFMPScripts(std::function<ExternCallRecord*()> host) : Host(std::move(host)) {}
  ~clsFMPScripts() { Clear(); }
  clsFMPScripts(const clsFMPScripts&) = delete;
  clsFMPScripts& operator=(const clsFMPScripts&) = delete;

  // The queue takes ownership of the item.
  void AddImmediate(clsFMPScriptItem* item);
  void AddTimed(clsFMPScriptItem* item);
  // Deletes every request, the current one included.
  void Clear();

  void RunQueuedScripts(bool allowed);
  clsFMPScriptItem* NextDueScript();
  bool StartHostScript(const std::string& databaseName, const std::string& scriptName);

  // The clock the timed list is judged by.
  std::function<TDateTime()> Clock = Now;
  std::function<ExternCallRecord*()> Host;

  clsFMPScriptItem* Current() const { return current_; }
  // Label 1 and label 2 of the request being started; empty after a failure.
  std::string Label1Text;
  std::string Label2Text;
  bool Empty() const { return !immediateHead_ && !timedHead_ && !current_; }

 private:
  static void Append(clsFMPScriptItem*& head, clsFMPScriptItem*& tail, clsFMPScriptItem* item);
  bool InTimedList(const clsFMPScriptItem* item) const;
  void Finish();

  clsFMPScriptItem* immediateHead_ = nullptr;
  clsFMPScriptItem* immediateTail_ = nullptr;
  clsFMPScriptItem* timedHead_ = nullptr;
  clsFMPScriptItem* timedTail_ = nullptr;
  clsFMPScriptItem* current_ = nullptr;
};

// The one queue; it lives as long as the library is loaded.
clsFMPScripts& FMPScripts();

// Closes the message boxes this process shows, from a thread of its own,
// and records their texts: the plug-in's boxes are modal on the calling
// thread, so a test could not close them otherwise.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MessageBoxWatcher {
 public:
  // onBox runs on the watcher's thread with the box's text, before the box
  // is closed.
  explicit MessageBoxWatcher(std::function<void(const std::string&)> onBox = {});
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  std::vector<std::string> Texts() const;
  std::vector<std::string> Titles() const;

 private:
  void Loop();
  std::function<void(const std::string&)> onBox_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::string> titles_;
  std::thread thread_;
};

// clsPluginPrefs: the user's stored settings, one registry value each under
// HKEY_CURRENT_USER "SOFTWARE\VKT!\Quorix".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes.h"

class TRegistry;

extern const char kPrefsParentKey[];  // "SOFTWARE\VKT!"
extern const char kPrefsKey[];        // "SOFTWARE\VKT!\Quorix"

class clsPluginPrefs {
 public:
  // defaultCharConvType: the CharConvType that the system's code page
  // suggests, asked whenever the default is set.
  explicit clsPluginPrefs(std::function<int()> defaultCharConvType);
  ~clsPluginPrefs();
  clsPluginPrefs(const clsPluginPrefs&) = delete;
  clsPluginPrefs& operator=(const clsPluginPrefs&) = delete;

  // One stored value; the table of them is the unit's.
  struct Setting;

  void LoadFromRegistry();
  void SaveToRegistry();

  bool DisableCharConv;
  int CharConvType;
  std::string Host;
  std::string Port;
  std::string From;
  std::string Subject;
  std::string Clears2;
  std::string Username;
  std::string Password;
  int AuthType;
  int Timeout;
  int Priority;
  int LineBreak;
  bool PopupSent;
  std::unique_ptr<TStringList> EHead2;
  std::unique_ptr<TStringList> Header;
  std::unique_ptr<TStringList> Footer;
  std::unique_ptr<TStringList> HTMLHeader;
  std::unique_ptr<TStringList> HTMLFooter;
  std::unique_ptr<TStringList> Attach2;
  std::unique_ptr<TStringList> InlineAttach2;

 private:
  std::function<int()> DefaultCharConvType;
  void SetDefault(const Setting& s);
  void SetDefaults();
  void ReadValue(const TRegistry& reg, const Setting& s);
  void ReadValues(TRegistry& reg);
  void WriteValues(TRegistry& reg);
};

// The per-user data-protection service; empty on failure.
std::string ProtectForUser(const std::string& plain);
bool UnprotectForUser(const std::string& blob, std::string& plain);

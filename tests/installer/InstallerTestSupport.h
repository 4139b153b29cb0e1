// What the installer tests share beyond the window driver of all tests:
// paths of the build's files as Wine sees them, files and folders on drive
// C:, HKEY_LOCAL_MACHINE keys, stand-in FileMaker Pro windows and programs,
// and shell commands on the Unix side.
#pragma once

#include <windows.h>

#include <string>

#include "TestPaths.h"
#include "WindowDriver.h"

// A Unix path of the build as a Windows path on drive Z:.
std::string WindowsPath(const std::string& unixPath);
std::string BinDir();  // Installer.exe, Installer.dat, Quorix.fmx; ends in "\"
// The stand-in programs and archives, and a copy of the unzip library the
// setup program carries; ends in "\".
std::string FixtureDir();
std::string TempDir();  // the system's temporary folder; ends in "\"

bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
std::string ReadBytes(const std::string& path);  // empty when missing
void WriteBytes(const std::string& path, const std::string& bytes);
void MakeDirs(const std::string& path);
void RemoveTree(const std::string& path);  // a file or a folder with everything in it
void CopyOrFail(const std::string& from, const std::string& to);

// A folder in which no file can be made, not even by the owner of the
// files (root, under Wine here): without write permission and, where that
// alone does not stop the owner, immutable. MakeWritable undoes it.
void MakeReadOnly(const std::string& folder);
void MakeWritable(const std::string& folder);

// The test build's folder search walks these folders (";" between them)
// instead of the machine's fixed drives, in this process and in the
// programs it starts; empty: the drives.
void SetSearchRoots(const std::string& roots);

// Which stand-in "FileMaker Pro.exe": "4", "5", "3" (another version) or
// "plain" (no version resource); copied into folder (ending in "\").
void PlaceFakeFileMaker(const std::string& folder, const std::string& which);

const char kKey4[] = "SOFTWARE\\Claris Corp.\\FileMaker Pro\\4.0";
const char kKey5[] = "SOFTWARE\\FileMaker Inc.\\FileMaker Pro\\5.0";
const char kInstallerKey[] = "SOFTWARE\\VKT!";
void CreateHklmKey(const std::string& key);
void DeleteHklmTree(const std::string& key);  // the key with everything below it
bool HklmKeyExists(const std::string& key);
void WriteHklmString(const std::string& key, const std::string& name, const std::string& value);
void WriteHklmDword(const std::string& key, const std::string& name, DWORD value);
// False when the value is missing or not a string.
bool ReadHklmString(const std::string& key, const std::string& name, std::string& value);
// Removes the host keys and the installer's values: a machine without FileMaker Pro.
void ClearHostRegistry();

// A hidden top-level window of the class, as a running FileMaker Pro has.
class FakeHostWindow {
 public:
  explicit FakeHostWindow(const char* className);
  ~FakeHostWindow();
  FakeHostWindow(const FakeHostWindow&) = delete;
  FakeHostWindow& operator=(const FakeHostWindow&) = delete;

 private:
  std::string class_;
  HWND wnd_;
};

// Wine's Unix path of a Windows path.
std::string UnixPath(const std::string& windowsPath);
// Runs a shell command line on the Unix side and waits until it is done.
// (Wine starts Unix programs, but gives no handle to wait on.)
void RunUnix(const std::string& command);

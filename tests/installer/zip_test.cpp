// The unzip library as the installer carries it: written out of the
// program's resources into the temporary folder, loaded from there, used
// to extract one entry of an archive, and deleted again.
#include "Zip.h"

#include <gtest/gtest.h>

#include "InstallerTestSupport.h"

namespace {

// Each test starts with no library loaded, no written library file and an empty target folder.
// TearDown repeats the same steps so that a failing test leaves nothing behind for the next one.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloading comes before the removal because Windows will not delete the file of a module that
    // is still loaded.
    UnloadUnzipDll();
    RemoveTree(LibraryFile());
    RemoveTree(target);
    MakeDirs(target);
  }
  void TearDown() override {
    UnloadUnzipDll();
    RemoveTree(LibraryFile());
    RemoveTree(target);
  }
  // This is where the installer is expected to write the library. BuiltLibrary is the reference
  // copy whose bytes the written file must match.
  static std::string LibraryFile() { return TempDir() + "unzip32.dll"; }
  static std::string BuiltLibrary() { return FixtureDir() + "unzip32.dll"; }
  std::string target = TempDir() + "zip-test\\";
};

TEST_F(ZipTest, TheLibraryIsWrittenAndLoadedOnceAndDeletedOnUnload) {
  ASSERT_TRUE(LoadUnzipDll());
  EXPECT_EQ(LibraryFile(), UnzipDllPath);
  EXPECT_EQ(ReadBytes(BuiltLibrary()), ReadBytes(LibraryFile()));
  char loadedFrom[MAX_PATH] = {};
  // Windows paths ignore case, so the path the module was loaded from is compared
  // case-insensitively.
  GetModuleFileNameA(UnzipDllHandle, loadedFrom, sizeof loadedFrom);
  EXPECT_STRCASEEQ(LibraryFile().c_str(), loadedFrom);

  // A second load must reuse the first handle rather than write and load the library again, and
  // ExtractUnzipDll still reports the path while the library is loaded.
  HMODULE first = UnzipDllHandle;
  EXPECT_TRUE(LoadUnzipDll());
  EXPECT_EQ(first, UnzipDllHandle);
  EXPECT_EQ(LibraryFile(), ExtractUnzipDll());

  UnloadUnzipDll();
  EXPECT_EQ(nullptr, UnzipDllHandle);
  EXPECT_EQ("", UnzipDllPath);
  EXPECT_FALSE(IsFile(LibraryFile()));
  // After the first unload both the handle and the path are already empty, so the second call must
  // leave them that way.
  UnloadUnzipDll();  // a second time does nothing
  EXPECT_EQ("", UnzipDllPath);
}

// Writing fails for an unknown resource name and then creates no file. It also fails when the
// folder is missing, so no folders are created on the way. An existing file is overwritten.
TEST_F(ZipTest, WritingAResource) {
  std::string file = target + "written.bin";
  EXPECT_FALSE(WriteResourceToFile("NOSUCHRESOURCE", file));
  EXPECT_FALSE(IsFile(file));
  EXPECT_FALSE(WriteResourceToFile("UNZIP", target + "missing\\folder\\written.bin"));

  WriteBytes(file, "an older file");
  ASSERT_TRUE(WriteResourceToFile("UNZIP", file));
  EXPECT_EQ(ReadBytes(BuiltLibrary()), ReadBytes(file));
}

// A folder at the library's path makes writing fail, and loading fails with it. Unloading
// afterwards must leave the folder, because it was never written by the library code.
TEST_F(ZipTest, ALibraryFileThatCannotBeWrittenIsNeitherLoadedNorDeleted) {
  MakeDirs(LibraryFile());  // a folder in the way
  EXPECT_EQ("", ExtractUnzipDll());
  EXPECT_FALSE(LoadUnzipDll());
  EXPECT_FALSE(InitUnzipDll());
  EXPECT_EQ(nullptr, UnzipDllHandle);
  UnloadUnzipDll();
  EXPECT_TRUE(IsFolder(LibraryFile()));
}

struct ExtractCase {
  const char* name;
  std::string archive;
  const char* entry;
  // Zero and positive values must match exactly. A value of -1 is for a failure whose exact code
  // is not fixed.
  int result;              // expected; -1: any failure above 0
  const char* file;        // expected below the target folder, or nullptr
  // An empty fileSource skips the byte comparison and checks only that the file exists.
  std::string fileSource;  // whose bytes the file must hold
};

TEST_F(ZipTest, ExtractingOneEntry) {
  const std::string fx = FixtureDir();
  const ExtractCase cases[] = {
      {"the plug-in from the real data archive", BinDir() + "Installer.dat", "Quorix.fmx", 0, "Quorix.fmx",
       BinDir() + "Quorix.fmx"},
      {"an entry the archive lacks", fx + "noentry.zip", "Quorix.fmx", 11, nullptr, ""},
      {"a file that is no archive", fx + "notzip.dat", "Quorix.fmx", 9, nullptr, ""},
      {"an archive that does not exist", fx + "missing.zip", "Quorix.fmx", 9, nullptr, ""},
      {"an entry whose data is damaged", fx + "corrupt.zip", "Quorix.fmx", -1, nullptr, ""},
      {"an entry in a folder of the archive", fx + "nested.zip", "docs/readme.txt", 0, "docs\\readme.txt",
       ""},
  };
  ASSERT_TRUE(InitUnzipDll());
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh target folder, so a file from an earlier case cannot satisfy a later
    // one.
    RemoveTree(target);
    MakeDirs(target);
    int result = UnzipEntry(c.archive, c.entry, target);
    if (c.result < 0) {
      EXPECT_GT(result, 0);
    } else {
      EXPECT_EQ(c.result, result);
    }
    if (c.file) {
      EXPECT_TRUE(IsFile(target + c.file));
      if (!c.fileSource.empty()) {
        EXPECT_EQ(ReadBytes(c.fileSource), ReadBytes(target + c.file));
      }
    }
    // No failing case may leave the plug-in in the target folder.
    if (!c.file && c.result > 0) {
      EXPECT_FALSE(IsFile(target + "Quorix.fmx"));
    }
  }
}

TEST_F(ZipTest, AnExistingFileIsReplacedWithoutAsking) {
  ASSERT_TRUE(InitUnzipDll());
  WriteBytes(target + "Quorix.fmx", "an older plug-in");
  // The watcher records every message box shown while it lives. An empty record shows the older
  // file was overwritten without a prompt.
  MessageBoxWatcher boxes;  // none may show
  EXPECT_EQ(0, UnzipEntry(BinDir() + "Installer.dat", "Quorix.fmx", target));
  EXPECT_EQ(ReadBytes(BinDir() + "Quorix.fmx"), ReadBytes(target + "Quorix.fmx"));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ZipTest, AnEntryThatClimbsOutOfTheTargetStaysInTheArchive) {
  ASSERT_TRUE(InitUnzipDll());
  std::string inner = target + "inner\\";
  MakeDirs(inner);
  // The result is not checked here. What matters is that nothing lands one level above the inner
  // folder.
  UnzipEntry(FixtureDir() + "nested.zip", "../escape.txt", inner);
  EXPECT_FALSE(IsFile(target + "escape.txt"));
}

}  // namespace

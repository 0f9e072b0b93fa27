/*
 * Runs the Windows file system and session classes against real files and compares their answers
 * with Win32 error codes and with what is on disk afterwards. Files are written and read back
 * through the same host object that is under test, so a fault in opening, reading or writing also
 * shows in tests about other things. States the tests do not make through the host, such as
 * subdirectories, hard links, a read-only attribute or environment variables, are set up by direct
 * Win32 calls.
 */
#include "host/win32_files.h"
#include "host/win32_session.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace ovrank {
namespace {

// Each test works in a fresh directory of its own under the temporary one.
class Win32HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs at the same time apart and the test name keeps the tests of
    // one run apart. GetTempPathA already ends its path in a backslash, and the one added here
    // lets path() simply append a name.
    dir_ = std::string(temp) + "ovrank-" + std::to_string(GetCurrentProcessId()) + "-" + info->name() + "\\";
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
  }

  // Cleans one level deep: a subdirectory goes only if it is empty, so a test that puts files into
  // one has to delete them itself. Results are ignored, so a failed cleanup leaves the directory
  // behind without failing the test.
  void TearDown() override {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((dir_ + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string path = dir_ + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
            RemoveDirectoryA(path.c_str());
        } else {
          // DeleteFileA refuses a read-only file, and the test of remove_file leaves one behind.
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search, &found));
      // An open search keeps the directory in use, so it has to end before the directory can be
      // removed.
      FindClose(search);
    }
    RemoveDirectoryA(dir_.c_str());
  }

  std::string path(const std::string& name) const { return dir_ + name; }

  // A failed ASSERT returns from this helper only; the calling test records the failure but runs
  // on.
  void make_file(const std::string& name, const std::string& content) {
    OpenResult opened = host_.open(path(name), OpenMode::write);
    ASSERT_TRUE(opened.file) << host_.describe(opened.error);
    ASSERT_TRUE(opened.file->write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()).ok());
    ASSERT_TRUE(opened.file->close().ok());
  }

  // A file that cannot be opened gives its error text in angle brackets, so a failed comparison
  // shows the cause. One read of at most 256 bytes is made, so longer content would come back cut.
  std::string content_of(const std::string& name) {
    OpenResult opened = host_.open(path(name), OpenMode::read);
    if (!opened.file) return "<" + host_.describe(opened.error) + ">";
    std::string content(256, '\0');
    const ReadResult got = opened.file->read(reinterpret_cast<std::uint8_t*>(&content[0]), content.size());
    EXPECT_EQ(got.error, 0);
    content.resize(got.count);
    return content;
  }

  Win32FileSystem host_;
  Win32Session session_;
  std::string dir_;
};

TEST_F(Win32HostTest, FileStatusGivesTheSizeAndTakesADirectoryAsSizeZero) {
  make_file("OV.ORB", std::string(4005, 'x'));
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));

  const FileStatus file = host_.file_status(path("OV.ORB"));
  ASSERT_TRUE(file.ok()) << host_.describe(file.error);
  EXPECT_EQ(file.size, 4005u);
  EXPECT_FALSE(file.is_directory);

  const FileStatus directory = host_.file_status(path("SUB"));
  ASSERT_TRUE(directory.ok()) << host_.describe(directory.error);
  EXPECT_EQ(directory.size, 0u);
  EXPECT_TRUE(directory.is_directory);

  // Doubled separators, as a prefix from a value that ends in one gives.
  EXPECT_TRUE(host_.file_status(dir_ + "\\OV.ORB").ok());
  // The directory exists and only the last name is missing; a missing directory on the way would
  // give ERROR_PATH_NOT_FOUND instead.
  EXPECT_EQ(host_.file_status(path("MISSING")).error, ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32HostTest, PresenceIsAbsentOnlyWhenNothingIsThere) {
  make_file("SATNAMES.LST", "");
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));
  EXPECT_EQ(host_.presence(path("SATNAMES.LST")).presence, Presence::present);
  EXPECT_EQ(host_.presence(path("SUB")).presence, Presence::present);
  EXPECT_EQ(host_.presence(path("NONE.LST")).presence, Presence::absent);
  // Windows reports a missing directory with a different code from a missing file, and both have
  // to count as absent.
  EXPECT_EQ(host_.presence(path("NODIR\\NONE.LST")).presence, Presence::absent);

  // A bar is not allowed in a Windows file name, so the query fails without telling whether
  // anything is there; the answer must be unknown, with the cause kept.
  const PresenceResult bad = host_.presence(path("BAD|NAME"));
  EXPECT_EQ(bad.presence, Presence::unknown);
  EXPECT_NE(bad.error, 0);
}

TEST_F(Win32HostTest, RenameNeverReplacesAFile) {
  make_file("OV.ORB", "new");
  make_file("OVORB.BAK", "old");
  const Status refused = host_.rename_file(path("OV.ORB"), path("OVORB.BAK"));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(content_of("OV.ORB"), "new");
  EXPECT_EQ(content_of("OVORB.BAK"), "old");

  // The target's name has to be freed first; the same rename that was refused above then succeeds.
  ASSERT_TRUE(host_.remove_file(path("OVORB.BAK")).ok());
  ASSERT_TRUE(host_.rename_file(path("OV.ORB"), path("OVORB.BAK")).ok());
  EXPECT_EQ(content_of("OVORB.BAK"), "new");
  EXPECT_EQ(host_.presence(path("OV.ORB")).presence, Presence::absent);
}

TEST_F(Win32HostTest, RemoveReportsTheSystemsCause) {
  EXPECT_EQ(host_.remove_file(path("NONE")).error, ERROR_FILE_NOT_FOUND);
  make_file("SATNAMES.LST", "x");
  ASSERT_TRUE(SetFileAttributesA(path("SATNAMES.LST").c_str(), FILE_ATTRIBUTE_READONLY));
  const Status refused = host_.remove_file(path("SATNAMES.LST"));
  EXPECT_EQ(refused.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(host_.presence(path("SATNAMES.LST")).presence, Presence::present);
}

// Windows lets an open file be renamed or deleted only if its handle shares delete access, so read
// mode has to open with that sharing.
TEST_F(Win32HostTest, AFileOpenForReadingCanBeRenamedAndDeleted) {
  make_file("OVORB.BAK", "old");
  OpenResult opened = host_.open(path("OVORB.BAK"), OpenMode::read);
  ASSERT_TRUE(opened.file);
  EXPECT_TRUE(host_.rename_file(path("OVORB.BAK"), path("OV.ORB")).ok());
  EXPECT_TRUE(host_.remove_file(path("OV.ORB")).ok());
  // A deleted file can keep its name until its last handle closes, so presence is asked only after
  // this.
  opened.file->close();
  EXPECT_EQ(host_.presence(path("OV.ORB")).presence, Presence::absent);
}

TEST_F(Win32HostTest, FilesMoveBytesUntouched) {
  // A text mode would change the line ends or stop at \x1A. The literal is split because the D
  // would otherwise be read as another hex digit, and the explicit length carries the string past
  // the point where a C string ends.
  const std::string bytes("A\r\nB\nC\r\x1A" "D\0E", 10);
  make_file("OV.ORB", bytes);
  EXPECT_EQ(content_of("OV.ORB"), bytes);

  OpenResult opened = host_.open(path("OV.ORB"), OpenMode::read);
  ASSERT_TRUE(opened.file);
  std::uint8_t all[16];
  const ReadResult got = opened.file->read(all, sizeof all);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), got.count), bytes);
  std::uint8_t rest[16];
  // The end of the file shows as a count of zero.
  EXPECT_EQ(opened.file->read(rest, sizeof rest).count, 0u);
  EXPECT_TRUE(opened.file->close().ok());
}

TEST_F(Win32HostTest, WritingEmptiesAnExistingFileAndSyncs) {
  make_file("OVORB.TMP", "a leftover that is longer");
  OpenResult opened = host_.open(path("OVORB.TMP"), OpenMode::write);
  ASSERT_TRUE(opened.file);
  ASSERT_TRUE(opened.file->write(reinterpret_cast<const std::uint8_t*>("new"), 3).ok());
  EXPECT_TRUE(opened.file->sync().ok());
  EXPECT_TRUE(opened.file->close().ok());
  // Without emptying the file first, the three bytes would only cover the start of the old text
  // and give "neweftover that is longer".
  EXPECT_EQ(content_of("OVORB.TMP"), "new");
  EXPECT_TRUE(host_.sync_directory(dir_).ok());
}

TEST_F(Win32HostTest, OpenRefusesADirectoryAndAMissingFile) {
  ASSERT_TRUE(CreateDirectoryA(path("OV.ORB").c_str(), nullptr));
  const OpenResult directory = host_.open(path("OV.ORB"), OpenMode::read);
  EXPECT_FALSE(directory.file);
  EXPECT_NE(directory.error, 0);
  const OpenResult missing = host_.open(path("NONE"), OpenMode::read);
  EXPECT_FALSE(missing.file);
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
}

// The lock file goes with its handle; while it is held, nobody else gets it.
TEST_F(Win32HostTest, DirectoryLockIsExclusiveAndLeavesNothingBehind) {
  LockResult first = host_.lock_directory(dir_);
  ASSERT_EQ(first.outcome, LockOutcome::held) << host_.describe(first.error);
  EXPECT_EQ(host_.presence(path("OVORB.LCK")).presence, Presence::present);
  EXPECT_EQ(host_.lock_directory(dir_).outcome, LockOutcome::busy);
  first.lock.reset();
  EXPECT_EQ(host_.presence(path("OVORB.LCK")).presence, Presence::absent);
  // The result is a temporary, so this lock is released again at the end of the statement.
  EXPECT_EQ(host_.lock_directory(dir_).outcome, LockOutcome::held);
  // A directory that does not exist must not look like one that another holder has locked.
  EXPECT_EQ(host_.lock_directory(path("NODIR\\")).outcome, LockOutcome::unavailable);
}

// Identity counts, not content: COPY holds the same bytes and is still another file. A missing
// file is an answer of "not the same", not an error.
TEST_F(Win32HostTest, SameFileKnowsAHardLinkFromACopy) {
  make_file("OV.ORB", "data");
  make_file("COPY", "data");
  ASSERT_TRUE(CreateHardLinkA(path("OVORB.BAK").c_str(), path("OV.ORB").c_str(), nullptr));
  EXPECT_TRUE(host_.same_file(path("OVORB.BAK"), path("OV.ORB")).same);
  const SameFileResult copy = host_.same_file(path("COPY"), path("OV.ORB"));
  EXPECT_FALSE(copy.same);
  EXPECT_EQ(copy.error, 0);
  const SameFileResult missing = host_.same_file(path("NONE"), path("OV.ORB"));
  EXPECT_FALSE(missing.same);
  EXPECT_EQ(missing.error, 0);
}

// A leftover that is a hard link to a file the program holds open still
// gives up its name at once, so that the new file can be created.
TEST_F(Win32HostTest, ALeftoverGivesUpItsNameForANewFile) {
  // No leftover at all counts as success.
  EXPECT_TRUE(host_.remove_leftover(path("OVORB.TMP")).ok());
  make_file("OVORB.BAK", "old");
  ASSERT_TRUE(CreateHardLinkA(path("OVORB.TMP").c_str(), path("OVORB.BAK").c_str(), nullptr));
  OpenResult backup = host_.open(path("OVORB.BAK"), OpenMode::read);
  ASSERT_TRUE(backup.file);
  // create_new must refuse a name that is taken, which is why the leftover has to go first.
  EXPECT_FALSE(host_.open(path("OVORB.TMP"), OpenMode::create_new).file);
  ASSERT_TRUE(host_.remove_leftover(path("OVORB.TMP")).ok());
  OpenResult created = host_.open(path("OVORB.TMP"), OpenMode::create_new);
  ASSERT_TRUE(created.file) << host_.describe(created.error);
  ASSERT_TRUE(created.file->write(reinterpret_cast<const std::uint8_t*>("new"), 3).ok());
  ASSERT_TRUE(created.file->close().ok());
  backup.file->close();
  // Had the new bytes gone through the link instead of into a new file, the backup would now read
  // "new".
  EXPECT_EQ(content_of("OVORB.BAK"), "old");
  EXPECT_EQ(content_of("OVORB.TMP"), "new");

  ASSERT_TRUE(CreateDirectoryA(path("SATNAMES.TMP").c_str(), nullptr));
  EXPECT_FALSE(host_.remove_leftover(path("SATNAMES.TMP")).ok());
  EXPECT_EQ(host_.presence(path("SATNAMES.TMP")).presence, Presence::present);
}

// Needs a working directory on a lettered drive, since its first character is taken as the drive.
TEST_F(Win32HostTest, FreeSpaceFollowsTheDriveLetterOfThePrefix) {
  char current[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, current), 0u);
  const std::string drive(current, 1);
  // Setting bit 0x20 makes an ASCII capital small: 'C' is 0x43 and becomes 'c', 0x63.
  const std::string lower(1, static_cast<char>(drive[0] | 0x20));
  // The directories named here are not created, so only the drive may matter. Prefixes without a
  // drive letter succeed too, and so does '@', the character just before 'A'.
  for (const std::string& prefix : {std::string(), std::string("TRACK\\"), std::string("@:\\X\\"),
                                   drive + ":\\", lower + ":\\track\\"}) {
    const SpaceResult space = host_.free_space(prefix);
    EXPECT_TRUE(space.ok()) << prefix << ": " << host_.describe(space.error);
    EXPECT_GT(space.free_bytes, 0u) << prefix;
  }
  // '[' follows 'Z' and '`' precedes 'a', so these catch a letter range that is one too wide.
  for (const char* prefix : {"1:\\X\\", "[:\\", "`:\\"})
    EXPECT_FALSE(host_.free_space(prefix).ok()) << prefix;
}

// Windows itself ignores case in variable names, so the session has to compare the spelling. The
// shorter name checks that a mere beginning does not match.
TEST_F(Win32HostTest, EnvironmentMatchesTheNameExactly) {
  ASSERT_TRUE(SetEnvironmentVariableA("OvrankProbe", "C:\\TRACK"));
  EXPECT_EQ(session_.environment("OvrankProbe"), std::optional<std::string>("C:\\TRACK"));
  EXPECT_EQ(session_.environment("OVRANKPROBE"), std::nullopt);
  EXPECT_EQ(session_.environment("OvrankProb"), std::nullopt);
  // An empty value still means the variable is set; passing nullptr below removes it, and the two
  // must stay distinguishable.
  ASSERT_TRUE(SetEnvironmentVariableA("OvrankProbe", ""));
  EXPECT_EQ(session_.environment("OvrankProbe"), std::optional<std::string>(""));
  ASSERT_TRUE(SetEnvironmentVariableA("OvrankProbe", nullptr));
  EXPECT_EQ(session_.environment("OvrankProbe"), std::nullopt);
}

TEST_F(Win32HostTest, DescribeGivesTheSystemsTextWithoutItsLineEnd) {
  // The wording differs between Windows versions and wine; its shape does not.
  const ErrorCode codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS,
                             host_.input_output_error()};
  for (const ErrorCode code : codes) {
    const std::string text = host_.describe(code);
    EXPECT_GT(text.size(), 5u) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ') << text;
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  }
  // Bit 29 is set only in codes reserved for applications, so the system has no text for this one
  // and the fallback gives the number in decimal.
  EXPECT_EQ(host_.describe(0x2FFFFFFF), "Unknown error 805306367");
  EXPECT_EQ(host_.directory_separator(), '\\');
}

}  // namespace
}  // namespace ovrank

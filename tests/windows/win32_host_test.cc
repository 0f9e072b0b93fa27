/*
 * Runs the Windows file system and session classes against the real system, so what is checked is
 * the codes and effects Windows itself gives. Each test starts in an empty directory, fills it
 * mostly through the same file system object it tests, and then compares statuses, error codes,
 * file contents and the sorted directory listing. A refused operation is often followed by a look
 * at the files, since it must leave them as they were. The environment test goes through the
 * session instead and changes the variables of the test process itself. Cleanup goes one level
 * deep, so a directory made by a test has to stay empty.
 */
#include "host/win32_files.h"
#include "host/win32_session.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ovrank {
namespace {

// Each test works in a fresh directory of its own under the temporary one.
class Win32HostTest : public ::testing::Test {
 protected:
  // The process id and the test's name make the directory's name, so that test programs running at
  // the same time do not meet. The temporary path already ends in a backslash, and the name gets
  // one too, so file names can be appended directly. A directory of that name that already exists
  // fails the setup, as CreateDirectoryA does not take it over.
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(temp) + "ovrank-" + std::to_string(GetCurrentProcessId()) + "-" + info->name() + "\\";
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
  }

  // Deletes what the test left, one entry at a time, and then the directory, which the system
  // removes only when it is empty. Failures go unreported.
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
          // A read-only file cannot be deleted, and RemoveReportsTheSystemsCause leaves one, so
          // the attribute is cleared first.
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search, &found));
      // The search holds the directory open, so it has to end before the directory can go.
      FindClose(search);
    }
    RemoveDirectoryA(dir_.c_str());
  }

  std::string path(const std::string& name) const { return dir_ + name; }

  // Writes through the file system under test, emptying a file that already has the name. A failed
  // ASSERT returns from this helper only: the test is marked as failed but goes on with its next
  // line.
  void make_file(const std::string& name, const std::string& content) {
    OpenResult opened = host_.open(path(name), OpenMode::write);
    ASSERT_TRUE(opened.file) << host_.describe(opened.error);
    ASSERT_TRUE(opened.file->write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()).ok());
    ASSERT_TRUE(opened.file->close().ok());
  }

  // The entries of the test's directory, in the order of their names.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((dir_ + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") found.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // The system promises no order for a search, so the names are sorted to compare with a fixed
    // list.
    std::sort(found.begin(), found.end());
    return found;
  }

  // Gives the content as a string for comparison. A file that cannot be opened gives the system's
  // message in angle brackets, so that a failed comparison shows the cause. A single read into 256
  // bytes is made, so this suits only short files.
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
  // Ends in a backslash; path() and the searches append to it directly.
  std::string dir_;
};

TEST_F(Win32HostTest, StatusGivesTheKindAndSizeAndTakesMissingAsAnAnswer) {
  make_file("OV.ORB", std::string(4005, 'x'));
  ASSERT_TRUE(CreateDirectoryA(path("SUB").c_str(), nullptr));

  // No entry here is a link, so following links or not must give the same answers.
  for (const Links links : {Links::follow, Links::dont_follow}) {
    const FileStatus file = host_.status(path("OV.ORB"), links);
    ASSERT_TRUE(file.ok()) << host_.describe(file.error);
    EXPECT_EQ(file.kind, FileStatus::Kind::file);
    EXPECT_EQ(file.size, 4005u);

    const FileStatus directory = host_.status(path("SUB"), links);
    ASSERT_TRUE(directory.ok()) << host_.describe(directory.error);
    EXPECT_EQ(directory.kind, FileStatus::Kind::directory);
    EXPECT_EQ(directory.size, 0u);

    // Doubled separators, as a prefix from a value that ends in one gives.
    EXPECT_EQ(host_.status(dir_ + "\\OV.ORB", links).size, 4005u);
    // The second name lacks its directory as well, which Windows reports with a different code;
    // both must come out as missing, with no error.
    for (const char* missing : {"NONE.LST", "NODIR\\NONE.LST"}) {
      const FileStatus nothing = host_.status(path(missing), links);
      EXPECT_EQ(nothing.error, 0) << missing;
      EXPECT_EQ(nothing.kind, FileStatus::Kind::missing) << missing;
      EXPECT_FALSE(nothing.exists()) << missing;
    }
    // Names the system refuses are no answer at all, so that nothing is
    // taken for missing that might be there.
    for (const char* refused : {"BAD|NAME", "OV.OR?", "*.ORB"}) {
      const FileStatus bad = host_.status(path(refused), links);
      EXPECT_EQ(bad.error, ERROR_INVALID_NAME) << refused;
      EXPECT_FALSE(bad.exists()) << refused;
    }
  }
}

// The identity tells a second name of a file from a copy of it.
TEST_F(Win32HostTest, IdentityKnowsAHardLinkFromACopy) {
  make_file("OV.ORB", "data");
  // Same bytes and same size as OV.ORB, so that only the identity can tell the two apart.
  make_file("COPY", "data");
  ASSERT_TRUE(host_.link(path("OV.ORB"), path("OVORB.BAK")).ok());
  const FileStatus database = host_.status(path("OV.ORB"), Links::follow);
  const FileStatus backup = host_.status(path("OVORB.BAK"), Links::follow);
  const FileStatus copy = host_.status(path("COPY"), Links::follow);
  ASSERT_TRUE(database.exists() && backup.exists() && copy.exists());
  EXPECT_TRUE(backup.identity == database.identity);
  EXPECT_FALSE(copy.identity == database.identity);
  // A link never replaces: a target name that exists is refused, and so is a source that does not
  // exist.
  EXPECT_EQ(host_.link(path("COPY"), path("OV.ORB")).error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(host_.link(path("NONE"), path("OVORB.SWP")).error, ERROR_FILE_NOT_FOUND);
}

// An open file tells of itself, whatever its name stands for by now.
TEST_F(Win32HostTest, AnOpenFileKeepsItsOwnStatus) {
  make_file("OV.ORB", "data");
  // The sizes differ, 4 bytes against 10, so the size alone shows which of the two files a status
  // describes.
  make_file("COPY", "other data");
  const FileStatus by_name = host_.status(path("OV.ORB"), Links::follow);
  OpenResult opened = host_.open(path("OV.ORB"), OpenMode::read);
  ASSERT_TRUE(opened.file);
  const FileStatus open_file = opened.file->status();
  ASSERT_TRUE(open_file.ok()) << host_.describe(open_file.error);
  EXPECT_EQ(open_file.kind, FileStatus::Kind::file);
  EXPECT_EQ(open_file.size, 4u);
  EXPECT_TRUE(open_file.identity == by_name.identity);

  // Two renames while the handle is open: the opened file moves to OVORB.SWP, and the former COPY
  // takes the name OV.ORB.
  ASSERT_TRUE(host_.rename(path("OV.ORB"), path("OVORB.SWP"), Replace::never).ok());
  ASSERT_TRUE(host_.rename(path("COPY"), path("OV.ORB"), Replace::never).ok());
  const FileStatus moved = opened.file->status();
  ASSERT_TRUE(moved.ok()) << host_.describe(moved.error);
  EXPECT_EQ(moved.size, 4u);
  // Wine forgets the volume of a handle whose file was renamed; the file's
  // number is its own all the same.
  EXPECT_EQ(moved.identity.number, by_name.identity.number);
  EXPECT_NE(host_.status(path("OV.ORB"), Links::follow).identity.number, by_name.identity.number);
  EXPECT_TRUE(opened.file->close().ok());
}

TEST_F(Win32HostTest, RenameReplacesAFileOnlyWhenAllowed) {
  make_file("OV.ORB", "new");
  make_file("OVORB.BAK", "old");
  // The refusal must leave both files alone, which the two contents show.
  EXPECT_EQ(host_.rename(path("OV.ORB"), path("OVORB.BAK"), Replace::never).error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(content_of("OV.ORB"), "new");
  EXPECT_EQ(content_of("OVORB.BAK"), "old");

  // Without leave to replace, a rename still works when the new name is free.
  ASSERT_TRUE(host_.rename(path("OVORB.BAK"), path("OVORB.SWP"), Replace::never).ok());
  EXPECT_EQ(content_of("OVORB.SWP"), "old");
  ASSERT_TRUE(host_.rename(path("OV.ORB"), path("OVORB.SWP"), Replace::allowed).ok());
  EXPECT_EQ(content_of("OVORB.SWP"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"OVORB.SWP"});
  EXPECT_EQ(host_.rename(path("NONE"), path("OV.ORB"), Replace::allowed).error, ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32HostTest, RemoveReportsTheSystemsCause) {
  EXPECT_EQ(host_.remove(path("NONE"), IfMissing::fail).error, ERROR_FILE_NOT_FOUND);
  // A missing directory on the way has its own code, distinct from that of a missing file.
  // IfMissing::ok accepts both.
  EXPECT_EQ(host_.remove(path("NODIR\\NONE"), IfMissing::fail).error, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(host_.remove(path("NONE"), IfMissing::ok).ok());
  EXPECT_TRUE(host_.remove(path("NODIR\\NONE"), IfMissing::ok).ok());

  // Refused, the file keeps its own name and nothing is left beside it.
  make_file("SATNAMES.LST", "x");
  // Two things a removal must refuse: a read-only file and a directory, even an empty one.
  ASSERT_TRUE(SetFileAttributesA(path("SATNAMES.LST").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryA(path("SATNAMES.TMP").c_str(), nullptr));
  // IfMissing::ok forgives only absence, so a refusal is reported in both modes.
  for (const IfMissing if_missing : {IfMissing::fail, IfMissing::ok}) {
    EXPECT_EQ(host_.remove(path("SATNAMES.LST"), if_missing).error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(host_.remove(path("SATNAMES.TMP"), if_missing).error, ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"SATNAMES.LST", "SATNAMES.TMP"}));
  EXPECT_EQ(content_of("SATNAMES.LST"), "x");
  EXPECT_TRUE(host_.status(path("SATNAMES.TMP"), Links::dont_follow).is_directory());
}

TEST_F(Win32HostTest, AFileOpenForReadingCanBeRenamedAndRemoved) {
  make_file("OVORB.BAK", "old");
  OpenResult opened = host_.open(path("OVORB.BAK"), OpenMode::read);
  ASSERT_TRUE(opened.file);
  EXPECT_TRUE(host_.rename(path("OVORB.BAK"), path("OV.ORB"), Replace::never).ok());
  EXPECT_TRUE(host_.remove(path("OV.ORB"), IfMissing::fail).ok());
  // Windows can keep the name of a deleted file until its last handle closes. Here the name must
  // be gone while the file is still open, or a new file could not take it.
  EXPECT_EQ(host_.status(path("OV.ORB"), Links::dont_follow).kind, FileStatus::Kind::missing);
  EXPECT_TRUE(opened.file->close().ok());
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(Win32HostTest, FilesMoveBytesUntouched) {
  // Holds what a text mode would change: line ends of each kind, and 0x1A, which it can take as
  // the end of the file. The literal is split because the D would otherwise be read as one more
  // hex digit, and the length is given because the string would otherwise stop before the zero
  // byte.
  const std::string bytes("A\r\nB\nC\r\x1A" "D\0E", 10);
  make_file("OV.ORB", bytes);
  EXPECT_EQ(content_of("OV.ORB"), bytes);

  OpenResult opened = host_.open(path("OV.ORB"), OpenMode::read);
  ASSERT_TRUE(opened.file);
  std::uint8_t all[16];
  const ReadResult got = opened.file->read(all, sizeof all);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), got.count), bytes);
  std::uint8_t rest[16];
  // The first read had room for 16 bytes and took all 10, so this one stands at the end: a count
  // of 0 marks it.
  EXPECT_EQ(opened.file->read(rest, sizeof rest).count, 0u);
  EXPECT_TRUE(opened.file->close().ok());
}

TEST_F(Win32HostTest, WritingEmptiesAnExistingFileAndSyncs) {
  // Longer than the new content on purpose: were the file not emptied, writing 3 bytes over it
  // would leave "neweftover that is longer".
  make_file("OVORB.TMP", "a leftover that is longer");
  OpenResult opened = host_.open(path("OVORB.TMP"), OpenMode::write);
  ASSERT_TRUE(opened.file);
  ASSERT_TRUE(opened.file->write(reinterpret_cast<const std::uint8_t*>("new"), 3).ok());
  EXPECT_TRUE(opened.file->sync().ok());
  EXPECT_TRUE(opened.file->close().ok());
  EXPECT_EQ(content_of("OVORB.TMP"), "new");
  EXPECT_TRUE(host_.sync_directory(dir_).ok());
}

TEST_F(Win32HostTest, OpenRefusesADirectoryAndAMissingFile) {
  ASSERT_TRUE(CreateDirectoryA(path("OV.ORB").c_str(), nullptr));
  const OpenResult directory = host_.open(path("OV.ORB"), OpenMode::read);
  EXPECT_FALSE(directory.file);
  EXPECT_EQ(directory.error, ERROR_ACCESS_DENIED);
  const OpenResult missing = host_.open(path("NONE"), OpenMode::read);
  EXPECT_FALSE(missing.file);
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
}

// The lock file goes with its handle; while it is held, nobody else gets it.
TEST_F(Win32HostTest, DirectoryLockIsExclusiveAndLeavesNothingBehind) {
  LockResult first = host_.lock_directory(dir_);
  ASSERT_EQ(first.outcome, LockOutcome::held) << host_.describe(first.error);
  EXPECT_TRUE(host_.status(path("OVORB.LCK"), Links::dont_follow).exists());
  // The same object asks again in the same process and is still refused, so the lock belongs to
  // its handle and not to the process.
  EXPECT_EQ(host_.lock_directory(dir_).outcome, LockOutcome::busy);
  first.lock.reset();
  EXPECT_EQ(names(), std::vector<std::string>{});
  // The result is a temporary, so this lock is released at the end of the statement.
  EXPECT_EQ(host_.lock_directory(dir_).outcome, LockOutcome::held);
  // A directory that does not exist is told apart from a lock that someone else holds, and the
  // cause comes with it.
  const LockResult nowhere = host_.lock_directory(path("NODIR\\"));
  EXPECT_EQ(nowhere.outcome, LockOutcome::unavailable);
  EXPECT_EQ(nowhere.error, ERROR_PATH_NOT_FOUND);
}

// A leftover that is a hard link to a file the program holds open still
// gives up its name at once, so that the new file can be created.
TEST_F(Win32HostTest, ALeftoverGivesUpItsNameForANewFile) {
  make_file("OVORB.BAK", "old");
  ASSERT_TRUE(host_.link(path("OVORB.BAK"), path("OVORB.TMP")).ok());
  OpenResult backup = host_.open(path("OVORB.BAK"), OpenMode::read);
  ASSERT_TRUE(backup.file);
  // With create_new an existing name is refused, so the leftover has to be removed first.
  EXPECT_EQ(host_.open(path("OVORB.TMP"), OpenMode::create_new).error, ERROR_FILE_EXISTS);
  ASSERT_TRUE(host_.remove(path("OVORB.TMP"), IfMissing::ok).ok());
  OpenResult created = host_.open(path("OVORB.TMP"), OpenMode::create_new);
  ASSERT_TRUE(created.file) << host_.describe(created.error);
  ASSERT_TRUE(created.file->write(reinterpret_cast<const std::uint8_t*>("new"), 3).ok());
  ASSERT_TRUE(created.file->close().ok());
  EXPECT_TRUE(backup.file->close().ok());
  // The old content shows that the new file is a file of its own: nothing was written through the
  // former link.
  EXPECT_EQ(content_of("OVORB.BAK"), "old");
  EXPECT_EQ(content_of("OVORB.TMP"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"OVORB.BAK", "OVORB.TMP"}));
}

TEST_F(Win32HostTest, FreeSpaceFollowsTheDriveLetterOfThePrefix) {
  char current[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, current), 0u);
  const std::string drive(current, 1);
  // Setting bit 0x20 makes an ASCII letter lower case: 'C', 0x43, becomes 'c', 0x63.
  const std::string lower(1, static_cast<char>(drive[0] | 0x20));
  // No drive, a relative directory, '@' as the letter, and the current drive in both cases must
  // all give an answer. The directories named are not created here, so the answer cannot depend on
  // them.
  for (const std::string& prefix : {std::string(), std::string("TRACK\\"), std::string("@:\\X\\"),
                                   drive + ":\\", lower + ":\\track\\"}) {
    const SpaceResult space = host_.free_space(prefix);
    EXPECT_TRUE(space.ok()) << prefix << ": " << host_.describe(space.error);
    EXPECT_GT(space.free_bytes, 0u) << prefix;
  }
  // A digit, and the neighbours of the letter ranges: '[' follows 'Z' and '`' precedes 'a', so a
  // range check that is off by one shows up here.
  for (const char* prefix : {"1:\\X\\", "[:\\", "`:\\"})
    EXPECT_EQ(host_.free_space(prefix).error, ERROR_INVALID_DRIVE) << prefix;
}

TEST_F(Win32HostTest, EnvironmentMatchesTheNameExactly) {
  ASSERT_TRUE(SetEnvironmentVariableA("OvrankProbe", "C:\\TRACK"));
  EXPECT_EQ(session_.environment("OvrankProbe"), std::optional<std::string>("C:\\TRACK"));
  // Windows itself ignores case in variable names, so the session has to compare the spelling
  // itself. The next name, one letter short, must not match as a prefix.
  EXPECT_EQ(session_.environment("OVRANKPROBE"), std::nullopt);
  EXPECT_EQ(session_.environment("OvrankProb"), std::nullopt);
  // A variable set to nothing is still set and gives an empty string; a null value below deletes
  // it, and only then is there no value.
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
    // That text is the fallback for a code the system cannot describe, so none of these codes may
    // lead to it.
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  }
  // Bit 29 marks codes reserved for applications, so the system has no text for this one. The
  // fallback gives the number in decimal: 0x2FFFFFFF is 805306367.
  EXPECT_EQ(host_.describe(0x2FFFFFFF), "Unknown error 805306367");
  EXPECT_EQ(host_.directory_separator(), '\\');
}

}  // namespace
}  // namespace ovrank

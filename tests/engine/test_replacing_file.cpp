// The shared writer: a file written piece by piece can have bytes already
// written patched (sizes in a header known only at the end), never past
// what was written; a destination that is not a regular file is written
// into (a pipe, a device, the process's own descriptors) or refused, never
// replaced; a file keeps its owner, group, mode and other names, and one
// that may not be written is left as it is.  A file written in place is
// never lost half-way: killed, ended or out of room, one of its contents
// is whole somewhere the message or the folder shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/SafeFile.h"
#include "support/ChildResult.h"
#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/PrivateMounts.h"
#include "support/ReplacingFileTestAccess.h"
#include "support/TimeLimit.h"

using namespace morvane;
using namespace morvane::test;
namespace fs = std::filesystem;

TEST(ReplacingFile, BytesAlreadyWrittenArePatchedInPlace)
{
    const fs::path path = fs::temp_directory_path() / ("morvane-patch-" + std::to_string(::getpid()));
    {
        ReplacingFile f(path);
        ASSERT_TRUE(f.ok());
        // 8 + 100000 + 8 bytes; the body passes the write buffer.
        const std::vector<uint8_t> head(8, 0), body(100000, 7);
        ASSERT_TRUE(f.Write(head));
        ASSERT_TRUE(f.Write(body));
        ASSERT_TRUE(f.Write(head));
        const uint8_t size[4] = {1, 2, 3, 4};
        EXPECT_TRUE(f.WriteAt(0, size));
        EXPECT_TRUE(f.WriteAt(100004, size));
        EXPECT_FALSE(f.WriteAt(100013, size)) << "past the end";
        EXPECT_TRUE(f.ok()) << "a refused patch is no failure of the file";
        ASSERT_TRUE(f.Write(head));
        EXPECT_FALSE(fs::exists(path)) << "nothing at the path before the commit";
        ASSERT_EQ(f.Commit().error, "");
    }
    const std::vector<uint8_t> back = ReadFileBytes(path).value.value_or(std::vector<uint8_t>{});
    fs::remove(path);
    ASSERT_EQ(back.size(), 100024u);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[3], 4);
    EXPECT_EQ(back[4], 0);
    EXPECT_EQ(back[100003], 7);
    EXPECT_EQ(back[100004], 1);
    EXPECT_EQ(back[100007], 4);
    EXPECT_EQ(back[100008], 0);
    EXPECT_EQ(back[100015], 0);
}

// ---------------------------------------------------------------------------
// Destinations that are not regular files

namespace {

class Destinations : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("morvane-dest-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    size_t EntryCount() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    static std::string Text(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::span<const uint8_t> Bytes(const std::string& s)
    {
        return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }

    fs::path dir_;
};

}  // namespace

TEST_F(Destinations, ANamedPipeIsWrittenIntoAndStaysAPipe)
{
    const fs::path fifo = dir_ / "out.ppm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader at the other end, as `convert fifo ...` would be; it gives up
    // after a few seconds when nothing ever opens the pipe for writing.
    int back[2];
    ASSERT_EQ(::pipe(back), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(back[0]);
        ::alarm(5);
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) (void)!::write(back[1], buf, static_cast<size_t>(n));
        ::_exit(0);
    }
    ::close(back[1]);
    const std::string picture = "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
    EXPECT_EQ(WriteFileReplacing(fifo, Bytes(picture)).error, "");
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(back[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(back[0]);
    ::waitpid(reader, nullptr, 0);

    EXPECT_EQ(got, picture);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(EntryCount(), 1u) << "no temporary file beside the pipe";
}

TEST_F(Destinations, ALinkToAPipeIsWrittenIntoAndALinkToAFileStaysALink)
{
    // A link to this process's end of a pipe: "/proc/self/fd/N", the way
    // "/dev/stdout" leads to a shell's pipe.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const fs::path toPipe = dir_ / "stdout.ppm";
    fs::create_symlink("/proc/self/fd/" + std::to_string(pipeEnds[1]), toPipe);
    EXPECT_EQ(WriteFileReplacing(toPipe, Bytes("through the pipe")).error, "");
    ::close(pipeEnds[1]);
    char buf[64] = {};
    EXPECT_EQ(::read(pipeEnds[0], buf, sizeof buf), 16);
    EXPECT_EQ(std::string(buf), "through the pipe");
    ::close(pipeEnds[0]);
    EXPECT_TRUE(fs::is_symlink(toPipe));

    // A pipe cannot go back to patch a header: the file fails with a reason.
    const fs::path fifo = dir_ / "movie.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ReplacingFile f(fifo);
        EXPECT_TRUE(f.ok());
        EXPECT_FALSE(f.WriteAt(0, {}));
        EXPECT_NE(f.Commit().error, "");
    }
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // Links to regular files, there or not yet there: the link stays, the
    // file it leads to takes the content.
    const fs::path real = dir_ / "real.ppm", link = dir_ / "link.ppm";
    std::ofstream(real) << "old";
    fs::create_symlink("real.ppm", link);
    EXPECT_EQ(WriteFileReplacing(link, Bytes("new")).error, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text(real), "new");

    const fs::path dangling = dir_ / "dangling.ppm";
    fs::create_symlink("later.ppm", dangling);
    EXPECT_EQ(WriteFileReplacing(dangling, Bytes("made")).error, "");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(Text(dir_ / "later.ppm"), "made");
    EXPECT_EQ(EntryCount(), 6u);
}

TEST_F(Destinations, AFolderOrASocketIsRefusedAndStaysAsItIs)
{
    const fs::path folder = dir_ / "folder.ppm";
    fs::create_directory(folder);
    std::ofstream(folder / "inside") << "kept";
    EXPECT_EQ(WriteFileReplacing(folder, Bytes("x")).error, "It is a folder, not a file");
    fs::create_directory_symlink("folder.ppm", dir_ / "link-to-folder");
    EXPECT_EQ(WriteFileReplacing(dir_ / "link-to-folder", Bytes("x")).error, "It is a folder, not a file");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_EQ(Text(folder / "inside"), "kept");

    const fs::path socketPath = dir_ / "socket.ppm";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(WriteFileReplacing(socketPath, Bytes("x")).error, "It is a socket, not a file");
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(socketPath)));
    ::close(s);
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(Destinations, ScratchFilesAreWrittenInPlaceDeferredOnesAppearWhole)
{
    const std::string bytes(100000, 'x');
    // Scratch: at its path from the start, with nothing beside it; removed
    // when it is never committed.
    const fs::path scratch = dir_ / "frame.ppm";
    {
        ReplacingFile f(scratch, Durability::Scratch);
        ASSERT_TRUE(f.Write(Bytes(bytes)));
        EXPECT_TRUE(fs::exists(scratch));
        EXPECT_EQ(EntryCount(), 1u);
        EXPECT_EQ(f.Commit().error, "");
    }
    EXPECT_EQ(Text(scratch), bytes);
    {
        ReplacingFile f(dir_ / "dropped.ppm", Durability::Scratch);
        f.Write(Bytes(bytes));
    }
    EXPECT_FALSE(fs::exists(dir_ / "dropped.ppm"));

    // Deferred: nothing at its path before the commit, all of it after, and
    // made durable by one sync of the folder afterwards.
    const fs::path deferred = dir_ / "mpeg0000.ppm";
    {
        ReplacingFile f(deferred, Durability::Deferred);
        ASSERT_TRUE(f.Write(Bytes(bytes)));
        EXPECT_FALSE(fs::exists(deferred));
        EXPECT_EQ(f.Commit().error, "");
    }
    EXPECT_EQ(Text(deferred), bytes);
    EXPECT_EQ(SyncFolder(dir_).error, "");
    EXPECT_NE(SyncFolder(dir_ / "missing").error, "");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Destinations, ACharacterDeviceIsWrittenIntoAsTheBytesComeAndStaysADevice)
{
    // /dev/null, named and through a link: it takes the bytes, and cannot
    // go back over them as a file could.
    const fs::path link = dir_ / "null.ppm";
    fs::create_symlink("/dev/null", link);
    EXPECT_EQ(WriteFileReplacing("/dev/null", Bytes("picture")).error, "");
    EXPECT_EQ(WriteFileReplacing(link, Bytes("picture")).error, "");
    {
        ReplacingFile f(link);
        EXPECT_TRUE(f.Write(Bytes("head")));
        EXPECT_FALSE(f.WriteAt(0, Bytes("HEAD")));
    }
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(EntryCount(), 1u) << "nothing made beside the link";
}

// ---------------------------------------------------------------------------
// What a file's owner set up: its protection, owner, group and other names

namespace {

const char kReadOnly[] = "The file is read-only";

struct stat StatusOf(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

}  // namespace

TEST_F(Destinations, AReadOnlyFileIsRefusedAndLeftAsItIs)
{
    const fs::path file = dir_ / "ro.tga";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // Its owner, a normal user: refused as soon as the file is named, before
    // anything (a movie's frames) is made for it.
    auto saving = [&](const fs::path& target) {
        return [target] {
            ReplacingFile probe(target);
            if (probe.ok()) return std::string("accepted");
            return WriteFileReplacing(target, Bytes("new")).error;
        };
    };
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(dir_.c_str(), kNobody.uid, kNobody.gid), 0);
        ASSERT_EQ(::chown(file.c_str(), kNobody.uid, kNobody.gid), 0);
        if (!CanReach(kNobody, dir_)) GTEST_SKIP() << "another user cannot reach " << dir_;
        EXPECT_EQ(RunAs(kNobody, saving(file)), kReadOnly);
        // Root, whom the system would let write it, leaves it as its owner
        // asked too.
        EXPECT_EQ(saving(file)(), kReadOnly);
        // Another user's file that only its owner may write, in the saver's
        // own folder: refused as soon as it is named too.
        const fs::path theirs = dir_ / "theirs.tga";
        std::ofstream(theirs) << "root's";
        ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
        EXPECT_EQ(RunAs(kNobody, saving(theirs)), kReadOnly);
        EXPECT_EQ(Text(theirs), "root's");
        EXPECT_EQ(StatusOf(theirs).st_uid, 0u);
        fs::remove(theirs);
    } else {
        EXPECT_EQ(saving(file)(), kReadOnly);
    }
    EXPECT_EQ(Text(file), "old");
    EXPECT_EQ(StatusOf(file).st_mode & 07777, 0444u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Destinations, AFileSharedThroughItsGroupStaysItsOwnersAndTheGroups)
{
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make a second user's file shared through a group";
    const gid_t team = 64000;
    const OtherUser first{64001, 64001, {team}}, second{64002, 64002, {team}};
    ASSERT_EQ(::chown(dir_.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 02775), 0);
    if (!CanReach(second, dir_)) GTEST_SKIP() << "another user cannot reach " << dir_;
    const fs::path file = dir_ / "shared.zyv";
    std::ofstream(file) << "the first member's";
    ASSERT_EQ(::chown(file.c_str(), first.uid, team), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    EXPECT_EQ(RunAs(second, [&] { return WriteFileReplacing(file, Bytes("the second member's")).error; }), "");
    EXPECT_EQ(Text(file), "the second member's");
    struct stat st = StatusOf(file);
    EXPECT_EQ(st.st_uid, first.uid);
    EXPECT_EQ(st.st_gid, team);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // So its owner can still write it.
    EXPECT_EQ(RunAs(first, [&] { return WriteFileReplacing(file, Bytes("first again")).error; }), "");
    EXPECT_EQ(Text(file), "first again");
    EXPECT_EQ(EntryCount(), 1u);

    // Root saving over a user's file leaves it the user's.
    const fs::path own = dir_ / "own.zyv";
    std::ofstream(own) << "the user's";
    ASSERT_EQ(::chown(own.c_str(), second.uid, second.gid), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0640), 0);
    EXPECT_EQ(WriteFileReplacing(own, Bytes("root's save")).error, "");
    st = StatusOf(own);
    EXPECT_EQ(st.st_uid, second.uid);
    EXPECT_EQ(st.st_gid, second.gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Text(own), "root's save");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Destinations, AFileInAFolderTheSaverMayNotWriteIsWrittenInto)
{
    // The saver may write the file but make no file beside it: the file
    // itself takes the new bytes, which wait meanwhile in the temporary
    // folder.
    const fs::path folder = dir_ / "theirs", scratch = dir_ / "scratch", file = folder / "mine.tga";
    fs::create_directories(folder);
    fs::create_directories(scratch);
    std::ofstream(file) << "a longer old content";
    const ino_t inode = StatusOf(file).st_ino;
    if (RunningAsRoot()) {
        // The file is the user nobody's, the folder root's.
        ASSERT_EQ(::chown(file.c_str(), kNobody.uid, kNobody.gid), 0);
        ASSERT_EQ(::chown(scratch.c_str(), kNobody.uid, kNobody.gid), 0);
        if (!CanReach(kNobody, folder)) GTEST_SKIP() << "another user cannot reach " << folder;
        EXPECT_EQ(RunAs(kNobody,
                        [&] {
                            ::setenv("TMPDIR", scratch.c_str(), 1);
                            return WriteFileReplacing(file, Bytes("new")).error;
                        }),
                  "");
        EXPECT_EQ(StatusOf(file).st_uid, kNobody.uid);
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const std::string error = WriteFileReplacing(file, Bytes("new")).error;
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(Text(file), "new");
    EXPECT_EQ(StatusOf(file).st_ino, inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(Destinations, AFileWithTwoNamesStaysOneFileThatBothNamesShow)
{
    const fs::path file = dir_ / "a.tga", other = dir_ / "b.tga";
    std::ofstream(file) << "a longer old content";
    fs::create_hard_link(file, other);
    const ino_t inode = StatusOf(file).st_ino;
    {
        // A header patched at the end reaches the file too.
        ReplacingFile f(file);
        ASSERT_TRUE(f.Write(Bytes("....new")));
        ASSERT_TRUE(f.WriteAt(0, Bytes("head")));
        EXPECT_EQ(Text(file), "a longer old content") << "nothing changes before the commit";
        ASSERT_EQ(f.Commit().error, "");
    }
    EXPECT_EQ(Text(file), "headnew");
    EXPECT_EQ(Text(other), "headnew");
    EXPECT_EQ(StatusOf(other).st_ino, inode);
    EXPECT_EQ(StatusOf(file).st_nlink, 2u);
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Destinations, AFileWithAnAccessListKeepsIt)
{
    // An access list letting one more user write the file (the system's
    // binary form: a version, then tag, permissions and id per entry).
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, 64005}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string list(reinterpret_cast<const char*>(&version), sizeof version);
    list.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const fs::path file = dir_ / "listed.zyv";
    std::ofstream(file) << "old";
    if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);

    EXPECT_EQ(WriteFileReplacing(file, Bytes("new")).error, "");
    EXPECT_EQ(Text(file), "new");
    std::string kept(list.size() + 16, '\0');
    const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GT(n, 0) << std::strerror(errno);
    kept.resize(static_cast<size_t>(n));
    EXPECT_EQ(kept, list);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Destinations, AFileWrittenIntoThatFailsHalfWayHasItsNewContentKept)
{
    const fs::path file = dir_ / "a.tga";
    std::ofstream(file) << "old";
    fs::create_hard_link(file, dir_ / "b.tga");
    const std::string content(100000, 'n');
    std::string error;
    {
        ReplacingFile f(file);
        ASSERT_TRUE(f.Write(Bytes(content)));
        // The disk fills up while the file takes the bytes.
        const FileSizeLimit full(40000);
        ASSERT_TRUE(full.ok());
        error = f.Commit().error;
    }
    const std::string start =
        "File too large: the file holds only part of the new content; its old content is kept whole in \"";
    const std::string middle = "\", the new content in \"";
    ASSERT_EQ(error.substr(0, start.size()), start) << error;
    const size_t between = error.find(middle);
    ASSERT_NE(between, std::string::npos) << error;
    const fs::path old = error.substr(start.size(), between - start.size());
    const fs::path kept = error.substr(between + middle.size(), error.size() - between - middle.size() - 1);
    EXPECT_EQ(old.parent_path(), dir_);
    EXPECT_EQ(kept.parent_path(), dir_);
    EXPECT_EQ(kept.extension(), ".tga");
    EXPECT_EQ(Text(old), "old");
    EXPECT_EQ(Text(kept), content);
    EXPECT_EQ(EntryCount(), 4u);
}

TEST_F(Destinations, TheProcesssOwnDescriptorsAreWrittenAtTheirOffset)
{
    // As the shell opens them for ">>" and, after "A" was written, for ">".
    const fs::path log = dir_ / "log.txt", out = dir_ / "c.out";
    std::ofstream(log) << "precious\n";
    const ino_t inode = StatusOf(log).st_ino;
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
    const int created = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(appending, 0);
    ASSERT_GE(created, 0);
    ASSERT_EQ(::write(created, "A\n", 2), 2);

    EXPECT_EQ(WriteFileReplacing("/proc/self/fd/" + std::to_string(appending), Bytes("one\n")).error, "");
    EXPECT_EQ(WriteFileReplacing("/dev/fd/" + std::to_string(appending), Bytes("two\n")).error, "");
    {
        ReplacingFile f("/dev/fd/" + std::to_string(created));
        ASSERT_TRUE(f.Write(Bytes("....body\n")));
        ASSERT_TRUE(f.WriteAt(0, Bytes("head")));
        EXPECT_EQ(Text(out), "A\n") << "nothing reaches the descriptor before the commit";
        ASSERT_EQ(f.Commit().error, "");
    }
    ASSERT_EQ(::write(created, "B\n", 2), 2);
    ::close(appending);
    ::close(created);

    EXPECT_EQ(Text(log), "precious\none\ntwo\n");
    EXPECT_EQ(StatusOf(log).st_ino, inode);
    EXPECT_EQ(Text(out), "A\nheadbody\nB\n");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Destinations, ALongNameSavesAndALinkChainTheSystemRefusesIsLeftAsItIs)
{
    // The longest name a folder takes: the temporary name does not grow
    // with it.
    const fs::path longest = dir_ / (std::string(251, 'n') + ".tga");
    EXPECT_EQ(WriteFileReplacing(longest, Bytes("picture")).error, "");
    EXPECT_EQ(Text(longest), "picture");
    fs::remove(longest);

    // end.tga <- l1.tga <- ... <- l45.tga, and a.tga <-> b.tga.
    std::ofstream(dir_ / "end.tga") << "end";
    auto link = [&](int n) { return dir_ / ("l" + std::to_string(n) + ".tga"); };
    for (int n = 1; n <= 45; ++n) fs::create_symlink(n == 1 ? "end.tga" : link(n - 1).filename(), link(n));
    fs::create_symlink("b.tga", dir_ / "a.tga");
    fs::create_symlink("a.tga", dir_ / "b.tga");
    const std::string refused =
        "The name leads through a loop of symbolic links, or through more of them than the system follows";
    EXPECT_EQ(WriteFileReplacing(link(45), Bytes("new")).error, refused);
    EXPECT_EQ(WriteFileReplacing(link(41), Bytes("new")).error, refused);
    EXPECT_EQ(WriteFileReplacing(dir_ / "a.tga", Bytes("new")).error, refused);
    for (int n = 1; n <= 45; ++n) EXPECT_TRUE(fs::is_symlink(link(n))) << n;
    EXPECT_TRUE(fs::is_symlink(dir_ / "a.tga"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b.tga"));
    EXPECT_EQ(Text(dir_ / "end.tga"), "end");

    // The longest chain the system follows writes its end file.
    EXPECT_EQ(WriteFileReplacing(link(40), Bytes("new")).error, "");
    EXPECT_EQ(Text(dir_ / "end.tga"), "new");
    EXPECT_TRUE(fs::is_symlink(link(40)));
    EXPECT_EQ(EntryCount(), 48u);
}

TEST_F(Destinations, ANamedPipeThatNobodyReadsIsRefusedWithoutWaiting)
{
    const fs::path fifo = dir_ / "out.tga";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string error = WithinSeconds(30, [&] { return WriteFileReplacing(fifo, Bytes("picture")).error; });
    EXPECT_EQ(error, "It is a named pipe that nobody reads");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Destinations, OneClassificationSaysHowADestinationIsWrittenAndWhereItsRoomIs)
{
    const fs::path single = dir_ / "single.tga", linked = dir_ / "linked.tga", sub = dir_ / "sub";
    std::ofstream(single) << "one name";
    std::ofstream(linked) << "two names";
    fs::create_hard_link(linked, dir_ / "other-name.tga");
    fs::create_directories(sub);
    fs::create_symlink(sub / "later.tga", dir_ / "dangling.tga");
    using Kind = WriteDestination::Kind;

    EXPECT_FALSE(ClassifyDestination(single).inPlace);
    EXPECT_TRUE(ClassifyDestination(linked).inPlace);
    // A new file where the link leads, with the room of that folder.
    const WriteDestination made = ClassifyDestination(dir_ / "dangling.tga");
    EXPECT_EQ(made.kind, Kind::NewFile);
    EXPECT_EQ(made.path, sub / "later.tga");
    EXPECT_EQ(made.folder, sub);
    EXPECT_TRUE(made.room.has_value());
    // What takes the bytes as they come takes no room on a disk.
    const fs::path fifo = dir_ / "pipe.tga";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ClassifyDestination(fifo).kind, Kind::Pipe);
    EXPECT_FALSE(ClassifyDestination(fifo).room.has_value());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const WriteDestination own = ClassifyDestination("/dev/fd/" + std::to_string(ends[1]));
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(own.kind, Kind::Descriptor);
    EXPECT_EQ(own.type, mode_t(S_IFIFO));
    EXPECT_FALSE(own.room.has_value());
}

TEST_F(Destinations, WhatAFileIsIsDecidedAgainWhenItIsCommitted)
{
    // A name given to it while it was being written: it is written into,
    // and both names show the new content.
    const fs::path a = dir_ / "a.zyv";
    std::ofstream(a) << "old";
    const ino_t inode = StatusOf(a).st_ino;
    {
        ReplacingFile f(a);
        ASSERT_TRUE(f.Write(Bytes("new")));
        fs::create_hard_link(a, dir_ / "also-a.zyv");
        ASSERT_EQ(f.Commit().error, "");
    }
    EXPECT_EQ(Text(dir_ / "also-a.zyv"), "new");
    EXPECT_EQ(StatusOf(a).st_ino, inode);

    // Its mode changed meanwhile: the file keeps the mode it has now.
    const fs::path m = dir_ / "m.zyv";
    std::ofstream(m) << "old";
    ASSERT_EQ(::chmod(m.c_str(), 0644), 0);
    {
        ReplacingFile f(m);
        ASSERT_TRUE(f.Write(Bytes("new")));
        ASSERT_EQ(::chmod(m.c_str(), 0600), 0);
        ASSERT_EQ(f.Commit().error, "");
    }
    EXPECT_EQ(Text(m), "new");
    EXPECT_EQ(StatusOf(m).st_mode & 07777, 0600u);

    // Another file, which has other names too, took the name of one that
    // is written into: neither file is written.
    const fs::path x = dir_ / "x.zyv", y = dir_ / "y.zyv", c = dir_ / "c.zyv", d = dir_ / "d.zyv";
    std::ofstream(x) << "x's";
    fs::create_hard_link(x, y);
    {
        ReplacingFile f(x);
        ASSERT_TRUE(f.Write(Bytes("new")));
        std::ofstream(c) << "c's";
        fs::create_hard_link(c, d);
        fs::rename(c, x);
        EXPECT_EQ(f.Commit().error, "Another file took its name while it was being saved; the file is left as it was");
    }
    EXPECT_EQ(Text(x), "c's");
    EXPECT_EQ(Text(d), "c's");
    EXPECT_EQ(Text(y), "x's");
    EXPECT_EQ(EntryCount(), 6u);
}

// ---------------------------------------------------------------------------
// A file written in place, ended or out of room half-way

namespace {

// 3 MiB of old content, 2.5 MiB of new: three pieces to copy.
const std::string kOld(size_t(3) << 20, 'o');
const std::string kNew(size_t(5) << 19, 'n');

// The files of `dir` whose names start with `start`.
std::vector<fs::path> Named(const fs::path& dir, const std::string& start)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(start)) found.push_back(e.path());
    return found;
}

}  // namespace

TEST_F(Destinations, AKillDuringTheCopyLeavesTheOldAndTheNewContentWholeInNamedFiles)
{
    const fs::path file = dir_ / "a.ppm", other = dir_ / "b.ppm";
    std::ofstream(file, std::ios::binary) << kOld;
    fs::create_hard_link(file, other);
    const ChildEnd end = InChild([&] {
        ReplacingFileTestAccess::AfterCopiedPiece([](uint64_t) { ::raise(SIGKILL); });
        return WriteFileReplacing(file, Bytes(kNew)).error + " (not killed)";
    });
    ASSERT_TRUE(end.EndedBy(SIGKILL)) << end.status << " " << end.text;
    EXPECT_TRUE(Text(file).substr(0, 1 << 20) == kNew.substr(0, 1 << 20)) << "killed inside the copy";

    const std::vector<fs::path> old = Named(dir_, "morvane-old-"), fresh = Named(dir_, "morvane-unsaved-");
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(Text(old[0]) == kOld);
    EXPECT_TRUE(Text(fresh[0]) == kNew);
    EXPECT_EQ(fresh[0].extension(), ".ppm");
    // They are the user's, not leftovers that a later save takes away.
    EXPECT_EQ(WriteFileReplacing(dir_ / "later.ppm", Bytes("x")).error, "");
    EXPECT_TRUE(fs::exists(old[0]));
    EXPECT_TRUE(fs::exists(fresh[0]));
    EXPECT_EQ(EntryCount(), 5u);
}

TEST_F(Destinations, ASignalToEndDuringTheCopyTakesEffectOnceTheFileHoldsTheNewContent)
{
    const fs::path file = dir_ / "a.ppm", other = dir_ / "b.ppm";
    std::ofstream(file, std::ios::binary) << kOld;
    fs::create_hard_link(file, other);
    const ChildEnd end = InChild([&] {
        ReplacingFileTestAccess::AfterCopiedPiece([](uint64_t copied) {
            // Taken by another thread, as a render worker or the window
            // system's thread would take it.
            if (copied == uint64_t(1) << 20) std::thread([] { ::raise(SIGTERM); }).join();
        });
        return WriteFileReplacing(file, Bytes(kNew)).error + " (not ended)";
    });
    EXPECT_TRUE(end.EndedBy(SIGTERM)) << end.status << " " << end.text;
    EXPECT_TRUE(Text(file) == kNew);
    EXPECT_TRUE(Text(other) == kNew);
    EXPECT_EQ(EntryCount(), 2u) << "its named copies are gone";
}

TEST_F(Destinations, AFileWrittenInPlaceThatFindsNoRoomIsRefusedAndLeftAsItWas)
{
    // A hard-linked file of 4000 bytes given 39,615 on a disk of 64 KiB:
    // the new content fits beside it, but not in it as well.
    const fs::path disk = dir_ / "disk";
    fs::create_directories(disk);
    const std::string old(4000, 'o'), fresh(39615, 'n');
    const ChildEnd end = InChild([&]() -> std::string {
        if (!EnterPrivateMounts() || !MountSmallDisk(disk, 64 << 10)) return "no disk";
        const fs::path file = disk / "a.ppm", other = disk / "b.ppm";
        std::ofstream(file, std::ios::binary) << old;
        fs::create_hard_link(file, other);
        const std::string error = WriteFileReplacing(file, Bytes(fresh)).error;
        const bool unchanged = Text(file) == old && Text(other) == old;
        const auto entries = std::distance(fs::directory_iterator(disk), fs::directory_iterator());
        return error + "\n" + (unchanged ? "unchanged" : "changed") + ", " + std::to_string(entries) + " entries";
    });
    if (end.text == "no disk") GTEST_SKIP() << "this user may not mount a small file system of its own";
    EXPECT_EQ(end.text,
              "There is no room for its new content (39615 bytes) where the file lies; the file is left as it was\n"
              "unchanged, 2 entries");
}

TEST_F(Destinations, StandardErrorAndDevFdAreTheProcesssOwnAlsoWhereDevHasNoLinks)
{
    // `2>> log`, and a descriptor a shell opened on another log with `>>`:
    // each takes the bytes at its end and stays the same file, also in a
    // container whose /dev holds no links to the descriptors.
    const fs::path log = dir_ / "log.txt", other = dir_ / "other.txt";
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "a /dev without links" : "the system's /dev");
        std::ofstream(log) << "one\n";
        std::ofstream(other) << "one\n";
        const ino_t logInode = StatusOf(log).st_ino, otherInode = StatusOf(other).st_ino;
        const ChildEnd end = InChild([&]() -> std::string {
            if (bare && (!EnterPrivateMounts() || !MountSmallDisk("/dev", 64 << 10))) return "no mounts";
            const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
            const int n = ::open(other.c_str(), O_WRONLY | O_APPEND);
            if (appending < 0 || n < 0 || ::dup2(appending, 2) != 2) return "not opened";
            return WriteFileReplacing("/dev/stderr", Bytes("two\n")).error + "|" +
                   WriteFileReplacing("/dev/fd/" + std::to_string(n), Bytes("two\n")).error;
        });
        if (end.text == "no mounts") GTEST_SKIP() << "this user may not mount a /dev of its own";
        EXPECT_EQ(end.text, "|");
        EXPECT_EQ(Text(log), "one\ntwo\n");
        EXPECT_EQ(Text(other), "one\ntwo\n");
        EXPECT_EQ(StatusOf(log).st_ino, logInode);
        EXPECT_EQ(StatusOf(other).st_ino, otherInode);
    }
    EXPECT_EQ(EntryCount(), 2u);
}

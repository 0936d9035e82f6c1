/*
 * Exercises IniProfile, which reads and writes a settings file of bracketed sections and key=value
 * lines. Each test builds its file in a temporary folder, writes through one IniProfile, and then
 * checks the exact bytes on disk with ReadAll or reads them back through a fresh reader. The cases
 * cover names in any case, rewriting a key in place, lines the profile does not own, CRLF line
 * ends and a byte order mark, and unwritable paths. They also cover a named pipe and files that
 * are not settings files. In those cases every write returns false, but the value written stays
 * readable from memory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/Profile.h"
#include "support/TimeLimit.h"

namespace {

// Returns the whole file as one string by streaming rdbuf into a stringstream; a file that cannot
// be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Profile, WritesSectionsAndKeysAsGiven)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so the first write has to create it before the file can
    // appear.
    const auto path = std::filesystem::path(dir.path().toStdString()) / "sub" / "Morvane.ini";
    IniProfile p(path);
    EXPECT_EQ(p.GetString("Recent File List", "File1", "none"), "none");
    ASSERT_TRUE(p.WriteString("Recent File List", "File1", "C:\\kvo\\a b.zyv"));
    ASSERT_TRUE(p.WriteString("Recent File List", "File2", "/home/x/y=z.zyv"));
    ASSERT_TRUE(p.WriteInt("Tip", "StartUp", 1));
    // Sections come in the order first written, with a blank line between them. Values are written
    // as given, keeping backslashes, spaces and a second '='.
    EXPECT_EQ(ReadAll(path),
              "[Recent File List]\nFile1=C:\\kvo\\a b.zyv\nFile2=/home/x/y=z.zyv\n\n[Tip]\nStartUp=1\n");

    // Read back by a fresh reader, names in any case.
    IniProfile q(path);
    EXPECT_EQ(q.GetString("recent file list", "FILE2"), "/home/x/y=z.zyv");
    EXPECT_EQ(q.GetInt("tip", "startup", 7), 1);
    // A key absent from an existing section gives the default, 7 here.
    EXPECT_EQ(q.GetInt("Tip", "FilePos", 7), 7);
    EXPECT_EQ(q.Keys("Recent File List"), (QStringList{"File1", "File2"}));

    // Rewriting a key keeps its place and spelling; deleting removes it.
    ASSERT_TRUE(q.WriteString("RECENT FILE LIST", "file1", "new"));
    // Both calls succeed, so the expected bytes show the old spelling "File1" kept and the File2
    // line gone, with nothing else changed.
    ASSERT_TRUE(q.DeleteKey("Recent File List", "File2"));
    EXPECT_EQ(ReadAll(path), "[Recent File List]\nFile1=new\n\n[Tip]\nStartUp=1\n");
}

TEST(Profile, KeepsForeignLinesAndReadsLikeTheWindowsProfile)
{
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "p.ini";
    {
        std::ofstream out(path);
        // The content holds a comment line, spaces around a key and a value, a quoted value, a
        // value that is not a number, and a second section.
        out << "; a comment\n[Tip]\n  FilePos = 120abc \nTimeStamp=\"Mon Jan  1 00:00:00 2024\"\nStartUp=x\n\n[Other]\nk=v\n";
    }
    IniProfile p(path);
    // GetInt takes the leading digits, so "120abc" gives 120, while "x" has no digits and gives
    // the default.
    EXPECT_EQ(p.GetInt("Tip", "FilePos", -1), 120);
    EXPECT_EQ(p.GetInt("Tip", "StartUp", -1), -1);  // no number
    EXPECT_EQ(p.GetString("Tip", "TimeStamp"), "Mon Jan  1 00:00:00 2024");
    ASSERT_TRUE(p.WriteInt("Tip", "FilePos", 5));
    ASSERT_TRUE(p.WriteString("Tip", "New", "line\nbreak"));
    // Only the FilePos line is rewritten, now without the surrounding spaces. The line break in
    // the new value comes out as a space, and New is added at the end of [Tip], before the blank
    // line that precedes [Other].
    EXPECT_EQ(ReadAll(path),
              "; a comment\n[Tip]\nFilePos=5\nTimeStamp=\"Mon Jan  1 00:00:00 2024\"\nStartUp=x\nNew=line break\n\n"
              "[Other]\nk=v\n");
}

TEST(Profile, UnwritableFileKeepsValueInMemory)
{
    QTemporaryDir dir;
    // A plain file takes the place a folder would need, so no path below it can be created.
    const auto blocker = std::filesystem::path(dir.path().toStdString()) / "file";
    { std::ofstream(blocker) << "x"; }
    IniProfile p(blocker / "p.ini");  // a folder that cannot exist
    EXPECT_FALSE(p.WriteString("A", "b", "c"));
    // The failed write still leaves "c" readable from the same object.
    EXPECT_EQ(p.GetString("A", "b"), "c");
}

TEST(Profile, ANamedPipeInItsPlaceIsPassedOverNotWaitedOn)
{
    // Nobody writes into the pipe: reading it would wait for ever.
    QTemporaryDir dir;
    const auto pipe = std::filesystem::path(dir.path().toStdString()) / "Morvane.ini";
    // Creates a named pipe with owner read/write permissions at the settings file's path.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // WithinSeconds bounds the block at 20 seconds, so a read that blocks on the pipe fails the
    // test instead of hanging the suite.
    morvane::test::WithinSeconds(20, [&] {
        IniProfile p(pipe);
        EXPECT_EQ(p.GetInt("Tip", "StartUp", 7), 7);
        EXPECT_TRUE(p.Keys("Recent File List").isEmpty());
        p.Reload();
        EXPECT_EQ(p.GetString("Tip", "FilePos", "none"), "none");
        // Nor is it written into or replaced: the value lives in memory.
        EXPECT_FALSE(p.WriteInt("Tip", "FilePos", 5));
        EXPECT_EQ(p.GetInt("Tip", "FilePos", 7), 5);
    });
    // After the block the pipe is still a fifo, so no write replaced it with a regular file.
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
}

TEST(Profile, WindowsLineEndsAndAByteOrderMarkAreReadAndKept)
{
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "p.ini";
    { std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF[Tip]\r\nStartUp=0\r\nFilePos=42\r\n"; }
    IniProfile p(path);
    EXPECT_EQ(p.GetInt("Tip", "StartUp", 7), 0);
    EXPECT_EQ(p.GetInt("Tip", "FilePos", 7), 42);
    EXPECT_EQ(p.Keys("Tip"), (QStringList{"StartUp", "FilePos"}));
    // Written back with its own line ends, the lines added too.
    ASSERT_TRUE(p.WriteInt("Tip", "FilePos", 5));
    ASSERT_TRUE(p.WriteString("Recent File List", "File1", "/a.zyv"));
    // The changed line and both added lines end in CRLF like the rest of the file, and the byte
    // order mark stays at the front.
    EXPECT_EQ(ReadAll(path),
              "\xEF\xBB\xBF[Tip]\r\nStartUp=0\r\nFilePos=5\r\n\r\n[Recent File List]\r\nFile1=/a.zyv\r\n");

    // Lines of either end, and a last line without one: the lines the
    // program does not change keep their bytes.
    { std::ofstream(path, std::ios::binary) << "; mine\n[Tip]\r\n StartUp = 1 \nFilePos=\"3\"\r\nTimeStamp=x"; }
    p.Reload();
    // StartUp already holds 1 and FilePos holds "3", so these writes must leave every byte alone,
    // including the spaces, the quotes and the missing final line end.
    ASSERT_TRUE(p.WriteInt("Tip", "StartUp", 1));  // the value it holds
    ASSERT_TRUE(p.WriteInt("Tip", "FilePos", 3));
    EXPECT_EQ(ReadAll(path), "; mine\n[Tip]\r\n StartUp = 1 \nFilePos=\"3\"\r\nTimeStamp=x");
    ASSERT_TRUE(p.WriteString("Tip", "TimeStamp", "y"));
    ASSERT_TRUE(p.WriteString("Tip", "New", "z"));
    // The rewritten TimeStamp line and the added New line end in a bare \n, as the file's first
    // line does. The untouched CRLF lines keep their ends.
    EXPECT_EQ(ReadAll(path), "; mine\n[Tip]\r\n StartUp = 1 \nFilePos=\"3\"\r\nTimeStamp=y\nNew=z\n");
}

TEST(Profile, AFileThatIsNotASettingsFileIsNeverWritten)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::string passwd =
        "root:x:0:0:root:/root:/bin/bash\r\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\r\n";
    // The length 19 is passed explicitly, so the embedded zero bytes stay in the string.
    const std::string binary("\x7F" "ELF\x02\x01\x01\0\0\0=\n\x03\0>\0=\x01\n", 19);
    // A settings file but for one line that is none.
    const std::string stray = "[Tip]\nStartUp=0\nthis is no setting\n";
    // Each content sits in a plain file reached through a symlink named like the settings file, so
    // the profile sees it only by way of the link.
    for (const std::string& content : {passwd, binary, stray}) {
        const auto file = folder / "file", link = folder / "Morvane.ini";
        { std::ofstream(file, std::ios::binary) << content; }
        std::filesystem::remove(link);
        std::filesystem::create_symlink(file, link);
        IniProfile p(link);
        // Both writes fail for every content, and the file's bytes and the link itself are left as
        // they were.
        EXPECT_FALSE(p.WriteString("Recent File List", "File1", "/a.zyv"));
        EXPECT_FALSE(p.WriteInt("Tip", "StartUp", 1));
        // The settings of the run are held until it ends.
        EXPECT_EQ(p.GetString("Recent File List", "File1"), "/a.zyv");
        EXPECT_EQ(ReadAll(file), content);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }

    // A link to a settings file is written through.
    const auto settings = folder / "kept" / "settings.ini", link = folder / "link.ini";
    std::filesystem::create_directory(folder / "kept");
    { std::ofstream(settings, std::ios::binary) << "# mine\n[Tip]\nStartUp=0\n"; }
    std::filesystem::create_symlink(settings, link);
    IniProfile p(link);
    ASSERT_TRUE(p.WriteInt("Tip", "StartUp", 1));
    EXPECT_EQ(ReadAll(settings), "# mine\n[Tip]\nStartUp=1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

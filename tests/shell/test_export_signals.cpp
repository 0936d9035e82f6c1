// The editor, started as a child: exporting a movie, it removes the frame
// files of the export when a signal ends it, and ends as the signal says;
// a pipe whose reader left, or the file size limit, fails a save with its
// message and the editor lives on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/Presets.h"
#include "engine/TextureFile.h"
#include "support/ChildProcess.h"
#include "support/PresetTextures.h"

using namespace morvane;
using namespace morvane::test;
namespace fs = std::filesystem;

namespace {

// The frame files below `tmp`, and the folders that hold them.
int FrameFiles(const fs::path& tmp)
{
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().filename().string().starts_with("morvane-frames-") || it->path().extension() == ".ppm";
    return n;
}

}  // namespace

TEST(EndedExport, TheEditorRemovesItsFramesWhenASignalEndsIt)
{
    // No core files from the signals whose default makes one.
    struct rlimit noCore {}, core {};
    ::getrlimit(RLIMIT_CORE, &core);
    noCore.rlim_max = core.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    // 1000 frames of 160 x 120: the export is still writing them when the
    // signal comes.
    Texture texture = ThreeLayers(160, 120);
    AnimateFirstLayer(texture, 40.0f);
    ASSERT_EQ(WriteTextureFile(root / "long.zyv", texture).error, "");

    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t editor = StartChild({MORVANE_EXPORTING_EDITOR, (root / "long.zyv").string(),
                                         (root / "long.mpg").string(), (root / "Morvane.ini").string()},
                                        {"TMPDIR=" + tmp.string(), "MORVANE_ROOT=" + (root / "root").string(),
                                         "XDG_RUNTIME_DIR=" + dir.path().toStdString(), "QT_QPA_PLATFORM=offscreen"});
        ASSERT_GT(editor, 0);
        for (int i = 0; i < 3000 && FrameFiles(tmp) < 2; ++i) usleep(10000);
        EXPECT_GE(FrameFiles(tmp), 2) << "the editor did not start exporting";
        kill(editor, sig);
        const int status = WaitAtMost(editor, 30);
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(FrameFiles(tmp), 0);
        EXPECT_FALSE(fs::exists(root / "long.mpg"));
    }
    ::setrlimit(RLIMIT_CORE, &core);
}

namespace {

// The signals in one of the sets /proc shows for `pid` ("SigIgn", "SigCgt").
uint64_t SignalSet(pid_t pid, const std::string& set)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(set + ":")) return std::stoull(line.substr(set.size() + 1), nullptr, 16);
    return 0;
}

bool Holds(uint64_t set, int signal) { return (set >> (signal - 1)) & 1; }

std::string Text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(EndedExport, TheEditorPassesOverABrokenPipeAndTheFileSizeLimitAndHandlesTheSignalsThatEndIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    ASSERT_EQ(WriteTextureFile(root / "t.zyv", ThreeLayers(40, 30)).error, "");
    const fs::path profile = root / "Morvane.ini";
    const pid_t editor = StartChild({MORVANE_EDITOR, (root / "t.zyv").string()},
                                    {"MORVANE_PROFILE=" + profile.string(), "MORVANE_ROOT=" + (root / "root").string(),
                                     "XDG_RUNTIME_DIR=" + root.string(), "QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(editor, 0);
    // Up once the file it opened is in its recent list.
    bool up = false;
    for (int i = 0; i < 3000 && !up; ++i) {
        up = Text(profile).find("File1=") != std::string::npos;
        if (!up) usleep(10000);
    }
    EXPECT_TRUE(up);
    const uint64_t ignored = SignalSet(editor, "SigIgn"), caught = SignalSet(editor, "SigCgt");
    // Taken by a handler, not ignored: an ignored signal would stay ignored
    // in every program the editor starts (the browser of a web page).
    for (const int sig : {SIGPIPE, SIGXFSZ}) {
        EXPECT_TRUE(Holds(caught, sig)) << strsignal(sig);
        EXPECT_FALSE(Holds(ignored, sig)) << strsignal(sig);
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 3})
        EXPECT_TRUE(Holds(caught, sig)) << strsignal(sig);

    kill(editor, SIGPIPE);
    kill(editor, SIGTERM);
    const int status = WaitAtMost(editor, 30);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

TEST(EndedExport, ASaveIntoAPipeWhoseReaderLeftSaysSoAndTheEditorLivesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // Its picture (some 900 KB) is far more than a pipe holds.
    ASSERT_EQ(WriteTextureFile(root / "big.zyv", ThreeLayers(640, 480)).error, "");
    const fs::path fifo = root / "p.tga";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The editor saves into the pipe, whose reader takes one byte and leaves.
    const std::string editor = std::string("MORVANE_ROOT='") + (root / "root").string() + "' XDG_RUNTIME_DIR='" +
                               root.string() + "' QT_QPA_PLATFORM=offscreen " + MORVANE_EXPORTING_EDITOR + " '" +
                               (root / "big.zyv").string() + "' '" + fifo.string() + "' '" +
                               (root / "Morvane.ini").string() + "' 2> '" + (root / "stderr.txt").string() + "'";
    const int rc = std::system(("cd '" + root.string() + "' && { " + editor + " & head -c 1 p.tga > /dev/null; " +
                                "wait $!; echo $? > rc.txt; }")
                                   .c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Text(root / "rc.txt"), "1\n") << "128 + 13 would be the end by SIGPIPE";
    EXPECT_EQ(Text(root / "stderr.txt"), "Unable to save \"" + fifo.string() +
                                             "\".\nThe program reading the pipe stopped reading before the end.\n");
}

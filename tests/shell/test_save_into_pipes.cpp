// Save As into a named pipe that nobody reads: refused at once with a
// message, whatever is saved, and a movie before its first frame; the
// editor's one thread never waits on the pipe.
#include <sys/stat.h>

#include <QDir>

#include "ShellFixture.h"
#include "support/TimeLimit.h"

using namespace morvane;
using namespace morvane::test;

namespace {

class SaveIntoPipes : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The frames of a movie go below a folder of the test.
        QDir(m_dir.path()).mkpath("tmp");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", Path("tmp").toUtf8());
    }
    void TearDown() override
    {
        if (m_oldTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", m_oldTmp);
        ShellTest::TearDown();
    }

    QByteArray m_oldTmp;
};

}  // namespace

TEST_F(SaveIntoPipes, APipeThatNobodyReadsIsRefusedAtOnceWithAMessage)
{
    Start();
    // A movie of 1000 frames would take long to render before the pipe.
    Texture texture = ThreeLayers(160, 120);
    AnimateFirstLayer(texture, 40.0f);
    UseTexture(std::move(texture));
    for (const QString name : {"p.zyv", "p.tga", "p.mpg"}) {
        SCOPED_TRACE(name.toStdString());
        const QString fifo = Path(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Ui().messages.clear();
        Ui().files = {{fifo}};
        WithinSeconds(60, [&] { Frame()->SendCommand(ID_FILE_SAVE_AS_TEXTURE); });
        ASSERT_EQ(Ui().messages.size(), 1u);
        EXPECT_EQ(Ui().messages[0].text, "Unable to save \"" + fifo + "\".\nIt is a named pipe that nobody reads.");
        struct stat st {};
        EXPECT_TRUE(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
    }
    EXPECT_TRUE(Doc()->GetPathName().isEmpty());
}

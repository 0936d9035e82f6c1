/*
 * Tests the library file: a two-byte entry count, then fixed entries made of an 80-byte name field
 * and an 80-byte path field. It also tests how entries become stored paths and are found again on
 * disk. The byte tests run EncodeLibraryFile and ParseLibraryFile against each other. The
 * LibraryFolderTest fixture gives the disk tests a private root folder through MORVANE_ROOT, and
 * MapStoredPath and FindLibraryTexture resolve drive-rooted paths against it. The last test checks
 * that copying a library texture into a document replaces its layers but keeps the document's
 * reserved data.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/LibraryFile.h"
#include "engine/Paths.h"
#include "engine/SafeFile.h"
#include "support/SampleTextures.h"

namespace fs = std::filesystem;
using namespace morvane;
using morvane::test::BytesOf;
using morvane::test::SameTexture;
using morvane::test::SampleTexture;

namespace {

// Builds a zero-filled file with room for `entries` entries whose count field says `count`, so the
// count and the room can disagree; the count is copied in host byte order.
std::vector<uint8_t> LibraryBytes(int16_t count, size_t entries)
{
    std::vector<uint8_t> b(LibraryFileSize(entries), 0);
    std::memcpy(b.data(), &count, 2);
    return b;
}

// A folder of its own standing for the root of the drive, made current.
class LibraryFolderTest : public ::testing::Test {
protected:
    // The folder name carries the process id so separate test processes never share it;
    // MORVANE_ROOT and the working directory are set here, before any test resolves a path.
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("morvane-library-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
        setenv("MORVANE_ROOT", root_.c_str(), 1);
        oldCwd_ = fs::current_path();
        fs::current_path(root_ / "cwd");
    }
    // The working directory is restored before the folder is removed, so the process is never left
    // inside a deleted folder.
    void TearDown() override
    {
        fs::current_path(oldCwd_);
        unsetenv("MORVANE_ROOT");
        fs::remove_all(root_);
    }
    // A failed ASSERT_EQ here returns only from this helper, not from the calling test.
    static void WriteTexture(const fs::path& p, const Texture& t)
    {
        fs::create_directories(p.parent_path());
        ASSERT_EQ(WriteTextureFile(p, t).error, "");
    }
    fs::path root_, oldCwd_;
};

}  // namespace

TEST(LibraryFile, EntriesWriteAsFixedFieldsAndReadBackEqual)
{
    const std::vector<LibraryEntry> two{{"\\marble.zyv", "C:\\tex\\marble.zyv"}, {"\\wood.zyv", "/home/u/wood.zyv"}};
    const std::vector<uint8_t> bytes = EncodeLibraryFile(two);
    // Two entries of 160 bytes after the 2-byte count: 2 + 2 x 160 = 322; the first path field
    // starts at 2 + 80 = 82 and its last byte is 161.
    ASSERT_EQ(bytes.size(), 322u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), "\\marble.zyv");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[82])), "C:\\tex\\marble.zyv");
    EXPECT_EQ(bytes[161], 0);  // the rest of a field is zeros

    const auto back = ParseLibraryFile(bytes);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(*back.value, two);

    const std::vector<uint8_t> empty = EncodeLibraryFile({});
    EXPECT_EQ(empty, std::vector<uint8_t>({0, 0}));
    const auto none = ParseLibraryFile(empty);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value->empty());
}

TEST(LibraryFile, FieldsStopAtTheirTerminatorOrTheirEnd)
{
    std::vector<uint8_t> bytes = LibraryBytes(1, 1);
    std::memcpy(&bytes[2], "\\a.zyv\0junk", 11);  // bytes after the NUL mean nothing
    std::memset(&bytes[82], 'p', 80);            // no terminator: the whole field
    const auto r = ParseLibraryFile(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value->at(0).name, "\\a.zyv");
    EXPECT_EQ(r.value->at(0).path, std::string(80, 'p'));

    // Written again, the full field stays inside its 80 bytes.
    const std::vector<uint8_t> again = EncodeLibraryFile(*r.value);
    // One entry is 2 + 160 = 162 bytes whatever the lengths of its strings; a 200-character name
    // is cut to its field rather than widening the file.
    ASSERT_EQ(again.size(), 162u);
    EXPECT_EQ(*ParseLibraryFile(again).value, *r.value);
    const std::vector<LibraryEntry> tooLong{{std::string(200, 'n'), "x"}};
    EXPECT_EQ(EncodeLibraryFile(tooLong).size(), 162u);
}

TEST(LibraryFile, DamagedFilesAreRefused)
{
    // Empty input and a single byte both lack the two-byte count.
    EXPECT_FALSE(ParseLibraryFile({}).ok());
    EXPECT_FALSE(ParseLibraryFile(std::vector<uint8_t>{1}).ok());

    // The error names its cause; -32768, the lowest int16_t, is refused as well.
    const auto negative = ParseLibraryFile(LibraryBytes(-1, 3));
    EXPECT_FALSE(negative.ok());
    EXPECT_NE(negative.error.find("negative"), std::string::npos);
    EXPECT_FALSE(ParseLibraryFile(LibraryBytes(-32768, 0)).ok());

    // A count beyond the entries held, and an entry cut short.
    EXPECT_FALSE(ParseLibraryFile(LibraryBytes(32767, 2)).ok());
    // Room for two entries minus one byte, so the second entry is cut short.
    std::vector<uint8_t> cut = LibraryBytes(2, 2);
    cut.pop_back();
    EXPECT_FALSE(ParseLibraryFile(cut).ok());

    // Bytes after the last entry are not read.
    std::vector<uint8_t> longer = LibraryBytes(1, 2);
    // Room for two entries but a count of one: only the counted entry comes back.
    const auto r = ParseLibraryFile(longer);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value->size(), 1u);
}

TEST_F(LibraryFolderTest, LibraryFilesOnDiskReportWhatFails)
{
    const std::vector<LibraryEntry> entries{{"\\a.zyv", "\\kvo\\a.zyv"}};
    const fs::path file = root_ / "kvo/mine.jxw";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(WriteLibraryFile(file, entries).error, "");
    // One entry on disk is 2 + 160 = 162 bytes.
    EXPECT_EQ(fs::file_size(file), 162u);
    EXPECT_EQ(*ReadLibraryFile(file).value, entries);

    // Errors name the file and what failed, here a save into folders that do not exist.
    const std::string cannot = WriteLibraryFile(root_ / "no/such/folder/x.jxw", entries).error;
    EXPECT_NE(cannot.find("Unable to save"), std::string::npos);
    EXPECT_NE(cannot.find("x.jxw"), std::string::npos);

    const auto missing = ReadLibraryFile(root_ / "missing.jxw");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("missing.jxw"), std::string::npos);
}

TEST_F(LibraryFolderTest, StoredPathsFitTheirFieldOrAreRefused)
{
    // The name is the last component under either slash style with a backslash in front, even for
    // a path with no folder.
    EXPECT_EQ(LibraryEntryName("C:\\tex\\marble.zyv"), "\\marble.zyv");
    EXPECT_EQ(LibraryEntryName("/home/u/wood.zyv"), "\\wood.zyv");
    EXPECT_EQ(LibraryEntryName("plain.zyv"), "\\plain.zyv");

    EXPECT_EQ(StoredLibraryPath("/tmp/short.zyv"), "/tmp/short.zyv");

    // Too long as it stands, but below the root folder: the drive-rooted form.
    const std::string deep(60, 'd');
    const fs::path below = root_ / "kvo" / deep / "m.zyv";
    // Under the root the stored form is "\kvo\" + 60 characters + "\m.zyv", 71 characters, which
    // fits the 79 a field holds before its terminator; MapStoredPath turns it back into the full
    // path.
    EXPECT_EQ(StoredLibraryPath(below), "\\kvo\\" + deep + "\\m.zyv");
    EXPECT_EQ(MapStoredPath(*StoredLibraryPath(below)), below);

    // Too long either way.
    EXPECT_FALSE(StoredLibraryPath(root_ / "kvo" / std::string(80, 'x') / "m.zyv"));
    // With 80 x's the drive-rooted form is 5 + 80 + 6 = 91 characters; a path outside the root has
    // no drive-rooted form at all.
    EXPECT_FALSE(StoredLibraryPath(fs::path("/elsewhere") / deep / deep / "m.zyv"));
    // A field keeps one byte for its terminator, so 79 characters fit and 80 do not.
    EXPECT_TRUE(FitsLibraryField(std::string(79, 'a')));
    EXPECT_FALSE(FitsLibraryField(std::string(80, 'a')));
}

TEST_F(LibraryFolderTest, EntriesAreFoundByPathThenByName)
{
    WriteTexture(root_ / "kvo/marble.zyv", SampleTexture(1));
    const LibraryEntry moved{"\\marble.zyv", "C:\\old\\place\\marble.zyv"};
    // With the second argument false only the stored path is tried, and nothing is there; true
    // adds the search by name, which finds the copy under kvo.
    EXPECT_FALSE(FindLibraryTexture(moved, false, {}));
    EXPECT_EQ(FindLibraryTexture(moved, true, {}), root_ / "kvo/marble.zyv");

    // The stored path wins; the name itself means the root of the drive.
    WriteTexture(root_ / "textures/marble.zyv", SampleTexture(2));
    EXPECT_EQ(FindLibraryTexture({"\\marble.zyv", "\\textures\\marble.zyv"}, false, {}), root_ / "textures/marble.zyv");
    WriteTexture(root_ / "marble.zyv", SampleTexture(1));
    // Once a file of that name lies at the root itself, the name search returns it rather than the
    // one under kvo.
    EXPECT_EQ(FindLibraryTexture(moved, true, {}), root_ / "marble.zyv");

    EXPECT_FALSE(FindLibraryTexture({"\\nowhere.zyv", "\\nowhere.zyv"}, true, {}));
    // Folders are not textures: with no file anywhere, reading says so.
    const auto folder = FindLibraryTexture({"\\", "\\kvo"}, true, {});
    ASSERT_TRUE(folder);
    EXPECT_EQ(ReadLibraryTexture(*folder).error, "Unable to open \"" + (root_ / "kvo").string() + "\".\nIt is a folder, not a file.");

    // A relative path lies beside the library, wherever the library is.
    WriteTexture(root_ / "moved/share/Marble.zyv", SampleTexture(3));
    const LibraryEntry shipped{"\\marble.zyv", "marble.zyv"};
    // The relative path is taken against the given folder, and "marble.zyv" matches the file
    // "Marble.zyv" despite the letter case.
    EXPECT_EQ(FindLibraryTexture(shipped, false, root_ / "moved/share"), root_ / "moved/share/Marble.zyv");
    EXPECT_FALSE(FindLibraryTexture(shipped, false, root_ / "moved"));
}

TEST_F(LibraryFolderTest, LibraryTexturesReadAsTextureFiles)
{
    const Texture sample = SampleTexture(2, 1, 3);
    WriteTexture(root_ / "a.zyv", sample);
    fs::copy_file(root_ / "a.zyv", root_ / "a.KVO");  // read as a texture whatever the extension

    const auto a = ReadLibraryTexture(root_ / "a.zyv");
    const auto b = ReadLibraryTexture(root_ / "a.KVO");
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error;
    EXPECT_TRUE(SameTexture(*a.value, sample));
    EXPECT_TRUE(SameTexture(*b.value, sample));

    std::vector<uint8_t> shortFile = EncodeTextureFile(sample);
    shortFile.resize(shortFile.size() - 1);
    ASSERT_EQ(WriteFileReplacing(root_ / "short.zyv", shortFile).error, "");
    const auto bad = ReadLibraryTexture(root_ / "short.zyv");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("short.zyv"), std::string::npos);
}

TEST(LibraryCopy, ReplacesTheLayerStackWithADeepCopy)
{
    Texture library = SampleTexture(2, 1, 3);
    // A picture on layer 1 and a gradient count of 7 on layer 0 let the test see that pixels and
    // gradient heads travel with the copy.
    library.layers[1].layer.SetPicture(160, 120, std::vector<uint8_t>(160 * 120 * 4, 0x5A));
    library.layers[0].layer.gradient->head.count = 7;
    Texture document = SampleTexture(4);
    document.layers[0].layer.rec.reserved18[1] = 0x77;

    // Everything of the library's layers, pictures included; the document
    // keeps its reserved block and, in a layer it had, the reserved words
    // at 18 and 22; gradient heads are fresh (a key's counts 24).
    Texture expected = library;
    // The expectation starts from the library and takes back what the document keeps: its reserved
    // block and layer 0's reserved words.
    expected.reserved = document.reserved;
    std::memcpy(expected.layers[0].layer.rec.reserved18, document.layers[0].layer.rec.reserved18, 4);
    std::memcpy(expected.layers[0].layer.rec.reserved22, document.layers[0].layer.rec.reserved22, 4);
    // Gradient heads are expected fresh: reserved[1] is cleared, and every key's table is reset to
    // a count of 24.
    for (LayerSlot& s : expected.layers) {
        s.layer.gradient->head.reserved[1] = 0;
        for (Keyframe& k : s.layer.keys) k.gradient.head = GradientTable{24, 0, {0, 0}};
    }

    CopyLibraryTexture(library, document);
    EXPECT_TRUE(SameTexture(document, expected));
    // The layer gradient's count of 7 comes through from the library even though its reserved word
    // is reset.
    EXPECT_EQ(+document.layers[0].layer.gradient->head.count, 7);
    EXPECT_EQ(document.layers[1].layer.Pixels(), library.layers[1].layer.Pixels());
}

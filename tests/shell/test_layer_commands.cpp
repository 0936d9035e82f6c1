// The layer commands of the command panel, the reflection and lighting
// dialogs it opens, and the palette panel, in the running editor.
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "ShellFixture.h"
#include "engine/Animation.h"
#include "panels/ColorBarWnd.h"
#include "panels/SphereLightWnd.h"
#include "panels/GradientStrip.h"
#include "panels/KvoPPal.h"
#include "panels/KeyFrameDlg.h"
#include "platform/Dialog.h"
#include "support/BytesRead.h"
#include "support/TextureProgram.h"
#include "support/FileSizeLimit.h"
#include "tests/media/MovieTestSupport.h"

namespace morvane::test {
namespace {

class LayerCommands : public ShellTest {
protected:
    // The command panel that holds the layer buttons, thumbnails, sliders and the Animate box used
    // by every test below.
    CCommandBar* Panel() const { return Frame()->m_pCommandPanel; }
    CGradientStrip* Strip() const { return Frame()->m_pPalettePanel->Strip(); }
    // A live reference into the open document's texture, so tests can edit layers directly and
    // then check what the panels show.
    Texture& Tex() const { return Doc()->m_texture; }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Toggles Animate by clicking 4 pixels in from the left edge, at half the box's height, rather
    // than at the widget's centre.
    void ClickAnimate() const
    {
        auto* box = Panel()->GetDlgItem<QCheckBox>(1040);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    // Save Layer into `path`; Load Layer of `paths`.
    void SaveLayer(const QString& path)
    {
        // Queues one path as the answer to the next file dialog before the click opens it; the
        // test at the end of the save-failure case queues nothing and counts that as a cancel.
        Ui().files.push_back({path});
        Click(Panel()->saveLayerButton);
    }
    void LoadLayers(const QStringList& paths)
    {
        // Queues every path as one answer, as a multi-select Open dialog would return them, so one
        // click loads several layers in the given order.
        Ui().files.push_back(paths);
        Click(Panel()->loadLayerButton);
    }
    void WriteFile(const QString& name, const QByteArray& bytes) const
    {
        // Writes hand-made files next to the ones the editor saved, so damaged or foreign bytes
        // can go through the real Load Layer path.
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Encodes a layer the way Save Layer writes it, so a loaded layer can be compared byte for byte
// with the file it came from.
QByteArray LayerBytes(const Layer& layer) { return AsBytes(EncodeLayerFile(layer)); }

}  // namespace

TEST_F(LayerCommands, AddAndDeleteLeaveEveryPanelShowingTheCurrentLayer)
{
    Start();
    Doc()->SetModifiedFlag(false);
    Click(Panel()->addLayerButton);
    Click(Panel()->addLayerButton);
    // Start leaves one layer, so two adds make three; CurrentLayer counts from 1, so the third
    // layer, at index 2, is current.
    ASSERT_EQ(Tex().LayerCount(), 3);
    EXPECT_EQ(Session().CurrentLayer(), 3);
    EXPECT_TRUE(Doc()->IsModified());
    // A copy of Marble without a light of its own, added over the others.
    const Layer& marble = MaterialPresetTable()[1];
    const LayerSlot& added = Tex().layers[2];
    // The added layer is material 1 and has Marble's turbulence, but its light fields are zero,
    // and its blend coefficient and mode are 1.
    EXPECT_EQ(+added.layer.rec.material, 1);
    EXPECT_EQ(+added.layer.rec.turbulence, +marble.rec.turbulence);
    EXPECT_EQ(+added.layer.rec.lightR, 0.0f);
    EXPECT_EQ(+added.layer.rec.lightB, 0.0f);
    EXPECT_EQ(added.blendCoef, 1.0f);
    EXPECT_EQ(added.blendMode, 1);
    EXPECT_TRUE(Panel()->thumbnails[2]->m_selected);

    // Layer 3 made different from the others, then layer 2 deleted.
    LayerSlot& third = Tex().layers[2];
    third.layer = AnimatedLayer(3, 1);
    third.layer.rec.duration = 6.0f;
    third.layer.rec.turbulence = 1.37f;
    third.blendMode = 3;
    third.layer.gradient->entries[5].startR = 1.0f;
    third.layer.gradient->entries[5].startG = 0.0f;
    third.layer.gradient->entries[5].startB = 0.0f;
    // Thumbnails are 0-based, so clicking thumbnails[1] makes layer 2 current before the delete.
    Click(Panel()->thumbnails[1]);
    ASSERT_EQ(Session().CurrentLayer(), 2);
    Click(Panel()->deleteLayerButton);
    ASSERT_EQ(Tex().LayerCount(), 2);
    // After layer 2 is deleted, the old layer 3 moves to index 1 and stays current as layer 2;
    // every panel must now show its values.
    EXPECT_EQ(Session().CurrentLayer(), 2);
    EXPECT_EQ(+Tex().layers[1].layer.rec.turbulence, 1.37f);
    // The slider holds turbulence times 100: 1.37 shows as 137.
    EXPECT_EQ(Panel()->sliders[1]->value, 137);
    EXPECT_EQ(Panel()->GetDlgItem<QComboBox>(566)->currentIndex(), 3);
    EXPECT_EQ(Strip()->CellColor(5), qRgb(255, 0, 0));
    EXPECT_EQ(Panel()->animateCheck, 1);
    // The key-frame panel takes its key count of 3 and its 6-second duration from the layer that
    // moved down, and key 0 becomes current.
    EXPECT_EQ(Frame()->m_pKeyFramePanel->keyCount, 3);
    EXPECT_EQ(Frame()->m_pKeyFramePanel->duration, 6.0f);
    EXPECT_EQ(Session().CurrentKey(), 0);
    EXPECT_TRUE(Panel()->thumbnails[1]->m_selected);
    // With two layers left, the third thumbnail shows no layer and holds -1.
    EXPECT_EQ(Panel()->thumbnails[2]->m_layer, -1);

    // A colour bar now edits the layer shown, not the deleted one.
    Ui().modal.push_back([](CDialog& d) {
        // Clicking the bar at this point sets the reflection to zero; only the layer shown (index
        // 1) may take it, and layer 0 must keep a non-zero value.
        QTest::mouseClick(d.findChild<CColorBarWnd*>(QStringLiteral("reflectionBar")), Qt::LeftButton, {}, QPoint(7, 115));
        QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton);
    });
    Click(Panel()->reflectionButton);
    EXPECT_EQ(+Tex().layers[1].layer.rec.reflectR, 0.0f);
    EXPECT_NE(+Tex().layers[0].layer.rec.reflectR, 0.0f);

    // Deleting the last layer makes the one before it current; the last
    // layer of all stays.
    Click(Panel()->deleteLayerButton);
    ASSERT_EQ(Tex().LayerCount(), 1);
    EXPECT_EQ(Session().CurrentLayer(), 1);
    // After the top layer goes, the blend combo shows layer 1's own mode, not a value left over
    // from the deleted layer.
    EXPECT_EQ(Panel()->GetDlgItem<QComboBox>(566)->currentIndex(), Tex().layers[0].blendMode);
    Click(Panel()->deleteLayerButton);
    // A delete with one layer left does nothing, so a texture never becomes empty.
    EXPECT_EQ(Tex().LayerCount(), 1);
}

TEST_F(LayerCommands, ATextureHoldsEightLayersAtMost)
{
    Start();
    // Saved first, while the texture has one layer, so a valid file is ready for the load attempt
    // at the limit.
    SaveLayer(Path("one.kvo"));
    // One layer plus 7 adds reaches the limit of 8.
    for (int i = 0; i < 7; ++i) Click(Panel()->addLayerButton);
    ASSERT_EQ(Tex().LayerCount(), 8);
    ASSERT_TRUE(Ui().messages.empty());
    Click(Panel()->addLayerButton);
    EXPECT_EQ(Tex().LayerCount(), 8);
    // The refused add reports once and changes nothing.
    EXPECT_EQ(Ui().messages.size(), 1u);
    LoadLayers({Path("one.kvo")});
    EXPECT_EQ(Tex().LayerCount(), 8);
    EXPECT_EQ(Ui().messages.size(), 2u);
    // A load at the limit is refused with a second message, and layer 8 stays current.
    EXPECT_EQ(Session().CurrentLayer(), 8);
}

TEST_F(LayerCommands, AnimateMakesTwoKeysOfTheLayerAndKeepsThemWhenSwitchedOff)
{
    Start();
    Doc()->SetModifiedFlag(false);
    Layer& layer = Tex().layers[0].layer;
    layer.rec.turbulence = 0.77f;
    layer.gradient->entries[3].endG = 0.25f;
    // Turning Animate on copies the layer's present values, such as turbulence 0.77 and gradient
    // entry 3, into two keys at times 0 and 1, and sets a 4-second duration.
    ClickAnimate();
    EXPECT_EQ(+layer.rec.animated, 1);
    EXPECT_EQ(+layer.rec.keyCount, 2);
    EXPECT_EQ(+layer.rec.duration, 4.0f);
    ASSERT_EQ(layer.keys.size(), 2u);
    EXPECT_EQ(+layer.keys[0].rec.time, 0.0f);
    EXPECT_EQ(+layer.keys[1].rec.time, 1.0f);
    for (const Keyframe& key : layer.keys) {
        EXPECT_EQ(+key.rec.turbulence, 0.77f);
        EXPECT_EQ(+key.gradient.entries[3].endG, 0.25f);
    }
    EXPECT_EQ(Session().CurrentKey(), 0);
    EXPECT_EQ(Frame()->m_pKeyFramePanel->keyCount, 2);
    EXPECT_EQ(Frame()->m_pKeyFramePanel->duration, 4.0f);
    EXPECT_TRUE(Doc()->IsModified());

    // Off: the keys stay in the layer; on again: fresh copies, four seconds.
    layer.rec.duration = 9.0f;
    layer.keys[1].rec.turbulence = 0.1f;
    // Turning it off clears only the animated flag: the layer's key count of 2 and its 9-second
    // duration stay, but there is no current key and the key panel shows no keys.
    ClickAnimate();
    EXPECT_EQ(+layer.rec.animated, 0);
    EXPECT_EQ(+layer.rec.keyCount, 2);
    EXPECT_EQ(+layer.rec.duration, 9.0f);
    EXPECT_EQ(Session().CurrentKey(), -1);
    EXPECT_EQ(Frame()->m_pKeyFramePanel->keyCount, 0);
    ClickAnimate();
    // Turning it on again rebuilds both keys from the layer, so key 1's turbulence of 0.1 is
    // replaced by the layer's 0.77, and the duration goes back to 4.
    EXPECT_EQ(+layer.rec.duration, 4.0f);
    EXPECT_EQ(+layer.keys[1].rec.turbulence, 0.77f);
}

TEST_F(LayerCommands, SavedLayersHaveTheirSizesAndLoadBackAsSaved)
{
    Start();
    Layer& first = Tex().layers[0].layer;
    first.rec.turbulence = 0.625f;
    first.rec.omega = 0.75f;
    const Gradient firstGradient = *first.gradient;
    SaveLayer(Path("plain.kvo"));
    // A layer without animation saves as exactly 1414 bytes.
    EXPECT_EQ(Contents(Path("plain.kvo")).size(), 1414);
    EXPECT_FALSE(Ui().fileRequests.back().flags & OFN_ALLOWMULTISELECT);
    EXPECT_EQ(Ui().fileRequests.back().title, QStringLiteral("Save a Texture"));
    ClickAnimate();
    SaveLayer(Path("anim.kvo"));
    // 3682 = 1414 + 2 × 1134: the plain layer plus two keys of 1134 bytes each.
    EXPECT_EQ(Contents(Path("anim.kvo")).size(), 3682);
    // The older form: the record up to the animation fields, then the gradient.
    const QByteArray plain = Contents(Path("plain.kvo"));
    // Dropping bytes 154 to 445, which are 292 bytes, leaves 1414 - 292 = 1122 bytes, the length
    // the loader must still accept.
    WriteFile("old.kvo", plain.left(154) + plain.mid(446));
    ASSERT_EQ(Contents(Path("old.kvo")).size(), 1122);

    Doc()->SetModifiedFlag(false);
    const int renders = View()->RenderCount();
    // Three files in one load add three layers above the first one, and the last file loaded
    // becomes current.
    LoadLayers({Path("plain.kvo"), Path("anim.kvo"), Path("old.kvo")});
    EXPECT_EQ(Ui().fileRequests.back().title, QStringLiteral("Open a Layer File"));
    ASSERT_EQ(Tex().LayerCount(), 4);
    EXPECT_EQ(Session().CurrentLayer(), 4);
    EXPECT_TRUE(Doc()->IsModified());
    // The render count is checked only after pending events have run.
    DrainEvents();
    EXPECT_GT(View()->RenderCount(), renders);
    for (int i = 1; i <= 3; ++i) {
        // Each loaded layer gets blend coefficient 1 and blend mode 1, whatever it had when it was
        // saved.
        EXPECT_EQ(Tex().layers[i].blendCoef, 1.0f);
        EXPECT_EQ(Tex().layers[i].blendMode, 1);
    }
    EXPECT_EQ(LayerBytes(Tex().layers[1].layer), plain);
    EXPECT_EQ(LayerBytes(Tex().layers[2].layer), Contents(Path("anim.kvo")));
    EXPECT_EQ(KeyCount(Tex().layers[2].layer), 2);
    const Layer& old = Tex().layers[3].layer;
    EXPECT_EQ(+old.rec.animated, 0);
    EXPECT_EQ(+old.rec.turbulence, 0.625f);
    EXPECT_EQ(+old.rec.lacunarity, 2.0f);
    // The old form holds no omega, so the saved 0.75 is lost and the loader fills in 0.5, with
    // lacunarity 2 and relief detail 10; turbulence and the gradient still come through.
    EXPECT_EQ(+old.rec.omega, 0.5f);
    EXPECT_EQ(+old.rec.reliefDetail, 10);
    EXPECT_TRUE(old.PicturePath().empty());
    EXPECT_EQ(std::memcmp(old.gradient->entries.data(), firstGradient.entries.data(), sizeof firstGradient.entries), 0);
}

TEST_F(LayerCommands, ALoadedLayerTakesItsOwnMovieAndKeepsItsOwnKeys)
{
    Start();
    // Writes a real 32×24 movie for the layer's picture path to point at.
    ASSERT_TRUE(ScriptMovie("fli", Path("clip.fli").toStdString(), 32, 24, 10));
    Layer saved = AnimatedLayer(3, 24);
    saved.keys[1].rec.time = 0.5f;
    saved.keys[1].rec.turbulence = 0.3f;
    saved.keys[2].rec.time = 1.0f;
    saved.SetPicturePath(Path("clip.fli").toStdString());
    // An empty error string means the layer file was written.
    ASSERT_EQ(WriteLayerFile(Path("movie.kvo").toStdString(), saved).error, "");
    const std::vector<uint8_t> before = Tex().layers[0].layer.Pixels();

    LoadLayers({Path("movie.kvo")});
    ASSERT_EQ(Tex().LayerCount(), 2);
    EXPECT_TRUE(Ui().messages.empty());
    const Layer& loaded = Tex().layers[1].layer;
    EXPECT_EQ(StoredImageWidth(loaded.rec), 32);
    // The loaded layer's pixels come from the movie: 32 × 24 × 4 = 3072 bytes.
    EXPECT_EQ(loaded.Pixels().size(), 32u * 24u * 4u);
    ASSERT_EQ(KeyCount(loaded), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(&loaded.keys[k].rec, &saved.keys[k].rec, sizeof(KeyframeRecord)), 0) << k;
    // Loading must not redraw or replace the pixels of the layer already there.
    EXPECT_EQ(Tex().layers[0].layer.Pixels(), before);
    EXPECT_EQ(Session().CurrentLayer(), 2);
    EXPECT_EQ(Session().CurrentKey(), 0);
}

TEST_F(LayerCommands, ALoadedLayerWhosePictureIsMissingIsToldAndAddedAllTheSame)
{
    Start();
    Layer saved = MaterialPresetTable()[24];
    saved.SetPicturePath(Path("gone.tga").toStdString());
    ASSERT_EQ(WriteLayerFile(Path("pictured.kvo").toStdString(), saved).error, "");

    LoadLayers({Path("pictured.kvo")});
    // A missing picture does not stop the load: the layer is still added, and one warning names
    // the file.
    EXPECT_EQ(Tex().LayerCount(), 2);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text,
              "Unable to open the picture \"" + Path("gone.tga") + "\".\nThe file was not found.");
    EXPECT_EQ(Ui().messages[0].style, unsigned(MB_OK | MB_ICONEXCLAMATION));
}

TEST_F(LayerCommands, LayerFilesThatCannotBeUsedAddNothing)
{
    Start();
    SaveLayer(Path("good.kvo"));
    ClickAnimate();
    SaveLayer(Path("anim.kvo"));
    const QByteArray anim = Contents(Path("anim.kvo"));
    // 2500 bytes is 1414 for the layer and 1086 of key data, less than even one 1134-byte key.
    WriteFile("cut.kvo", anim.left(2500));  // the second key cut off
    QByteArray oneKey = anim.left(1414 + 1134);
    const int32_t one = 1;
    // The file keeps exactly one key (1414 + 1134 = 2548 bytes) and gets a 32-bit 1 written at
    // offset 158; the loader must refuse this file too.
    oneKey.replace(158, 4, reinterpret_cast<const char*>(&one), 4);
    WriteFile("onekey.kvo", oneKey);

    // The two bad files are reported in order, the missing one is skipped without a message, and
    // only good.kvo is added, so one bad file does not stop the others.
    LoadLayers({Path("cut.kvo"), Path("missing.kvo"), Path("onekey.kvo"), Path("good.kvo")});
    ASSERT_EQ(Tex().LayerCount(), 2);
    EXPECT_EQ(LayerBytes(Tex().layers[1].layer), Contents(Path("good.kvo")));
    ASSERT_EQ(Ui().messages.size(), 2u);  // nothing about the missing file
    EXPECT_TRUE(Ui().messages[0].text.contains(Path("cut.kvo")));
    EXPECT_TRUE(Ui().messages[1].text.contains(Path("onekey.kvo")));

    // Nothing usable at all: the panels stay on the current layer.
    Click(Panel()->thumbnails[0]);
    // When a load adds nothing, layer 1, chosen just before, stays current.
    LoadLayers({Path("cut.kvo")});
    EXPECT_EQ(Tex().LayerCount(), 2);
    EXPECT_EQ(Session().CurrentLayer(), 1);
}

TEST_F(LayerCommands, LoadLayerRefusesATextureFileAndALayerFileWithBytesAppended)
{
    Start();
    UseTexture(ThreeLayers(40, 30));
    ASSERT_EQ(WriteTextureFile(Path("mine.zyv").toStdString(), Tex()).error, "");
    SaveLayer(Path("good.kvo"));
    // 1414 + 64 = 1478 bytes, the length the refusal message quotes.
    WriteFile("longer.kvo", Contents(Path("good.kvo")) + QByteArray(64, '\x5A'));
    // The same texture named as a layer file is told apart by its layout.
    WriteFile("texture.kvo", Contents(Path("mine.zyv")));
    // 2 GiB of zeros after the layer (a sparse file): refused by its size,
    // hardly a byte of it read.
    WriteFile("padded.kvo", Contents(Path("good.kvo")));
    // 1 << 31 = 2147483648 bytes; the refusal must come from the size alone, since the read budget
    // checked below is 16 MiB.
    std::filesystem::resize_file(Path("padded.kvo").toStdString(), uint64_t(1) << 31);
    const QByteArray before = Encoded(Tex());

    const uint64_t read = BytesReadSoFar();
    LoadLayers({Path("mine.zyv"), Path("longer.kvo"), Path("texture.kvo"), Path("padded.kvo")});
    EXPECT_LT(BytesReadSoFar() - read, uint64_t(16) << 20);
    // None of the four files may change the texture in any way.
    EXPECT_EQ(Encoded(Tex()), before);
    ASSERT_EQ(Ui().messages.size(), 4u);
    // The messages follow the load order, one per file; the loader recognises a texture by its
    // contents, whether it is named .zyv or .kvo.
    EXPECT_EQ(Ui().messages[0].text, "Unable to read \"" + Path("mine.zyv") +
                                          "\": it is not a valid layer file.\nIt is a texture file, not a layer file.");
    EXPECT_EQ(Ui().messages[1].text, "Unable to read \"" + Path("longer.kvo") +
                                          "\": it is not a valid layer file.\nIt is 1478 bytes long, but a layer "
                                          "without animation makes a file of 1414 bytes.");
    EXPECT_TRUE(Ui().messages[2].text.endsWith("It is a texture file, not a layer file."));
    EXPECT_EQ(Ui().messages[3].text, "Unable to read \"" + Path("padded.kvo") +
                                          "\": it is not a valid layer file.\nIt is 2147483648 bytes long, but a "
                                          "layer without animation makes a file of 1414 bytes.");
}

TEST_F(LayerCommands, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    Start();
    SaveLayer(Path("keep.kvo"));
    const QByteArray before = Contents(Path("keep.kvo"));
    Tex().layers[0].layer.rec.turbulence = 0.3f;
    {
        // For this scope, files may grow to at most 1000 bytes, less than the 1414 a layer needs,
        // so the save fails partway through.
        const FileSizeLimit full(1000);
        ASSERT_TRUE(full.ok());
        SaveLayer(Path("keep.kvo"));
    }
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().messages[0].text.contains(Path("keep.kvo")));
    // The failed save must leave the earlier file exactly as it was, even though the layer
    // changed.
    EXPECT_EQ(Contents(Path("keep.kvo")), before);
    // A path inside a folder the test never made fails too and names the path.
    SaveLayer(Path("gone/x.kvo"));
    ASSERT_EQ(Ui().messages.size(), 2u);
    EXPECT_TRUE(Ui().messages[1].text.contains("gone/x.kvo"));
    // Cancel: nothing.
    Click(Panel()->saveLayerButton);
    EXPECT_EQ(Ui().messages.size(), 2u);
}

TEST_F(LayerCommands, TheDialogsMarkTheDocumentOnOkAndOnCancelOnlyAfterAChange)
{
    Start();
    // The modal queue answers the next dialog the editor opens; each callback drives that dialog's
    // controls.
    auto cancel = [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton); };
    auto ok = [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton); };
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(Panel()->reflectionButton),
                                    static_cast<QAbstractButton*>(Panel()->lightingButton)}) {
        Doc()->SetModifiedFlag(false);
        Ui().modal.push_back(cancel);
        Click(button);
        EXPECT_FALSE(Doc()->IsModified());
        Ui().modal.push_back(ok);
        // OK marks the document as modified even when nothing changed; Cancel did not.
        Click(button);
        EXPECT_TRUE(Doc()->IsModified());
    }
    // A change, then Cancel: the change stays and the document says so.
    Doc()->SetModifiedFlag(false);
    const int renders = View()->RenderCount();
    Ui().modal.push_back([](CDialog& d) {
        // The click on the sphere changes the light; a Cancel afterwards keeps the change and
        // marks the document, but does not render.
        QTest::mouseClick(d.findChild<CSphereLightWnd*>(QStringLiteral("spherePicker")), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton);
    });
    Click(Panel()->lightingButton);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(View()->RenderCount(), renders);
    // Apply renders the view at once.
    Ui().modal.push_back([](CDialog& d) {
        QTest::mouseClick(d.findChild<CColorBarWnd*>(QStringLiteral("brillianceBar")), Qt::LeftButton, {}, QPoint(7, 60));
        // Item 3 is pressed before Cancel; the count must rise by exactly one.
        QTest::mouseClick(d.GetDlgItem(3), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton);
    });
    Click(Panel()->reflectionButton);
    EXPECT_EQ(View()->RenderCount(), renders + 1);
    EXPECT_EQ(Ui().modalCaptions.back(), QStringLiteral("Reflection Parameters"));

    // Without a document the buttons open nothing.
    Ui().answers = {IDNO};  // not saved
    Frame()->ActiveChildFrame()->close();
    DrainEvents();
    const size_t shown = Ui().modalCaptions.size();
    Click(Panel()->reflectionButton);
    Click(Panel()->lightingButton);
    Click(Panel()->addLayerButton);
    Click(Panel()->saveLayerButton);
    // With no document, none of the four buttons opens a dialog.
    EXPECT_EQ(Ui().modalCaptions.size(), shown);
}

TEST_F(LayerCommands, ATextureSavedAfterTheEditsReopensAsTheDocumentHeldIt)
{
    Start();
    Click(Panel()->addLayerButton);
    ClickAnimate();
    // The palette: a blend from cell 2 to cell 9 into the layer and key 0.
    Click(Frame()->m_pPalettePanel->GetDlgItem(401));
    // Cells are 16 pixels wide: 16 × 2 + 5 = 37 lands 5 pixels into cell 2, and 16 × 9 + 5 = 149
    // lands in cell 9.
    QTest::mouseClick(Strip(), Qt::LeftButton, {}, QPoint(16 * 2 + 5, 5));
    QTest::mouseClick(Strip(), Qt::LeftButton, {}, QPoint(16 * 9 + 5, 5));
    // The light and its colour, the reflection and the brilliance.
    Ui().modal.push_back([](CDialog& d) {
        QTest::mouseClick(d.findChild<CSphereLightWnd*>(QStringLiteral("spherePicker")), Qt::LeftButton, {}, QPoint(30, 90));
        QTest::mouseClick(d.findChild<CColorBarWnd*>(QStringLiteral("lightBar")), Qt::LeftButton, {}, QPoint(19, 40));
        QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton);
    });
    Click(Panel()->lightingButton);
    Ui().modal.push_back([](CDialog& d) {
        QTest::mouseClick(d.findChild<CColorBarWnd*>(QStringLiteral("reflectionBar")), Qt::LeftButton, {}, QPoint(31, 100));
        QTest::mouseClick(d.findChild<CColorBarWnd*>(QStringLiteral("brillianceBar")), Qt::LeftButton, {}, QPoint(7, 20));
        QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton);
    });
    Click(Panel()->reflectionButton);
    const Layer& edited = Tex().layers[1].layer;
    // The light edit goes into the layer and its current key 0, while key 1 keeps the value it was
    // given when Animate was turned on.
    ASSERT_EQ(+edited.keys[0].rec.lightG, +edited.rec.lightG);
    ASSERT_NE(+edited.keys[1].rec.lightG, +edited.rec.lightG);

    // As shown: a render gives the light directions their unit length.
    Click(Panel()->seeButton);
    const QByteArray held = Encoded(Tex());
    Ui().files.push_back({Path("edited.zyv")});
    Frame()->SendCommand(ID_FILE_SAVE_TEXTURE);
    // The saved texture must match the document's encoding byte for byte, and reopening it must
    // encode the same bytes again.
    ASSERT_EQ(Contents(Path("edited.zyv")), held);
    CQuillonDoc* reopened = m_app->OpenDocumentFile(Path("edited.zyv"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Encoded(reopened->m_texture), held);
}

}  // namespace morvane::test

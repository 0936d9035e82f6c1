// The reflection and lighting dialogs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "panels/ColorBarWnd.h"
#include "panels/SphereLightWnd.h"
#include "panels/ReflectionDlg.h"
#include "panels/LightingDlg.h"
#include "platform/Dialog.h"
#include "support/QtTestApp.h"
#include "support/ScriptedDialogs.h"
#include "support/TextureProgram.h"

using namespace morvane;
using morvane::test::EnsureQtApp;
using morvane::test::Program;

namespace {

// Clicks the centre of control `id` of `d` with the left button.
void ClickButton(CDialog& d, int id) { QTest::mouseClick(d.GetDlgItem(id), Qt::LeftButton); }

// Label `id` of `d` shows each of its letters with at least one pixel of
// solid ink where its font puts the letter (thin letters smoothed into
// one pale smear have none), all of it inside the label and clear of the
// dialog's other controls.
void ExpectLabelInInk(CDialog& d, int id)
{
    auto* label = d.GetDlgItem<QLabel>(id);
    ASSERT_TRUE(label);
    const QString text = label->text();
    const QImage face = label->grab().toImage();
    const QFontMetrics metrics(label->font());
    // The bottom-right pixel gives the label's background grey; a pixel counts as ink when darker
    // than a third of it, so a background of 240 gives a cut of 80.
    const int background = qGray(face.pixel(face.width() - 1, face.height() - 1));
    QRect ink;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) continue;
        // The width of the text before letter i gives its x; boundingRect is relative to the
        // baseline, so adding the ascent moves the box into the label's coordinates.
        const int at = metrics.horizontalAdvance(text.left(i));
        const QRect letter = metrics.boundingRect(text[i]).translated(at, metrics.ascent());
        bool solid = false;
        // Only the part of the letter's box that lies inside the grabbed image is scanned.
        for (int y = std::max(0, letter.top()); y <= std::min(face.height() - 1, letter.bottom()); ++y)
            for (int x = std::max(0, letter.left()); x <= std::min(face.width() - 1, letter.right()); ++x)
                solid = solid || qGray(face.pixel(x, y)) < background / 3;
        EXPECT_TRUE(solid) << text.toStdString() << ": letter " << i;
        // ink grows into the union of all letter boxes.
        ink |= letter;
    }
    EXPECT_TRUE(face.rect().contains(ink)) << text.toStdString();
    // No other visible direct child may overlap the ink, mapped into the dialog's coordinates by
    // the label's position.
    for (QWidget* other : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == label || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(ink.translated(label->pos()))) << text.toStdString();
    }
}

}  // namespace

TEST(ReflectionDialog, ShowsTheLayerAsBytesAndApplyMarksAndRendersEveryTime)
{
    EnsureQtApp();
    Program p;
    // Shows layer 1, whose record is the first slot of the texture.
    p.session.ShowLayer(1);
    LayerRecord& rec = p.doc->texture.layers[0].layer.rec;
    rec.brillianceR = 200.0f;
    rec.brillianceG = 100.0f;
    rec.brillianceB = 250.0f;  // beyond the range, as a file may hold
    rec.reflectR = 1.5f;
    rec.reflectG = 0.5f;
    rec.reflectB = 1.0f;
    ScriptedDialogs& ui = p.ui;
    // The queued callback runs while the dialog is modal; its last click sets what DoModal
    // returns.
    ui.modal.push_back([&](CDialog& d) {
        auto* brilliance = d.findChild<CColorBarWnd*>(QStringLiteral("brillianceBar"));
        auto* reflection = d.findChild<CColorBarWnd*>(QStringLiteral("reflectionBar"));
        ASSERT_TRUE(brilliance && reflection);
        // Values beyond the range show as 255: brilliance blue 250 and reflection red 1.5.
        EXPECT_EQ(brilliance->color, qRgb(254, 127, 255));
        EXPECT_EQ(brilliance->mode, CColorBarWnd::Brilliance);
        EXPECT_EQ(reflection->color, qRgb(255, 127, 255));
        EXPECT_EQ(reflection->mode, CColorBarWnd::ReflectionColor);

        // A press writes at once; the view waits for Apply.
        const int draws = p.View()->draws;
        // A press at x 19 sets green, and also writes red back from its shown byte.
        QTest::mouseClick(reflection, Qt::LeftButton, {}, QPoint(19, 5));
        EXPECT_EQ(+rec.reflectG, 1.0f);
        EXPECT_EQ(+rec.reflectR, 1.0f);  // shown as 255, written back as 1.0
        EXPECT_FALSE(p.doc->IsModified());
        EXPECT_EQ(p.View()->draws, draws);
        // Control 3 is Apply: each press marks the document modified and draws the view once more,
        // even when nothing has changed since the last press.
        ClickButton(d, 3);
        EXPECT_TRUE(p.doc->IsModified());
        EXPECT_EQ(p.View()->draws, draws + 1);
        ClickButton(d, 3);
        EXPECT_EQ(p.View()->draws, draws + 2);
        ClickButton(d, IDOK);
    });
    CReflectionDlg dlg(p.session);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The scripted dialogs record each modal dialog's caption.
    ASSERT_EQ(ui.modalCaptions.size(), 1u);
    EXPECT_EQ(ui.modalCaptions[0], QStringLiteral("Reflection Parameters"));
}

TEST(LightingDialog, TheLightColourBarRepaintsThePickerAndApplyRenders)
{
    EnsureQtApp();
    SphereTable table;
    // The picker shades its sphere from the table loaded from the build's data folder.
    ASSERT_TRUE(table.LoadFile(std::filesystem::path(MORVANE_BUILD_DIR) / "data" / "sphere.par"));
    Program p(&table);
    p.session.ShowLayer(1);
    LayerRecord& rec = p.doc->texture.layers[0].layer.rec;
    rec.lightR = rec.lightG = rec.lightB = 1.0f;
    ScriptedDialogs& ui = p.ui;
    ui.modal.push_back([&](CDialog& d) {
        auto* light = d.findChild<CColorBarWnd*>(QStringLiteral("lightBar"));
        auto* picker = d.findChild<CSphereLightWnd*>(QStringLiteral("spherePicker"));
        ASSERT_TRUE(light && picker);
        EXPECT_EQ(light->color, qRgb(255, 255, 255));
        EXPECT_EQ(light->mode, CColorBarWnd::LightColor);
        // UpdateWindow brings the picker's surface up to date before its centre pixel is read.
        picker->UpdateWindow();
        const QRgb centre = picker->Surface().pixel(50, 50);

        // Green and blue of the light to 0: the sphere turns red once the
        // drag ends.
        for (int x : {19, 31}) {
            // Dragging down from y 60 to y 200, at x 19 and then at x 31, takes the light's green
            // and then its blue to zero.
            QTest::mousePress(light, Qt::LeftButton, {}, QPoint(x, 60));
            QTest::mouseMove(light, QPoint(x, 200));
            QTest::mouseRelease(light, Qt::LeftButton, {}, QPoint(x, 200));
        }
        EXPECT_EQ(+rec.lightG, 0.0f);
        EXPECT_EQ(+rec.lightB, 0.0f);
        picker->UpdateWindow();
        const QRgb red = picker->Surface().pixel(50, 50);
        EXPECT_NE(red, centre);
        EXPECT_EQ(qGreen(red), 0);
        EXPECT_GT(qRed(red), 0);

        // The picker's centre is at x 57, so x 100 gives (100 - 57) / 57 = 43/57.
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(100, 61));
        EXPECT_EQ(+rec.lightDirX, 43.0f / 57.0f);
        const int draws = p.View()->draws;
        ClickButton(d, 3);
        EXPECT_TRUE(p.doc->IsModified());
        EXPECT_EQ(p.View()->draws, draws + 1);
        ClickButton(d, IDCANCEL);
    });
    CLightingDlg dlg(p.session);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Cancel keeps what the controls wrote.
    EXPECT_EQ(+rec.lightDirX, 43.0f / 57.0f);
    EXPECT_EQ(ui.modalCaptions[0], QStringLiteral("Lighting Properties  "));
}

TEST(ReflectionAndLightingDialogs, EveryLetterOfTheirLabelsShowsInInkClearOfTheOtherControls)
{
    EnsureQtApp();
    SphereTable table;
    ASSERT_TRUE(table.LoadFile(std::filesystem::path(MORVANE_BUILD_DIR) / "data" / "sphere.par"));
    Program p(&table);
    p.session.ShowLayer(1);
    // The callbacks run in queue order: the first for the reflection dialog, the second for the
    // lighting one.
    p.ui.modal.push_back([](CDialog& d) {
        ExpectLabelInInk(d, 307);  // "Color :"
        ExpectLabelInInk(d, 308);  // "Brilliance :"
    });
    p.ui.modal.push_back([](CDialog& d) {
        ExpectLabelInInk(d, 307);   // "Color :"
        ExpectLabelInInk(d, 1010);  // "Direction :"
    });
    CReflectionDlg(p.session).DoModal();
    CLightingDlg(p.session).DoModal();
    EXPECT_EQ(p.ui.modalCaptions.size(), 2u);
}

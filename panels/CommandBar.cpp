/*
 * The side command panel: its controls come from a template in dialog units, and the thumbnails,
 * color-key swatch and sliders are added in OnInitDialog, which also connects each control to a
 * handler that passes the change to the EditingSession. The session's signals drive the other way:
 * layerShown rewrites the controls from the layer's slot, and edited refreshes thumbnails or
 * fields according to its change flags. Only the animate check box and the blend list go through
 * DoDataExchange, so handlers call UpdateData(true) before reading them and UpdateData(false)
 * after changing them. The other lists and the sliders are set directly, and the sliders are then
 * repainted by hand.
 */
#include "panels/CommandBar.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Animation.h"
#include "engine/PatternNames.h"
#include "engine/Presets.h"
#include "engine/SafeFile.h"
#include "engine/TextureFile.h"
#include "media/LayerPicture.h"
#include "panels/ReflectionDlg.h"
#include "panels/LightingDlg.h"
#include "platform/Background.h"
#include "platform/Dialog.h"
#include "platform/DialogUnits.h"
#include "platform/FileName.h"
#include "platform/UiDialogs.h"
#include "platform/EditingSession.h"
#include "platform/StringTable.h"

using morvane::Layer;
using morvane::LayerSlot;

namespace {

// Dialog template 130: the controls at (x, y, width, height) in dialog
// units.  The thumbnails, the swatch and the sliders are made at run time.
constexpr ControlSpec kTemplate[] = {
    {1054, ControlKind::PushButton, {2, 1, 26, 21}, kOwnerDraw},
    {1055, ControlKind::PushButton, {28, 1, 26, 21}, kOwnerDraw},
    {1056, ControlKind::PushButton, {54, 1, 26, 21}, kOwnerDraw},
    {1057, ControlKind::PushButton, {80, 1, 26, 21}, kOwnerDraw},
    {1058, ControlKind::PushButton, {106, 1, 26, 21}, kOwnerDraw},
    {1061, ControlKind::PushButton, {132, 1, 26, 21}, kOwnerDraw},
    {1060, ControlKind::PushButton, {158, 1, 26, 21}, kOwnerDraw},
    {566, ControlKind::ComboBox, {85, 57, 60, 128}, kVScroll},
    {564, ControlKind::ComboBox, {40, 74, 106, 240}, kVScroll},
    {565, ControlKind::ComboBox, {40, 184, 106, 145}, kVScroll},
    {1005, ControlKind::PushButton, {7, 294, 54, 15}, kOwnerDraw},
    {1006, ControlKind::PushButton, {62, 294, 54, 15}, kOwnerDraw},
    {1040, ControlKind::CheckBox, {120, 297, 8, 8}},
    {1012, ControlKind::PushButton, {7, 309, 26, 12}, kOwnerDraw},
    {1026, ControlKind::ProgressBar, {33, 309, 147, 12}},
    {1, ControlKind::PushButton, {156, 478, 6, 6}, kHidden},
    {2, ControlKind::PushButton, {154, 478, 6, 6}, kHidden},
};

// The blend modes, in the order of their stored numbers.
const char* const kBlendModes[] = {"Transparency", "Additive", "Substractive", "Luminancy", "Chrominancy", "Color Key"};

// The buttons: id, caption, tooltip, status text (0: none).
struct ButtonText {
    int id;
    const char* caption;
    // String-table id handed to LoadString for the button's tooltip.
    int tooltip;
    // String-table id of the status-bar text; 0 leaves the button without one, as for all seven
    // layer buttons.
    int status;
};
constexpr ButtonText kButtons[] = {
    {1012, "See", 57734, 57702},
    {1006, "        Ligthing", 57687, 57687},
    {1005, "     Material", 57684, 57684},
    {1054, "All Layer", 57757, 0},
    {1055, "Layer Below", 57758, 0},
    {1056, "This Layer", 57759, 0},
    {1057, "Add Layer", 57760, 0},
    {1058, "Delete Layer", 57761, 0},
    {1061, "Load Layer", 57762, 0},
    {1060, "Save Layer", 57763, 0},
};

// The order the sliders are made in.
constexpr int kSliderOrder[] = {18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Takes edges rather than a size: thumbnail 0 at (3, 23, 24, 53) becomes a rectangle 21 by 30
// dialog units, which MapDialogRect turns into pixels.
QRect DluRect(int left, int top, int right, int bottom) { return MapDialogRect(QRect(left, top, right - left, bottom - top)); }

}  // namespace

// The session is kept by reference, so it must outlive the panel.
CCommandBar::CCommandBar(EditingSession& session, QWidget* parent)
    : CPanel(session.Ui(), {QString(), QSize(187, 578), kTemplate}, parent), m_session(session)
{
    setObjectName(QStringLiteral("commandPanel"));
    Create();
}

QWidget* CCommandBar::CreateControl(const ControlSpec& spec, QWidget* parent)
{
    // The ten owner-drawn template entries are exactly the ids listed in kButtons, so every
    // GetDlgItem<CTextureButton> in OnInitDialog finds a texture button; other kinds get null
    // here.
    if (spec.style & kOwnerDraw) return new CTextureButton(m_session.Backgrounds(), parent);
    return nullptr;
}

bool CCommandBar::OnInitDialog()
{
    // The texture-faced buttons: captions, status texts and tooltips.
    for (const ButtonText& b : kButtons) {
        auto* button = GetDlgItem<CTextureButton>(b.id);
        button->SetCaption(QString::fromUtf8(b.caption));
        button->setToolTip(LoadString(b.tooltip));
        // A status id of 0 leaves the button's status text unset.
        if (b.status) button->SetStatusText(LoadString(b.status));
    }
    seeButton = GetDlgItem<CTextureButton>(1012);
    lightingButton = GetDlgItem<CTextureButton>(1006);
    reflectionButton = GetDlgItem<CTextureButton>(1005);
    allLayersButton = GetDlgItem<CTextureButton>(1054);
    layerBelowButton = GetDlgItem<CTextureButton>(1055);
    thisLayerButton = GetDlgItem<CTextureButton>(1056);
    addLayerButton = GetDlgItem<CTextureButton>(1057);
    deleteLayerButton = GetDlgItem<CTextureButton>(1058);
    loadLayerButton = GetDlgItem<CTextureButton>(1061);
    saveLayerButton = GetDlgItem<CTextureButton>(1060);
    progressBar = GetDlgItem<QProgressBar>(1026);
    materialCombo = GetDlgItem<QComboBox>(564);
    reliefCombo = GetDlgItem<QComboBox>(565);
    auto* blendCombo = GetDlgItem<QComboBox>(566);
    auto* animate = GetDlgItem<QCheckBox>(1040);
    // Items are added in table order, so a list's row index equals the layer's stored material,
    // relief or blend number; ShowLayer and the change handlers depend on that.
    for (const char* m : morvane::kMaterialNames) materialCombo->addItem(QString::fromUtf8(m));
    for (const char* r : morvane::kReliefNames) reliefCombo->addItem(QString::fromUtf8(r));
    for (const char* b : kBlendModes) blendCombo->addItem(QString::fromUtf8(b));
    materialCombo->setToolTip(LoadString(57689));
    reliefCombo->setToolTip(LoadString(57690));
    animate->setToolTip(LoadString(57733));
    // The range matches ShowRenderProgress, which is given thousandths of the render done.
    progressBar->setRange(0, 1000);

    // The thumbnails, side by side below the layer buttons.
    for (int i = 0; i < kThumbnails; ++i) {
        thumbnails[i] = new CLayerPreviewWnd(m_session, this);
        // Each thumbnail is 21 units wide at a 22-unit step, leaving a one-unit gap: thumbnail 1
        // spans 25 to 46.
        thumbnails[i]->setGeometry(DluRect(3 + 22 * i, 23, 24 + 22 * i, 53));
        thumbnails[i]->show();
    }
    colorKeySwatch = new CColorKeyWnd(m_session, this);
    colorKeySwatch->setGeometry(DluRect(150, 54, 180, 70));
    colorKeySwatch->show();

    for (int id : kSliderOrder) {
        const SliderInfo& info = SliderInfoOf(id);
        // Slider 18, made first, is the only one given true as the second argument.
        auto* slider = new CKvoSlider(m_session, id == 18, this);
        slider->setGeometry(DluRect(info.left, info.top, info.right, info.bottom));
        slider->SetRange(0, info.maximum);
        slider->SetCaption(info.caption);
        slider->sliderId = id;
        if (info.tooltip) slider->setToolTip(LoadString(info.tooltip));
        slider->show();
        // Stored by id rather than by creation order, so sliders[id] is slider id everywhere else
        // in the panel.
        sliders[static_cast<size_t>(id)] = slider;
    }
    // Tab visits the sliders as they are read: row by row, left to right.
    std::vector<const SliderInfo*> reading;
    for (const SliderInfo& info : SliderTable()) reading.push_back(&info);
    // Sorted by (top, left): two sliders at top 100 with left 10 and 60 come in that order, and
    // one at top 90 comes before both whatever its left.
    std::sort(reading.begin(), reading.end(), [](const SliderInfo* a, const SliderInfo* b) {
        return std::pair(a->top, a->left) < std::pair(b->top, b->left);
    });
    // The chain starts at the last thumbnail, so Tab passes from the thumbnails into the first row
    // of sliders.
    QWidget* previous = thumbnails.back();
    for (const SliderInfo* info : reading) {
        QWidget* slider = sliders[static_cast<size_t>(info->id)];
        setTabOrder(previous, slider);
        previous = slider;
    }

    connect(materialCombo, &QComboBox::activated, this, &CCommandBar::OnSelChangeMaterial);
    connect(reliefCombo, &QComboBox::activated, this, &CCommandBar::OnSelChangeRelief);
    connect(blendCombo, &QComboBox::activated, this, &CCommandBar::OnSelChangeBlend);
    connect(animate, &QAbstractButton::clicked, this, &CCommandBar::OnAnimate);
    connect(seeButton, &QAbstractButton::clicked, this, &CCommandBar::OnSee);
    connect(reflectionButton, &QAbstractButton::clicked, this, &CCommandBar::OnReflectionParameters);
    connect(lightingButton, &QAbstractButton::clicked, this, &CCommandBar::OnLightingProperties);
    connect(allLayersButton, &QAbstractButton::clicked, this, &CCommandBar::OnAllLayers);
    connect(layerBelowButton, &QAbstractButton::clicked, this, &CCommandBar::OnLayerBelow);
    connect(thisLayerButton, &QAbstractButton::clicked, this, &CCommandBar::OnThisLayer);
    connect(addLayerButton, &QAbstractButton::clicked, this, &CCommandBar::OnAddLayer);
    connect(deleteLayerButton, &QAbstractButton::clicked, this, &CCommandBar::OnDeleteLayer);
    connect(loadLayerButton, &QAbstractButton::clicked, this, &CCommandBar::OnLoadLayer);
    connect(saveLayerButton, &QAbstractButton::clicked, this, &CCommandBar::OnSaveLayer);

    connect(&m_session, &EditingSession::layerShown, this, &CCommandBar::ShowLayer);
    connect(&m_session, &EditingSession::noDocumentShown, this, &CCommandBar::ShowNoDocument);
    connect(&m_session, &EditingSession::edited, this, [this](int index, EditingSession::Changes what) {
        // The flags can come together; the thumbnails are refreshed first, then the fields, then
        // the one thumbnail named by index.
        if (what & EditingSession::Layers) RefreshThumbnails();
        // A key loaded into the current layer: every control shows the
        // layer again (the key stays as it is).
        if (what & EditingSession::Fields) ShowLayer(m_session.CurrentLayer());
        if (what & EditingSession::Thumbnail) RenderThumbnail(index);
    });
    // The base initialisation runs only after every control exists and is connected.
    return CPanel::OnInitDialog();
}

void CCommandBar::DoDataExchange(CDataExchange* pDX)
{
    // Only the check box and the blend list are exchanged; the material and relief lists and the
    // sliders are written directly.
    DDX_Check(pDX, 1040, animateCheck);
    DDX_CBIndex(pDX, 566, blendIndex);
}

void CCommandBar::paintEvent(QPaintEvent*)
{
    // The background continues the main window's texture; the check box's
    // title is painted on it.
    QImage face = m_session.Backgrounds().For(this).copy();
    {
        CDC dc(face);
        dc.SelectFont(MakeFont(QStringLiteral("Arial"), 15, 700));
        dc.SetTextColor(qRgb(64, 64, 64));
        // Dark text one pixel below and to the right of the white text gives it a shadow; these
        // are pixel positions on the face image.
        dc.TextOut(QPoint(200, 482), QStringLiteral("Animate"));
        dc.SetTextColor(qRgb(255, 255, 255));
        dc.TextOut(QPoint(199, 481), QStringLiteral("Animate"));
    }
    QPainter(this).drawImage(0, 0, face);
}

void CCommandBar::RepaintSliders()
{
    for (CKvoSlider* s : sliders) s->Invalidate();
}

// ---------------------------------------------------------------------------
// Showing a layer

void CCommandBar::ShowLayer(int n)
{
    for (CLayerPreviewWnd* t : thumbnails) {
        // n is 1-based and m_layer 0-based, so n = 3 selects the thumbnail showing layer 2; a
        // cleared thumbnail has m_layer -1 and is never selected.
        const bool selected = t->m_layer >= 0 && t->m_layer == n - 1;
        if (t->m_selected != selected) {
            t->m_selected = selected;
            t->Invalidate();
        }
    }
    morvane::Texture* texture = m_session.Texture();
    // With no texture, or n = 0 or past the last layer, only the thumbnail highlight changes.
    if (!texture || n < 1 || n > texture->LayerCount()) return;
    const LayerSlot& slot = texture->layers[static_cast<size_t>(n - 1)];
    const morvane::LayerRecord& rec = slot.layer.rec;
    for (const SliderInfo& info : SliderTable()) sliders[static_cast<size_t>(info.id)]->value = SliderPosition(info, slot);
    const int material = rec.material;
    const int relief = rec.relief;
    // A stored number outside the list shows no selection instead of a wrong row.
    materialCombo->setCurrentIndex(material >= 0 && material < materialCombo->count() ? material : -1);
    reliefCombo->setCurrentIndex(relief >= 0 && relief < reliefCombo->count() ? relief : -1);
    blendIndex = slot.blendMode;
    // Any nonzero animated value shows as checked.
    animateCheck = rec.animated != 0 ? 1 : 0;
    colorKeySwatch->SetColor(slot.colorKey.keyR, slot.colorKey.keyG, slot.colorKey.keyB);
    // Pushes blendIndex and animateCheck into their controls; the sliders took their values
    // directly and need the repaint below.
    UpdateData(false);
    update();
    RepaintSliders();
}

void CCommandBar::ShowNoDocument()
{
    // Only the check box is reset; the other controls keep the last layer's values.
    animateCheck = 0;
    UpdateData(false);
}

void CCommandBar::RefreshThumbnails()
{
    morvane::Texture* texture = m_session.Texture();
    const int count = texture ? texture->LayerCount() : 0;
    // Only the first kThumbnails layers get a thumbnail; slots past the layer count are cleared.
    for (int s = 0; s < kThumbnails; ++s) {
        CLayerPreviewWnd* t = thumbnails[s];
        if (s < count) {
            t->m_layer = s;
            t->m_selected = s == m_session.CurrentLayer() - 1;
            t->RenderLayer(texture->layers[static_cast<size_t>(s)].layer);
        } else {
            t->Clear();
        }
    }
}

void CCommandBar::RenderThumbnail(int index)
{
    morvane::Texture* texture = m_session.Texture();
    // index is 0-based here, unlike ShowLayer's n, and is ignored beyond the thumbnails or the
    // layers.
    if (!texture || index < 0 || index >= kThumbnails || index >= texture->LayerCount()) return;
    thumbnails[index]->RenderLayer(texture->layers[static_cast<size_t>(index)].layer);
    // Paints at once instead of waiting for the event loop.
    thumbnails[index]->UpdateWindow();
}

void CCommandBar::ShowRenderProgress(int permille) { progressBar->setValue(permille); }

// ---------------------------------------------------------------------------
// The lists

void CCommandBar::OnSelChangeMaterial()
{
    // A failed read of the exchanged controls leaves the layer unchanged.
    if (!UpdateData(true)) return;
    const LayerSlot* slot = m_session.CurrentSlot();
    if (!slot) return;
    const Layer& layer = slot->layer;
    const int m = materialCombo->currentIndex();
    // Only another material changes the layer (the shown one chosen again,
    // the preset and the picture stay as they are).
    if (m == layer.rec.material) return;
    // An animated layer keeps its material: after the message the list shows the stored material
    // again.
    if (RefusedForAnimation(layer, QStringLiteral("Cannot Change The Texture Material For an Animation"), materialCombo,
                            layer.rec.material))
        return;
    // No selection (-1) or a row past the presets changes nothing; this test comes after the
    // animation refusal.
    if (m < 0 || m >= morvane::kPresetCount) return;

    // The session calls ChoosePicture back with the layer when the chosen material needs a
    // picture, and returns the material the layer ends up with.
    const int shown = m_session.ChooseMaterial(m, [this](Layer& l) { return ChoosePicture(l); });
    // No picture: the layer is Marble, and the list says so.
    if (shown != m) materialCombo->setCurrentIndex(shown);
    animateCheck = layer.rec.animated != 0 ? 1 : 0;
    // The sliders that depend on the material; the relief handler refreshes a separate set, and
    // sliders 14 and 18 are in neither.
    for (int id : {0, 1, 2, 3, 4, 5, 11, 12})
        sliders[static_cast<size_t>(id)]->value = SliderPosition(SliderInfoOf(id), *slot);
    UpdateData(false);
    update();
    RepaintSliders();
    // A movie made the layer an animation: the key-frame panel shows its
    // two keys and its duration, key 0 at time 0.
    if (layer.rec.animated != 0) m_session.ShowLayer(m_session.CurrentLayer());
}

bool CCommandBar::RefusedForAnimation(const Layer& layer, const QString& message, QComboBox* list, int shown)
{
    // Returns false for a layer that is not animated; otherwise tells why and puts the list back
    // on `shown` (no selection when out of range).
    if (layer.rec.animated == 0) return false;
    Ui().Message(message, MB_OK | MB_ICONINFORMATION);
    list->setCurrentIndex(shown >= 0 && shown < list->count() ? shown : -1);
    UpdateData(false);
    update();
    return true;
}

bool CCommandBar::ChoosePicture(Layer& layer)
{
    FileDialogRequest request;
    request.title = LoadString(57719);   // "Open an Image File"
    request.filter = LoadString(57721);  // TGA and the movie files
    request.defaultExt = QStringLiteral("tga");
    request.initialDir = QStringLiteral("\\kvo");
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    const QStringList chosen = Ui().FileDialog(this, request);
    // A cancelled dialog returns false and leaves the layer's path as it was.
    if (chosen.isEmpty()) return false;
    const QByteArray path = EncodeFileName(chosen.front());
    // The encoded path needs room for a terminating byte: a field of N bytes takes paths of at
    // most N - 1 bytes.
    if (path.size() >= static_cast<int>(sizeof layer.rec.picturePath)) {
        Ui().Message(QStringLiteral("The path of \"%1\" is too long to be kept in the layer.")
                         .arg(DisplayName(chosen.front())));
        return false;
    }
    layer.SetPicturePath(path.toStdString());
    // The picture is read (a picture that cannot be is told); a movie shows
    // its first frame and makes the layer an animation of its length.
    try {
        // Only std::bad_alloc is caught here; after it the path stays set and the function still
        // returns true.
        morvane::LoadLayerPicture(layer, m_session.CurrentLayer(), morvane::MovieOpener::CommandPanel, Ui().Teller());
    } catch (const std::bad_alloc&) {
        Ui().Message(QStringLiteral("Unable to load \"%1\".\nThere is not enough memory for it.")
                         .arg(DisplayName(chosen.front())));
    }
    return true;
}

void CCommandBar::OnSelChangeRelief()
{
    if (!UpdateData(true)) return;
    const LayerSlot* slot = m_session.CurrentSlot();
    if (!slot) return;
    const Layer& layer = slot->layer;
    const int relief = reliefCombo->currentIndex();
    if (relief == layer.rec.relief) return;
    if (RefusedForAnimation(layer, QStringLiteral("Cannot Change The Texture Relief For an Animation"), reliefCombo,
                            layer.rec.relief))
        return;
    // No selection is ignored; larger indexes cannot occur because the list holds exactly
    // kReliefNames.
    if (relief < 0) return;
    // The relief's parameters start afresh, before anything renders.
    m_session.ChooseRelief(relief);
    // The sliders that depend on the relief, rewritten after ChooseRelief reset its parameters.
    for (int id : {6, 7, 8, 9, 10, 13, 15, 16, 17})
        sliders[static_cast<size_t>(id)]->value = SliderPosition(SliderInfoOf(id), *slot);
    UpdateData(false);
    update();
    RepaintSliders();
}

void CCommandBar::OnSelChangeBlend()
{
    if (!UpdateData(true)) return;
    // The exchanged controls are written back only when SetBlendMode returns true.
    if (m_session.SetBlendMode(blendIndex)) UpdateData(false);
}

// ---------------------------------------------------------------------------
// Buttons

void CCommandBar::SetDisplayMode(int mode)
{
    // The display mode is 0, 1 or 2 from the three buttons below; a failed read leaves it
    // unchanged.
    if (!UpdateData(true)) return;
    m_session.SetDisplayMode(mode);
}

void CCommandBar::OnAllLayers() { SetDisplayMode(0); }
void CCommandBar::OnLayerBelow() { SetDisplayMode(1); }
void CCommandBar::OnThisLayer() { SetDisplayMode(2); }
void CCommandBar::OnSee() { m_session.Show(EditingSession::Image); }

// ---------------------------------------------------------------------------
// The reflection and lighting dialogs

namespace {

// The bytes of the current layer and its current key, to tell whether a
// dialog changed anything.
QByteArray CurrentLayerBytes(const EditingSession& session)
{
    QByteArray bytes;
    if (const Layer* layer = session.CurrentLayerRecord())
        bytes.append(reinterpret_cast<const char*>(&layer->rec), sizeof layer->rec);
    if (const morvane::Keyframe* key = session.CurrentKeyframe())
        bytes.append(reinterpret_cast<const char*>(&key->rec), sizeof key->rec);
    return bytes;
}

}  // namespace

void CCommandBar::RunLayerDialog(CDialog& dialog)
{
    // OK marks the document modified, and so does Cancel when the controls
    // changed something.
    const QByteArray before = CurrentLayerBytes(m_session);
    const int result = dialog.DoModal();
    // OK always commits, even when nothing changed; Cancel commits only when the dialog left the
    // layer or key different, for example after a value changed while it was open.
    if (result == IDOK || CurrentLayerBytes(m_session) != before) m_session.Commit();
}

void CCommandBar::OnReflectionParameters()
{
    if (!m_session.Document()) return;
    CReflectionDlg dialog(m_session);
    RunLayerDialog(dialog);
}

void CCommandBar::OnLightingProperties()
{
    if (!m_session.Document()) return;
    CLightingDlg dialog(m_session);
    RunLayerDialog(dialog);
}

// ---------------------------------------------------------------------------
// The layer commands

bool CCommandBar::RoomForLayers(int count)
{
    // count is how many layers are about to be added beyond those the texture holds now.
    if (m_session.HasRoomForLayers(count)) return true;
    Ui().Message(QStringLiteral("The texture already has %1 layers, as many as it can hold.").arg(morvane::kMostLayers),
                 MB_OK | MB_ICONINFORMATION);
    return false;
}

void CCommandBar::OnAddLayer()
{
    // Without a texture nothing happens and no message is shown.
    if (!m_session.Texture() || !RoomForLayers(1)) return;
    m_session.AddLayer();
}

void CCommandBar::OnDeleteLayer() { m_session.DeleteLayer(); }

void CCommandBar::OnAnimate()
{
    if (!UpdateData(true)) return;
    // animateCheck was just read from the check box.
    m_session.SetAnimated(animateCheck != 0);
}

namespace {

FileDialogRequest LayerFileRequest(bool save)
{
    FileDialogRequest request;
    request.save = save;
    request.filter = LoadString(57753);  // "Layer File (*.kvo) | *.kvo||"
    request.title = LoadString(save ? 57694 : 57754);
    request.defaultExt = QStringLiteral("kvo");
    request.initialDir = QStringLiteral("\\kvo");
    // Saving asks before overwriting; opening allows several files, each of which must exist.
    request.flags = save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST
                         : OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    return request;
}

// The layer of a layer file, read whole before anything changes; none
// (after a message) for a file that is not a layer the program can use.
// A file that cannot be opened at all is passed over without a word.
std::optional<Layer> ReadLayerFile(UiDialogs& ui, const QString& path, int layerNumber)
{
    const morvane::Result<std::unique_ptr<morvane::ByteSource>> file =
        morvane::OpenFileSource(LocalFile(path), morvane::kMaxInputFileSize);
    // A file that cannot be opened is skipped without a message.
    if (!file.ok()) return std::nullopt;
    morvane::Result<Layer> parsed = morvane::ReadLayerFile(LocalFile(path), **file.value);
    if (!parsed.ok()) {
        ui.Message(QString::fromStdString(parsed.error));
        return std::nullopt;
    }
    Layer layer = std::move(*parsed.value);
    // The picture (or movie) of the current form goes into this new layer.
    if ((*file.value)->Size() != morvane::kOldLayerFileSize) {
        try {
            morvane::LoadLayerPicture(layer, layerNumber, morvane::MovieOpener::Application, ui.Teller());
        } catch (const std::bad_alloc&) {
            ui.Message(QStringLiteral("Unable to load \"%1\".\nThere is not enough memory for its picture.")
                           .arg(DisplayName(path)));
            return std::nullopt;
        }
    }
    return layer;
}

}  // namespace

void CCommandBar::OnLoadLayer()
{
    if (!m_session.Document() || !m_session.Texture()) return;
    const QStringList paths = Ui().FileDialog(this, LayerFileRequest(false));
    std::vector<Layer> read;
    for (const QString& path : paths) {
        // Counts the layers already read: with room for two more and three files chosen, the third
        // stops the loop with the message, while skipped files do not count.
        if (!RoomForLayers(static_cast<int>(read.size()) + 1)) break;
        // The layer is appended after the document's layers and those read before.
        const int number = m_session.Texture()->LayerCount() + static_cast<int>(read.size()) + 1;
        if (std::optional<Layer> layer = ReadLayerFile(Ui(), path, number)) read.push_back(std::move(*layer));
    }
    // Called even when no file was read or the dialog was cancelled.
    m_session.AddLayers(std::move(read));
}

void CCommandBar::OnSaveLayer()
{
    if (!m_session.CurrentLayerRecord()) return;
    const QStringList paths = Ui().FileDialog(this, LayerFileRequest(true));
    // Fetched again after the modal dialog returns instead of using the layer found before it, and
    // the save is dropped if there is none now.
    const Layer* layer = m_session.CurrentLayerRecord();
    if (paths.isEmpty() || !layer) return;
    const morvane::Result<> saved = morvane::WriteLayerFile(LocalFile(paths.front()), *layer);
    if (!saved.ok()) Ui().Message(QString::fromStdString(saved.error));
}

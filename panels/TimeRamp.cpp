/*
 * Draws the key-frame timeline and turns mouse presses into scrubbing or key dragging. Painting
 * copies the session's background, draws a sunken groove, then inverts the cursor and one diamond
 * per key onto it. A press below the mark zone near the cursor starts a scrub (dragMode 0); a
 * press in the mark zone picks a key and drags it (dragMode 1), moving it through the session.
 * Both map x through the groove, W - 20 pixels wide, with x clamped to 10..W-10. Releasing ends
 * the capture, and only a scrub then asks the session to show the image.
 */
#include "panels/TimeRamp.h"

#include <algorithm>
#include <cmath>

#include "engine/Animation.h"
#include "engine/FloatInt.h"
#include "platform/Background.h"
#include "platform/EditingSession.h"

namespace {

constexpr QRgb kInk = 0xFFFFFFFFu;  // XOR with white inverts the picture
constexpr QRgb kClear = 0xFF000000u;  // XOR with black leaves it

// The cursor: an arrow 16 x 16 pointing up at the groove.
QImage CursorBitmap()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kClear);
    // Rows 0..7 form the head, widening from columns 7..8 to 0..15; rows 8..15 are the stem,
    // columns 5..10.
    for (int y = 0; y < 8; ++y) {
        for (int x = 7 - y; x <= 8 + y; ++x) image.setPixel(x, y, kInk);
    }
    for (int y = 8; y < 16; ++y) {
        for (int x = 5; x <= 10; ++x) image.setPixel(x, y, kInk);
    }
    return image;
}

// A key's mark: a diamond 11 x 11, outlined, or filled for the current key.
QImage KeyBitmap(bool filled)
{
    QImage image(11, 11, QImage::Format_RGB32);
    image.fill(kClear);
    for (int y = 0; y < 11; ++y) {
        // half runs 0, 1, ... 5 ... 1, 0: row 0 sets only column 5, row 5 columns 0..10.
        const int half = 5 - std::abs(y - 5);
        for (int x = 5 - half; x <= 5 + half; ++x) {
            const bool edge = x == 5 - half || x == 5 + half;
            if (filled || edge) image.setPixel(x, y, kInk);
        }
    }
    return image;
}

// Pixels inside the mark zone belong to the marks; below it, to the cursor.
constexpr int kMarkZoneBottom = 12;

// A position along the track from a float of the layer (a key's time from a
// file may be 1e38 or infinite, a length 1e-38): a million pixels beyond
// either end is as far off the ramp as any, and leaves room for the sums a
// pixel position takes part in.
constexpr float kFarOff = 1e6f;
// Clamping before the conversion keeps huge or infinite layer values from overflowing the int
// result.
int TrackPixel(float x) { return morvane::SatTrunc(std::clamp(x, -kFarOff, kFarOff)); }

}  // namespace

CTimeRamp::CTimeRamp(EditingSession& session, QWidget* parent)
    : CWnd(parent), m_session(session), m_cursorBitmap(CursorBitmap()), m_keyBitmap(KeyBitmap(false)),
      m_currentKeyBitmap(KeyBitmap(true))
{
    setObjectName(QStringLiteral("timeRamp"));
}

// A zero or non-finite length would make the divisions by length in CursorLeft and Scrub
// meaningless.
bool CTimeRamp::LengthUsable() const { return std::isfinite(length) && length != 0.0f; }

bool CTimeRamp::Usable() const { return Track() > 0; }

int CTimeRamp::CursorLeft() const
{
    // For W = 120 (track 100), length 4 and currentTime 1: 25 + 2 = 27, so the arrow's tip columns
    // 7..8 fall at 34..35, next to groove x 35.
    return TrackPixel(static_cast<float>(Track()) * currentTime / length) + 2;
}

// keyTime is a fraction of the ramp; the diamond's centre column 5 lands at 10 + track x time.
// Time 0.5, track 100: left 55, centre 60.
int CTimeRamp::MarkLeft(float keyTime) const { return TrackPixel(static_cast<float>(Track()) * keyTime) + 5; }

int CTimeRamp::ClampX(int x) const { return std::clamp(x, 10, width() - 10); }

// ---------------------------------------------------------------------------
// Painting

void CTimeRamp::OnPaint(CDC* dc)
{
    const QImage& background = m_session.Backgrounds().For(this);
    dc->BitBlt(QPoint(0, 0), background, background.rect());

    // The two polylines on each side make a two-pixel sunken bevel, dark top-left, light
    // bottom-right.
    const int left = 10, top = 11, right = width() - 10, bottom = height() - 16;
    dc->FrameRect(WinRect(left, top, right, bottom), qRgb(128, 128, 128));
    auto polyline = [dc](QRgb colour, QPoint a, QPoint b, QPoint c) {
        dc->SetPenColor(colour);
        dc->MoveTo(a);
        dc->LineTo(b);
        dc->LineTo(c);
    };
    polyline(qRgb(64, 64, 64), {left, bottom}, {left, top}, {right, top});
    polyline(qRgb(255, 255, 255), {left, bottom}, {right, bottom}, {right, top});
    polyline(qRgb(0, 0, 0), {left + 1, bottom - 1}, {left + 1, top + 1}, {right - 1, top + 1});
    polyline(qRgb(192, 192, 192), {left + 1, bottom - 1}, {right - 1, bottom - 1}, {right - 1, top + 1});

    // Skipped when the length is unusable, since CursorLeft divides by it.
    if (LengthUsable()) dc->BitBlt(QPoint(CursorLeft(), height() - 17), m_cursorBitmap, m_cursorBitmap.rect(), SRCINVERT);

    const morvane::Layer* layer = m_session.CurrentLayerRecord();
    if (!layer || layer->rec.animated == 0) return;
    const int count = morvane::KeyCount(*layer);
    for (int k = 0; k < count; ++k) {
        const QImage& mark = k == currentKey ? m_currentKeyBitmap : m_keyBitmap;
        dc->BitBlt(QPoint(MarkLeft(layer->keys[static_cast<size_t>(k)].rec.time), 0), mark, mark.rect(), SRCINVERT);
    }
}

void CTimeRamp::ShowNoDocument()
{
    // Released first, so that a move arriving later is not taken as part of a drag.
    if (HasCapture()) ReleaseCapture();
    length = kMadeLength;
    currentTime = 0.0f;
    currentKey = 0;
    dragMode = 0;
    Repaint();
}

// ---------------------------------------------------------------------------
// Mouse

void CTimeRamp::Repaint()
{
    Invalidate();
    UpdateWindow();
}

void CTimeRamp::Scrub(int x)
{
    // For W = 120, length 4: x = 60 gives 50 x 4 / 100 = 2 s, and the session interpolates at
    // fraction 0.5.
    currentTime = static_cast<float>(ClampX(x) - 10) * length / static_cast<float>(Track());
    emit timeShown(currentTime);
    Repaint();
    m_session.InterpolateAt(currentTime / length);
}

bool CTimeRamp::MoveKey(int k, int x)
{
    // The session gets the fraction (x - 10) / track and decides whether the key may move.
    return m_session.MoveKey(k, static_cast<float>(ClampX(x) - 10) / static_cast<float>(Track()));
}

void CTimeRamp::OnLButtonDown(QPoint point)
{
    if (!m_session.Document() || !Usable()) return;
    const int x = point.x();
    // The hit window is g + 1..g + 19, nine pixels either side of the cursor's groove point g +
    // 10. Time 1, length 4, track 100: g = 25, x 26..44.
    if (point.y() > kMarkZoneBottom) {
        if (!LengthUsable()) return;
        const int g = CursorLeft() - 2;
        if (!(g < x && x < g + 20)) return;
        SetCapture();
        dragMode = 0;
        // Scrubbing at once makes the press itself jump the cursor.
        Scrub(x);
        return;
    }

    morvane::Layer* layer = m_session.CurrentLayerRecord();
    if (!layer || layer->rec.animated == 0) return;
    const int count = morvane::KeyCount(*layer);
    // A key is hit for x in l + 6..l + 14 around its mark's centre l + 10. Among overlapping marks
    // a later key wins, but the loop stops when the key before the last matches, so the last key
    // wins only when that one does not.
    currentKey = -1;
    for (int k = 0; k < count; ++k) {
        const int l = MarkLeft(layer->keys[static_cast<size_t>(k)].rec.time) - 5;
        if (l + 5 < x && x < l + 15) {
            currentKey = k;
            if (k + 2 == count) break;
        }
    }
    // No key under the mouse: -1 stays, and the repaint shows no key highlighted.
    if (currentKey < 0) {
        Repaint();
        return;
    }
    SetCapture();
    dragMode = 1;
    MoveKey(currentKey, x);
    // The time is read back from the key, so if the session refused the move the cursor goes to
    // the key's own time.
    const float seconds = layer->keys[static_cast<size_t>(currentKey)].rec.time * length;
    currentTime = seconds;
    emit keyChosen(currentKey, seconds);
    Repaint();
    m_session.LoadKey(currentKey);
}

void CTimeRamp::OnMouseMove(QPoint point)
{
    if (!HasCapture()) return;
    if (dragMode == 0) {
        if (LengthUsable() && Usable()) Scrub(point.x());
        return;
    }
    morvane::Layer* layer = m_session.CurrentLayerRecord();
    // The layer and its key count are read anew on each move, so the index is checked again here.
    if (!layer || currentKey < 0 || currentKey >= morvane::KeyCount(*layer) || !Usable()) return;
    MoveKey(currentKey, point.x());
    currentTime = layer->keys[static_cast<size_t>(currentKey)].rec.time * length;
    emit timeShown(currentTime);
    Repaint();
}

void CTimeRamp::OnLButtonUp(QPoint)
{
    if (!HasCapture()) return;
    ReleaseCapture();
    // A key drag ends without this; only the end of a scrub asks for the image.
    if (dragMode == 0) m_session.Show(EditingSession::Image);
}

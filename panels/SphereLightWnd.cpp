/*
 * Draws the current layer's shaded sphere with a marker for its light direction, and lets the
 * mouse set that direction. OnPaint draws the frame, shades the sphere row by row from the
 * session's sphere table and draws the marker by inversion, keeping its centre in m_marker. A
 * press or drag maps the mouse to a direction relative to the window's centre and hands it to the
 * session as a preview. When the session accepts it, the old marker is inverted away and the new
 * one drawn, without a full repaint. Releasing the button sets the direction once more and
 * repaints everything.
 */
#include "panels/SphereLightWnd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/FloatInt.h"
#include "panels/Paint.h"
#include "platform/EditingSession.h"

namespace {

constexpr int kSphereSize = 75;
constexpr int kMarkerSize = 16;

// The marker: a white ring on black, so that inverting it onto the picture
// changes only the ring.
const QImage& MarkerImage()
{
    // Built once, on the first call: with c = 7.5, a pixel turns white when its distance from the
    // centre lies between 4.5 and 7.0.
    static const QImage image = [] {
        QImage m(kMarkerSize, kMarkerSize, QImage::Format_RGB32);
        m.fill(qRgb(0, 0, 0));
        const double c = (kMarkerSize - 1) / 2.0;
        for (int y = 0; y < kMarkerSize; ++y) {
            for (int x = 0; x < kMarkerSize; ++x) {
                const double r = std::hypot(x - c, y - c);
                if (r >= 4.5 && r <= 7.0) m.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
        return m;
    }();
    return image;
}

}  // namespace

CSphereLightWnd::CSphereLightWnd(EditingSession& session, QWidget* parent) : CWnd(parent), m_session(session) {}

QPoint CSphereLightWnd::MarkerCentre(float lx, float ly, int w, int h)
{
    // A light direction that no length scales to one (1e38 from a file)
    // puts the marker a million pixels off at most, so that the sums of
    // drawing it stay far from the ends of int.
    auto pixel = [](double x) { return morvane::SatTrunc(std::clamp(x, -1e6, 1e6)); };
    // Direction -1..1 keeps the whole marker inside the window. For w = 100: lx = 1 gives 84 x 0.5
    // + 50 = 92, so the marker spans 84..100; lx = -1 gives 8.
    const int gx = pixel(static_cast<double>(w - kMarkerSize) * lx * 0.5 + w / 2);
    const int gy = pixel(static_cast<double>(h - kMarkerSize) * ly * 0.5 + h / 2);
    return QPoint(gx, gy);
}

void CSphereLightWnd::DrawMarker(CDC* dc, QPoint centre, int w, int h)
{
    const QPoint half(kMarkerSize / 2, kMarkerSize / 2);
    // Both the ring and the XOR line to the window's centre are undone by drawing them again at
    // the same place, which MoveMarker relies on to erase the old marker.
    dc->BitBlt(centre - half, MarkerImage(), MarkerImage().rect(), SRCINVERT);
    const int oldMode = dc->SetROP2(R2_XORPEN);
    dc->SetPenColor(qRgb(255, 255, 255));
    dc->MoveTo(centre);
    dc->LineTo(QPoint(w / 2, h / 2));
    dc->SetROP2(oldMode);
}

void CSphereLightWnd::OnPaint(CDC* dc)
{
    clientRect = GetClientRect();
    const int left = clientRect.left(), top = clientRect.top();
    const int right = left + clientRect.width(), bottom = top + clientRect.height();
    dc->FillRect(dc->GetClipBox(), qRgb(192, 192, 192));
    // The sunken frame from (left + 1, top + 1) to (right - 1, bottom - 1).
    DrawSunkenFrame(dc, WinRect(left + 1, top + 1, right, bottom));

    // Cleared before the early return, so that MoveMarker never inverts a marker this picture does
    // not hold.
    m_marker.reset();
    const morvane::Layer* layer = m_session.CurrentLayerRecord();
    if (!layer) return;
    DrawSphere(dc, layer->rec);
    m_marker = MarkerCentre(layer->rec.lightDirX, layer->rec.lightDirY, width(), height());
    DrawMarker(dc, *m_marker, width(), height());
}

void CSphereLightWnd::DrawSphere(CDC* dc, const morvane::LayerRecord& layer)
{
    const morvane::SphereTable* table = m_session.SphereTable();
    if (!table) return;
    const int w = width(), h = height();
    // The sphere is centred across the window; each row pair the shader hands back goes d/2 above
    // the middle (lineA) and d/2 below it (lineB).
    const int x0 = (w - kSphereSize) / 2;
    m_shader.ShadeRows(*table, layer, [&](int d) {
        const QRect line(0, 0, kSphereSize, 1);
        dc->StretchDIBits(QRect(x0, h / 2 - d / 2, kSphereSize, 1), line, m_shader.lineA, morvane::kShadingLinePixels, 1);
        dc->StretchDIBits(QRect(x0, h / 2 + d / 2, kSphereSize, 1), line, m_shader.lineB, morvane::kShadingLinePixels, 1);
    });
}

bool CSphereLightWnd::SetDirection(QPoint point)
{
    const int hw = width() / 2, hh = height() / 2;
    // A window less than two pixels wide or high would divide by zero; false also keeps
    // OnLButtonDown from taking the capture.
    if (hw <= 0 || hh <= 0) return false;
    // For w = 100, x = 75 gives (75 - 50) / 50 = 0.5; points outside the window, reachable during
    // capture, give values beyond ±1.
    const float lx = static_cast<float>(point.x() - hw) / static_cast<float>(hw);
    const float ly = static_cast<float>(point.y() - hh) / static_cast<float>(hh);
    return m_session.SetLightDirection(lx, ly, EditingSession::Preview);
}

void CSphereLightWnd::MoveMarker()
{
    const morvane::Layer* layer = m_session.CurrentLayerRecord();
    if (!layer) return;
    CDC* dc = GetDC();
    // Erases the old marker by inverting it again, then draws the new one.
    if (m_marker) DrawMarker(dc, *m_marker, width(), height());
    m_marker = MarkerCentre(layer->rec.lightDirX, layer->rec.lightDirY, width(), height());
    DrawMarker(dc, *m_marker, width(), height());
    ReleaseDC(dc);
}

void CSphereLightWnd::OnLButtonDown(QPoint point)
{
    if (!SetDirection(point)) return;
    MoveMarker();
    // Captured after the first move, so a drag that leaves the window still reaches OnMouseMove.
    SetCapture();
}

void CSphereLightWnd::OnMouseMove(QPoint point)
{
    if (!HasCapture() || !SetDirection(point)) return;
    MoveMarker();
}

void CSphereLightWnd::OnLButtonUp(QPoint point)
{
    if (!HasCapture()) return;
    // Moves redraw only the marker; the sphere is shaded for the final direction only by this
    // immediate repaint.
    SetDirection(point);
    ReleaseCapture();
    Invalidate();
    UpdateWindow();
}

void CSphereLightWnd::OnCaptureChanged()
{
    // A drag cut short: show the sphere for the direction it left.
    Invalidate();
}

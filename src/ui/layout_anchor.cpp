/*
 * Lays out a window's controls one axis at a time: recording turns the current rectangles into
 * gaps and sizes, and applying turns those back into edges for the current client area. Each new
 * rectangle is written to the window before the next row is read. A control anchored to another
 * one therefore has to be added after it, or it follows the other's old place.
 */
#include "ui/layout_anchor.h"

#include <algorithm>

bool CalcAnchoredEdge(const AnchorWindow* window, int vertical, int* result, const int* start,
                      int /*controlId*/, int anchor, int distance, const ui::Rect* /*client*/,
                      int windowEdge) {
  if (!result) return false;
  if (anchor == ANCHOR_WINDOW_EDGE) {
    *result = windowEdge - distance;
    return true;
  }
  if (anchor == ANCHOR_KEEP_SIZE) {
    if (!start) return false;
    *result = *start + distance;
    return true;
  }
  ui::Rect other;
  if (!window || !window->GetControlRect(anchor, &other)) return false;
  *result = (vertical ? other.top : other.left) - distance;
  return true;
}

namespace ui {

int GradientShade(int c, int l, int w) {
  if (w <= 0) return c;
  const long long ll = l, ww = w;
  // The product is formed in 64 bits so that large widths do not overflow. With c = 200, l = 50
  // and w = 100 this gives 200 - 50 = 150; an l beyond w would go negative and is cut to 0.
  long long v = c - ll * ll * c / (ww * ww);
  return static_cast<int>(v < 0 ? 0 : v);
}

void AnchorLayout::Add(const AnchorSpec& spec) {
  rows_.push_back(Row{spec, false, {}, {}});
  // The new row has no measurements yet, so Apply does nothing until Record has run again.
  recorded_ = false;
}

void AnchorLayout::RecordAxis(const AnchorWindow& w, const AnchorAxis& a, int start, int end,
                              int clientEnd, bool vertical, Axis& out) {
  out.start = start;
  out.size = end - start;
  out.startGap = 0;
  if (a.start > 0) {
    Rect other;
    if (w.GetControlRect(a.start, &other)) out.startGap = start - (vertical ? other.bottom : other.right);
  }
  if (a.end == ANCHOR_WINDOW_EDGE) {
    out.distance = clientEnd - end;
  } else if (a.end == ANCHOR_KEEP_SIZE) {
    out.distance = end - start;
  } else {
    Rect other;
    out.distance = w.GetControlRect(a.end, &other) ? (vertical ? other.top : other.left) - end : 0;
  }
}

void AnchorLayout::Record(const AnchorWindow& window) {
  const Rect client = window.ClientRect();
  for (Row& row : rows_) {
    Rect r;
    row.present = window.GetControlRect(row.spec.controlId, &r);
    if (!row.present) continue;
    RecordAxis(window, row.spec.horizontal, r.left, r.right, client.right, false, row.h);
    RecordAxis(window, row.spec.vertical, r.top, r.bottom, client.bottom, true, row.v);
  }
  recorded_ = true;
}

bool AnchorLayout::ApplyAxis(const AnchorWindow& w, int id, const AnchorAxis& a, const Axis& rec,
                             const Rect& client, bool vertical, int* start, int* end) {
  const int windowEdge = vertical ? client.bottom : client.right;
  // With a size of 80 and a recorded distance of 10 to the window edge, a client width of 500
  // gives end 490 and start 410.
  if (a.start == START_PIN) {
    // Placed from its end edge, keeping its size.
    if (!CalcAnchoredEdge(&w, vertical, end, nullptr, id, ANCHOR_WINDOW_EDGE, rec.distance, &client,
                          windowEdge))
      return false;
    *start = *end - rec.size;
    return true;
  }
  *start = rec.start;
  if (a.start > 0) {
    Rect other;
    if (w.GetControlRect(a.start, &other)) *start = (vertical ? other.bottom : other.right) + rec.startGap;
  }
  // If the end control is no longer there, the recorded size takes over, so the edge is still set.
  if (!CalcAnchoredEdge(&w, vertical, end, start, id, a.end, rec.distance, &client, windowEdge))
    *end = *start + rec.size;
  return true;
}

void AnchorLayout::Apply(AnchorWindow& window) const {
  if (!recorded_) return;
  const Rect client = window.ClientRect();
  for (const Row& row : rows_) {
    if (!row.present) continue;
    Rect r;
    if (!window.GetControlRect(row.spec.controlId, &r)) continue;
    int x = 0, right = 0, y = 0, bottom = 0;
    ApplyAxis(window, row.spec.controlId, row.spec.horizontal, row.h, client, false, &x, &right);
    ApplyAxis(window, row.spec.controlId, row.spec.vertical, row.v, client, true, &y, &bottom);
    // In a shrunken window an end edge can fall before its start; the control then gets size 0
    // instead of a negative one.
    window.SetControlRect(row.spec.controlId, Rect{x, y, std::max(right, x), std::max(bottom, y)});
  }
}

}  // namespace ui

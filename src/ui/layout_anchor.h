#pragma once
// Keeping controls at the distances they have in a window's template while the window is
// resized: one edge at a time, against the window's edge, the control's own size or
// another control.
#include <vector>

#include "ui/page_model.h"

// Anchor modes of CalcAnchoredEdge; any other value is the id of another control.
inline constexpr int ANCHOR_WINDOW_EDGE = -1;  // window edge - distance
inline constexpr int ANCHOR_KEEP_SIZE = -2;    // start + distance

// The window whose controls are laid out: control rectangles in its client coordinates.
class AnchorWindow {
 public:
  virtual ~AnchorWindow() = default;
  virtual bool GetControlRect(int controlId, ui::Rect* rect) const = 0;
  virtual void SetControlRect(int controlId, const ui::Rect& rect) = 0;
  virtual ui::Rect ClientRect() const = 0;
};

// Computes one right (vertical = 0) or bottom (vertical != 0) edge. Returns false and leaves
// result alone when the anchor names a control that the window does not have.
bool CalcAnchoredEdge(const AnchorWindow* window, int vertical, int* result, const int* start,
                      int controlId, int anchor, int distance, const ui::Rect* client,
                      int windowEdge);

namespace ui {

// One colour component of the caption gradient for a band whose left edge lies l pixels
// from the right edge of a width of w: c * (1 - (l / w)^2) in integers.
int GradientShade(int c, int l, int w);

// Where a control's left (or top) edge comes from.
inline constexpr int START_KEEP = 0;  // as in the template
inline constexpr int START_PIN = -1;  // end edge - the template's size
// Any positive value: that control's right (bottom) edge + the template's gap.

struct AnchorAxis {
  int start = START_KEEP;
  int end = ANCHOR_KEEP_SIZE;  // ANCHOR_WINDOW_EDGE, ANCHOR_KEEP_SIZE or a control id
};

struct AnchorSpec {
  int controlId = 0;
  AnchorAxis horizontal;
  AnchorAxis vertical;
};

// The anchored controls of one window: Record remembers the template's distances, Apply
// re-applies them, in the order the controls were added. Controls the window does not
// have are passed over.
class AnchorLayout {
 public:
  void Add(const AnchorSpec& spec);
  void Add(int controlId, AnchorAxis horizontal, AnchorAxis vertical) {
    Add(AnchorSpec{controlId, horizontal, vertical});
  }
  void Record(const AnchorWindow& window);
  void Apply(AnchorWindow& window) const;
  bool IsRecorded() const { return recorded_; }

 private:
  struct Axis {
    int start = 0;     // remembered left / top
    int startGap = 0;  // gap after the start control
    int size = 0;      // width / height
    int distance = 0;  // for the end anchor
  };
  struct Row {
    AnchorSpec spec;
    bool present = false;
    Axis h, v;
  };
  static void RecordAxis(const AnchorWindow& w, const AnchorAxis& a, int start, int end,
                         int clientEnd, bool vertical, Axis& out);
  static bool ApplyAxis(const AnchorWindow& w, int id, const AnchorAxis& a, const Axis& rec,
                        const Rect& client, bool vertical, int* start, int* end);
  std::vector<Row> rows_;
  bool recorded_ = false;
};

}  // namespace ui

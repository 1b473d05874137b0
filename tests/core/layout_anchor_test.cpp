// Anchored edges and layouts on a fake window.
#include <gtest/gtest.h>

#include <map>

#include "ui/layout_anchor.h"

namespace {

using ui::Rect;

class FakeWindow : public AnchorWindow {
 public:
  std::map<int, Rect> controls;
  Rect client{0, 0, 400, 300};
  bool GetControlRect(int id, Rect* r) const override {
    auto it = controls.find(id);
    if (it == controls.end()) return false;
    *r = it->second;
    return true;
  }
  void SetControlRect(int id, const Rect& r) override { controls[id] = r; }
  Rect ClientRect() const override { return client; }
};

TEST(CalcAnchoredEdge, Modes) {
  FakeWindow w;
  w.controls[7] = Rect{150, 40, 200, 60};
  const Rect client{0, 0, 400, 300};
  struct Case {
    int vertical, start, anchor, distance, windowEdge;
    bool ok;
    int result;
  };
  const std::vector<Case> table = {
      {0, 10, ANCHOR_WINDOW_EDGE, 20, 400, true, 380},
      {1, 10, ANCHOR_WINDOW_EDGE, 20, 300, true, 280},
      {0, 10, ANCHOR_KEEP_SIZE, 50, 400, true, 60},
      {0, 10, ANCHOR_KEEP_SIZE, 50, 9999, true, 60},  // independent of the window's size
      {0, 10, 7, 5, 400, true, 145},                  // the other control's left - gap
      {1, 10, 7, 5, 300, true, 35},                   // its top - gap
      {0, 10, 99, 5, 400, false, -1},                 // no such control: result untouched
  };
  for (const auto& c : table) {
    int result = -1;
    EXPECT_EQ(CalcAnchoredEdge(&w, c.vertical, &result, &c.start, 1, c.anchor, c.distance, &client,
                               c.windowEdge),
              c.ok);
    EXPECT_EQ(result, c.result) << c.anchor;
  }
}

TEST(AnchorLayout, KeepsTheTemplateDistancesOnResize) {
  FakeWindow w;
  w.controls[1] = Rect{10, 10, 390, 250};   // stretch
  w.controls[2] = Rect{300, 260, 390, 285};  // pinned right and bottom, size kept
  w.controls[3] = Rect{10, 260, 80, 285};    // add button: stays
  w.controls[4] = Rect{100, 5, 106, 295};    // a splitter
  w.controls[5] = Rect{110, 5, 380, 30};     // beside the splitter, to the right edge
  w.controls[6] = Rect{2, 5, 96, 200};       // left of the splitter
  ui::AnchorLayout l;
  l.Add(1, {ui::START_KEEP, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_WINDOW_EDGE});
  l.Add(2, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_PIN, ANCHOR_WINDOW_EDGE});
  l.Add(3, {ui::START_KEEP, ANCHOR_KEEP_SIZE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  l.Add(5, {4, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  l.Add(6, {ui::START_KEEP, 4}, {ui::START_KEEP, ANCHOR_WINDOW_EDGE});
  l.Add(42, {ui::START_KEEP, ANCHOR_WINDOW_EDGE}, {});  // not in this window
  l.Apply(w);  // before recording: nothing
  EXPECT_EQ(w.controls[1], (Rect{10, 10, 390, 250}));
  l.Record(w);
  w.client = Rect{0, 0, 300, 200};
  w.controls[4] = Rect{130, 5, 136, 195};  // the splitter moved right
  l.Apply(w);
  EXPECT_EQ(w.controls[1], (Rect{10, 10, 290, 150}));
  EXPECT_EQ(w.controls[2], (Rect{200, 160, 290, 185}));
  EXPECT_EQ(w.controls[3], (Rect{10, 260, 80, 285}));
  EXPECT_EQ(w.controls[5], (Rect{140, 5, 280, 30}));
  EXPECT_EQ(w.controls[6], (Rect{2, 5, 126, 100}));
  EXPECT_EQ(w.controls.count(42), 0u);
}

TEST(CaptionGradient, FadesFromTheFaceColourToBlack) {
  EXPECT_EQ(ui::GradientShade(200, 0, 100), 200);
  EXPECT_EQ(ui::GradientShade(200, 50, 100), 150);  // 200 - 2500 * 200 / 10000
  EXPECT_EQ(ui::GradientShade(200, 100, 100), 0);
  EXPECT_EQ(ui::GradientShade(255, 10000, 20000), 192);  // no overflow on wide captions
}

}  // namespace

// The small controls and the page base on the offscreen platform: disabled tabs, numeric
// filters on edits and combos, the page toolbar, the caption, and page scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "ui/layout_anchor.h"
#include "ui/numeric_filters.h"
#include "ui/qt/caption_static.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/page_base.h"
#include "ui/qt/page_toolbar.h"
#include "ui/qt/tab_ctrl_with_disable.h"

namespace {

// Drives real widgets with synthetic key, mouse, wheel and scroll input and checks the state they
// settle in. Small fixtures play the owner's part: Tabs counts selection changes, FloatEditPage
// runs the filter from the edit's change signal, and the page subclasses answer command queries,
// add a marker or register anchors. Order matters: the disabled flags are set before
// SubclassDlgItem, which settles the opening tab, and CreatePageWindow runs before a page's
// controls are used. The signal lambdas in Tabs and FloatEditPage capture this, so such a fixture
// must stay where it was built.
struct Tabs {
  QWidget host;
  CTabCtrlWithDisableFlags* tabs;
  int changes = 0;
  explicit Tabs(int n) {
    tabs = new CTabCtrlWithDisableFlags(&host);
    for (int i = 0; i < n; ++i) tabs->addTab(QString("Насос %1").arg(i + 1));
    QObject::connect(tabs, &CTabCtrlWithDisable::selChange, [this](int) { ++changes; });
    host.resize(600, 100);
  }
};

TEST(DisabledTabs, ArrowsSkipDisabledTabsWithoutWrapping) {
  Tabs t(4);
  t.tabs->enabled[1] = t.tabs->enabled[2] = 0;
  t.tabs->SubclassDlgItem(1030, &t.host);
  EXPECT_EQ(t.tabs->objectName(), "1030");
  t.host.show();
  ASSERT_EQ(t.tabs->currentIndex(), 0);
  // Tabs 1 and 2 are disabled, so one step to the right goes from 0 straight to 3.
  QTest::keyClick(t.tabs, Qt::Key_Right);
  EXPECT_EQ(t.tabs->currentIndex(), 3);
  QTest::keyClick(t.tabs, Qt::Key_Right);  // the last enabled tab: nothing
  EXPECT_EQ(t.tabs->currentIndex(), 3);
  QTest::keyClick(t.tabs, Qt::Key_Tab, Qt::ControlModifier);  // Ctrl+Tab wraps
  EXPECT_EQ(t.tabs->currentIndex(), 0);
  QTest::keyClick(t.tabs, Qt::Key_Left);  // no wrap for arrows
  EXPECT_EQ(t.tabs->currentIndex(), 0);
  // Ctrl+PageUp wraps like Ctrl+Tab: there is nothing before 0, so it lands on 3, where a plain
  // Left stayed put.
  QTest::keyClick(t.tabs, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(t.tabs->currentIndex(), 3);
  QTest::keyClick(t.tabs, Qt::Key_Left);
  EXPECT_EQ(t.tabs->currentIndex(), 0);
  QTest::keyClick(t.tabs, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(t.tabs->currentIndex(), 3);
  // Qt reports Shift+Tab as Key_Backtab, so the backward form of Ctrl+Tab has to be sent with that
  // key. From 3 it passes over 2 and 1 to reach 0.
  QTest::keyClick(t.tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(t.tabs->currentIndex(), 0);
}

TEST(DisabledTabs, ClicksOnDisabledTabsChangeNothingAndTheOwnerMayRefuse) {
  Tabs t(4);
  t.tabs->enabled[1] = 0;
  t.tabs->SubclassDlgItem(1030, &t.host);
  t.host.show();
  // The clicks below are aimed with tabRect, so the window must be up and laid out first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.host));
  QTest::mouseClick(t.tabs, Qt::LeftButton, Qt::NoModifier, t.tabs->tabRect(1).center());
  EXPECT_EQ(t.tabs->currentIndex(), 0);
  EXPECT_EQ(t.changes, 0);
  QTest::mouseClick(t.tabs, Qt::LeftButton, Qt::NoModifier, t.tabs->tabRect(2).center());
  EXPECT_EQ(t.tabs->currentIndex(), 2);
  EXPECT_EQ(t.changes, 1);
  int asked = 0;
  // A nonzero result from this handler refuses the change. It is asked before the selection moves,
  // so a refusal leaves both the index and the change count as they were.
  t.tabs->SetSelChangingHandler([&] {
    ++asked;
    return -1;
  });
  QTest::mouseClick(t.tabs, Qt::LeftButton, Qt::NoModifier, t.tabs->tabRect(3).center());
  QTest::keyClick(t.tabs, Qt::Key_Right);
  EXPECT_FALSE(t.tabs->SetActiveTab(0));
  // One question for the click on tab 3, one for the Right key and one for SetActiveTab(0): a
  // change made from code can be refused just like one made by the user.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(t.tabs->currentIndex(), 2);
  EXPECT_EQ(t.changes, 1);
  // The wheel does not page through the tabs either.
  t.tabs->SetSelChangingHandler({});
  // An angle delta of -120 is one wheel notch down. The refusing handler is removed first;
  // otherwise an unchanged index could be its doing and would prove nothing about the wheel.
  QWheelEvent wheel(QPointF(5, 5), t.tabs->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(t.tabs, &wheel);
  EXPECT_EQ(t.tabs->currentIndex(), 2);
}

TEST(DisabledTabs, OpensOnTheFirstEnabledTabAndHandlesNoEnabledTab) {
  Tabs t(3);
  t.tabs->enabled[0] = 0;
  t.tabs->SubclassDlgItem(1030, &t.host);
  EXPECT_EQ(t.tabs->currentIndex(), 1);

  // With its one tab disabled, the control has nowhere to go: both searches return -1, the index
  // stays at 0 although that tab is disabled, and no change is signalled.
  Tabs one(1);
  one.tabs->enabled[0] = 0;
  one.tabs->SubclassDlgItem(1031, &one.host);
  EXPECT_EQ(one.tabs->FindNextEnabledTab(0, true), -1);
  EXPECT_EQ(one.tabs->FindPrevEnabledTab(0, true), -1);
  QTest::keyClick(one.tabs, Qt::Key_Right);
  QTest::keyClick(one.tabs, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(one.tabs->currentIndex(), 0);
  EXPECT_EQ(one.changes, 0);

  // IsTabEnabled checks the index against the range of the flags, not the number of tabs. This
  // control has three tabs, yet 99 counts as enabled, while 100 and -1 are out of range and give
  // false.
  EXPECT_FALSE(t.tabs->IsTabEnabled(100));
  EXPECT_FALSE(t.tabs->IsTabEnabled(-1));
  EXPECT_TRUE(t.tabs->IsTabEnabled(99));
  // TranslateCtrlTab must return false for keys it does not handle. Neither Ctrl with another key
  // nor Tab without Ctrl may be taken.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(t.tabs->TranslateCtrlTab(&other));
  QKeyEvent plainTab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  EXPECT_FALSE(t.tabs->TranslateCtrlTab(&plainTab));
}

TEST(DisabledTabs, DisabledTabsAreDrawnGreyed) {
  Tabs t(2);
  t.tabs->enabled[1] = 0;
  t.tabs->SubclassDlgItem(1030, &t.host);
  t.host.show();
  const QImage img = t.tabs->grab().toImage();
  // Looks for one pixel of exactly the given colour. QRect's right and bottom are inclusive, hence
  // the <= in both loops. Blended glyph edges do not match, so a hit needs a pixel fully covered
  // by the text.
  auto hasColour = [&](QRect r, QColor c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixelColor(x, y) == c) return true;
    return false;
  };
  const QColor grey = t.tabs->palette().color(QPalette::Disabled, QPalette::WindowText);
  const QColor text = t.tabs->palette().color(QPalette::ButtonText);
  // If the palette gave both roles the same colour, the checks below could not tell a greyed tab
  // from a normal one.
  ASSERT_NE(grey, text);
  EXPECT_TRUE(hasColour(t.tabs->tabRect(0), text));
  EXPECT_TRUE(hasColour(t.tabs->tabRect(1), grey));
  EXPECT_FALSE(hasColour(t.tabs->tabRect(1), text));
}

// A page-like owner of an edit whose change handler runs the filter and stores the value.
struct FloatEditPage {
  QLineEdit edit;
  float value = 0;
  std::vector<float> stored;
  explicit FloatEditPage(int decimals) {
    QObject::connect(&edit, &QLineEdit::textChanged, [this, decimals] {
      // When the filter corrects the text, textChanged fires again and this lambda is re-entered
      // before the outer call reaches push_back. All levels share value, so the outer call stores
      // what the inner one parsed.
      FilterFloatEdit(&edit, &value, 12, ui::kDigitsPointMinus, decimals);
      stored.push_back(value);
    });
  }
};

TEST(NumericEdits, TypedTextConvergesWhileKeysAreTyped) {
  struct Case {
    const char* keys;
    int decimals;
    const char* text;
    float value;
  };
  // Expected results after the last key. In 12.3456 the 6 is a fourth decimal where 3 are allowed;
  // in 1.2.3 the second point goes and its digit stays, giving 1.23; in 7,5 the comma is not an
  // accepted character, which leaves 75.
  const std::vector<Case> table = {
      {"12.3456", 3, "12.345", 12.345f}, {"-5-", -1, "-5", -5.0f}, {"5-", -1, "5", 5.0f},
      {"a5", -1, "5", 5.0f},             {"1.2.3", -1, "1.23", 1.23f}, {"7,5", 2, "75", 75.0f}};
  for (const auto& c : table) {
    FloatEditPage p(c.decimals);
    p.edit.show();
    QTest::keyClicks(&p.edit, c.keys);
    EXPECT_EQ(p.edit.text(), c.text) << c.keys;
    EXPECT_FLOAT_EQ(p.value, c.value) << c.keys;
    // back() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(p.stored.empty());
    EXPECT_FLOAT_EQ(p.stored.back(), c.value) << c.keys;  // the last store is the corrected value
  }
}

TEST(NumericEdits, APasteIsMendedOneFaultPerChange) {
  FloatEditPage p(2);
  // Five characters have to go: the x, the second minus, the second point, the y, and the 5 that
  // would be a third decimal. What remains is -12.34.
  p.edit.insert("x-1-2.3.4y5");
  EXPECT_EQ(p.edit.text(), "-12.34");
  EXPECT_FLOAT_EQ(p.value, -12.34f);
  EXPECT_EQ(p.stored.size(), 6u);  // the paste and five removals
  // Each handler stores after its removal raised the next change, whose filter parsed the
  // corrected text into the same variable: no stale value is left stored.
  for (float v : p.stored) EXPECT_FLOAT_EQ(v, -12.34f);
  // A programmatic change is filtered too.
  p.edit.setText("9.999");
  EXPECT_EQ(p.edit.text(), "9.99");
}

TEST(NumericEdits, AHugePasteConvergesWithoutGrowingTheStack) {
  FloatEditPage p(-1);
  p.edit.setMaxLength(32767);
  QString junk;
  // Every third character is a digit, so 3000 characters hold 1000 sevens and 2000 letters to
  // remove.
  for (int i = 0; i < 3000; ++i) junk += (i % 3 == 0) ? QChar('7') : QChar(u'ж');
  p.edit.insert(junk);
  // Corrections may still be pending in the event loop, so events are pumped until the letters are
  // gone. The cap of 2000 rounds makes a filter that never converges fail the test instead of
  // hanging it.
  for (int i = 0; i < 2000 && p.edit.text().contains(u'ж'); ++i) QApplication::processEvents();
  EXPECT_FALSE(p.edit.text().contains(u'ж'));
  EXPECT_EQ(p.edit.text().size(), 1000);
}

TEST(NumericEdits, IntegerEditAndEditableCombo) {
  QLineEdit edit;
  int value = 0;
  QObject::connect(&edit, &QLineEdit::textChanged,
                   [&] { FilterIntEdit(&edit, &value, 10, ui::kDigits, 3); });
  // The a is dropped, and the 4 would be a fourth digit where the last filter argument allows 3,
  // so 123 remains.
  QTest::keyClicks(&edit, "12a34");
  EXPECT_EQ(edit.text(), "123");
  EXPECT_EQ(value, 123);

  QComboBox combo;
  combo.setEditable(true);
  // An editable combo completes inline by default: typing 1 could fill in 19200 from the list and
  // pass the check without the filter doing anything.
  combo.setCompleter(nullptr);
  combo.addItems({"9600", "19200"});
  // Adding items to an empty combo selects the first, which puts 9600 in the edit. It is cleared
  // before the filter is connected, so typing starts from nothing and speed is still -1.
  combo.setEditText("");
  int speed = -1;
  QObject::connect(&combo, &QComboBox::editTextChanged,
                   [&] { FilterIntComboEdit(&combo, &speed, 10, ui::kDigits, 5); });
  // The x is removed, then the last 0 is refused as a sixth digit where 5 are allowed, leaving
  // 19200.
  QTest::keyClicks(combo.lineEdit(), "1x92000");
  EXPECT_EQ(combo.currentText(), "19200");
  EXPECT_EQ(speed, 19200);
}

class ToolbarPage : public CDlgParentWithMyProperty {
 public:
  // Returning false means the page has no handler for the command, which the toolbar shows as
  // disabled. Returning true makes cmd.enabled count.
  bool OnUpdateCommand(CmdUI& cmd) override {
    if (cmd.id != 32800) return false;
    cmd.enabled = connectEnabled;
    return true;
  }
  bool OnCommand(int id) override {
    commands.push_back(id);
    return true;
  }
  bool connectEnabled = true;
  std::vector<int> commands;
};

TEST(PageToolBar, ToolTipsAndCommandStatesComeFromThePage) {
  ToolbarPage page;
  page.CreatePageWindow(nullptr);
  auto* bar = new CPageToolBar(&page);
  // The part after the line break becomes the tooltip; the part before it does not appear there.
  QAction* connect = bar->AddCommand(32800, QIcon(), "Подключиться к контроллеру\nПодключиться");
  QAction* other = bar->AddCommand(32801, QIcon(), "Без подсказки");
  EXPECT_EQ(connect->toolTip(), "Подключиться");
  EXPECT_EQ(bar->CommandAction(32800), connect);
  EXPECT_EQ(connect->objectName(), "32800");
  page.show();
  bar->show();
  EXPECT_EQ(bar->OnIdleUpdateCmdUI(), 0);
  EXPECT_TRUE(connect->isEnabled());
  EXPECT_FALSE(other->isEnabled());  // no handler
  page.connectEnabled = false;
  // The page's own update reaches the toolbar as well, without waiting for the toolbar's idle
  // pass.
  page.UpdateCommandStates();
  EXPECT_FALSE(connect->isEnabled());
  // The action has to be enabled again before trigger(), because Qt ignores a trigger on a
  // disabled action and no command would reach the page.
  page.connectEnabled = true;
  bar->OnIdleUpdateCmdUI();
  connect->trigger();
  EXPECT_EQ(page.commands, (std::vector<int>{32800}));
  // A hidden toolbar is not updated.
  bar->hide();
  page.connectEnabled = false;
  bar->OnIdleUpdateCmdUI();
  EXPECT_TRUE(connect->isEnabled());
}

TEST(CaptionStatic, GradientFromBlackToTheFaceColourRenderedOnce) {
  QWidget parent;
  auto* cap = new CCaptionStatic(&parent);
  cap->fontName = "Arial";
  cap->fontHeight = 14;
  cap->fontWeight = 700;
  cap->textColour = Qt::white;
  cap->setGeometry(0, 0, 256, 24);
  parent.show();
  const QImage first = cap->grab().toImage();
  ASSERT_TRUE(cap->HasGradient());
  EXPECT_EQ(cap->GradientSize(), QSize(256, 24));
  const QColor face = cap->palette().color(QPalette::Button);
  // Column 255 is the last of 256. The expected colour is worked out per channel from the
  // palette's button colour, so the check holds for whatever style is active.
  EXPECT_EQ(first.pixelColor(255, 23), QColor(ui::GradientShade(face.red(), 2, 256),
                                               ui::GradientShade(face.green(), 2, 256),
                                               ui::GradientShade(face.blue(), 2, 256)));
  EXPECT_EQ(first.pixelColor(0, 23), QColor(0, 0, 0));
  const QFont f = cap->TextFont();
  EXPECT_EQ(f.pixelSize(), 14);
  EXPECT_TRUE(f.bold());
  // Text at the left over the dark end: the white text shows in the first pixels.
  cap->setText("Конфигурация");
  const QImage titled = cap->grab().toImage();
  bool white = false;
  // The background is still close to black in these columns, so a lightness above 200 can only
  // come from the white text.
  for (int x = 5; x < 40; ++x)
    for (int y = 0; y < 24; ++y) white = white || titled.pixelColor(x, y).lightness() > 200;
  EXPECT_TRUE(white);
  cap->resize(600, 24);
  // The grab forces a repaint at the new width. A gradient rebuilt on resize would now be 600
  // wide.
  cap->grab();
  EXPECT_EQ(cap->GradientSize(), QSize(256, 24));  // the first rendering stays
}

class ScrollPage : public CDlgParentWithMyProperty {
 public:
  ScrollPage() : CDlgParentWithMyProperty(300, QSize(600, 200)) {}
  bool OnInitDialog() override {
    CDlgParentWithMyProperty::OnInitDialog();
    // The marker starts at the origin, so its x is the negated scroll position and shows whether
    // the content really moved.
    marker = new QLabel("x", this);
    marker->setGeometry(0, 0, 10, 10);
    return true;
  }
  QLabel* marker = nullptr;
};

TEST(PageScrolling, StepsThumbAndResize) {
  QWidget frame;
  frame.resize(800, 600);
  ScrollPage page;
  ASSERT_TRUE(page.CreatePageWindow(&frame));
  EXPECT_EQ(page.pageProperty.index, PAGE_INDEX_NONE);
  page.setGeometry(0, 0, 400, 300);
  page.show();
  frame.show();
  QScrollBar* h = page.HorizontalBar();
  QScrollBar* v = page.VerticalBar();
  ASSERT_EQ(page.ClientWidth(), 400);
  // The template is 600 wide and the page 400, so 200 pixels are hidden. A page step is a tenth of
  // that, 20, and a line step comes to 2, so the positions below run 2, 22, 2, 0.
  const int hidden = 600 - 400;
  EXPECT_EQ(h->maximum(), hidden);
  EXPECT_EQ(h->pageStep(), hidden / 10);
  EXPECT_EQ(v->maximum(), 0);  // the page's height fits
  EXPECT_FALSE(v->isVisible());
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(page.HScrollPos(), 2);
  EXPECT_EQ(page.marker->x(), -2);
  h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page.HScrollPos(), 22);
  EXPECT_EQ(h->value(), 22);
  h->triggerAction(QAbstractSlider::SliderPageStepSub);
  h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(page.HScrollPos(), 0);
  EXPECT_EQ(page.marker->x(), 0);
  // Tracking the thumb does not move the content; releasing it does.
  h->setSliderDown(true);
  // With the slider held down this changes the thumb position alone; the scroll to 120 is carried
  // out when the slider is released.
  h->setSliderPosition(120);
  EXPECT_EQ(page.marker->x(), 0);
  EXPECT_EQ(page.HScrollPos(), 0);
  h->setSliderDown(false);
  EXPECT_EQ(page.HScrollPos(), 120);
  EXPECT_EQ(page.marker->x(), -120);
  // Larger, still smaller than the template: back to the origin, bar at 0.
  page.resize(500, 300);
  // Only 100 pixels are hidden at this width, so the old offset of 120 would lie beyond the new
  // range.
  EXPECT_EQ(page.HScrollPos(), 0);
  EXPECT_EQ(page.marker->x(), 0);
  EXPECT_EQ(h->value(), 0);
  EXPECT_EQ(h->maximum(), 100);
  // Smaller than the frame: no range at all.
  page.resize(700, 300);
  EXPECT_EQ(h->maximum(), 0);
  EXPECT_EQ(v->maximum(), 0);
  EXPECT_FALSE(h->isVisible());
}

TEST(PageScrolling, DirectScrollCallsFollowTheSteps) {
  ScrollPage page;
  page.CreatePageWindow(nullptr);
  page.SetTemplateSize(QSize(1000, 100));
  page.OnInitDialog();  // the full size is taken again
  // At width 0 the whole template width of 1000 is hidden, so a line step is 10 and 99 steps give
  // 990.
  page.OnSize(0, 100);  // 1000 hidden
  for (int i = 0; i < 99; ++i) page.OnHScroll(ui::ScrollCode::LineDown, 0);
  EXPECT_EQ(page.HScrollPos(), 990);
  page.OnHScroll(ui::ScrollCode::ThumbPosition, 995);
  EXPECT_EQ(page.HScrollPos(), 995);
  // A full step from 995 would reach 1005; the position is held at the end of the range, 1000.
  page.OnHScroll(ui::ScrollCode::LineDown, 0);
  EXPECT_EQ(page.HScrollPos(), 1000);
  // Tracking is ignored here too: the position stays at 1000 and does not jump to 10.
  page.OnHScroll(ui::ScrollCode::ThumbTrack, 10);
  EXPECT_EQ(page.HScrollPos(), 1000);
}

}  // namespace

namespace {

class ListLikePage : public CDlgParentWithMyProperty {
 public:
  ListLikePage() : CDlgParentWithMyProperty(400, QSize(500, 300)) {}
  bool OnInitDialog() override {
    CDlgParentWithMyProperty::OnInitDialog();
    list = new QWidget(this);
    // The object name carries the control's number, which is how the anchors below find it: 1001
    // and 1075 must match the names set here.
    list->setObjectName("1001");
    list->setGeometry(10, 40, 480, 250);
    add = new QWidget(this);
    add->setObjectName("1074");
    add->setGeometry(10, 10, 100, 24);
    removeAll = new QWidget(this);
    removeAll->setObjectName("1075");
    removeAll->setGeometry(390, 10, 100, 24);
    // The list keeps its left and top, and its far edges follow the window. In the 500 by 300
    // template it ends at 490 and 290, so a margin of 10 is kept on the right and at the bottom.
    Anchors().Add(1001, {ui::START_KEEP, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_WINDOW_EDGE});
    // The button keeps its width and its distance to the right edge, so it moves sideways instead
    // of stretching.
    Anchors().Add(1075, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
    // Layout runs after the controls have their template geometry and the anchors are registered.
    // At template size it must move nothing: the test expects the button still at 390 after
    // creation.
    LayoutControls(1);
    LayoutControls(0);
    return true;
  }
  QWidget* list = nullptr;
  QWidget* add = nullptr;
  QWidget* removeAll = nullptr;
};

TEST(PageAnchors, ANarrowerPageMovesThePinnedButtonAndNarrowsTheList) {
  ListLikePage page;
  ASSERT_TRUE(page.CreatePageWindow(nullptr));
  EXPECT_EQ(page.removeAll->geometry(), QRect(390, 10, 100, 24));
  page.show();
  page.resize(800, 600);  // larger than the template: everything follows the edges
  // Width is 800 less 10 on each side, 780; height is 600 less 40 above and 10 below, 550. The
  // button goes to 800 - 10 - 100 = 690.
  EXPECT_EQ(page.list->geometry(), QRect(10, 40, 780, 550));
  EXPECT_EQ(page.removeAll->geometry(), QRect(690, 10, 100, 24));
  page.resize(450, 600);  // narrower than the template: it scrolls and still anchors
  const int client = page.ClientWidth();
  EXPECT_EQ(client, 450);
  // The template's 500 less the 450 available leaves 50 to scroll.
  EXPECT_EQ(page.HorizontalBar()->maximum(), 50);
  // The horizontal bar takes its height from the client area. There is no vertical bar, as 600
  // exceeds the template's 300, so the full width of 450 remains.
  EXPECT_EQ(page.ClientHeight(), 600 - page.HorizontalBar()->height());
  // Anchoring uses the client width, not the template's: the button lands at 450 - 10 - 100 = 340
  // and the list becomes 430 wide.
  EXPECT_EQ(page.removeAll->geometry(), QRect(client - 10 - 100, 10, 100, 24));
  EXPECT_EQ(page.list->width(), client - 20);
  EXPECT_EQ(page.add->geometry(), QRect(10, 10, 100, 24));  // not anchored: stays
}

}  // namespace

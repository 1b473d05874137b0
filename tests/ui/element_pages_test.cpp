// The analog parameter, alarm and delta pages on the offscreen platform, created directly
// in the page host from a crafted image.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "connect_driver.h"
#include "core/element_pages_fixture.h"
#include "device/config_file.h"
#include "device/rm740_operation.h"
#include "elements/dlg_alarm_delta_properties.h"
#include "elements/dlg_ext_param_properties.h"
#include "number_field_check.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "common/messages.h"
#include "ui/qt/settings_dialog.h"

namespace {

using namespace element_pages_test;
using connect_driver::TypeText;
using connect_driver::WaitFor;
using testing_support::MessageRecorder;
using testing_support::TempDir;

// Serves the event loop, deferred deletions included, until the page is gone.
bool WaitGone(const QPointer<QWidget>& page) {
  // A page removed from its own handler cannot be destroyed there, so its deletion is a posted
  // event. Flushing DeferredDelete for all receivers during the wait lets it run, and the QPointer
  // turns null once the widget is destroyed.
  return WaitFor([&] { return page.isNull(); }, 5000,
                 [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
}

// The host records the deletion requests and, like the tree root, removes the page from
// inside the page's own handler.
class Host : public CSettingsDialog {
 public:
  // The values are copied out of the page's property. The page pointer may outlive its widget, so
  // the tests compare it and do not dereference it.
  struct Request {
    uint32_t msg;
    CDlgParentWithMyProperty* page;
    int index;
  };
  // The long parameter of the three deletion messages carries a PageProperty pointer. They are
  // answered here with 0 and do not reach the base class; other messages go on to it.
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l) override {
    if (msg == UM_DELETE_ANALOG_PARAM || msg == UM_DELETE_ALARM || msg == UM_DELETE_DELTA) {
      auto* p = reinterpret_cast<PageProperty*>(l);
      // Recorded before the removal below, so the entry does not depend on the property surviving
      // RemovePage.
      requests.push_back({msg, p->page, p->index});
      if (removeOnDelete && p->page) RemovePage(p->page);
      return 0;
    }
    return CSettingsDialog::OnMessage(msg, w, l);
  }
  std::vector<Request> requests;
  // Off by default, so a test that wants the page gone must set it before the click.
  bool removeOnDelete = false;
};

// Picks a row the way a user does. The ASSERT macros leave just this helper, so after a missing
// combo or row the calling test runs on with a failure recorded.
void Choose(QComboBox* combo, const QString& text) {
  ASSERT_NE(combo, nullptr);
  const int i = combo->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
  // setCurrentIndex does not emit activated, which Qt keeps for user choices. Without this line a
  // page that listens to activated would not see the choice.
  emit combo->activated(i);
}

std::vector<std::string> Items(QComboBox* c) {
  std::vector<std::string> r;
  for (int i = 0; i < c->count(); ++i) r.push_back(c->itemText(i).toStdString());
  return r;
}

// Every page gets raw pointers to op and op.config, so both must outlive the host that holds the
// pages.
struct ElementPages : ::testing::Test {
  MessageRecorder boxes;
  CRm740Operation op;
  std::unique_ptr<Host> host;

  void SetUp() override {
    // The image is filled before the host exists, because a page opened later reads its controls
    // from it.
    op.config = MakeImage();
    host = std::make_unique<Host>();
    ASSERT_TRUE(host->Create());
    host->show();
  }
  // The host, with its pages, goes while op and the message recorder are still alive, so whatever
  // a page does on being hidden or destroyed still has a valid image.
  void TearDown() override { host.reset(); }
  // A view of the live image, not a copy. Record references taken through it before a page opens
  // later show what that page wrote.
  uint8_t* Img() { return Bytes(op.config); }
  ConfigArea& Op() { return op.config.config; }

  // Builds the property a tree would hand over, then inserts a page of class P for the given slot.
  // The slot is narrowed to uint8_t. A page of another class makes the cast yield null, which is
  // recorded as a failure and returned, so callers that go on need their own check.
  template <class P>
  P* Open(int index, const char* title, int templateId) {
    PageProperty p = NewPageIdentity();
    p.owner = host.get();
    p.index = static_cast<uint8_t>(index);
    p.image = &op.config;
    p.device = &op;
    p.treeType = TREE_TYPE_RM740;
    auto* page = dynamic_cast<P*>(host->InsertNewPage(1, TVI_LAST, p, P::RuntimeClass(), title, templateId, nullptr));
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_TRUE(page->HasWindow());
    }
    return page;
  }
  CDlgExtParamPropertiesRm740* OpenParam(int index) {
    return Open<CDlgExtParamPropertiesRm740>(index, "Параметр", IDD_EXT_PARAM_PROPERTIES);
  }
  QString TreeText(CDlgParentWithMyProperty* page) {
    QTreeWidgetItem* item = host->ItemWidget(host->FindTreeItem(page));
    return item ? item->text(0) : QString("<none>");
  }
};

// Controls carry their numeric id as object name. The same id can mean different controls on
// different templates: 1028 is a line edit for temperature and a combo box for pressure. The
// search is recursive, so start it from the right sub-page and ask for the right type; a mismatch
// gives null.
template <class T>
T* Find(QWidget* w, int id) {
  return w->findChild<T*>(QString::number(id));
}

TEST_F(ElementPages, TheSubPageFollowsTheKind) {
  struct Case {
    int slot;
    const char* tab;
    int templateId;
  };
  const Case table[] = {{kTemp, "Температура", IDD_PROPERTIES_T},
                        {kPress, "Давление", IDD_PROPERTIES_P},
                        {kDiff, "Разность давлений", IDD_PROPERTIES_P},
                        {kFlow, "Расход", IDD_PROPERTIES_G}};
  for (const Case& c : table) {
    auto* page = OpenParam(c.slot);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->TabCount(), 1);
    ASSERT_EQ(page->Tabs()->count(), 1);
    EXPECT_EQ(page->Tabs()->tabText(0), QString::fromUtf8(c.tab));
    ASSERT_NE(page->SubPage(), nullptr);
    EXPECT_EQ(page->SubPage()->TemplateId(), c.templateId);
    EXPECT_TRUE(page->SubPage()->isVisible());
  }
  // Slot 10 has no parameter kind in the crafted image, so the page opens with no tab and a null
  // sub-page.
  auto* free = OpenParam(10);
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->Tabs()->count(), 0);
  EXPECT_EQ(free->SubPage(), nullptr);
  // Pressure labels by kind.
  auto* diff = OpenParam(kDiff);
  // Pressure and pressure difference share one template, so the label text has to be set at run
  // time from the kind.
  EXPECT_EQ(Find<QLabel>(diff->SubPage(), 1083)->text(), QString("dPmin:"));
  EXPECT_EQ(Items(Find<QComboBox>(diff->SubPage(), 1020)), std::vector<std::string>{"Разность давлений"});
  auto* press = OpenParam(kPress);
  EXPECT_EQ(Find<QLabel>(press->SubPage(), 1084)->text(), QString("Pmax:"));
}

TEST_F(ElementPages, FillingEveryPageLeavesTheImageAsItWas) {
  // A full byte snapshot catches a write to any field, including ones no control shows.
  const std::vector<uint8_t> before = Copy(op.config);
  for (int slot : {int(kTemp), int(kPress), int(kDiff), int(kFlow), int(kTemp2), 10}) {
    auto* page = OpenParam(slot);
    ASSERT_NE(page, nullptr);
    // Refilled twice, by direct call and by message, because filling sets control values and their
    // change handlers must not write those back.
    page->Refresh();
    page->SendMessage(UM_REFRESH_PAGE, 0, 0);
  }
  Open<CDlgAlarmProperties_RM740>(0, "Сигнализация", IDD_ALARM_PROPERTIES);
  Open<CDlgDeltaProperties_RM740>(0, "Дельта", IDD_DELTA_PROPERTIES);
  // Show each page again, so every page is hidden and shown once more.
  for (size_t i = 0; i < host->Pages().Size(); ++i) host->SelectPage(host->Pages().At(i)->page);
  EXPECT_EQ(Copy(op.config), before);
  EXPECT_EQ(boxes.Count(), 0u);
}

// The limit acts while typing: the eighth key is refused, so edit, record and tree agree after
// each key. The tree shows the name with the designation in brackets, or the designation alone
// when the name is empty.
TEST_F(ElementPages, NameKeepsSevenCharactersAndTheTreeFollows) {
  auto* page = OpenParam(kTemp);
  QLineEdit* name = Find<QLineEdit>(page->SubPage(), 1101);
  name->clear();
  TypeText(name, "ABCDEFGH");
  EXPECT_EQ(name->text(), QString("ABCDEFG"));
  EXPECT_STREQ(AnalogParamAt(Img(), kTemp).name, "ABCDEFG");
  EXPECT_EQ(TreeText(page), QString::fromUtf8("ABCDEFG (Тпсв)"));
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Delete);
  EXPECT_EQ(TreeText(page), QString::fromUtf8("Тпсв"));
  // Units: the same cut, no rename.
  QLineEdit* units = Find<QLineEdit>(page->SubPage(), 1102);
  units->clear();
  TypeText(units, "123456789");
  EXPECT_STREQ(AnalogParamAt(Img(), kTemp).units, "1234567");
}

TEST_F(ElementPages, NumberComboOfADesignationWithoutNumber) {
  AnalogParamRecord& rec = AnalogParamAt(Img(), kTemp);
  // Number is set to 1 on purpose: this designation has no number, and opening the page must
  // replace the leftover value with 4, as checked below through the same reference.
  rec.flags = WithAnField(WithAnField(rec.flags, anflags::Designation, 6), anflags::Number, 1);  // "Твк"
  auto* page = OpenParam(kTemp);
  QComboBox* number = Find<QComboBox>(page->SubPage(), 1029);
  EXPECT_EQ(number->count(), 0);
  EXPECT_FALSE(number->isEnabled());
  EXPECT_EQ(GetAnField(rec.flags, anflags::Number), 4u);
  // A designation with a number: the rows and a choice.
  auto* press = OpenParam(kPress);
  QComboBox* n = Find<QComboBox>(press->SubPage(), 1028);
  EXPECT_EQ(Items(n), (std::vector<std::string>{"1", "2", "3", "4"}));
  Choose(n, "3");
  // The field holds the row index, not the text: row "3" is stored as 2, and ordinal "4" further
  // down as 3.
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kPress).flags, anflags::Number), 2u);
  Choose(Find<QComboBox>(press->SubPage(), 1080), "4");
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kPress).flags, anflags::Ordinal), 3u);
  Find<QCheckBox>(press->SubPage(), 1241)->click();
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kPress).flags, anflags::OffInSummer), 1u);
}

// Times are shown in units and stored as signed tenths in a 16-bit field: "-1" becomes -10, kept
// as the pattern 65526. The largest value is 32767 tenths, so "4000" (40000 tenths) loses its last
// digit and "400" is stored as 4000.
TEST_F(ElementPages, TimesAreTypedAsTenths) {
  auto* page = OpenParam(kTemp);
  struct Case {
    int id;
    const char* typed;
    const char* shown;
    uint16_t stored;
  };
  const Case table[] = {{1104, "-1", "-1", static_cast<uint16_t>(-10)},
                        {1109, "2.46", "2.4", 24},    // one decimal: the 6 goes as typed
                        {1117, "4000", "400", 4000},  // 40000 tenths would not fit: the last digit goes
                        {1117, "1.24", "1.2", 12}};
  for (const Case& c : table) {
    QLineEdit* e = Find<QLineEdit>(page->SubPage(), c.id);
    e->clear();
    TypeText(e, c.typed);
    EXPECT_EQ(e->text().toStdString(), c.shown) << c.typed;
    const AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(Img(), kTemp);
    // The edit id selects the field to read back: 1104 is the low confirm time, 1109 the high one,
    // and what remains is the filter time, which sits in the parameter record and not in its
    // limits.
    const uint16_t got = c.id == 1104 ? lim.lowConfirmTime : c.id == 1109 ? lim.highConfirmTime : AnalogParamAt(Img(), kTemp).filterTime;
    EXPECT_EQ(got, c.stored) << c.typed;
  }
  // Every time edit of every sub-page: typed, shown and stored agree.
  for (int slot : {int(kTemp), int(kPress), int(kFlow)}) {
    auto* p = OpenParam(slot);
    ASSERT_NE(p, nullptr);
    // Each getter reads the image again when called, so the check sees the value after each edit
    // and not the one from when the table was built.
    const std::pair<int, std::function<uint16_t()>> times[] = {
        {1104, [&] { return AnalogParamLimitsAt(Img(), slot).lowConfirmTime; }},
        {1109, [&] { return AnalogParamLimitsAt(Img(), slot).highConfirmTime; }},
        {1117, [&] { return AnalogParamAt(Img(), slot).filterTime; }}};
    for (const auto& [id, pattern] : times) {
      // The stored pattern is converted back to a scaled value before comparing, so negative times
      // are compared as signed numbers.
      number_field::Check(
          Find<QLineEdit>(p->SubPage(), id), ui::kTenthsS16,
          [&] { return ui::ScaledFromPattern16(pattern(), ui::kTenthsS16); }, number_field::kSignedTenths,
          "slot " + std::to_string(slot) + " edit " + std::to_string(id));
    }
  }
  // This is the page opened at the start of the test; the pages opened since then hide it but do
  // not destroy it. A limit keeps three decimals, so the fourth digit typed is refused.
  QLineEdit* high = Find<QLineEdit>(page->SubPage(), 1112);
  high->clear();
  TypeText(high, "95.1234");
  EXPECT_EQ(high->text(), QString("95.123"));
  EXPECT_FLOAT_EQ(AnalogParamLimitsAt(Img(), kTemp).alarmHigh, 95.123f);
}

// The disabled controls of the current sensor are labelled, each label on its control's
// row and left of it.
TEST_F(ElementPages, FlowCurrentSensorControlsHaveTheirLabels) {
  auto* page = OpenParam(kFlow);
  ASSERT_NE(page, nullptr);
  QWidget* sub = page->SubPage();
  // Geometry is final only after the window has been shown and laid out, so the positions below
  // must not be read earlier.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  const std::pair<const char*, int> labelled[] = {{"Диапазон тока:", 1025}, {"Gmin(м3/ч):", 1033}, {"Gmax(м3/ч):", 1034}};
  for (const auto& [text, id] : labelled) {
    QLabel* label = nullptr;
    // The labels are found by their text; if two had the same text, the last one would be used.
    for (QLabel* l : sub->findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(text)) label = l;
    ASSERT_NE(label, nullptr) << text;
    QWidget* control = Find<QWidget>(sub, id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(label->isVisibleTo(sub)) << text;
    EXPECT_TRUE(control->isVisibleTo(sub)) << id;
    EXPECT_FALSE(control->isEnabled()) << id;
    const QRect l = label->geometry(), c = control->geometry();
    // The width the text needs is checked as well as the label's rectangle, because a label that
    // is too narrow would pass the next check while its text is cut off.
    EXPECT_LE(l.left() + label->sizeHint().width(), c.left()) << text;
    EXPECT_LE(l.right(), c.left()) << text;
    // Same row means that the vertical spans overlap, not that the tops are equal, since a label
    // and an edit differ in height.
    EXPECT_TRUE(l.top() < c.bottom() && c.top() < l.bottom()) << text;
    // No other control lies between the label and its control.
    for (QWidget* w : sub->findChildren<QWidget*>()) {
      // Group boxes are skipped because they surround the controls. Widgets with another parent
      // are skipped because their geometry is in that parent's coordinates and cannot be compared
      // here.
      if (w == label || w == control || !w->isVisibleTo(sub) || w->parentWidget() != sub || qobject_cast<QGroupBox*>(w))
        continue;
      // The strip runs from just right of the label to just left of the control. When they touch,
      // say label right 99 and control left 100, it would span 100 to 99, is invalid, and nothing
      // can lie in it.
      const QRect gap(QPoint(l.right() + 1, l.top()), QPoint(c.left() - 1, l.bottom()));
      EXPECT_FALSE(gap.isValid() && w->geometry().intersects(gap)) << text << " / " << w->objectName().toStdString();
    }
  }
}

TEST_F(ElementPages, FlowFrequencyInputAndPulseWeight) {
  auto* page = OpenParam(kFlow);
  QWidget* sub = page->SubPage();
  Choose(Find<QComboBox>(sub, 1023), QString::fromUtf8("Модуль №2"));
  EXPECT_EQ(Op().pulseChannels[0].method, 0);  // F 1 of module 1 released
  QComboBox* channel = Find<QComboBox>(sub, 1024);
  EXPECT_EQ(channel->count(), 8);
  // Changing the module only offers its eight inputs. Until one is chosen the parameter has no
  // pulse channel, so the weight edit is disabled.
  EXPECT_EQ(channel->currentIndex(), -1);
  EXPECT_FALSE(Find<QLineEdit>(sub, 1029)->isEnabled());
  Choose(channel, "F 3");
  // Links count from zero through all modules, eight inputs each: F 3 of module 2 is 1 * 8 + 2 =
  // 10.
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kFlow).measure, anmeasure::Link1), 10u);
  EXPECT_EQ(Op().pulseChannels[10].method, 2);
  QLineEdit* weight = Find<QLineEdit>(sub, 1029);
  EXPECT_TRUE(weight->isEnabled());
  weight->clear();
  TypeText(weight, "2.5");
  EXPECT_FLOAT_EQ(Op().pulseChannels[10].pulseWeight, 2.5f);
  Choose(channel, "F 4");
  // Moving to another input must release the old one (method 0) as well as claim the new one
  // (method 2); otherwise both channels would stay taken by one parameter.
  EXPECT_EQ(Op().pulseChannels[10].method, 0);
  EXPECT_EQ(Op().pulseChannels[11].method, 2);
  // "Умолчания".
  Find<QPushButton>(sub, 1222)->click();
  // The defaults must reach both the edits and the image, so text and stored values are checked
  // separately.
  EXPECT_EQ(Find<QLineEdit>(sub, 1036)->text(), QString("0.001"));
  EXPECT_EQ(Find<QLineEdit>(sub, 1117)->text(), QString("0"));
  EXPECT_FLOAT_EQ(AnalogParamAt(Img(), kFlow).value32, 0.001f);
  EXPECT_FLOAT_EQ(AnalogParamAt(Img(), kFlow).gHigh, 100.0f);
  EXPECT_EQ(AnalogParamLimitsAt(Img(), kFlow).highConfirmTime, 0);
  // Gост takes no minus sign.
  QLineEdit* gost = Find<QLineEdit>(sub, 1036);
  gost->clear();
  TypeText(gost, "-3");
  // Only the minus is refused; the digit after it is still accepted, so the result is 3 and not an
  // empty edit.
  EXPECT_EQ(gost->text(), QString("3"));
  EXPECT_FLOAT_EQ(AnalogParamAt(Img(), kFlow).value32, 3.0f);
}

TEST_F(ElementPages, FlowLinkOutsideThePulseTableFromAFileOpensWithoutInput) {
  // A file whose flow parameter names link 1 = 200.
  ConfigImage saved = MakeImage();
  AnalogParamRecord& rec = AnalogParamAt(Bytes(saved), kFlow);
  rec.measure = WithAnField(rec.measure, anmeasure::Link1, 200);
  TempDir folder;
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(folder.File("cfg.rm7"), header, Bytes(saved)));
  // Reading straight into the live image makes the value arrive as it would from a user's file,
  // bypassing the combos that could not produce it.
  ASSERT_TRUE(ReadConfigFile(folder.File("cfg.rm7"), header, Img()));
  // Confirms that 200 survived writing and reading. Had it been altered on the way, the checks
  // below would pass without testing anything.
  ASSERT_EQ(GetAnField(AnalogParamAt(Img(), kFlow).measure, anmeasure::Link1), 200u);
  const std::vector<uint8_t> before = Copy(op.config);
  auto* page = OpenParam(kFlow);
  QWidget* sub = page->SubPage();
  EXPECT_EQ(Find<QComboBox>(sub, 1023)->currentIndex(), -1);
  EXPECT_EQ(Find<QComboBox>(sub, 1024)->count(), 0);
  EXPECT_FALSE(Find<QLineEdit>(sub, 1029)->isEnabled());
  // An input that cannot be shown is left as stored: merely looking at the page must not repair or
  // clear it.
  EXPECT_EQ(Copy(op.config), before);
}

TEST_F(ElementPages, TemperatureResistanceInputSensorTypeAndCurrentInput) {
  auto* page = OpenParam(kTemp);
  QWidget* sub = page->SubPage();
  QComboBox* channel = Find<QComboBox>(sub, 1024);
  EXPECT_EQ(channel->currentText(), QString("I 1"));
  EXPECT_EQ(Find<QComboBox>(sub, 1025)->currentIndex(), 2);
  EXPECT_EQ(Find<QLineEdit>(sub, 1028)->text(), QString("150.000"));
  // The pressure parameter's input is refused: no row, the stored input stays.
  Choose(channel, "I 5");
  // A refused choice leaves screen and image different on purpose: the combo shows no row, while
  // link 0 (I 1) stays stored.
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(channel->currentIndex(), -1);
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kTemp).measure, anmeasure::Link1), 0u);
  Choose(channel, "R 2 (I 3,4)");
  // Taking the resistance input frees current channel 0, whose sensor byte goes back to 4.
  EXPECT_EQ(Op().channelSensor[0], 4);
  QComboBox* sensor = Find<QComboBox>(sub, 1026);
  EXPECT_TRUE(sensor->isEnabled());
  EXPECT_FALSE(Find<QComboBox>(sub, 1025)->isEnabled());
  sensor->setCurrentIndex(3);
  emit sensor->activated(3);
  // A resistance input spans two current channels and keeps its sensor at the first: I 3 is index
  // 2. Row 3 is stored from bit 3 up with bit 0x80 set, so 0x80 | 0x18 = 0x98.
  EXPECT_EQ(Op().channelSensor[2], 0x80 | (3 << 3));
  Choose(channel, "I 6");
  // Going back to a current input releases the resistance channel and leaves bit 0x80 clear on the
  // new one, I 6 at index 5.
  EXPECT_EQ(Op().channelSensor[2], 4);
  EXPECT_EQ(Op().channelSensor[5] & 0x80, 0);
  EXPECT_TRUE(Find<QComboBox>(sub, 1025)->isEnabled());
  QLineEdit* tmin = Find<QLineEdit>(sub, 1027);
  tmin->clear();
  TypeText(tmin, "-50");
  // The scale belongs to the input channel, not to the parameter, so the edit writes entry 5 after
  // I 6 was chosen.
  EXPECT_FLOAT_EQ(Op().currentScale[5].low, -50.0f);
  // Module 2: the old input released, no input chosen.
  Choose(Find<QComboBox>(sub, 1023), QString::fromUtf8("Модуль №2"));
  EXPECT_EQ(Op().channelSensor[5], 4);
  EXPECT_EQ(channel->currentIndex(), -1);
  EXPECT_FALSE(tmin->isEnabled());
}

TEST_F(ElementPages, PressureMethodTheComboCannotShowBecomes15WhenHidden) {
  AnalogParamRecord& rec = AnalogParamAt(Img(), kPress);
  // Method 3 has no row in the pressure combo. Opening the page turns it into 0, and hiding the
  // page with no row selected turns it into 15, so the two steps are checked apart.
  rec.measure = WithAnField(rec.measure, anmeasure::Method, 3);
  auto* page = OpenParam(kPress);
  EXPECT_EQ(Find<QComboBox>(page->SubPage(), 1020)->currentIndex(), -1);
  EXPECT_EQ(GetAnField(rec.measure, anmeasure::Method), 0u);
  auto* other = OpenParam(kTemp);  // selecting another page hides this one
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(GetAnField(rec.measure, anmeasure::Method), 15u);
  // A page that shows its method keeps it when hidden.
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kTemp).measure, anmeasure::Method), 2u);
  // Opening the flow page hides the temperature page, whose combo has a row selected, so its
  // method 2 must survive.
  OpenParam(kFlow);
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), kTemp).measure, anmeasure::Method), 2u);
}

TEST_F(ElementPages, AnalogParamDeleteGoesToTheOwner) {
  host->removeOnDelete = true;
  auto* page = OpenParam(kPress);
  // The raw page pointer dangles once the page is removed; the QPointer is what can tell that it
  // is gone.
  QPointer<QWidget> guard(page);
  // The click runs the handler synchronously, and the host removes the page before click returns.
  // The button and sub-page must not be touched afterwards.
  Find<QPushButton>(page->SubPage(), 1108)->click();
  ASSERT_EQ(host->requests.size(), 1u);
  EXPECT_EQ(host->requests[0].msg, UM_DELETE_ANALOG_PARAM);
  EXPECT_EQ(host->requests[0].page, page);
  EXPECT_EQ(host->requests[0].index, kPress);
  EXPECT_EQ(boxes.Count(), 0u);  // the tree root asks, not the page
  EXPECT_TRUE(WaitGone(guard));
}

TEST_F(ElementPages, AlarmNameModuleOutputAndUse) {
  auto* page = Open<CDlgAlarmProperties_RM740>(0, "Сигнализация", IDD_ALARM_PROPERTIES);
  AlarmRecord& rec = AlarmAt(Img(), 0);
  QLineEdit* name = Find<QLineEdit>(page, 1101);
  name->clear();
  TypeText(name, "ABCDEF");
  EXPECT_EQ(name->text(), QString("ABCDE"));
  EXPECT_STREQ(rec.name, "ABCDE");
  EXPECT_EQ(TreeText(page), QString::fromUtf8("ABCDE (АС)"));
  QComboBox* module = Find<QComboBox>(page, 1006);
  EXPECT_EQ(module->currentText(), QString::fromUtf8("Модуль №1"));
  EXPECT_EQ(Items(module).size(), 5u);  // addresses 1..10 only
  QComboBox* output = Find<QComboBox>(page, 1023);
  EXPECT_EQ(output->currentText(), QString::fromUtf8("Выход 03 (№13)"));
  Choose(module, QString::fromUtf8("Ввод/вывод №4"));
  // Module and output are stored from zero: module 4 is 3, and output 02 below is 1. Changing the
  // module also drops the old output, which is stored as 36.
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Module), 3u);
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 36u);
  EXPECT_EQ(output->count(), 9);
  Choose(output, QString::fromUtf8("Выход 02 (№12)"));
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 1u);
  // Another alarm already switches output 4 of module 4.
  AlarmRecord& other = AlarmAt(Img(), 1);
  // Built from the cleared word so that just these three fields are set: module 3 and output 3
  // mean output 4 of module 4, the output chosen next.
  other.word = alarmword::With(alarmword::With(alarmword::With(kAlarmClearedWord, alarmword::Designation, 1),
                                               alarmword::Module, 3),
                               alarmword::Output, 3);
  Choose(output, QString::fromUtf8("Выход 04 (№14)"));
  // Unlike a refused temperature input, a refused output does not keep the earlier choice: output
  // 02 is replaced by 36 and the combo shows no row.
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 36u);
  EXPECT_EQ(output->currentIndex(), -1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
  Choose(Find<QComboBox>(page, 1057), QString::fromUtf8("не используется"));
  // Choosing "not used" marks the slot in the image and also disables the control with id 1028.
  EXPECT_TRUE(IsSlotMarkedUnused(Img(), UseKind::Alarm, 0));
  EXPECT_FALSE(Find<QComboBox>(page, 1028)->isEnabled());
}

TEST_F(ElementPages, DeltaParametersThresholdsAndName) {
  auto* page = Open<CDlgDeltaProperties_RM740>(0, "Дельта", IDD_DELTA_PROPERTIES);
  DeltaRecord& rec = DeltaAt(Img(), 0);
  QComboBox* p1 = Find<QComboBox>(page, 1159);
  QComboBox* p2 = Find<QComboBox>(page, 1160);
  EXPECT_EQ(p1->currentText(), QString("T1 (Тпсв)"));
  EXPECT_EQ(p2->currentText(), QString("T2 (Тотс)"));
  Choose(p2, QString::fromUtf8("G1 (Fптс)"));
  // One word holds both parameters: the first in the low seven bits, the second from bit 7, plus
  // the used bit. Changing one must leave the other in place.
  EXPECT_EQ(rec.params, kDeltaUsedBit | (kFlow << 7) | kTemp);
  Choose(p1, QString::fromUtf8("Нет"));
  // No parameter is stored as 0x7F, all seven bits set, because 0 is a valid slot number. With one
  // side missing there is nothing to compare, so both threshold edits are disabled.
  EXPECT_EQ(rec.params, kDeltaUsedBit | (kFlow << 7) | 0x7F);
  EXPECT_FALSE(Find<QLineEdit>(page, 1103)->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(page, 1104)->isEnabled());
  QLineEdit* name = Find<QLineEdit>(page, 1101);
  name->clear();
  TypeText(name, "Delta123");
  EXPECT_STREQ(rec.name, "Delta12");
  EXPECT_EQ(TreeText(page), QString("Delta12 (N1)"));
}

TEST_F(ElementPages, AlarmAndDeltaDeletionAskFirst) {
  host->removeOnDelete = true;
  struct Case {
    bool alarm;
    platform::Answer answer;
  };
  const Case table[] = {{true, platform::Answer::Cancel}, {true, platform::Answer::Ok},
                        {false, platform::Answer::Cancel}, {false, platform::Answer::Ok}};
  // Each round opens a new page for slot 0. Requests and boxes are cleared first so that entry 0
  // belongs to this round.
  for (const Case& c : table) {
    host->requests.clear();
    boxes.Clear();
    // The two page classes are different pointer types, so one branch is cast to the common base
    // to give the conditional expression a single type.
    CDlgParentWithMyProperty* page =
        c.alarm ? static_cast<CDlgParentWithMyProperty*>(Open<CDlgAlarmProperties_RM740>(0, "С", IDD_ALARM_PROPERTIES))
                : Open<CDlgDeltaProperties_RM740>(0, "Д", IDD_DELTA_PROPERTIES);
    const std::vector<uint8_t> before = Copy(op.config);
    QPointer<QWidget> guard(page);
    // The answer must be queued before the click, because the question is asked and answered
    // inside it.
    boxes.Script({c.answer});
    Find<QPushButton>(page, 1108)->click();
    ASSERT_EQ(boxes.Count(), 1u);
    const auto box = boxes.Boxes()[0];
    EXPECT_EQ(box.text, c.alarm ? "Удалить сигнализацию?" : "Удалить дельту?");
    EXPECT_EQ(box.title, "Подтверждение удаления");
    EXPECT_EQ(box.icon, platform::Icon::Question);
    EXPECT_EQ(box.buttons, platform::Buttons::OkCancel);
    // The image stays the same even after OK: the page only asks and sends the request, and
    // clearing the record is left to the receiver.
    EXPECT_EQ(Copy(op.config), before);
    if (c.answer == platform::Answer::Cancel) {
      EXPECT_TRUE(host->requests.empty());
      EXPECT_FALSE(guard.isNull());
    } else {
      ASSERT_EQ(host->requests.size(), 1u);
      EXPECT_EQ(host->requests[0].msg, c.alarm ? UM_DELETE_ALARM : UM_DELETE_DELTA);
      EXPECT_EQ(host->requests[0].page, page);
      EXPECT_TRUE(WaitGone(guard));
    }
  }
}

TEST_F(ElementPages, DeleteKeepsItsDistanceFromTheRightEdge) {
  std::vector<QWidget*> holders;
  auto* param = OpenParam(kTemp);
  // On the parameter page the Delete button sits in the sub-page, while alarm and delta pages hold
  // it themselves, so the widget measured is not always the page resized.
  holders.push_back(param->SubPage());
  holders.push_back(Open<CDlgAlarmProperties_RM740>(0, "С", IDD_ALARM_PROPERTIES));
  holders.push_back(Open<CDlgDeltaProperties_RM740>(0, "Д", IDD_DELTA_PROPERTIES));
  std::vector<CDlgParentWithMyProperty*> pages = {param, dynamic_cast<CDlgParentWithMyProperty*>(holders[1]),
                                                  dynamic_cast<CDlgParentWithMyProperty*>(holders[2])};
  for (size_t i = 0; i < pages.size(); ++i) {
    QWidget* holder = holders[i];
    host->SelectPage(pages[i]);  // a hidden widget gets its resize when it is shown
    QPushButton* del = Find<QPushButton>(holder, 1108);
    ASSERT_NE(del, nullptr) << i;
    // The distance is taken before growing and compared after. With a holder 500 wide and the
    // button's right at 489 the gap is 11; at 620 wide the right must be 609.
    const int gap = holder->width() - del->geometry().right();
    const QPoint top = del->pos();
    // The page's client grows beyond its full size (the analog parameter page's tab
    // control, and the sub-page in it, follow).
    if (i == 0) param->OnSize(param->TemplateSize().width() + 120, param->TemplateSize().height() + 40);
    else pages[i]->resize(pages[i]->width() + 120, pages[i]->height() + 40);
    // Checked at once: the host lays its current page out to its frame again when idle.
    EXPECT_EQ(holder->width() - del->geometry().right(), gap) << i;
    // The button moves right by the full 120, which rules out stretching, and the added height of
    // 40 must not move it down.
    EXPECT_EQ(del->x(), top.x() + 120) << i;
    EXPECT_EQ(del->y(), top.y()) << i;
  }
}

}  // namespace

/*
 * Builds small, valid configuration images in memory and opens the regulator and sensor pages over
 * them, with helpers that work the controls as a user would. The Make functions clear a record and
 * then fill it, so a test changes single fields only after calling them. PagesFixture owns the
 * operation whose image the pages edit, and SetUp must have put the I/O module there before a page
 * is opened. Controls are found by number through Find, and Choose and Type then drive them.
 * Deletion requests sent to the host end up in its requests list.
 */
#pragma once
// A page host with the regulator and sensor pages over a crafted configuration image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <cstring>
#include <memory>
#include <vector>

#include "device/analog_param_records.h"
#include "config/element_page_classes.h"
#include "device/config_image.h"
#include "device/element_common.h"
#include "device/measuring_channels.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/rm740_operation.h"
#include "device/sensdp_records.h"
#include "elements/dlg_regul_properties.h"
#include "elements/dlg_sensdp_properties.h"
#include "support/message_recorder.h"
#include "common/messages.h"
#include "ui/qt/settings_dialog.h"
#include "ui/qt/tab_ctrl_with_disable.h"

namespace regul_test {

// The host records the deletion requests that reach it.
class RecordingHost : public CSettingsDialog {
 public:
  // The page pointer is kept for comparison only; the entry can outlive the page it names.
  struct Request {
    uint32_t msg;
    int index;
    CDlgParentWithMyProperty* page;
  };
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l) override {
    // The index and the page are copied before the base class handles the message, so the entry
    // does not depend on what that does to the PageProperty. A null property is recorded as index
    // -1 with no page.
    if (msg == UM_DELETE_REGULATOR || msg == UM_DELETE_SENSDP) {
      auto* p = reinterpret_cast<PageProperty*>(l);
      requests.push_back({msg, p ? p->index : -1, p ? p->page : nullptr});
    }
    return CSettingsDialog::OnMessage(msg, w, l);
  }
  std::vector<Request> requests;
};

// The I/O module at address 2 (module field 1): 12 inputs, 8 outputs.
constexpr int kIoModule = 1;

inline void AddIoModule(uint8_t* img) {
  auto& image = *reinterpret_cast<ConfigImage*>(img);
  // The device list is indexed one above the module field, so module 1 is described by entry 2.
  image.extDeviceList[kIoModule + 1] = 0x0A12;  // kind 2
  image.physChannels.discrete[kIoModule].inputCount = 12;
  image.physChannels.discrete[kIoModule].outputCount = 8;
  // Each channel gets the terminal of its own number, so input 5 is on terminal 5.
  for (int j = 0; j < 12; ++j) image.physChannels.discrete[kIoModule].inputTerminal[j] = static_cast<uint8_t>(j);
  for (int j = 0; j < 8; ++j) image.physChannels.discrete[kIoModule].outputTerminal[j] = static_cast<uint8_t>(j);
}

// A regulator that the general tab shows without any repair.
inline void MakeRegulator(uint8_t* img, int r, uint32_t designation, uint32_t type, uint32_t ordinal) {
  // Clearing comes first, since it would wipe the fields set below. Mind the argument order:
  // designation comes before type, so the call (img, 0, 0, 6, 0) makes type 6 with designation 0.
  ClearRegulator(img, r);
  RegulatorConfigRecord& c = *RegulatorConfigAt(img, r);
  SetField(c, regul::ProcedureType, type);
  SetField(c, regul::Designation, designation);
  SetField(c, regul::Ordinal, ordinal);
  SetField(c, regul::Number, designation == 7 ? 4 : 0);
  SetField(c, regul::Module, kIoModule);
  SetField(c, regul::MainRegulator, kRegulatorSlots);
  SetField(c, regul::StagesWarmUp, 1);
  SetField(c, regul::StagesWorking, 1);
  SetField(c, regul::RatioTableIndex, kRatioTableNone);
  for (BitField f : {regul::PositionAtAo, regul::InitialPosition}) SetField(c, f, 0);
}

inline void SetTimes(uint8_t* img, int r) {
  RegulatorSettingsRecord& s = *RegulatorSettingsAt(img, r);
  // The four times all differ, so a control bound to the wrong field shows a wrong number.
  s.full_travel_time = 123;
  s.squeeze_time = 45;
  s.start_time = 7;
  s.travel_40_time = 600;
}

// A used analog parameter of designation d.
inline void MakeParam(uint8_t* img, int n, uint32_t designation) {
  AnalogParamRecord& p = AnalogParamAt(img, n);
  p.flags = WithAnField(WithAnField(p.flags, anflags::Designation, designation), anflags::Kind, 0);
  // Two bytes: the letter and its terminating zero.
  std::memcpy(p.name, "T", 2);
}

inline void MakeSensDp(uint8_t* img, int n, uint32_t designation, uint32_t ordinal) {
  ClearSensDp(img, n);
  SensDpRecord& s = *SensDpAt(img, n);
  SetField(s, sensdp::Designation, designation);
  SetField(s, sensdp::Ordinal, ordinal);
  SetField(s, sensdp::Module, kIoModule);
  SetField(s, sensdp::Input, 2);
  // The starting link depends on the designation: 2 and 3 get 1, 4 to 7 get 0x3F, and the others
  // get 4. Designation 5, for example, gives link 0x3F together with kSensDpUseNone below, while
  // designation 2 gives link 1 and use 0.
  SetField(s, sensdp::Link, designation == 2 || designation == 3 ? 1 : designation >= 4 && designation <= 7 ? 0x3F : 4);
  SetField(s, sensdp::Use, designation >= 4 && designation <= 7 ? uint32_t{kSensDpUseNone} : 0u);
  s.filter_time = 25;
  s.antibounce_time = 40;
}

// Chooses a row as a user does.
inline void Choose(QComboBox* c, int row) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
  ASSERT_NE(c, nullptr);
  ASSERT_GE(row, 0);
  ASSERT_LT(row, c->count());
  c->setCurrentIndex(row);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by hand
  // for handlers that listen to it.
  emit c->activated(row);
}
inline void ChooseText(QComboBox* c, const QString& text) {
  ASSERT_NE(c, nullptr);
  // findText gives -1 for a missing text, which the check below stops before Choose is reached.
  const int row = c->findText(text);
  ASSERT_GE(row, 0) << text.toStdString();
  Choose(c, row);
}
// Types the characters (any alphabet) as key presses.
inline void Keys(QLineEdit* e, const QString& text) {
  for (const QChar ch : text) {
    // The key code is 0 and the character travels as the event's text, which is what QLineEdit
    // inserts; this way Cyrillic needs no key code.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &release);
  }
}
// Types into an edit as a user does, after selecting its text.
inline void Type(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  e->selectAll();
  // Deleting the selection first means that an empty text leaves the edit empty. Neither Return
  // nor a focus change follows, so this helper does not itself cause editingFinished.
  QTest::keyClick(e, Qt::Key_Delete);
  Keys(e, text);
}

struct PagesFixture : ::testing::Test {
  testing_support::MessageRecorder boxes;
  CRm740Operation op;
  std::unique_ptr<RecordingHost> host;

  uint8_t* Img() { return op.Image(); }
  // A copy of the whole image, unaffected by later edits, to compare with the state after an
  // action.
  std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(Img(), Img() + kConfigImageSize); }

  void SetUp() override {
    InitImage(Img());
    AddIoModule(Img());
    host = std::make_unique<RecordingHost>();
    ASSERT_TRUE(host->Create());
    host->show();
  }
  void TearDown() override {
    // The order matters: pages go first, then their posted deletions run while the host still
    // exists, then the host goes. The operation, being a member, outlives them all.
    if (host) host->RemoveAllPages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host.reset();
  }

  PageProperty Property(int index, bool withDevice = true) {
    PageProperty p{};
    p.owner = host.get();
    // The index is narrowed to a byte, so callers must stay within 0 to 255; 256 would become 0.
    p.index = static_cast<uint8_t>(index);
    p.image = reinterpret_cast<ConfigImage*>(Img());
    p.device = withDevice ? &op : nullptr;
    p.treeType = TREE_TYPE_RM740;
    return p;
  }

  CDlgRegulProperties_RM740* OpenRegulator(int r, bool withDevice = true) {
    auto* page = host->InsertNewPage(1, TVI_LAST, Property(r, withDevice), CDlgRegulProperties_RM740::RuntimeClass(),
                                     GetRegulatorName(Img(), r, true), CDlgRegulProperties_RM740::kTemplate, nullptr);
    // Gives null when no page was inserted or it is of another class, so callers have to check the
    // result.
    return dynamic_cast<CDlgRegulProperties_RM740*>(page);
  }
  CDlgSensDpProperties_RM740* OpenSensDp(int n) {
    auto* page = host->InsertNewPage(1, TVI_LAST, Property(n), CDlgSensDpProperties_RM740::RuntimeClass(),
                                     GetSensDpName(Img(), n), CDlgSensDpProperties_RM740::kTemplate, nullptr);
    return dynamic_cast<CDlgSensDpProperties_RM740*>(page);
  }
  std::string TreeText(CDlgParentWithMyProperty* page) {
    // A page without a tree item gives an empty string, so a comparison fails instead of crashing.
    QTreeWidgetItem* item = host->ItemWidget(host->FindTreeItem(page));
    return item ? item->text(0).toStdString() : std::string();
  }
  RegulatorConfigRecord& Reg(int r) { return *RegulatorConfigAt(Img(), r); }
  SensDpRecord& Sens(int n) { return *SensDpAt(Img(), n); }
};

template <class W>
W* Find(QWidget* root, int id) {
  // Controls carry their number as the object name, so 1006 is looked up as "1006" at any depth
  // below root. Numbers repeat between pages (both the regulator and the sensor page have a 1006),
  // so pass the page or tab that is meant. A missing control gives null.
  return root->findChild<W*>(QString::number(id));
}

}  // namespace regul_test

#pragma once
// Element pages in a page host on the offscreen platform: a crafted configuration image,
// a host that records the deletion messages, and the user's actions on a page's controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/ext_devices.h"
#include "device/measuring_channels.h"
#include "device/pump_records.h"
#include "platform/dispatcher.h"
#include "support/message_recorder.h"
#include "common/messages.h"
#include "ui/qt/settings_dialog.h"

namespace element_test {

inline void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A host that records the deletion messages its pages send.
class Host : public CSettingsDialog {
 public:
  struct Sent {
    uint32_t msg;
    PageProperty property;
  };
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    if (msg == UM_DELETE_IM || msg == UM_DELETE_NASOS_GROUP) {
      sent.push_back({msg, *reinterpret_cast<PageProperty*>(lParam)});
      if (onDelete) onDelete(sent.back());
      return 0;
    }
    if (msg == UM_RENAME_PAGE) {
      auto* p = reinterpret_cast<PageProperty*>(lParam);
      renames.push_back(p->text ? p->text : "");
    }
    return CSettingsDialog::OnMessage(msg, wParam, lParam);
  }
  std::vector<Sent> sent;
  std::vector<std::string> renames;
  std::function<void(const Sent&)> onDelete;
};

// An image with I/O modules at addresses 1 and 2 (module fields 0 and 1, 8 inputs and 8
// outputs each), a flowmeter at address 3, and used analog parameters: 0 a temperature,
// 1 and 2 pressures designated "дА1" and "дА2", 3 a user-designated temperature.
inline void CraftImage(ConfigImage& image) {
  std::memset(&image, 0, sizeof image);
  InitImage(Bytes(image));
  image.extDeviceList[1] = MakeExtDeviceWord(kDeviceIoModule, 2, 4, 0);
  image.extDeviceList[2] = MakeExtDeviceWord(kDeviceMeasuringModule, 2, 4, 0);
  image.extDeviceList[3] = MakeExtDeviceWord(kDeviceFlowmeter1, 2, 4, 0);
  for (int m = 0; m < 2; ++m) {
    PhysChannelDiscreteRecord& d = image.physChannels.discrete[m];
    d.inputCount = 8;
    d.outputCount = 8;
    for (int j = 0; j < 36; ++j) {
      d.inputTerminal[j] = uint8_t(j + 10);
      d.outputTerminal[j] = uint8_t(j + 20);
    }
  }
  auto use = [&](int n, uint32_t kind, uint32_t designation) {
    AnalogParamAt(Bytes(image), n).flags = kind | designation << 3 | 127u << 13;
  };
  use(0, kParamTemperature, 0);
  use(1, kParamPressure, 47);
  use(2, kParamPressure, 48);
  use(3, kParamTemperature, 49);
}

inline std::vector<uint8_t> Copy(const ConfigImage& image) {
  const uint8_t* b = Bytes(image);
  return std::vector<uint8_t>(b, b + sizeof image);
}

// Offsets where two images differ.
inline std::vector<size_t> Diff(const std::vector<uint8_t>& a, const ConfigImage& image) {
  std::vector<size_t> out;
  const uint8_t* b = Bytes(image);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

// Adds group g (the next free group slot) with n pumps that pass validation, each on
// module 0 with its own valves before and after it (type "ЭЛДР", on module 1).
inline void AddPumpGroup(uint8_t* img, int g, int n, uint32_t type = 1) {
  ClearPumpGroup(img, g);
  PumpGroupDescriptor& d = *PumpGroupAt(img, g);
  SetField(d, pgroup::Designation, 0);
  SetField(d, pgroup::AggregateType, type);
  SetField(d, pgroup::Law, type == 0 ? 8 : 10);
  for (int i = 0; i < n; ++i) ASSERT_EQ(AddNasos(img, g, nullptr), 1);
  const int first = int(GetField(d, pgroup::FirstPump));
  for (int p = first; p < first + n; ++p) {
    PumpRecord& pr = *PumpRecordAt(img, p);
    SetField(pr, pump::Module, 0);
    SetField(pr, pump::OnOffOutput, uint32_t(p % 8));
    SetField(pr, pump::ValveBefore, uint32_t(p));
    SetField(pr, pump::ValveAfter, uint32_t(p));
    for (ImConfigRecord* v : {PumpValveBefore(img, p), PumpValveAfter(img, p)}) {
      SetField(*v, im::Law, 6);
      SetField(*v, im::Module, 1);
      SetField(*v, im::OpenOutput, uint32_t(p % 8));
      SetField(*v, im::CloseOutput, 7);
      SetField(*v, im::OpenInput, uint32_t(p % 8));
    }
    PumpValveBeforeSettings(img, p)->full_travel_time = uint16_t(100 + p);
  }
}

template <class W>
W* Find(QWidget* page, int id) {
  return page ? page->findChild<W*>(QString::number(id)) : nullptr;
}

// The user picks the row whose text is text (or row index when text is null).
inline bool Choose(QComboBox* c, const QString& text) {
  if (!c) return false;
  const int i = c->findText(text, Qt::MatchExactly);
  if (i < 0) return false;
  c->setCurrentIndex(i);
  emit c->activated(i);
  return true;
}
inline bool ChooseRow(QComboBox* c, int row) {
  if (!c || row < 0 || row >= c->count()) return false;
  c->setCurrentIndex(row);
  emit c->activated(row);
  return true;
}
inline QStringList Rows(const QComboBox* c) {
  QStringList l;
  if (c)
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}
// Types text at the end of the edit, key by key.
inline void Type(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->end(false);
  for (QChar ch : text) {
    if (ch.unicode() < 128) QTest::keyClicks(e, QString(ch));
    else e->insert(QString(ch));
  }
}
inline void Retype(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  Type(e, text);
}

inline QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace element_test

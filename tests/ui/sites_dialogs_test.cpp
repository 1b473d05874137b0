// The node and device dialogs, the object tree, the channel settings and the service
// folder dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "platform/profile.h"
#include "sites/channel_settings.h"
#include "sites/node_base.h"
#include "sites/qt/dlg_channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/qt/dlg_node_edit.h"
#include "sites/qt/dlg_object_tree.h"
#include "sites/qt/dlg_work_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/qt/file_choosers.h"

namespace {

using platform::Answer;
using testing_support::MessageRecorder;

// Finds a control by object name, which in these dialogs is the numeric control id as text.
// EXPECT_NE records a missing child but does not stop the function, so null still reaches the
// caller.
template <class T>
T* Child(QWidget* w, const char* id) {
  T* c = w->findChild<T*>(id);
  EXPECT_NE(c, nullptr) << id;
  return c;
}

// Key by key; characters the key simulator cannot type arrive one by one as input.
void Type(QLineEdit* e, const QString& text) {
  // Both ways of entering text work at the cursor and leave existing text in place, so callers
  // that want a fresh value clear the edit first.
  e->setFocus();
  for (QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClicks(e, QString(c));
    else
      e->insert(QString(c));
  }
}

// The text arrives as one change, as when pasted.
void Paste(QLineEdit* e, const QString& text) {
  // A filter sees the whole pasted text in one call. Typing would show it each longer prefix in
  // turn, which can end in a different result.
  e->setFocus();
  e->insert(text);
}

// Runs fn on the next modal dialog that opens (after the current event).
template <class D>
void OnNextModal(std::function<void(D*)> fn) {
  // Call this before the code that opens the dialog. That code blocks in the dialog's own event
  // loop, where the zero timer then fires. fn is captured by value because this function has
  // returned by then.
  QTimer::singleShot(0, [fn] {
    D* d = qobject_cast<D*>(QApplication::activeModalWidget());
    // The cast gives null when no modal dialog is active or when it is of another class.
    ASSERT_NE(d, nullptr);
    // fn has to close the dialog, by OK or reject, or the call that opened it does not return.
    fn(d);
  });
}

// ---- templates ----

TEST(SitesDialogs, EachCarriesItsTemplateIdAndTitle) {
  // Declared ahead of the dialogs that are given it, so it is destroyed after them.
  CNodeList list;
  NodeData node{};
  NodeDeviceData device{};
  CDlgObjectTree tree(list);
  CDlgNodeEdit nodeEdit(true, node, &list);
  CDlgDeviceEdit deviceEdit(device, 0);
  CDlgChannelSettings channel(ChannelSettings{});
  CDlgWorkFolder folder(1, "");
  CDlgIoMonitor monitor;
  struct Case {
    QWidget* dialog;
    const char* id;
    const char* title;
  } cases[] = {
      {&monitor, "105", "Монитор обменов"},
      {&tree, "106", "Список объектов и контроллеров"},
      {&nodeEdit, "107", "Добавить/Редактировать"},
      {&deviceEdit, "108", "Создать/Редактировать"},
      {&channel, "109", "Настройки канала связи"},
      {&folder, "118", "Параметры"},
  };
  for (const Case& c : cases) {
    // The object name carries the template id, which lets the other tests look up controls by
    // number in the same way.
    EXPECT_EQ(c.dialog->objectName(), c.id);
    EXPECT_EQ(c.dialog->windowTitle(), QString::fromUtf8(c.title)) << c.id;
  }
}

// ---- typing rules ----

TEST(NodeFieldFilters, TypedTextIsCut) {
  // In the number and phone fields the text ends at the first refused character: "2x5" keeps 2,
  // not 25. The name instead loses just the characters it cannot hold, and what follows them
  // stays.
  struct Case {
    const char* what;
    FieldFilterResult (*filter)(const QString&);
    QString typed;
    QString kept;
  } cases[] = {
      {"net address 300", FilterNetAddressText, "300", "30"},
      {"net address 255", FilterNetAddressText, "255", "255"},
      {"net address 2x5", FilterNetAddressText, "2x5", "2"},
      {"net address 0256", FilterNetAddressText, "0256", "025"},
      {"port 12a3", FilterPortText, "12a3", "12"},
      {"port 65535", FilterPortText, "65535", "65535"},
      {"phone with blank", FilterPhoneText, "8 495", "8"},
      {"phone chars", FilterPhoneText, "+7,495W123w", "+7,495W123w"},
      {"phone letter", FilterPhoneText, "12a", "12"},
      {"name long", FilterNameText, QString(60, 'x'), QString(50, 'x')},
      // Characters code page 1251 lacks are refused, one change at a time.
      {"name with CJK", FilterNameText, QString::fromUtf8("Кот中ел№1"), QString::fromUtf8("Котел№1")},
      {"name with macron and emoji", FilterNameText, QString::fromUtf8("āБ😀В"), QString::fromUtf8("БВ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QLineEdit e;
    QString last;
    // setText inside the handler emits textChanged again, so the filter runs on its own result.
    // The comparison ends this once the filter has nothing more to take out, which also lets a
    // filter remove one character per call.
    QObject::connect(&e, &QLineEdit::textChanged, [&](const QString& t) {
      const FieldFilterResult r = c.filter(t);
      if (r.kept != t) e.setText(r.kept);
    });
    Paste(&e, c.typed);
    EXPECT_EQ(e.text(), c.kept);
  }
  // At 50 characters the edit still keeps the text but it is not to be stored; 49 is the longest
  // that is.
  EXPECT_FALSE(FilterNameText(QString(50, 'x')).store);
  EXPECT_TRUE(FilterNameText(QString(49, 'x')).store);
  EXPECT_FALSE(FilterPhoneText(QString(50, '1')).store);
  // The port filter limits the length, not the value: 55 digits are cut to 50. The range 1 to
  // 65535 is checked on OK, as OkMessagesAndStoredDevice shows.
  EXPECT_EQ(FilterPortText(QString(55, '1')).kept.size(), 50);
}

TEST(NodeFieldFilters, IpControlText) {
  EXPECT_EQ(IpControlText(""), "0.0.0.0");
  EXPECT_EQ(IpControlText("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(IpControlText("10.1"), "10.1.0.0");
  EXPECT_EQ(IpControlText("300.2.3.4"), "255.2.3.4");
}

// ---- node dialog ----

TEST(NodeEditDialog, ComboAndPhoneByType) {
  NodeData d{};
  // A connection type that is not in the list must fall back to the first entry, both in the combo
  // and in the dialog's connectionType.
  SetFieldText(d.connectionType, "что-то");
  CDlgNodeEdit dlg(true, d, nullptr);
  auto* type = Child<QComboBox>(&dlg, "1001");
  auto* phone = Child<QLineEdit>(&dlg, "1076");
  ASSERT_EQ(type->count(), 5);
  EXPECT_EQ(type->itemText(4), "Gprs Tcp Server");
  EXPECT_EQ(type->currentText(), QString::fromUtf8("прямое"));
  EXPECT_EQ(dlg.connectionType, "прямое");
  EXPECT_FALSE(phone->isEnabled());
  // By row: the phone is editable for rows 1 and 4, the same two types that OkMessagesInOrder
  // requires a phone for.
  const bool phoneOn[] = {false, true, false, false, true};
  for (int i = 0; i < 5; ++i) {
    type->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it to run the dialog's handler.
    emit type->activated(i);
    EXPECT_EQ(phone->isEnabled(), phoneOn[i]) << i;
    EXPECT_EQ(QString::fromStdString(dlg.connectionType), type->itemText(i));
  }
}

// The first case breaks two rules, an empty name and a missing phone on type 1, and expects just
// the name message, which fixes the order of the checks. The existing name "Котельная" is refused
// for a new node and accepted for one being edited.
TEST(NodeEditDialog, OkMessagesInOrder) {
  MessageRecorder boxes;
  CNodeList list;
  SetFieldText(list.AddNew()->data.name, "Котельная");
  struct Case {
    bool isNew;
    const char* name;
    int type;
    const char* phone;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {true, "", 1, "", "Обязательно должно быть заполнено поле 'Название'!"},
      {true, "Узел", 1, "", "При телефонном соединении обязательно должно быть заполнено поле 'Телефон'!"},
      {true, "Узел", 4, "", "Обязательно должно быть заполнено поле 'Телефон'!"},
      {true, "Котельная", 0, "", "Узел учета с именем Котельная уже существует в базе данных! Измените имя!"},
      {false, "Котельная", 0, "", nullptr},
      {true, "Узел", 1, "123", nullptr},
      {true, "Узел", 2, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    NodeData d{};
    CDlgNodeEdit dlg(c.isNew, d, &list);
    dlg.show();
    // The dialog starts from an empty record, so what the edits hold at OK is what was typed here.
    Type(Child<QLineEdit>(&dlg, "1075"), QString::fromUtf8(c.name));
    auto* type = Child<QComboBox>(&dlg, "1001");
    type->setCurrentIndex(c.type);
    emit type->activated(c.type);
    // The type is chosen first because that choice enables the phone edit. The cases whose type
    // leaves it disabled have an empty phone.
    Type(Child<QLineEdit>(&dlg, "1076"), c.phone);
    Child<QPushButton>(&dlg, "IDOK")->click();
    if (c.message) {
      // ASSERT rather than EXPECT, since the next lines index the first box.
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, c.message);
      EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
      EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Information);
      EXPECT_TRUE(dlg.isVisible());
    } else {
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      // StoreInto fills a fresh record, so the name and phone checked below can come only from the
      // dialog.
      NodeData out{};
      dlg.StoreInto(out);
      EXPECT_EQ(FieldText(out.name), c.name);
      EXPECT_EQ(FieldText(out.phone), c.phone);
    }
  }
}

// ---- device dialog ----

TEST(DeviceEditDialog, ControlsByKindAndTyping) {
  NodeDeviceData d{};
  // Kind 0 has neither port nor address, kind 1 has both, and kind 2 has the port alone.
  for (int kind : {0, 1, 2}) {
    CDlgDeviceEdit dlg(d, kind);
    EXPECT_EQ(Child<QLineEdit>(&dlg, "1043")->isEnabled(), kind != 0);
    EXPECT_EQ(Child<QLineEdit>(&dlg, "1042")->isEnabled(), kind == 1);
    // isHidden is asked because the dialog has not been shown: isVisible would be false for all
    // its children, hidden on purpose or not.
    EXPECT_TRUE(Child<QComboBox>(&dlg, "1000")->isHidden());
  }
  CDlgDeviceEdit dlg(d, 1);
  dlg.show();
  auto* net = Child<QLineEdit>(&dlg, "1078");
  // After "30" the second zero would make 300, above 255, so that key is refused.
  Type(net, "300");
  EXPECT_EQ(net->text(), "30");
  auto* port = Child<QLineEdit>(&dlg, "1043");
  // Pasted as one change, the text is cut at the letter, and the 3 behind it goes too.
  Paste(port, "12a3");
  EXPECT_EQ(port->text(), "12");
}

// Each refused case breaks one rule, and the accepted ones sit on the limits, such as ports 1 and
// 65535 and address 255.255.255.255. The address is required for kind 1; for kinds 0 and 2 a blank
// one is stored as 0.0.0.0. Kind 2 needs the comment, which holds the client's identifier.
TEST(DeviceEditDialog, OkMessagesAndStoredDevice) {
  MessageRecorder boxes;
  const std::string badIp = ": введите четыре числа от 0 до 255 через точку (например, 192.168.0.10)!";
  const std::string badPort = ": допустимы числа от 1 до 65535!";
  struct Case {
    int kind;
    const char* name;
    const char* net;
    const char* port;
    const char* comment;
    const char* ip;
    std::string message;  // "" = accepted
    const char* storedIp;
  } cases[] = {
      {0, "", "1", "", "", "", "Обязательно должно быть заполнено поле 'Название'!", ""},
      {0, "РМ", "", "", "", "", "Обязательно должно быть заполнено поле 'Сетевой номер'!", ""},
      {0, "РМ", "1", "", "", "", "", "0.0.0.0"},  // blank address control
      {1, "РМ", "1", "", "", "127.0.0.1", "Обязательно должно быть заполнено поле 'ТСР порт'!", ""},
      {1, "РМ", "1", "502", "", "", "Обязательно должно быть заполнено поле 'IP адрес'!", ""},
      {1, "РМ", "1", "502", "", "127.0.0.1", "", "127.0.0.1"},
      {1, "РМ", "1", "65535", "", "0.0.0.0", "", "0.0.0.0"},
      {1, "РМ", "1", "1", "", "255.255.255.255", "", "255.255.255.255"},
      {1, "РМ", "1", "0", "", "127.0.0.1", "Недопустимый номер порта 0" + badPort, ""},
      {1, "РМ", "1", "65536", "", "127.0.0.1", "Недопустимый номер порта 65536" + badPort, ""},
      {1, "РМ", "1", "502", "", "256.0.0.1", "Недопустимый IP адрес 256.0.0.1" + badIp, ""},
      {1, "РМ", "1", "502", "", "10.0.1", "Недопустимый IP адрес 10.0.1" + badIp, ""},
      {1, "РМ", "1", "502", "", "10..0.1", "Недопустимый IP адрес 10..0.1" + badIp, ""},
      {1, "РМ", "1", "502", "", "10.0.0.", "Недопустимый IP адрес 10.0.0." + badIp, ""},
      {2, "РМ", "1", "", "id", "", "Обязательно должно быть заполнено поле 'ТСР порт'!", ""},
      {2, "РМ", "1", "70000", "id", "", "Недопустимый номер порта 70000" + badPort, ""},
      {2, "РМ", "1", "502", "",  "",
       "В поле 'Примечание' необходимо ввести идентификатор клиента, запрограммированный в GPRS модем!", ""},
      {2, "РМ", "1", "502", "id", "", "", "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + c.name + c.net + " port " + c.port + " " + c.comment + " ip " + c.ip);
    boxes.Clear();
    NodeDeviceData d{};
    // A protocol the dialog does not know has to come out as "Двоичный" after OK, which the last
    // check of the accepted branch confirms.
    SetFieldText(d.protocol, "чужой");
    CDlgDeviceEdit dlg(d, c.kind);
    dlg.show();
    Type(Child<QLineEdit>(&dlg, "1101"), QString::fromUtf8(c.name));
    Type(Child<QLineEdit>(&dlg, "1078"), c.net);
    Type(Child<QLineEdit>(&dlg, "1043"), c.port);
    Type(Child<QLineEdit>(&dlg, "1007"), c.comment);
    // The edit lets a malformed address such as "10..0.1" stand while it is typed. It is judged on
    // OK, and the message quotes it unchanged.
    Type(Child<QLineEdit>(&dlg, "1042"), c.ip);
    Child<QPushButton>(&dlg, "IDOK")->click();
    if (!c.message.empty()) {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, c.message);
      EXPECT_TRUE(dlg.isVisible());
      // The dialog stays open after the message, so the user can correct the field and press OK
      // again.
      EXPECT_NE(dlg.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(FieldText(dlg.device.name), c.name);
      EXPECT_EQ(FieldText(dlg.device.netAddress), c.net);
      EXPECT_EQ(FieldText(dlg.device.port), c.port);
      EXPECT_EQ(FieldText(dlg.device.ipAddress), c.storedIp);
      EXPECT_EQ(FieldText(dlg.device.protocol), "Двоичный");
    }
  }
}

TEST(DeviceEditDialog, NameAndCommentTakeNoMoreThanTheRecordHolds) {
  NodeDeviceData d{};
  // Kind 2, because its comment is a required field and both long texts then pass through OK.
  CDlgDeviceEdit dlg(d, 2);
  dlg.show();
  for (const char* id : {"1101", "1007"}) {
    SCOPED_TRACE(id);
    auto* e = Child<QLineEdit>(&dlg, id);
    Paste(e, QString(70, QChar(0x0416)));  // "Ж", one byte in the record's code page
    // One byte of the field is left for the ending zero, so the limit is the field size less one.
    EXPECT_EQ(e->text().size(), static_cast<int>(kNodeFieldSize) - 1);
  }
  // The network number and the port are required for kind 2; without them OK would be refused.
  Type(Child<QLineEdit>(&dlg, "1078"), "1");
  Type(Child<QLineEdit>(&dlg, "1043"), "502");
  Child<QPushButton>(&dlg, "IDOK")->click();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // FieldText returns UTF-8, where this letter takes two bytes, so the expected text is built as
  // characters and then converted, not counted in bytes.
  const std::string full = QString(static_cast<int>(kNodeFieldSize) - 1, QChar(0x0416)).toStdString();
  EXPECT_EQ(FieldText(dlg.device.name), full);
  EXPECT_EQ(FieldText(dlg.device.comment), full);
}

TEST(DeviceEditDialog, StoredProtocolAndAddressAreShown) {
  NodeDeviceData d{};
  SetFieldText(d.protocol, kProtoAscii);
  SetFieldText(d.ipAddress, "127.0.0.1");
  SetFieldText(d.name, "x");
  SetFieldText(d.netAddress, "7");
  CDlgDeviceEdit dlg(d, 1);
  // The protocol combo is hidden in this dialog but is still filled from the record.
  EXPECT_EQ(Child<QComboBox>(&dlg, "1000")->currentText(), QString::fromUtf8("Текстовый"));
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1042")->text(), "127.0.0.1");
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1078")->text(), "7");
}

// ---- object tree ----

void AddNode(CNodeList& list, const char* name, const char* type, const char* phone, int devices,
             int selectedDevice = -1) {
  // AddNew returns the record that sits in the list, so the fields are set in place.
  CNodeRecord* n = list.AddNew();
  SetFieldText(n->data.name, name);
  SetFieldText(n->data.connectionType, type);
  SetFieldText(n->data.phone, phone);
  SetFieldText(n->data.comment, "к");
  // With the default of -1 neither the node nor a device is marked as the saved choice.
  n->data.selected = selectedDevice >= 0;
  for (int i = 0; i < devices; ++i) {
    CNodeDevice d;
    SetFieldText(d.data.name, std::string(name) + "-" + std::to_string(i));
    // Names count from 0 and addresses from 1, so device "B-1" has network number 2. The details
    // texts expected below depend on this.
    SetFieldText(d.data.netAddress, std::to_string(i + 1));
    SetFieldText(d.data.ipAddress, "127.0.0.1");
    SetFieldText(d.data.port, "502");
    SetFieldText(d.data.comment, "c");
    SetFieldText(d.data.protocol, kProtoRtu);
    d.data.selected = i == selectedDevice;
    // The device is copied into the node, so its fields must be complete before this.
    n->devices.push_back(d);
  }
}

// Six nodes cover the five connection types. D holds the saved choice, its third device, and F has
// no devices. The dialogs work on this list directly, so the tests check the list and the tree
// side by side.
struct ObjectTreeTest : ::testing::Test {
  MessageRecorder boxes;
  CNodeList list;
  void SetUp() override {
    AddNode(list, "A", kConnDirect, "", 1);
    AddNode(list, "B", kConnModem, "123", 2);
    AddNode(list, "C", kConnUdp, "", 1);
    AddNode(list, "D", kConnTcp, "", 3, 2);
    AddNode(list, "E", kConnGprs, "555", 1);
    AddNode(list, "F", kConnDirect, "", 0);
  }
  // Changing the current item notifies the dialog at once, so buttons and details can be read
  // right after the call.
  static void Select(CDlgObjectTree& dlg, QTreeWidgetItem* item) { dlg.Tree()->setCurrentItem(item); }
};

TEST_F(ObjectTreeTest, InitExpandsAndSelectsTheLastChoice) {
  CDlgObjectTree dlg(list);
  QTreeWidgetItem* root = dlg.RootItem();
  EXPECT_EQ(root->text(0), QString::fromUtf8("Все объекты"));
  ASSERT_EQ(root->childCount(), 6);
  EXPECT_TRUE(root->isExpanded());
  // D is open because the saved choice lies inside it; A, which has no chosen device, stays
  // closed.
  EXPECT_TRUE(root->child(3)->isExpanded());
  EXPECT_FALSE(root->child(0)->isExpanded());
  EXPECT_EQ(dlg.Tree()->currentItem(), root->child(3)->child(2));
  // The level is the depth in the tree: 2 for a device, 1 for a node.
  EXPECT_EQ(dlg.CurrentLevel(), 2);
  // The expand mark is set by hand from the number of devices, so F shows none while B does.
  EXPECT_EQ(root->child(5)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  EXPECT_EQ(root->child(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(ObjectTreeTest, ButtonsAndDetailsByLevel) {
  CDlgObjectTree dlg(list);
  auto* add = Child<QPushButton>(&dlg, "1123");
  auto* change = Child<QPushButton>(&dlg, "1003");
  auto* del = Child<QPushButton>(&dlg, "1108");
  QTreeWidgetItem* root = dlg.RootItem();
  // The root can only be added to, a node allows all three actions, and a device can be changed or
  // deleted but not added to. The details follow the node's connection type: the phone appears for
  // modem and GPRS nodes, the port is labelled UDP or IP, and a GPRS device shows its mode instead
  // of an address.
  struct Case {
    QTreeWidgetItem* item;
    bool add, change, del;
    std::string details;
  } cases[] = {
      {root, true, false, false, ""},
      {root->child(0), true, true, true, "Имя: A\r\nТип соединения: прямое\r\nКомментарий: к"},
      {root->child(1), true, true, true, "Имя: B\r\nТип соединения: модем\r\nТелефон: 123\r\nКомментарий: к"},
      {root->child(4), true, true, true,
       "Имя: E\r\nТип соединения: Gprs Tcp Server\r\nТелефон: 555\r\nКомментарий: к"},
      {root->child(0)->child(0), false, true, true, "Имя: A-0\r\nСетевой адрес: 1\r\nКомментарий: c"},
      {root->child(1)->child(1), false, true, true, "Имя: B-1\r\nСетевой адрес: 2\r\nКомментарий: c"},
      {root->child(2)->child(0), false, true, true,
       "Имя: C-0\r\nСетевой адрес: 1\r\nIP адрес: 127.0.0.1\r\nUDP порт: 502\r\nКомментарий: c"},
      {root->child(3)->child(1), false, true, true,
       "Имя: D-1\r\nСетевой адрес: 2\r\nIP адрес: 127.0.0.1\r\nIP порт: 502\r\nКомментарий: c"},
      {root->child(4)->child(0), false, true, true,
       "Имя: E-0\r\nСетевой адрес: 1\r\nIP порт: 502\r\nРежим: Двоичный\r\nКомментарий: c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->text(0).toStdString());
    // Each selection replaces the whole details text, so nothing of the previous item may remain
    // in it.
    Select(dlg, c.item);
    EXPECT_EQ(add->isEnabled(), c.add);
    EXPECT_EQ(change->isEnabled(), c.change);
    EXPECT_EQ(del->isEnabled(), c.del);
    EXPECT_EQ(dlg.DetailsText(), c.details);
  }
}

TEST_F(ObjectTreeTest, OkNeedsADeviceAndMarksTheChoice) {
  CDlgObjectTree dlg(list);
  dlg.show();
  // Neither the root nor a node is a valid choice; the dialog stays open with the message until a
  // device is current.
  for (QTreeWidgetItem* item : {dlg.RootItem(), dlg.RootItem()->child(1)}) {
    boxes.Clear();
    Select(dlg, item);
    Child<QPushButton>(&dlg, "IDOK")->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Ни одно из устройств не было выбрано!");
    EXPECT_TRUE(dlg.isVisible());
  }
  Select(dlg, dlg.RootItem()->child(1)->child(1));
  Child<QPushButton>(&dlg, "IDOK")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The node flag is exclusive across the list: B gets it and D, marked by the fixture, loses it.
  for (int i = 0; i < list.GetSize(); ++i) EXPECT_EQ(list.GetAt(i)->data.selected, i == 1) << i;
  // Within the chosen node the device flags are exclusive as well.
  EXPECT_EQ(list.GetAt(1)->devices[0].data.selected, 0);
  EXPECT_EQ(list.GetAt(1)->devices[1].data.selected, 1);
  EXPECT_EQ(list.GetAt(3)->devices[2].data.selected, 1);  // other nodes keep their flags
  // The choice is also placed in list.selection, with the data of both the node and the device.
  EXPECT_EQ(FieldText(list.selection.node.name), "B");
  EXPECT_EQ(FieldText(list.selection.device.name), "B-1");
}

TEST_F(ObjectTreeTest, DeleteAsksAndKeepsTreeAndListInStep) {
  CDlgObjectTree dlg(list);
  QTreeWidgetItem* root = dlg.RootItem();
  Select(dlg, root->child(1)->child(0));
  // Scripted answers are taken in order, one for each question asked.
  boxes.Script({Answer::No});
  dlg.OnDelete();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить устройство \"B-0\" (узел учета \"B\")?");
  EXPECT_EQ(boxes.Boxes()[0].title, "Удаление");
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::YesNo);
  // After No the item is still there and still current, so the next OnDelete asks about the same
  // device.
  EXPECT_EQ(list.GetAt(1)->devices.size(), 2u);
  // Two answers: the first for B-0 here, the second for A-0 further down.
  boxes.Script({Answer::Yes, Answer::Yes});
  dlg.OnDelete();
  ASSERT_EQ(list.GetAt(1)->devices.size(), 1u);
  EXPECT_EQ(FieldText(list.GetAt(1)->devices[0].data.name), "B-1");
  EXPECT_EQ(root->child(1)->child(0)->text(0), "B-1");
  // The last device: the node loses its expand mark.
  Select(dlg, root->child(0)->child(0));
  dlg.OnDelete();
  EXPECT_TRUE(list.GetAt(0)->devices.empty());
  EXPECT_EQ(root->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

  // The recorder keeps earlier boxes, so it is emptied to make the next question the first one
  // again.
  boxes.Clear();
  boxes.Script({Answer::Yes});
  Select(dlg, root->child(2));
  dlg.OnDelete();
  EXPECT_EQ(boxes.Texts()[0], "Удалить узел учета \"C\"?");
  ASSERT_EQ(list.GetSize(), 5);
  // Both the list and the tree close the gap, so D now stands at index 2 in each. The dialog
  // relies on row and index staying equal.
  EXPECT_EQ(FieldText(list.GetAt(2)->data.name), "D");
  EXPECT_EQ(root->child(2)->text(0), "D");
  EXPECT_EQ(root->childCount(), 5);
}

TEST_F(ObjectTreeTest, DeletingTheFirstItemLeavesTheNeighbourCurrentWithItsOwnDetails) {
  // The tree moves its selection to the next item while the deleted one goes; the
  // details and buttons must then speak of that item, not of the list's old order.
  CNodeList two;
  // P has two devices, so the first deletion moves P-1 into row 0, and deleting P then leaves Q
  // there.
  AddNode(two, "P", kConnDirect, "", 2);
  AddNode(two, "Q", kConnDirect, "", 0);
  CDlgObjectTree dlg(two);
  QTreeWidgetItem* root = dlg.RootItem();
  Select(dlg, root->child(0)->child(0));
  boxes.Script({Answer::Yes, Answer::Yes});
  dlg.OnDelete();
  ASSERT_EQ(two.GetAt(0)->devices.size(), 1u);
  EXPECT_EQ(dlg.Tree()->currentItem(), root->child(0)->child(0));
  // Network number 2 belongs to P-1. The deleted P-0 had 1, so stale details would show here.
  EXPECT_EQ(dlg.DetailsText(), "Имя: P-1\r\nСетевой адрес: 2\r\nКомментарий: c");
  // P still has a device at this point; the node is deleted together with it after one question.
  Select(dlg, root->child(0));
  dlg.OnDelete();
  ASSERT_EQ(two.GetSize(), 1);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(dlg.Tree()->currentItem(), root->child(0));
  // The current item is now a node, so the level has to have been worked out again after the
  // removal.
  EXPECT_EQ(dlg.CurrentLevel(), 1);
  EXPECT_EQ(dlg.DetailsText(), "Имя: Q\r\nТип соединения: прямое\r\nКомментарий: к");
}

TEST_F(ObjectTreeTest, AddAndChangeThroughTheEditDialogs) {
  CDlgObjectTree dlg(list);
  dlg.show();
  QTreeWidgetItem* root = dlg.RootItem();
  // A new node on the root.
  Select(dlg, root);
  // The handler is set before OnAdd, which runs the edit dialog modally and returns once it has
  // closed.
  OnNextModal<CDlgNodeEdit>([](CDlgNodeEdit* d) {
    Type(d->findChild<QLineEdit*>("1075"), QString::fromUtf8("Новый"));
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg.OnAdd();
  // The fixture has six nodes, and the new one is appended as number seven, at index 6.
  ASSERT_EQ(list.GetSize(), 7);
  EXPECT_EQ(FieldText(list.GetAt(6)->data.name), "Новый");
  // The handler left the combo alone, so the new node has the first type.
  EXPECT_EQ(FieldText(list.GetAt(6)->data.connectionType), "прямое");
  EXPECT_EQ(root->child(6)->text(0), QString::fromUtf8("Новый"));
  // A device on a GPRS node: the dialog gets kind 2.
  Select(dlg, root->child(4));
  OnNextModal<CDlgDeviceEdit>([](CDlgDeviceEdit* d) {
    EXPECT_TRUE(d->findChild<QLineEdit*>("1043")->isEnabled());
    EXPECT_FALSE(d->findChild<QLineEdit*>("1042")->isEnabled());
    Type(d->findChild<QLineEdit*>("1101"), "G");
    Type(d->findChild<QLineEdit*>("1078"), "9");
    Type(d->findChild<QLineEdit*>("1043"), "4000");
    // A kind 2 device is refused without this comment.
    Type(d->findChild<QLineEdit*>("1007"), "client");
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg.OnAdd();
  ASSERT_EQ(list.GetAt(4)->devices.size(), 2u);
  EXPECT_EQ(FieldText(list.GetAt(4)->devices[1].data.comment), "client");
  // E was closed until now; adding a device opens it so the new item can be seen.
  EXPECT_TRUE(root->child(4)->isExpanded());
  // Renaming a node to an existing name is accepted.
  Select(dlg, root->child(5));
  // The check for an existing name applies to new nodes, as OkMessagesInOrder shows, so F may
  // become a second "A".
  OnNextModal<CDlgNodeEdit>([](CDlgNodeEdit* d) {
    auto* name = d->findChild<QLineEdit*>("1075");
    // The edit opens with the node's present name, and typing would add to it.
    name->clear();
    Type(name, "A");
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg.OnChange();
  EXPECT_EQ(FieldText(list.GetAt(5)->data.name), "A");
  EXPECT_EQ(root->child(5)->text(0), "A");
  // Code page 1251 has no "ā": the edit refuses it as it is typed, so it never reaches
  // the record or the item.
  OnNextModal<CDlgNodeEdit>([](CDlgNodeEdit* d) {
    auto* name = d->findChild<QLineEdit*>("1075");
    name->clear();
    Type(name, QString::fromUtf8("Aā"));
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg.OnChange();
  EXPECT_EQ(FieldText(list.GetAt(5)->data.name), "A");
  EXPECT_EQ(root->child(5)->text(0), "A");
  // Cancel changes nothing.
  Select(dlg, root->child(0)->child(0));
  // The dialog edits its own copy of the device, so the typed text does not reach the list after
  // reject.
  OnNextModal<CDlgDeviceEdit>([](CDlgDeviceEdit* d) {
    Type(d->findChild<QLineEdit*>("1101"), "zzz");
    d->reject();
  });
  dlg.OnChange();
  EXPECT_EQ(FieldText(list.GetAt(0)->devices[0].data.name), "A-0");
  // None of the steps above may have raised a message, including the duplicate name and the
  // refused letter.
  EXPECT_EQ(boxes.Count(), 0u);
}

// ---- channel settings ----

struct ChannelSettingsDialog : ::testing::Test {
  // The profile is shared by the whole program and its values outlast a test, so SetUp writes the
  // starting values again each time.
  platform::Profile& profile = platform::GetProfile();
  void SetUp() override {
    for (const char* n : {"CommNum", "BaudRate", "Parity", "ByteSize", "StopBits", "NumOfTry", "MapCommPort"})
      profile.WriteInt(kCommPortSection, n, -1000);  // marker, replaced below
    // Some values are codes, not the text shown: Parity 2 appears as "чет." and StopBits 1 as
    // "1.5", as the next test checks. ErrTimeout, ModemConnectTimeout and HardwareTout are not
    // written here and keep what the profile holds.
    profile.WriteInt(kCommPortSection, "CommNum", 3);
    profile.WriteInt(kCommPortSection, "BaudRate", 9600);
    profile.WriteInt(kCommPortSection, "Parity", 2);
    profile.WriteInt(kCommPortSection, "ByteSize", 7);
    profile.WriteInt(kCommPortSection, "StopBits", 1);
    profile.WriteInt(kCommPortSection, "NumOfTry", 5);
    profile.WriteInt(kCommPortSection, "MapCommPort", 0);
    profile.WriteInt(kCommPortSection, "UseCalcHwTout", 1);
    profile.WriteInt(kCommPortSection, "DialMode", 1);
  }
};

TEST_F(ChannelSettingsDialog, LoadShowsTheStoredValues) {
  CDlgChannelSettings dlg(LoadChannelSettings(profile));
  EXPECT_EQ(Child<QComboBox>(&dlg, "1004")->currentText(), "COM3");
  EXPECT_EQ(Child<QComboBox>(&dlg, "1124")->currentText(), "9600");
  EXPECT_EQ(Child<QComboBox>(&dlg, "1283")->currentText(), QString::fromUtf8("чет."));
  EXPECT_EQ(Child<QComboBox>(&dlg, "1282")->currentText(), "7");
  EXPECT_EQ(Child<QComboBox>(&dlg, "1284")->currentText(), "1.5");
  // DialMode 1 checks this button, and 0 the other one, 1002.
  EXPECT_TRUE(Child<QRadioButton>(&dlg, "1001")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dlg, "1041")->isChecked());
  // The hardware time-out is not editable while the box for the calculated one is ticked.
  EXPECT_FALSE(Child<QLineEdit>(&dlg, "1040")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1030")->text(), "5");
}

TEST_F(ChannelSettingsDialog, OddStoredValues) {
  // A speed the list lacks is treated differently from the rest: the combo shows 19200, yet OK
  // without touching it stores 14400 again. The port, parity, byte size and stop bits are replaced
  // by values the dialog knows.
  profile.WriteInt(kCommPortSection, "BaudRate", 14400);
  profile.WriteInt(kCommPortSection, "CommNum", 9);
  profile.WriteInt(kCommPortSection, "Parity", 7);
  profile.WriteInt(kCommPortSection, "ByteSize", 6);
  profile.WriteInt(kCommPortSection, "StopBits", 5);
  profile.WriteInt(kCommPortSection, "MapCommPort", 4);
  // Values of a damaged settings file read as the defaults.
  profile.WriteInt(kCommPortSection, "NumOfTry", 0);
  // Each of these lies outside the range OK accepts, for example 99999 against a limit of 3600
  // seconds. Loading turns them into 3, 120 and 250.
  profile.WriteInt(kCommPortSection, "ErrTimeout", -5);
  profile.WriteInt(kCommPortSection, "ModemConnectTimeout", 99999);
  profile.WriteInt(kCommPortSection, "HardwareTout", 0);
  profile.WriteInt(kCommPortSection, "DialMode", 7);
  CDlgChannelSettings dlg(LoadChannelSettings(profile));
  dlg.show();
  EXPECT_EQ(Child<QComboBox>(&dlg, "1124")->currentText(), "19200");
  EXPECT_EQ(Child<QComboBox>(&dlg, "1004")->currentText(), "COM1");
  EXPECT_EQ(Child<QComboBox>(&dlg, "1283")->currentIndex(), 0);
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1030")->text(), "5");
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1023")->text(), "3");
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1013")->text(), "120");
  EXPECT_EQ(Child<QLineEdit>(&dlg, "1040")->text(), "250");
  EXPECT_TRUE(Child<QRadioButton>(&dlg, "1002")->isChecked());
  Child<QPushButton>(&dlg, "IDOK")->click();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // The dialog only fills its settings member; writing them to the profile is left to the caller.
  SaveChannelSettings(profile, dlg.settings);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "BaudRate", 0), 14400);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "CommNum", 0), 1);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "NumOfTry", 0), 5);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "ErrTimeout", 0), 3);
  // The fallback is -1 where 0 is expected, so a value missing from the profile cannot pass as a
  // stored 0.
  EXPECT_EQ(profile.GetInt(kCommPortSection, "Parity", -1), 0);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "ByteSize", 0), 8);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "StopBits", -1), 0);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "MapCommPort", -1), 0);
}

TEST_F(ChannelSettingsDialog, EditThenOkOrCancel) {
  // The same edits are made twice, first cancelled and then accepted, so the two outcomes differ
  // only by the button pressed.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    SetUp();
    // Kept because SetUp does not write ErrTimeout; the Cancel pass compares with whatever was
    // there.
    ChannelSettings before = LoadChannelSettings(profile);
    CDlgChannelSettings dlg(before);
    dlg.show();
    auto* com = Child<QComboBox>(&dlg, "1004");
    // Row n stands for port n + 1, so row 6 is stored as 7.
    com->setCurrentIndex(6);
    emit com->activated(6);
    auto* baud = Child<QComboBox>(&dlg, "1124");
    // Row 7 is the 115200 entry expected after OK.
    baud->setCurrentIndex(7);
    emit baud->activated(7);
    Child<QRadioButton>(&dlg, "1002")->click();
    auto* tries = Child<QLineEdit>(&dlg, "1030");
    tries->clear();
    Paste(tries, "12x5");
    EXPECT_EQ(tries->text(), "12");
    auto* init = Child<QLineEdit>(&dlg, "1000");
    // Another text is put in first, so the next click is seen to bring the default string back.
    init->setText("ATZ");
    Child<QPushButton>(&dlg, "1003")->click();
    EXPECT_EQ(init->text(), "AT&FL1E0V1&D2X4S7=120S10=90");
    // SetUp leaves the box ticked, so this click clears it and opens the time-out edit.
    Child<QCheckBox>(&dlg, "1041")->click();
    EXPECT_TRUE(Child<QLineEdit>(&dlg, "1040")->isEnabled());
    // setText emits textChanged but not textEdited, so the value has to reach the settings without
    // key presses.
    Child<QLineEdit>(&dlg, "1023")->setText("4");
    Child<QPushButton>(&dlg, ok ? "IDOK" : "IDCANCEL")->click();
    if (ok) {
      ASSERT_EQ(dlg.result(), QDialog::Accepted);
      SaveChannelSettings(profile, dlg.settings);
    }
    // Read back from the profile, not from the dialog, so the Cancel pass proves that nothing was
    // stored.
    const ChannelSettings after = LoadChannelSettings(profile);
    EXPECT_EQ(after.commNum, ok ? 7 : 3);
    EXPECT_EQ(after.baudRate, ok ? 115200 : 9600);
    EXPECT_EQ(after.dialMode, ok ? 0 : 1);
    EXPECT_EQ(after.numOfTry, ok ? 12 : 5);
    EXPECT_EQ(after.errTimeout, ok ? 4 : before.errTimeout);
    EXPECT_EQ(after.useCalcHwTout, ok ? 0 : 1);
  }
}

// The cases test both ends of each range as far as they are listed, and an empty edit counts as
// invalid. The hardware time-out is checked only when the calculated one is off, so the same empty
// edit is refused in one case and accepted in the next.
TEST_F(ChannelSettingsDialog, ValuesThatBreakEveryConnectAreRefusedOnOk) {
  struct Case {
    const char* edit;
    const char* text;
    bool calculated;  // "Использовать расчетный" ticked
    const char* refusal;  // "" = accepted
  };
  const Case cases[] = {
      {"1030", "", true, "Недопустимое значение в поле \"Число попыток запросов\": введите число от 1 до 255!"},
      {"1030", "0", true, "Недопустимое значение в поле \"Число попыток запросов\": введите число от 1 до 255!"},
      {"1030", "256", true, "Недопустимое значение в поле \"Число попыток запросов\": введите число от 1 до 255!"},
      {"1030", "255", true, ""},
      {"1023", "", true,
       "Недопустимое значение в поле \"Длит-ть между повторами запросов (сек)\": введите число от 1 до 255!"},
      {"1023", "0", true,
       "Недопустимое значение в поле \"Длит-ть между повторами запросов (сек)\": введите число от 1 до 255!"},
      {"1023", "1", true, ""},
      {"1013", "", true, "Недопустимое значение в поле \"Тайм-аут соединения модема (сек)\": введите число от 1 до 3600!"},
      {"1013", "3601", true,
       "Недопустимое значение в поле \"Тайм-аут соединения модема (сек)\": введите число от 1 до 3600!"},
      {"1040", "", false, "Недопустимое значение в поле \"Аппаратный тайм-аут на чтение (мс)\": введите число от 1 до 10000!"},
      {"1040", "", true, ""},  // not used while the library computes it
      {"1040", "10000", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " '" + c.text + "'");
    MessageRecorder boxes;
    CDlgChannelSettings dlg(LoadChannelSettings(profile));
    dlg.show();
    // The box starts ticked from SetUp, so one click gives the unticked state.
    if (!c.calculated) Child<QCheckBox>(&dlg, "1041")->click();
    auto* edit = Child<QLineEdit>(&dlg, c.edit);
    edit->clear();
    Paste(edit, c.text);
    Child<QPushButton>(&dlg, "IDOK")->click();
    if (*c.refusal) {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Texts()[0], c.refusal);
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_NE(dlg.result(), QDialog::Accepted);
      // The user mends the field and OK goes through.
      edit->clear();
      // 7 lies inside the range of each of the four fields.
      Paste(edit, "7");
      Child<QPushButton>(&dlg, "IDOK")->click();
    }
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // One box at most: the second OK must not have raised another.
    EXPECT_EQ(boxes.Count(), *c.refusal ? 1u : 0u);
  }
}

// ---- service folder dialog ----

TEST(WorkFolderDialog, EnableRulesBrowseAndOk) {
  MessageRecorder boxes;
  testing_support::TempDir dir;
  // The first argument ticks the box. The given path is shown but cannot be edited while the box
  // is ticked.
  CDlgWorkFolder dlg(1, "/kept/path");
  dlg.show();
  auto* check = Child<QCheckBox>(&dlg, "1002");
  auto* path = Child<QLineEdit>(&dlg, "1005");
  auto* browse = Child<QPushButton>(&dlg, "1003");
  EXPECT_TRUE(check->isChecked());
  EXPECT_FALSE(path->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
  check->click();
  // The member changes with the click, not on OK.
  EXPECT_EQ(dlg.useWorkFolder, 0);
  EXPECT_TRUE(browse->isEnabled());
  EXPECT_EQ(path->text(), "/kept/path");
  // With the box cleared the folder has to exist, and this one does not, so OK is refused and the
  // message names the path.
  Child<QPushButton>(&dlg, "IDOK")->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Указанная папка \"/kept/path\" не найдена!");
  EXPECT_TRUE(dlg.isVisible());

  // The setter returns the previous chooser, which is put back right after the click. The
  // replacement captures local objects by reference and must not outlive this test.
  auto old = ui::SetFolderChooser([&](QWidget*, const QString& title) {
    EXPECT_EQ(title, QString::fromUtf8("Выбор каталога для хранения служебной информции"));
    return QString::fromStdString(dir.path());
  });
  browse->click();
  ui::SetFolderChooser(old);
  // Browsing puts the answer straight into path, before OK.
  EXPECT_EQ(dlg.path, dir.path());
  Child<QPushButton>(&dlg, "IDOK")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Still the one box from the first attempt, so the second OK raised none.
  EXPECT_EQ(boxes.Count(), 1u);

  // The root is a path made of a separator alone, so a check that cut off a closing separator
  // would be left with an empty name.
  CDlgWorkFolder rootDlg(0, "/");
  rootDlg.show();
  Child<QPushButton>(&rootDlg, "IDOK")->click();
  EXPECT_EQ(rootDlg.result(), QDialog::Accepted);
}

}  // namespace

TEST(NodeEditDialog, TypedCharactersWithout1251FormNeverReachTheRecord) {
  // What is typed key by key into the node name and comment edits.
  for (const char* id : {"1075", "1007"}) {
    SCOPED_TRACE(id);
    NodeData data{};
    // No list is given, as OK is never pressed and no existing names need checking.
    CDlgNodeEdit dlg(true, data, nullptr);
    auto* e = dlg.findChild<QLineEdit*>(id);
    ASSERT_NE(e, nullptr);
    e->clear();
    // One character at a time, as typing inserts them.
    for (const char* c : {"У", "з", "е", "л", "中", "1", "ā"}) e->insert(QString::fromUtf8(c));
    // Refusing a character does not stop the ones after it: the 1 typed behind the first refused
    // sign is kept.
    EXPECT_EQ(e->text(), QString::fromUtf8("Узел1"));
    // The members follow each change of the edits, so they are read without OK.
    const std::string stored = std::string(id) == "1075" ? dlg.name : dlg.comment;
    EXPECT_EQ(stored, "Узел1");
  }
}

#pragma once
// Drives the program's main road as a person would: the node database dialog opened by
// "Установить связь", a new TCP node with one device at 127.0.0.1, its choice, and the
// wait for what the main window then shows. Shared by the widget tests and the smoke
// program that takes the screenshot.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <string>

#include "app/main_dialog.h"
#include "platform/dispatcher.h"
#include "sites/node_base.h"
#include "sites/qt/dlg_node_edit.h"
#include "sites/qt/dlg_object_tree.h"

namespace connect_driver {

// Runs fn on the next modal dialog of type D once its loop runs. A dialog of another
// type is rejected, so that a wrong turn ends instead of waiting forever.
template <class D>
void OnNextModal(std::function<void(D*)> fn) {
  QTimer::singleShot(0, [fn] {
    QWidget* w = QApplication::activeModalWidget();
    D* d = qobject_cast<D*>(w);
    if (!d) {
      if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
      return;
    }
    fn(d);
  });
}

// Key by key; characters the key simulator cannot type arrive one by one as input.
inline void TypeText(QLineEdit* e, const QString& text) {
  if (!e) return;
  e->setFocus();
  for (QChar c : text) {
    if (c.unicode() < 128) QTest::keyClicks(e, QString(c));
    else e->insert(QString(c));
  }
}

inline void Click(QWidget* dialog, const char* id) {
  if (auto* b = dialog->findChild<QPushButton*>(id)) b->click();
}

// In the node database dialog: adds a node "IP network(TCP)" with one device at
// 127.0.0.1:port and the net address, chooses that device and presses OK.
inline void AddTcpNodeAndChoose(const QString& nodeName, const QString& deviceName, uint16_t port, int netAddress) {
  OnNextModal<CDlgObjectTree>([=](CDlgObjectTree* tree) {
    tree->Tree()->setCurrentItem(tree->RootItem());
    OnNextModal<CDlgNodeEdit>([=](CDlgNodeEdit* d) {
      TypeText(d->findChild<QLineEdit*>("1075"), nodeName);
      auto* type = d->findChild<QComboBox*>("1001");
      const int tcp = type->findText(QString::fromUtf8(kConnTcp));
      type->setCurrentIndex(tcp);
      emit type->activated(tcp);
      Click(d, "IDOK");
    });
    Click(tree, "1123");  // "Добавить"
    QTreeWidgetItem* node = tree->RootItem()->child(tree->RootItem()->childCount() - 1);
    tree->Tree()->setCurrentItem(node);
    OnNextModal<CDlgDeviceEdit>([=](CDlgDeviceEdit* d) {
      TypeText(d->findChild<QLineEdit*>("1101"), deviceName);
      TypeText(d->findChild<QLineEdit*>("1078"), QString::number(netAddress));
      TypeText(d->findChild<QLineEdit*>("1042"), "127.0.0.1");
      TypeText(d->findChild<QLineEdit*>("1043"), QString::number(port));
      Click(d, "IDOK");
    });
    Click(tree, "1123");
    if (node->childCount() > 0) tree->Tree()->setCurrentItem(node->child(node->childCount() - 1));
    Click(tree, "IDOK");
  });
}

// In the node database dialog: chooses device `device` of node `node` and presses OK.
inline void ChooseDevice(int node, int device) {
  OnNextModal<CDlgObjectTree>([=](CDlgObjectTree* tree) {
    QTreeWidgetItem* n = tree->RootItem()->child(node);
    if (n && n->child(device)) tree->Tree()->setCurrentItem(n->child(device));
    Click(tree, "IDOK");
  });
}

inline QString LabelText(CMainDialog& dlg, int id) {
  QLabel* l = dlg.Client()->findChild<QLabel*>(QString::number(id));
  return l ? l->text() : QString("<missing>");
}

// Serves the event loop until done() holds or the time is up; every pass also calls
// watch() (to catch states that last only a moment, such as a lit lamp).
inline bool WaitFor(const std::function<bool()>& done, int ms, const std::function<void()>& watch = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    platform::UiDispatcher::Instance().Drain();
    if (watch) watch();
    if (done()) return true;
    QTest::qSleep(1);
  }
  return done();
}

}  // namespace connect_driver

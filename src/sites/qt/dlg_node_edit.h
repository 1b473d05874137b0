#pragma once
// "Добавить/Редактировать" (a node) and "Создать/Редактировать" (a device).
#include <QDialog>
#include <string>

#include "sites/node_base.h"

class QComboBox;
class QLineEdit;

class CDlgNodeEdit : public QDialog {
  Q_OBJECT
 public:
  // list is used for the duplicate-name check of a new node.
  CDlgNodeEdit(bool newNode, const NodeData& data, const CNodeList* list, QWidget* parent = nullptr);
  // The four texts after OK (UTF-8).
  std::string name, connectionType, phone, comment;
  // Writes the four texts into a record.
  void StoreInto(NodeData& d) const;

  void accept() override;

 private:
  void EnablePhone();
  bool newNode_;
  const CNodeList* list_;
  QLineEdit* name_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLineEdit* comment_ = nullptr;
};

class CDlgDeviceEdit : public QDialog {
  Q_OBJECT
 public:
  // kind: 0 serial or modem, 1 IP, 2 GPRS.
  CDlgDeviceEdit(const NodeDeviceData& data, int kind, QWidget* parent = nullptr);
  NodeDeviceData device;  // the result after OK

  void accept() override;

 private:
  int kind_;
  std::string name_, netAddress_, port_, comment_;
  QComboBox* protocol_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* ip_ = nullptr;
  QLineEdit* portEdit_ = nullptr;
  QLineEdit* netEdit_ = nullptr;
  QLineEdit* commentEdit_ = nullptr;
};

// Typing rules of the node and device fields; each gives the text to keep and tells
// whether the kept text is stored.
struct FieldFilterResult {
  QString kept;
  bool store = false;
};
FieldFilterResult FilterNameText(const QString& text);      // name and comment
FieldFilterResult FilterPhoneText(const QString& text);
FieldFilterResult FilterNetAddressText(const QString& text);
FieldFilterResult FilterPortText(const QString& text);
// The IP control's content as dotted text: missing or empty parts are 0, parts above
// 255 are 255. Empty text gives "0.0.0.0".
std::string IpControlText(const QString& text);
// A dotted IPv4 address: four decimal parts of 1 to 3 digits, each 0 to 255.
bool IsDottedIpv4(const QString& text);
// An IP port: decimal 1 to 65535.
bool IsIpPort(const std::string& text);

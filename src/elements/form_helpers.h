#pragma once
// Small helpers of the regulator and sensor pages: labelled controls in a grid, combo
// rows filled without notifications, and the row a value chooses.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/helpers.h"
#include "ui/qt/text1251_filter.h"

namespace form {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A label in column col and the control in col + 1 of the row; the control is named by id.
inline QLabel* AddLabel(QGridLayout* g, int row, int col, const char* text) {
  auto* l = new QLabel(Q(text));
  l->setTextFormat(Qt::PlainText);
  g->addWidget(l, row, col);
  return l;
}

// A combo box as wide as its longest row: a layout never gives it less.
inline QComboBox* NewWholeCombo(int id) {
  auto* c = new QComboBox;
  c->setObjectName(QString::number(id));
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  c->setMinimumContentsLength(10);
  c->setSizePolicy(QSizePolicy::Minimum, c->sizePolicy().verticalPolicy());
  return c;
}

inline QComboBox* AddCombo(QGridLayout* g, int row, int col, int id, const char* label) {
  AddLabel(g, row, col, label);
  QComboBox* c = NewWholeCombo(id);
  g->addWidget(c, row, col + 1);
  return c;
}

inline QLineEdit* AddEdit(QGridLayout* g, int row, int col, int id, const char* label) {
  AddLabel(g, row, col, label);
  auto* e = new QLineEdit;
  e->setObjectName(QString::number(id));
  g->addWidget(e, row, col + 1);
  return e;
}

// Replaces the rows; nothing is chosen and nothing is notified.
inline void SetRows(QComboBox* c, const ComboRows& rows) {
  const QSignalBlocker b(c);
  c->clear();
  for (const auto& r : rows) c->addItem(Q(r.text));
  c->setCurrentIndex(-1);
}
inline void SetRows(QComboBox* c, std::initializer_list<std::string_view> rows) {
  const QSignalBlocker b(c);
  c->clear();
  for (auto r : rows) c->addItem(Q(r));
  c->setCurrentIndex(-1);
}
template <class Table>
void SetTableRows(QComboBox* c, const Table& rows) {
  const QSignalBlocker b(c);
  c->clear();
  for (auto r : rows) c->addItem(Q(r));
  c->setCurrentIndex(-1);
}

// Chooses the row, or none when row lies outside the rows.
inline void ShowRow(QComboBox* c, long long row) {
  const QSignalBlocker b(c);
  c->setCurrentIndex(row >= 0 && row < c->count() ? static_cast<int>(row) : -1);
}

inline void ShowText(QLineEdit* e, const std::string& text) {
  const QSignalBlocker b(e);
  e->setText(Q(text));
}

// Cuts an edit's text to max characters as a user's edit would (the change is raised
// again); true when it cut.
inline bool CutEditText(QLineEdit* e, int max) {
  const QString t = e->text();
  if (t.size() <= max) return false;
  e->setSelection(max, static_cast<int>(t.size()) - max);
  e->del();
  return true;
}

// Removes the first character that code page 1251 cannot hold as a user's edit would (the
// change is raised again); true when it removed one.
inline bool DropNot1251(QLineEdit* e) {
  const QString t = e->text();
  const int bad = ui::FirstNot1251(t);
  if (bad < 0) return false;
  const int len = static_cast<int>(t.size() - ui::Drop1stNot1251(t).size());
  e->setSelection(bad, len > 0 ? len : 1);
  e->del();
  return true;
}

}  // namespace form

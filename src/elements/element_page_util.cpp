/*
 * Builds labels, fills and selects combo rows, and filters typed text for settings pages. The
 * combo helpers block the control's signals while changing it. The edit helpers instead delete
 * through the control, so its edit signal runs the handler again on the corrected text.
 */
#include "elements/element_page_util.h"

#include <cstring>

#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/page_base.h"
#include "ui/qt/settings_dialog.h"
#include "ui/qt/text1251_filter.h"

namespace elements {

QLabel* Label(QWidget* parent, const char* text, int id, int x, int y, int width, int height) {
  auto* l = new QLabel(QString::fromUtf8(text));
  l->setTextFormat(Qt::PlainText);
  return Place(parent, l, id, x, y, width, height);
}

void SetRows(QComboBox* combo, const std::vector<std::string>& rows) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& r : rows) combo->addItem(U(r));
  combo->setCurrentIndex(-1);
}

void SetRows(QComboBox* combo, const ComboRows& rows) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const ComboRow& r : rows) combo->addItem(U(r.text));
  combo->setCurrentIndex(-1);
}

void Select(QComboBox* combo, int row) {
  const QSignalBlocker block(combo);
  // With 3 rows, both 3 and -1 clear the choice.
  combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

bool CleanNameEdit(QLineEdit* edit, int max) {
  const QString text = edit->text();
  const int bad = ui::FirstNot1251(text);
  // One character goes per call, and the edit raised by del() handles the next. False therefore
  // means that the text read here is already out of date.
  if (bad >= 0) {
    edit->setSelection(bad, 1);
    edit->del();  // raises the next edit
    return false;
  }
  if (text.size() > max) {
    edit->setSelection(max, int(text.size()) - max);
    edit->del();
    return false;
  }
  return true;
}

void BindFloatEdit(QLineEdit* edit, const char* allowed, int decimals, std::function<void(float)> store) {
  // The removal of a wrong character raises the next edit inside this one; the value they
  // share ends as the clean text's, and the outer call stores that.
  auto value = std::make_shared<float>(0.0f);
  const int count = static_cast<int>(std::strlen(allowed));
  // The lambda keeps the allowed pointer, not its characters, so that array must outlive the
  // connection.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, allowed, count, decimals, value, store] {
    FilterFloatEdit(edit, value.get(), count, allowed, decimals);
    if (store) store(*value);
  });
}

bool PageStillShown(const QPointer<QWidget>& page, platform::Window* owner) {
  // QPointer turns null once the page is destroyed.
  if (!page) return false;
  auto* host = dynamic_cast<CSettingsDialog*>(owner);
  if (!host) return true;
  auto* p = dynamic_cast<CDlgParentWithMyProperty*>(page.data());
  // TVI_ROOT from FindTreeItem counts as having no tree item.
  return p && host->FindTreeItem(p) != TVI_ROOT;
}

}  // namespace elements

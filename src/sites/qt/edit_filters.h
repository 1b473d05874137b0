#pragma once
// Filters that run on every change of a line edit, programmatic changes included: the
// filter gives the text to keep, and a text that changed is put back (which runs the
// filter again until it holds).
#include <QLineEdit>
#include <QString>
#include <functional>

namespace sites {

inline void FilterEdit(QLineEdit* edit, std::function<QString(const QString&)> filter,
                       std::function<void(const QString&)> store = {}) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, filter, store](const QString& text) {
    const QString kept = filter(text);
    if (kept != text) {
      edit->setText(kept);
      return;
    }
    if (store) store(text);
  });
}

// The first character that is not a digit goes, with everything after it.
inline QString LeadingDigits(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
  return text.left(i);
}

}  // namespace sites

#include "ui/qt/numeric_edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "ui/numeric_filters.h"
#include "ui/scaled_value.h"

namespace {

// The removal raises the next change inside this one. A long pasted text would nest one
// call per fault; past this depth the removal is handed to the event loop instead, which
// raises the same next change without growing the stack.
constexpr int kMaxNesting = 64;
int g_nesting = 0;

// QString index of the character (code point) index i.
int QtIndex(const QString& s, int i) {
  if (i < 0) return int(s.size());
  int q = 0;
  for (int k = 0; k < i && q < s.size(); ++k) q += (s.at(q).isHighSurrogate() && q + 1 < s.size()) ? 2 : 1;
  return q;
}

void RemoveRange(QLineEdit* edit, const QString& before, const ui::CharRange& r) {
  const int from = QtIndex(before, r.from);
  const int to = r.to < 0 ? int(before.size()) : QtIndex(before, r.to);
  if (to <= from) return;
  auto apply = [edit, from, to] {
    edit->setSelection(from, to - from);  // selecting scrolls the caret into view
    edit->del();                           // clears the selection; raises textChanged
  };
  if (g_nesting < kMaxNesting) {
    apply();
    return;
  }
  QPointer<QLineEdit> guard(edit);
  QTimer::singleShot(0, edit, [guard, before, apply] {
    if (guard && guard->text() == before) apply();
  });
}

template <class Filter>
int Run(QLineEdit* edit, Filter filter) {
  if (!edit) return 1;
  const QString before = edit->text();
  std::string text = before.toStdString();
  ui::CharRange removed;
  filter(text, &removed);
  if (!removed.Empty()) {
    ++g_nesting;
    RemoveRange(edit, before, removed);
    --g_nesting;
  }
  return 1;
}

}  // namespace

int FilterFloatEdit(QLineEdit* edit, float* value, int allowedCount, const char* allowed,
                    int maxDecimals) {
  return Run(edit, [&](std::string& t, ui::CharRange* r) {
    ui::FilterFloatText(t, value, allowedCount, allowed, maxDecimals, r);
  });
}

int FilterIntEdit(QLineEdit* edit, int* value, int allowedCount, const char* allowed, int maxLength) {
  return Run(edit, [&](std::string& t, ui::CharRange* r) {
    ui::FilterIntText(t, value, allowedCount, allowed, maxLength, r);
  });
}

int FilterIntComboEdit(QComboBox* combo, int* value, int allowedCount, const char* allowed,
                       int maxLength) {
  if (!combo) return 1;
  QLineEdit* edit = combo->lineEdit();
  if (!edit) {  // not editable: only the value
    std::string t = combo->currentText().toStdString();
    ui::FilterIntText(t, value, allowedCount, allowed, maxLength, nullptr);
    return 1;
  }
  return FilterIntEdit(edit, value, allowedCount, allowed, maxLength);
}

void FillScaledEdit(QLineEdit* edit, int32_t units, const ui::ScaledField& field) {
  if (edit) edit->setText(QString::fromStdString(ui::FormatScaled(units, field)));  // setText raises no textEdited
}

void BindScaledEdit(QLineEdit* edit, const ui::ScaledField& field, std::function<void(int32_t)> onEdit) {
  if (!edit) return;
  const ui::ScaledField f = field;
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, f, onEdit = std::move(onEdit)](const QString& typed) {
    std::string text = typed.toStdString();
    const int32_t units = ui::CleanScaledText(text, f);
    const QString clean = QString::fromStdString(text);
    if (clean != typed) {
      // The caret stays where the removed characters were.
      const int caret = edit->cursorPosition() - int(typed.size() - clean.size());
      edit->setText(clean);
      edit->setCursorPosition(caret < 0 ? 0 : caret);
    }
    if (onEdit) onEdit(units);
  });
}

#pragma once
// Small pieces the element pages share: placing a control by its id, combo rows, the
// name edits that keep at most n characters of code page 1251, the float edits.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "common/helpers.h"

class QWidget;
class CSettingsDialog;
class CDlgParentWithMyProperty;
namespace platform {
class Window;
}

namespace elements {

inline QString U(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

template <class W>
W* Place(QWidget* parent, W* w, int id, int x, int y, int width, int height) {
  if (id) w->setObjectName(QString::number(id));
  w->setParent(parent);
  w->setGeometry(x, y, width, height);
  return w;
}
QLabel* Label(QWidget* parent, const char* text, int id, int x, int y, int width, int height = 20);

void SetRows(QComboBox* combo, const std::vector<std::string>& rows);
void SetRows(QComboBox* combo, const ComboRows& rows);
void Select(QComboBox* combo, int row);

// A name edit's textEdited: a character code page 1251 cannot hold is removed, then a
// text of more than max characters is cut to max (each removal raises the next edit).
// Returns true when the text is clean and may be stored.
bool CleanNameEdit(QLineEdit* edit, int max);

// A float edit: filtered as typed (allowed characters, decimals), then store gets the
// value of the clean text. Only a user's edit calls back.
void BindFloatEdit(QLineEdit* edit, const char* allowed, int decimals, std::function<void(float)> store);

// Whether the page still stands in its host after a modal question: its object lives and
// the host (when the owner is one) still holds its tree item.
bool PageStillShown(const QPointer<QWidget>& page, platform::Window* owner);

}  // namespace elements

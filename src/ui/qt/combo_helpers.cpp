/*
 * Scans the items from the top, so among equal texts the lowest position wins.
 */
#include "ui/qt/combo_helpers.h"

#include <QComboBox>

int FindComboString(const QComboBox* combo, const std::string& text) {
  if (!combo) return -1;
  const QString wanted = QString::fromStdString(text);
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i) == wanted) return i;
  return -1;
}

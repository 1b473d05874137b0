/*
 * Checks that FindComboString gives the first row matching the whole text, so "Да" in rows 2 and 3
 * yields 2, while a prefix, a trailing blank or a null combo yields -1.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "ui/qt/combo_helpers.h"

TEST(ComboBoxLookup, ExactCaseSensitiveText) {
  QComboBox combo;
  EXPECT_EQ(FindComboString(&combo, "Да"), -1);  // empty list
  combo.addItems({"нет", "да", "Да", "Да"});
  struct Case {
    const char* text;
    int position;
  };
  for (const Case c : {Case{"Да", 2}, Case{"да", 1}, Case{"нет", 0}, Case{"Д", -1}, Case{"Да ", -1},
                       Case{"", -1}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindComboString(&combo, c.text), c.position);
  }
  EXPECT_EQ(FindComboString(nullptr, "Да"), -1);
}

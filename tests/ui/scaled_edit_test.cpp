// The decimal edit binding: filling calls nothing back, typing is cleaned as typed and
// reports the units of the clean text.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <vector>

#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"

TEST(ScaledEdit, OnlyTheUsersEditsCallBack) {
  QLineEdit edit;
  std::vector<int32_t> stored;
  BindScaledEdit(&edit, ui::kTenthsU16, [&](int32_t u) { stored.push_back(u); });
  FillScaledEdit(&edit, 7, ui::kTenthsU16);
  EXPECT_EQ(edit.text(), "0.7");
  EXPECT_TRUE(stored.empty());

  edit.clear();
  stored.clear();
  edit.show();
  edit.setFocus();
  QTest::keyClicks(&edit, "6553.6");  // the last digit would leave the field
  EXPECT_EQ(edit.text(), "6553.");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), 65530);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClicks(&edit, "-1");  // no minus in an unsigned field
  EXPECT_EQ(edit.text(), "6551");
  EXPECT_EQ(stored.back(), 65510);
}

TEST(ScaledEdit, SignedFieldTakesTheMinus) {
  QLineEdit edit;
  int32_t stored = 0;
  int calls = 0;
  BindScaledEdit(&edit, ui::kTenthsS16, [&](int32_t u) { stored = u, ++calls; });
  edit.show();
  edit.setFocus();
  QTest::keyClicks(&edit, "-1");
  EXPECT_EQ(edit.text(), "-1");
  EXPECT_EQ(stored, -10);
  EXPECT_EQ(ui::ScaledToPattern16(stored), 0xFFF6);
  EXPECT_EQ(calls, 2);
  FillScaledEdit(&edit, ui::ScaledFromPattern16(0xFFF6, ui::kTenthsS16), ui::kTenthsS16);
  EXPECT_EQ(edit.text(), "-1.0");
  EXPECT_EQ(calls, 2);
}

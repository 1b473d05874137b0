#pragma once
// A number edit as a user types into it: the text typed key by key, the text the edit then
// shows, the value stored; after every key the shown text reads back as the stored value,
// and it never has more decimals than the field stores.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "ui/scaled_value.h"

namespace number_field {

struct Case {
  const char* typed;
  const char* shown;
  int32_t stored;  // units of the field
};

// Tenths of a second without a sign.
inline const std::vector<Case> kTenths = {
    {"12.34", "12.3", 123},      {"12.35", "12.3", 123},     {"0.5", "0.5", 5}, {".7", ".7", 7},
    {"7", "7", 70},              {"1.2.3", "1.2", 12},       {"-1", "1", 10},   {"4a.5", "4.5", 45},
    {"6553.5", "6553.5", 65535}, {"6553.6", "6553.", 65530}, {"", "", 0},
};
// Tenths with a sign, held as the 16-bit pattern.
inline const std::vector<Case> kSignedTenths = {
    {"12.34", "12.3", 123},  {"-0.25", "-0.2", -2},     {"-1", "-1", -10},      {"1-", "1", 10},
    {"1.2.3", "1.2", 12},    {"3276.7", "3276.7", 32767}, {"3276.8", "3276.", 32760},
    {"-3276.8", "-3276.8", -32768}, {"", "", 0},
};
// Whole numbers of at most five characters.
inline const std::vector<Case> kWholeByte = {
    {"12.5", "125", 125}, {"0.5", "05", 5}, {"300", "30", 30}, {"255", "255", 255},
    {"000007", "00000", 0}, {"-3", "3", 3}, {"", "", 0},
};
inline const std::vector<Case> kWholeWord = {
    {"12.5", "125", 125},       {"65535", "65535", 65535}, {"65536", "6553", 6553},
    {"123456", "12345", 12345}, {"0.5", "05", 5},          {"", "", 0},
};

inline int Decimals(const QString& text) {
  const int point = int(text.indexOf('.'));
  return point < 0 ? 0 : int(text.size()) - point - 1;
}

// Types every case into the edit (after clearing it as a user does) and checks it.
inline void Check(QLineEdit* edit, const ui::ScaledField& field, const std::function<int32_t()>& stored,
                  const std::vector<Case>& cases, const std::string& where) {
  ASSERT_NE(edit, nullptr) << where;
  ASSERT_TRUE(edit->isEnabled()) << where;
  const int decimals = ui::ScaledDecimals(field);
  auto agree = [&](const std::string& after) {
    const std::string shown = edit->text().toStdString();
    EXPECT_EQ(ui::ParseScaled(shown, field), stored()) << where << " after " << after << ": " << shown;
    if (decimals >= 0) {
      EXPECT_LE(Decimals(edit->text()), decimals) << where << ": " << shown;
    }
    if (field.maxChars >= 0) {
      EXPECT_LE(int(edit->text().size()), field.maxChars) << where << ": " << shown;
    }
  };
  for (const Case& c : cases) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit->text().isEmpty()) << where << ": not cleared";
    agree("clearing");
    std::string typed;
    for (const char ch : std::string(c.typed)) {
      QTest::keyClicks(edit, QString(QChar(ch)));
      typed += ch;
      agree(typed);
    }
    EXPECT_EQ(edit->text().toStdString(), c.shown) << where << " typed " << c.typed;
    EXPECT_EQ(stored(), c.stored) << where << " typed " << c.typed;
  }
}

}  // namespace number_field

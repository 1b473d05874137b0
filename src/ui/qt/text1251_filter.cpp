/*
 * Finds, and removes one per call, the characters that text1251::CanHold refuses; positions count
 * UTF-16 units.
 */
#include "ui/qt/text1251_filter.h"

#include "platform/text1251.h"

namespace ui {

int FirstNot1251(const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    char32_t cp = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
    if (!text1251::CanHold(cp)) return i;
    // The pair took two units, so its low half is skipped. An unpaired surrogate is tested by its
    // own value.
    if (cp > 0xFFFF) ++i;
  }
  return -1;
}

QString Drop1stNot1251(const QString& text) {
  const int i = FirstNot1251(text);
  if (i < 0) return text;
  const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
  QString kept = text;
  kept.remove(i, pair ? 2 : 1);
  return kept;
}

}  // namespace ui

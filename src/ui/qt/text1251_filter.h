#pragma once
// Typed text that code page 1251 cannot hold is refused as it is typed.
#include <QString>

namespace ui {

// Index of the first character (in QString units) that code page 1251 cannot hold, or -1.
int FirstNot1251(const QString& text);
// The text without its first such character (unchanged when there is none).
QString Drop1stNot1251(const QString& text);

}  // namespace ui

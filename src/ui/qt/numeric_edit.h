#pragma once
// The numeric filters on edits and editable combo boxes. Call them from the control's
// textChanged handler: the value is parsed into *value, then the first fault is removed,
// which raises the next textChanged, and so on until the text is clean.
#include <cstdint>
#include <functional>

class QLineEdit;
class QComboBox;
namespace ui {
struct ScaledField;
}

int FilterFloatEdit(QLineEdit* edit, float* value, int allowedCount, const char* allowed,
                    int maxDecimals);
int FilterIntEdit(QLineEdit* edit, int* value, int allowedCount, const char* allowed,
                  int maxLength);
int FilterIntComboEdit(QComboBox* combo, int* value, int allowedCount, const char* allowed,
                       int maxLength);

// A decimal stored as whole units of the field (ui/scaled_value.h). Filling shows the
// units' text and raises nothing; a user's edit is cleaned as typed (a character that
// does not belong or takes the value outside the field is removed) and then onEdit gets
// the units. Only the user's edits call back.
void FillScaledEdit(QLineEdit* edit, int32_t units, const ui::ScaledField& field);
void BindScaledEdit(QLineEdit* edit, const ui::ScaledField& field, std::function<void(int32_t)> onEdit);

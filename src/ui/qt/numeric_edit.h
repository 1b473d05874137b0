#pragma once
// The numeric filters on edits and editable combo boxes. Call them from the control's
// textChanged handler: the value is parsed into *value, then the first fault is removed,
// which raises the next textChanged, and so on until the text is clean.
class QLineEdit;
class QComboBox;

int FilterFloatEdit(QLineEdit* edit, float* value, int allowedCount, const char* allowed,
                    int maxDecimals);
int FilterIntEdit(QLineEdit* edit, int* value, int allowedCount, const char* allowed,
                  int maxLength);
int FilterIntComboEdit(QComboBox* combo, int* value, int allowedCount, const char* allowed,
                       int maxLength);

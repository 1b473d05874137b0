#pragma once
// The exact-text combo lookup on a combo box.
#include <string>

class QComboBox;

// Position of the first item whose text equals text exactly (case-sensitive), or -1
// (also for an empty or missing combo box).
int FindComboString(const QComboBox* combo, const std::string& text);

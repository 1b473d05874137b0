#pragma once
// What the alarm page and the delta page write into the configuration image and what
// their combos show, without a window system.
#include <cstdint>
#include <string>
#include <vector>

#include "common/helpers.h"

namespace platform {
class Window;
}

namespace alarmpage {

struct View {
  ComboRows modules;       // devices the module field can name, of every kind
  int moduleRow = -1;
  ComboRows outputs;       // "Нет" and the chosen module's outputs
  int outputRow = -1;
  std::string name;
  int useRow = 0;
};

// Fills the page; a module field naming a device that has no outputs of its own becomes
// 10 (none), and the number field 4.
View Fill(uint8_t* img, int slot);
// Handlers; each returns whether the output combo must be filled again (module) or lose
// its selection (output).
bool OnModule(uint8_t* img, int slot, const std::string& text, View* view);
// false: the output is taken by another element (its message shown), nothing chosen.
bool OnOutput(uint8_t* img, int slot, const std::string& text, platform::Window* parent);
void OnUse(uint8_t* img, int slot, int row);
void SetName(uint8_t* img, int slot, const std::string& utf8);

}  // namespace alarmpage

namespace deltapage {

struct View {
  std::string name, units;
  std::vector<std::string> paramRows;  // "Нет", then the used analog parameters
  std::vector<int> params;             // parameter index of each row after "Нет"
  int param1Row = 0, param2Row = 0;
};

// Fills the page; a parameter link to a parameter that is not used becomes 0x7F.
View Fill(uint8_t* img, int slot);
// row 0 or none: 0x7F; otherwise the row's parameter. The used bit stays.
void OnParam(uint8_t* img, int slot, int which, int row, const std::vector<int>& params);
void SetName(uint8_t* img, int slot, const std::string& utf8);
void SetUnits(uint8_t* img, int slot, const std::string& utf8);

}  // namespace deltapage

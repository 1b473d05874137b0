#pragma once
// The controller's "Терминал" page: a mirror of the controller's front-panel display and
// its eight keys. "Включить режим" starts the terminal loop; each screen it reads is
// drawn when it changed.
#include <QWidget>
#include <array>
#include <cstdint>

#include "device/register_map.h"
#include "service/service_page.h"

class QPushButton;

inline constexpr int IDD_RM740_TERMINAL = 325;
inline constexpr int IDC_START_TERMINAL = 1245;
inline constexpr int IDC_TERMINAL_DISPLAY = 1254;

// The keys: code, caption and control.
struct TerminalKeyButton {
  uint16_t code;
  const char* caption;
  int control;
};
inline constexpr TerminalKeyButton kTerminalKeys[] = {
    {0, "Вправо", 1250}, {1, "Вверх", 1249}, {2, "Влево", 1248}, {3, "Menu", 1246},
    {4, "Enter", 1253},  {5, "Вниз", 1252},  {6, "Esc", 1251},   {7, "Tab", 1247},
};

class CDlgRm740Terminal;

// The display with its edges, a child of the page at the screen origin.
class CTerminalDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit CTerminalDisplay(CDlgRm740Terminal* page);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CDlgRm740Terminal* page_;
};

class CDlgRm740Terminal : public CServicePage {
  Q_OBJECT
 public:
  static constexpr int kRows = 64;
  static constexpr int kColumns = 133;
  static constexpr int kOriginX = 30, kOriginY = 90, kEdge = 5;

  CDlgRm740Terminal();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void OnStartTerminal();
  void QueueKey(uint16_t code);
  // UM_TERMINAL_SCREEN: takes the operation's copy of the screen when it changed.
  intptr_t OnScreenUpdate();

  // The display: its size in pixels of the controller, the pixel buffer (lit = all bits
  // set) and the rectangle the double-size image takes, in display coordinates.
  int DisplayWidth() const { return width_; }
  uint32_t Pixel(int row, int column) const { return pixels_[row][column]; }
  QRect DisplayRect() const { return displayRect_; }
  // How many changed screens were taken.
  int ScreenChanges() const { return changes_; }
  CTerminalDisplay* Display() const { return display_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildControls();

  CTerminalDisplay* display_ = nullptr;
  QRect displayRect_{kOriginX, kOriginY, 2 * kColumns, 2 * kRows};
  std::array<uint8_t, rm740::kTerminalScreenSize> last_{};
  bool drawn_ = false;  // no screen taken yet
  std::array<std::array<uint32_t, kColumns>, kRows> pixels_{};
  int width_ = kColumns;
  int changes_ = 0;
};

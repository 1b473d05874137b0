/*
 * Declares the system settings page together with the name tables whose order matches the codes in
 * the configuration image. The handlers and the control lookups by id are public, so an edit can
 * be made by calling a handler as well as through a signal.
 */
#pragma once
// "Система": start mode, boilers, closed system and outdoor temperature source, the
// outdoor values, the week schedule of day modes with their setpoints and the two daily
// ranges.
#include <array>
#include <string_view>

#include "config/section_page.h"

class QComboBox;
class QLineEdit;
class QTabBar;
class QTableWidget;

inline constexpr int IDD_RM740_SYSTEM = 250;

// The index is stored in the two low bits of the flags, so reordering the names would change the
// meaning of saved configurations.
inline constexpr std::array<std::string_view, 4> StartModeNames = {"Ручн.", "Автом.", "Дист.", "Б/усл"};
inline constexpr std::array<std::string_view, 2> OutdoorSourceNames = {"Договорная", "Измеренная"};
// The index is the mode byte of a schedule entry.
inline constexpr std::array<std::string_view, 4> DayModeNames = {"Комф.", "Экон.", "Деж.", "Форс."};

class CDlgRM740System : public CDlgRM740SectionPage {
  Q_OBJECT
 public:
  CDlgRM740System();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void FillFromImage() override;

  void OnFlagCombo(int id, int index);
  void OnOutdoorEdit(int id);
  void OnDayTab(int index);
  void OnScheduleRow(int row);
  void OnScheduleCombo(int id, int index);
  void OnSetpointEdit(int index);
  void OnRangeHourEdit(int id);
  void OnRangeDeltaEdit(int id);

  int CurrentDay() const { return day_; }
  int CurrentScheduleRow() const { return row_; }
  QComboBox* Combo(int id) const;
  QLineEdit* Edit(int id) const;
  QTabBar* DayTabs() const { return tabs_; }
  QTableWidget* Schedule() const { return list_; }

 protected:
  void BuildControls() override;

 private:
  uint8_t* HourField(int id) const;
  uint32_t Flags() const;
  void SetFlags(uint32_t flags);

  // Always 0 to 6 and 0 to 23: both index the week schedule directly.
  int day_ = 0;
  int row_ = 0;
  QWidget* body_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QTableWidget* list_ = nullptr;
};

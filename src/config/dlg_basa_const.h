#pragma once
// "База констант и время антидреб.": the two controller constants (tenths) and the
// anti-bounce time of the discrete inputs of each of the ten modules (milliseconds).
#include <array>
#include <string_view>

#include "config/section_page.h"

class QLineEdit;
class QTableWidget;

inline constexpr int IDD_RM740_BASA_CONST = 241;
inline constexpr int IDC_CONSTANT_LIST = 1003;
inline constexpr int IDC_CONSTANT_VALUE = 1066;
inline constexpr int IDC_MODULE_LIST = 1004;
inline constexpr int IDC_ANTI_BOUNCE = 1067;

inline constexpr std::array<std::string_view, 2> BaseConstantNames = {"t нп", "tв.доп.насоса"};

class CDlgRM740BasaConst : public CDlgRM740SectionPage {
  Q_OBJECT
 public:
  CDlgRM740BasaConst();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void LayoutControls(int record) override;
  // Both lists and both edits from the image.
  void FillFromImage() override;
  void UpdateValues() { FillFromImage(); }
  void OnConstantRow(int row);
  void OnModuleRow(int row);
  void OnConstantEdit(int32_t tenths);
  void OnAntiBounceEdit();

  QTableWidget* ConstantList() const { return constants_; }
  QTableWidget* ModuleList() const { return modules_; }
  QLineEdit* ConstantEdit() const { return constantEdit_; }
  QLineEdit* AntiBounceEdit() const { return antiBounceEdit_; }
  int ConstantRow() const { return constantRow_; }
  int ModuleRow() const { return moduleRow_; }

 protected:
  void BuildControls() override;

 private:
  void ShowConstant();
  void ShowModule();

  int constantRow_ = 0;
  int moduleRow_ = 0;
  std::array<uint8_t, BaseConstantNames.size()> rowConstant_{};
  QTableWidget* constants_ = nullptr;
  QTableWidget* modules_ = nullptr;
  QLineEdit* constantEdit_ = nullptr;
  QLineEdit* antiBounceEdit_ = nullptr;
  ui::AnchorLayout layout_;
};

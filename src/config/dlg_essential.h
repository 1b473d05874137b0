#pragma once
// "Реквизиты": the controller's own name and network address.
#include "config/section_page.h"

class QLineEdit;

inline constexpr int IDD_RM740_ESSENTIAL = 247;
inline constexpr int IDC_DEVICE_NAME = 1101;
inline constexpr int IDC_NET_ADDRESS = 1052;

class CDlgRM740EssentialElements : public CDlgRM740SectionPage {
  Q_OBJECT
 public:
  CDlgRM740EssentialElements();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  // The address and the name without its trailing blanks; a name that had them is
  // stored back without them.
  void FillFromImage() override;
  void ShowRequisites() { FillFromImage(); }
  void OnChangeAddress();
  void OnChangeName();

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* AddressEdit() const { return address_; }

 protected:
  void BuildControls() override;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* address_ = nullptr;
};

#pragma once
// "Список устройств": the device type of each of the first network addresses of the
// controller's external-device list (64 words, owned by the caller).
#include <QDialog>
#include <cstdint>

class QComboBox;
class QPushButton;
class QTableWidget;

inline constexpr int IDD_DEVICE_LIST = 270;

class CDlgDeviceList : public QDialog {
  Q_OBJECT
 public:
  // addressCount: addresses shown (1..addressCount); maxModuleAddress: the highest
  // address a measuring module may take.
  CDlgDeviceList(int addressCount, int maxModuleAddress, QWidget* parent = nullptr);

  // The 64 words edited; set before exec().
  void SetWords(uint16_t* words) { words_ = words; }

  // Fills the combo, clears the words above the shown addresses and refills; false
  // without words. exec() runs it first.
  bool OnInitDialog();
  int exec() override;
  void accept() override;

  // The rows of the list from the words: kinds above 4 become none, every shown word
  // gets speed code 10 and protocol code 2; row 0 becomes current.
  void Refill();
  void OnItemChanged(int row);
  void OnTypeSelected(int index);
  void OnClear();

  QTableWidget* List() const { return list_; }
  QComboBox* TypeCombo() const { return type_; }
  int CurrentRow() const { return currentRow_; }

 private:
  void ShowRow(int row);
  void ShowCurrentType();

  int addressCount_;
  int maxModuleAddress_;
  int currentRow_ = 0;
  uint16_t* words_ = nullptr;
  QTableWidget* list_ = nullptr;
  QComboBox* type_ = nullptr;
  QPushButton* clear_ = nullptr;
  bool filling_ = false;
};

// The dialog on 64 words (10 addresses shown, measuring modules at addresses 1..2),
// modal over parent. True on OK; on Cancel the words are as they were.
bool EditDeviceListWords(uint16_t* words, QWidget* parent);

// Makes the controller operation's device-list read open the dialog (start-up).
void InstallDeviceListEditor();

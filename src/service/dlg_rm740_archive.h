#pragma once
// The controller's "Архивы и текущие" page: what the archives hold, the selection of an
// archive type, file and record written to the controller, and the record read back:
// a work record with its values and situations, or a text record.
#include "device/register_map.h"
#include "service/service_page.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

inline constexpr int IDD_RM740_ARCHIVE = 240;
inline constexpr int IDC_RECORD_BOX = 1082;
inline constexpr int IDC_ARCHIVE_RECORD = 1078;
inline constexpr int IDC_ARCHIVE_FILE = 1077;
inline constexpr int IDC_ARCHIVE_TYPE = 1076;
inline constexpr int IDC_ARCHIVE_LIST = 1003;
inline constexpr int IDC_WRITE_SELECTION = 1073;
inline constexpr int IDC_READ_RECORD = 1072;
inline constexpr int IDC_REFRESH_ARCHIVE_INFO = 1083;

class CDlgRM740Archive : public CServicePage {
  Q_OBJECT
 public:
  CDlgRM740Archive();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void LayoutControls(int record) override;

  void FillArchiveInfo();
  void OnButtonWrite();
  void OnButtonRead();
  void OnButtonRefresh();
  // After a record read (UI thread; the worker waits).
  void ShowWorkRecord(const Rm740RegisterImage& reg, const uint8_t* configImage);
  void ShowAdminRecord(const Rm740RegisterImage& reg);
  void ShowBdChangeRecord(const Rm740RegisterImage& reg);

 private:
  void BuildControls();
  void ShowText(const std::string& text);

  QPlainTextEdit* record_ = nullptr;
  QLineEdit* recordNumber_ = nullptr;
  QLineEdit* file_ = nullptr;
  QComboBox* type_ = nullptr;
  QTableWidget* list_ = nullptr;
};

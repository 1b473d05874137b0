#pragma once
// "Настройки канала связи": COM port, baud rate, modem, time-outs and serial format.
#include <QDialog>

#include "sites/channel_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CDlgChannelSettings : public QDialog {
  Q_OBJECT
 public:
  // The dialog edits a copy; after OK, settings holds the result.
  explicit CDlgChannelSettings(const ChannelSettings& initial, QWidget* parent = nullptr);
  ChannelSettings settings;

  void accept() override;

 private:
  void OnInitDialog();
  QComboBox* com_ = nullptr;
  QComboBox* baud_ = nullptr;
  QRadioButton* tone_ = nullptr;
  QRadioButton* pulse_ = nullptr;
  QLineEdit* init_ = nullptr;
  QLineEdit* connectTimeout_ = nullptr;
  QLineEdit* tries_ = nullptr;
  QLineEdit* pause_ = nullptr;
  QCheckBox* useCalc_ = nullptr;
  QLineEdit* hwTimeout_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  bool filling_ = false;
};

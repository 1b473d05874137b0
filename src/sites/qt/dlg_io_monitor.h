#pragma once
// "Монитор обменов": a modeless window with the text of every exchange.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QMenuBar;

class CDlgIoMonitor : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxLines = 1500;
  explicit CDlgIoMonitor(QWidget* parent = nullptr);

  // Appends text at the end (UI thread). Above kMaxLines lines the first lines go with
  // their line breaks first, down to kMaxLines. CR LF, LF and CR all end a line.
  void AppendText(const QString& text);
  // Appends the texts in order in one go, with the line limit applied before each text
  // as AppendText applies it; one insertion and one removal however many texts there are.
  void AppendTexts(const QStringList& texts);
  QPlainTextEdit* Edit() const { return edit_; }
  // The whole text with CR LF line ends.
  QString TextCrLf() const;
  void OnClear();
  void OnSaveAs();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void StorePlacement();
  QPlainTextEdit* edit_ = nullptr;
  QMenuBar* menu_ = nullptr;
  bool initialised_ = false;
};

/*
 * Lets the user choose between the program's own data folder and another folder for the service
 * files. The constructor builds the widgets and loads them from the two public fields; the
 * handlers write each change straight back into those fields, which hold the result once the
 * dialog closes. The fields change before OK is pressed, so a cancelled dialog can leave them
 * edited and the result code has to be checked before they are used.
 */
#include "sites/qt/dlg_work_folder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/window.h"
#include "sites/service_folder.h"
#include "ui/qt/file_choosers.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

CDlgWorkFolder::CDlgWorkFolder(int use, const std::string& p, QWidget* parent)
    : QDialog(parent), useWorkFolder(use), path(p) {
  setObjectName("118");  // its template
  setWindowTitle(U("Параметры"));
  auto* group = new QGroupBox(U("Каталог для сохранения служебный информации:"));
  check_ = new QCheckBox(U("Использовать рабочий катаог программы"));
  check_->setObjectName("1002");
  pathText_ = new QLineEdit;
  pathText_->setObjectName("1005");
  pathText_->setReadOnly(true);
  browse_ = new QPushButton(U("Обзор..."));
  browse_->setObjectName("1003");
  browse_->setAutoDefault(false);
  auto* grid = new QGridLayout(group);
  grid->addWidget(check_, 0, 0, 1, 3);
  grid->addWidget(new QLabel(U("Другой:")), 1, 0);
  grid->addWidget(pathText_, 1, 1);
  grid->addWidget(browse_, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  buttons->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
  auto* top = new QVBoxLayout(this);
  top->addWidget(group);
  top->addWidget(buttons);
  resize(520, sizeHint().height());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // clicked comes from the user and not from setChecked, so the initial state set at the end of
  // the constructor does not pass through here and needs its own Enable call.
  connect(check_, &QCheckBox::clicked, this, [this](bool on) {
    useWorkFolder = on ? 1 : 0;
    Enable();
  });
  connect(browse_, &QPushButton::clicked, this, &CDlgWorkFolder::OnBrowse);

  check_->setChecked(useWorkFolder != 0);
  pathText_->setText(QString::fromStdString(path));
  Enable();
}

// Works from the field and not from the checkbox, so useWorkFolder has to be updated before this
// is called.
void CDlgWorkFolder::Enable() {
  pathText_->setEnabled(useWorkFolder == 0);
  browse_->setEnabled(useWorkFolder == 0);
}

void CDlgWorkFolder::OnBrowse() {
  const QString chosen = ui::ChooseFolder(this, U("Выбор каталога для хранения служебной информции"));
  // An empty result keeps the previous path and its text.
  if (chosen.isEmpty()) return;
  path = chosen.toStdString();
  pathText_->setText(chosen);
}

void CDlgWorkFolder::accept() {
  // With the program folder selected the other path is not checked, so a stale or empty one does
  // not block OK.
  if (useWorkFolder == 0) {
    const std::string shown = pathText_->text().toStdString();
    if (!IsUsableFolder(shown)) {
      platform::MessageBox(platform::MainWindow(), "Указанная папка \"" + shown + "\" не найдена!", "Информация",
                           platform::Icon::Information);
      return;
    }
  }
  QDialog::accept();
}

/*
 * Draws the program's icon in code and builds the box that shows it beside the program name and
 * build date. The icon is made on the first request and shared afterwards, and OK closes the box
 * through QDialog::accept.
 */
#include "app/dlg_about.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

QIcon ProgramIcon() {
  // A QPixmap needs a running GUI application, so the drawing waits for the first call instead of
  // happening at static initialisation.
  static const QIcon icon = [] {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 84, 147));
    p.setPen(Qt::NoPen);
    // From 2, a side of 28 ends at 30, which leaves 2 transparent pixels all round in the 32-pixel
    // pixmap.
    p.drawRoundedRect(2, 2, 28, 28, 5, 5);
    p.setPen(Qt::white);
    QFont f("Arial");
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(2, 2, 28, 28), Qt::AlignCenter, "740");
    return QIcon(pm);
  }();
  return icon;
}

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setWindowTitle(QString::fromUtf8("О программе"));
  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  auto* name = new QLabel(QString::fromUtf8("Тарнел Орсан РМ-740 (ГЛВ), версия 1.0"));
  name->setObjectName("name");
  auto* date = new QLabel(QString::fromUtf8("Дата сборки: ") + QString::fromLatin1(__DATE__));
  date->setObjectName("date");
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
  ok->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(name, 0, 1);
  grid->addWidget(date, 1, 1);
  grid->addWidget(ok, 2, 0, 1, 2);
}

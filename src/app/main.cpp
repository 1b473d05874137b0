#include <QApplication>
#include <QLabel>

#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::qt::InstallQtPlatform(app);
  QLabel w(QString::fromUtf8("Тарнел Орсан РМ-740 (ГЛВ)"));
  w.setWindowTitle(QString::fromUtf8("Тарнел Орсан РМ-740 (ГЛВ)"));
  w.resize(640, 480);
  w.show();
  return app.exec();
}

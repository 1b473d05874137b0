/*
 * Connects the platform layer to Qt. InstallQtPlatform does the wiring: it marks the UI thread,
 * gives the dispatcher a wake hook, and installs the message box handler, the beep, the settings
 * profile and the folder sources. A call queued by another thread reaches the UI thread through an
 * eventfd whose notifier drains the dispatcher's queue; where no eventfd can be made, a queued Qt
 * call does so instead. Message boxes find their parent widget in a mutex-guarded map that
 * RegisterWidget and UnregisterWidget maintain.
 */
#include "platform/qt/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTranslator>
#include <QWidget>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatcher.h"
#include "platform/system.h"
#include "platform/window.h"

namespace platform::qt {
namespace {

std::mutex g_widgets_mutex;
// QPointer turns null when its widget is destroyed, so an entry that outlives its widget yields
// null instead of a dangling pointer.
std::map<platform::Window*, QPointer<QWidget>> g_widgets;

// Wakes the UI thread's event loop (and any nested one, such as a modal box's) to drain
// the dispatcher's queue. Another thread only writes to an eventfd: it allocates nothing
// that the UI thread frees, so the hand-over is the dispatcher's own mutex alone. The fd
// is shared with the wake hook, so a late wake never writes to a closed descriptor.
struct WakeFd {
  // Non-blocking, so the read loop in QueueWaker ends once the counter is empty instead of
  // stalling the UI thread.
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~WakeFd() {
    if (fd >= 0) close(fd);
  }
  void Wake() const {
    const uint64_t one = 1;
    // A full counter still wakes the loop: nothing to do when the write fails.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }
};

// Ties the eventfd to an event loop: a readable descriptor fires the notifier, which drains the
// queue. It must be created on the UI thread, because the notifier works in the loop of the thread
// it belongs to.
class QueueWaker : public QObject {
 public:
  explicit QueueWaker(QObject* parent) : QObject(parent), fd_(std::make_shared<WakeFd>()) {
    if (fd_->fd < 0) return;
    auto* notifier = new QSocketNotifier(fd_->fd, QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [fd = fd_] {
      uint64_t count = 0;
      // The counter is emptied before Drain, so a wake that arrives during Drain makes the
      // descriptor readable again and brings another pass. Reading after Drain could swallow that
      // wake and leave its call queued. Three wakes before one read come out as a single count of
      // 3, so several wakes may share one Drain.
      while (read(fd->fd, &count, sizeof count) == sizeof count) {
      }
      platform::UiDispatcher::Instance().Drain();
    });
  }
  std::shared_ptr<WakeFd> fd() const { return fd_; }

 private:
  std::shared_ptr<WakeFd> fd_;
};

// QSettings separates groups with slashes: section "Settings\CommPort" and name "Speed" become
// "Settings/CommPort/Speed".
QString SectionKey(const std::string& section, const std::string& name) {
  QString s = QString::fromStdString(section);
  s.replace('\\', '/');
  return s + '/' + QString::fromStdString(name);
}

}  // namespace

void RegisterWidget(platform::Window* window, QWidget* widget) {
  std::lock_guard<std::mutex> lock(g_widgets_mutex);
  g_widgets[window] = widget;
}

void UnregisterWidget(platform::Window* window) {
  std::lock_guard<std::mutex> lock(g_widgets_mutex);
  g_widgets.erase(window);
}

// The lock guards the map, not the widget: the returned pointer holds only as long as the widget
// lives.
QWidget* WidgetOf(platform::Window* window) {
  std::lock_guard<std::mutex> lock(g_widgets_mutex);
  auto it = g_widgets.find(window);
  return it == g_widgets.end() ? nullptr : it->second.data();
}

// The mutex makes a write and the status check after it one step when several threads use the
// profile.
struct QtProfile::Impl {
  QSettings settings;
  Impl(const QString& org, const QString& app) : settings(org, app) {}
  explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}
  QMutex mutex;
};

QtProfile::QtProfile(const QString& organisation, const QString& application, const QString& ini_path)
    : impl_(ini_path.isEmpty() ? new Impl(organisation, application) : new Impl(ini_path)) {}

QtProfile::~QtProfile() {
  impl_->settings.sync();
  delete impl_;
}

int QtProfile::GetInt(const std::string& section, const std::string& name, int def) {
  QMutexLocker lock(&impl_->mutex);
  QVariant v = impl_->settings.value(SectionKey(section, name));
  // A missing value and text that is no number both leave ok false and give def. An INI file keeps
  // integers as text, so a stored "42" still comes back as 42.
  bool ok = false;
  int i = v.toInt(&ok);
  return ok ? i : def;
}

bool QtProfile::WriteInt(const std::string& section, const std::string& name, int value) {
  QMutexLocker lock(&impl_->mutex);
  impl_->settings.setValue(SectionKey(section, name), value);
  // setValue may only cache the change, so true means no error so far, not that the value is on
  // disk.
  return impl_->settings.status() == QSettings::NoError;
}

std::string QtProfile::GetString(const std::string& section, const std::string& name,
                                 const std::string& def) {
  QMutexLocker lock(&impl_->mutex);
  QVariant v = impl_->settings.value(SectionKey(section, name));
  // Unlike MemoryProfile, a value written as an integer is not refused here but converted to text;
  // a missing one gives def.
  if (!v.isValid()) return def;
  return v.toString().toStdString();
}

bool QtProfile::WriteString(const std::string& section, const std::string& name,
                            const std::string& value) {
  QMutexLocker lock(&impl_->mutex);
  impl_->settings.setValue(SectionKey(section, name), QString::fromStdString(value));
  return impl_->settings.status() == QSettings::NoError;
}

bool QtProfile::GetBinary(const std::string& section, const std::string& name,
                          std::vector<uint8_t>& out) {
  QMutexLocker lock(&impl_->mutex);
  QVariant v = impl_->settings.value(SectionKey(section, name));
  if (!v.isValid()) return false;
  QByteArray b = v.toByteArray();
  out.assign(b.begin(), b.end());
  return true;
}

bool QtProfile::WriteBinary(const std::string& section, const std::string& name,
                            const std::vector<uint8_t>& value) {
  QMutexLocker lock(&impl_->mutex);
  // The explicit length keeps zero bytes inside the value.
  impl_->settings.setValue(SectionKey(section, name),
                           QByteArray(reinterpret_cast<const char*>(value.data()),
                                      static_cast<qsizetype>(value.size())));
  return impl_->settings.status() == QSettings::NoError;
}

Answer QtMessageBoxHandler::Show(Window* parent, const std::string& text, const std::string& title,
                                 Icon icon, Buttons buttons) {
  // A null parent falls back to MainWindow(); when no widget is registered for the window, the box
  // has no owner.
  QWidget* owner = WidgetOf(parent ? parent : platform::MainWindow());
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  // Keeps Qt from guessing that a text with angle brackets is rich text.
  box.setTextFormat(Qt::PlainText);
  switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons b = QMessageBox::Ok;
  switch (buttons) {
    case Buttons::Ok: b = QMessageBox::Ok; break;
    case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
  }
  box.setStandardButtons(b);
  // exec runs a nested event loop, so calls queued by other threads are still served while the box
  // is open.
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
  }
}

// Needs a live application object and must run on the thread that will run its event loop. Another
// call replaces the waker and the profile of the one before.
void InstallQtPlatform(QApplication& app, const QString& ini_path) {
  auto& d = platform::UiDispatcher::Instance();
  d.SetUiThread();
  // Queued calls from other threads are run by the event loop (and by any nested loop,
  // such as a modal box), or by a UI-thread wait.
  // The waker's notifier must go before the event dispatcher does, which the
  // application's children include: it goes as soon as the application starts to.
  static QPointer<QueueWaker> waker;
  // The pointer is null on the first call and after an earlier application took its waker along;
  // delete then does nothing.
  delete waker.data();
  waker = new QueueWaker(nullptr);
  QObject::connect(&app, &QObject::destroyed, [] {
    // The hook goes before the waker does. A wake already under way holds its own share of the
    // descriptor, so it can still finish.
    platform::UiDispatcher::Instance().SetWakeHook({});
    delete waker.data();
  });
  if (std::shared_ptr<WakeFd> fd = waker->fd(); fd->fd >= 0) {
    d.SetWakeHook([fd] { fd->Wake(); });
  } else {
    QObject* context = &app;
    d.SetWakeHook([context] {
      // The queued connection makes Drain run from the event loop, even when the wake comes from
      // the UI thread itself.
      QMetaObject::invokeMethod(context, [] { platform::UiDispatcher::Instance().Drain(); },
                                Qt::QueuedConnection);
    });
  }
  static QtMessageBoxHandler boxes;
  platform::SetMessageBoxHandler(&boxes);
  platform::SetBeepHook([](unsigned, unsigned) { QApplication::beep(); });
  // completeBaseName drops only the last suffix: "tool.v2.bin" gives "tool.v2".
  const QString application = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  static QtProfile* profile = nullptr;
  delete profile;
  profile = new QtProfile(QStringLiteral("Brevalon"), application, ini_path);
  platform::SetProfile(profile);
  platform::SetUserDataFolder((QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/Brevalon/") + application)
                                  .toStdString());
  // Asked each time: the user's folders may change while the program runs.
  platform::SetDocumentsFolderHook(
      [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(); });
  // ActiveX containment, 3-D controls and OLE/RichEdit set-up have no counterpart here.
}

QTranslator* InstallQtTranslation(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    // A translator that failed is deleted here instead of staying with the application until it
    // ends.
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace platform::qt

/*
 * Builds the page's controls from pixel rectangles and turns button clicks into operations on op_,
 * each click handler first repeating the test that greys the buttons. Results come back two ways:
 * OnUpdateTexts takes the state text from op_, and ShowIdentifier puts an identifier read by the
 * worker into the edit. The edit's change handler trims the text and mirrors it into op_.reg, so
 * StartWriteIdentifier is called without a text. The child page reaches the same operation through
 * pageProperty.device, which must be set before CreateChildPages copies pageProperty.
 */
#include "module/dlg_kadm_common.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

#include "app/main_dialog.h"
#include "config/page_commands.h"
#include "device/register_map.h"
#include "module/dlg_meas_module_config_user.h"
#include "platform/dispatcher.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/qt/text1251_filter.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Device texts end their lines with CR LF; a label breaks at the line feed.
QString DeviceText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.remove(QChar('\r'));
  return s;
}

// The size of the widest and longest state text the module can report: every answer
// of the yes/no and OK/error bits (0-5, 13) with every restart reason (bits 6-12).
QSize LongestStateText(const QFontMetrics& fm) {
  QSize size;
  for (uint32_t reason = 0; reason < 128; ++reason) {
    // The two values clear or set bits 0-5 and 13 together, and the shift puts the reason into
    // bits 6-12, so 256 states are measured. The last one is 0x203F | (127 << 6) = 0x3FFF.
    for (uint32_t answers : {0u, 0x203Fu}) {
      const QString text = DeviceText(DescribeKadmState(answers | (reason << 6)).text);
      const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
      const QRect bounds = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop, text);
      // Width and height grow independently, so the result may combine the widest text with a
      // different, tallest one. The height is at least the count of non-empty lines times the line
      // spacing.
      size = size.expandedTo(QSize(bounds.width(), std::max<int>(bounds.height(), lines.size() * fm.lineSpacing())));
      for (const QString& line : lines) size.setWidth(std::max(size.width(), fm.horizontalAdvance(line)));
    }
  }
  return size;
}

}  // namespace

CDlgKadmCommon::CDlgKadmCommon()
    : CDeviceRootPageOf(IDD_KADM_COMMON, kKadmCommonTemplateSize, kConnectedKadm, TREE_TYPE_KADM) {}

const PageClass* CDlgKadmCommon::RuntimeClass() { return PageClassOf<CDlgKadmCommon>("CDlgKadmCommon"); }

// The order matters at the end: LayOutStateGroup shifts and widens controls that already exist, so
// it follows the last placement. The signals are connected after that, so nothing done while
// building reaches a handler.
void CDlgKadmCommon::BuildControls() {
  AddExchangeGroup();
  AddProtocol(QRect(17, 26, 72, 20), QRect(92, 24, 150, 24));
  AddVersion();

  auto* stateGroup = new QGroupBox(U("Состояние устройства:"));
  Place(stateGroup, IDC_KADM_STATE_GROUP, QRect(7, 88, 552, 150));
  state_ = AddLabel("", IDC_KADM_STATE, QRect(17, 108, 380, 124));
  state_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  state_->setWordWrap(false);
  QPushButton* refresh = AddCommandButton("Обновить", IDC_KADM_REFRESH_STATE, QRect(407, 108, 144, 26));
  QPushButton* reset =
      AddCommandButton("Сбросить состояние\n       перезапуска", IDC_KADM_RESET_RESTART, QRect(407, 140, 144, 40));

  Place(new QGroupBox(U("Идентификация устройства:")), IDC_KADM_IDENT_GROUP, QRect(7, 244, 552, 54));
  AddLabel("Идентификатор:", 0, QRect(17, 266, 110, 20));
  identifier_ = new QLineEdit;
  Place(identifier_, IDC_KADM_IDENT, QRect(130, 264, 170, 24));
  QPushButton* readIdent = AddCommandButton("Прочитать", IDC_KADM_READ_IDENT, QRect(310, 263, 110, 26));
  QPushButton* writeIdent = AddCommandButton("Записать", IDC_KADM_WRITE_IDENT, QRect(427, 263, 124, 26));

  Place(new QGroupBox(U("Сервис и наладка:")), IDC_KADM_SERVICE_GROUP, QRect(7, 304, 552, 54));
  QPushButton* alarmOn = AddCommandButton("Включить выход Alarm", IDC_KADM_ALARM_ON, QRect(17, 324, 180, 26));
  QPushButton* alarmOff = AddCommandButton("Выключить выход Alarm", IDC_KADM_ALARM_OFF, QRect(207, 324, 180, 26));

  AddChildList(QRect(7, 364, 552, 99));
  LayOutStateGroup(stateGroup, refresh, reset);

  connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshState(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetRestartState(); });
  connect(readIdent, &QPushButton::clicked, this, [this] { OnReadIdentifier(); });
  connect(writeIdent, &QPushButton::clicked, this, [this] { OnWriteIdentifier(); });
  connect(alarmOn, &QPushButton::clicked, this, [this] { OnAlarmOn(); });
  connect(alarmOff, &QPushButton::clicked, this, [this] { OnAlarmOff(); });
  connect(identifier_, &QLineEdit::textChanged, this, [this] { OnIdentifierChanged(); });
}

void CDlgKadmCommon::LayOutStateGroup(QGroupBox* group, QPushButton* refresh, QPushButton* reset) {
  // The state text over its two buttons, laid out by the group: the text has the room of
  // the longest one the module reports and the group's whole width, so that no line runs
  // under a button; the buttons keep their template sizes, at the group's right.
  state_->setMinimumSize(LongestStateText(state_->fontMetrics()));
  state_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  for (QPushButton* b : {refresh, reset}) {
    // The size set from the template rectangle becomes the minimum; with the fixed policy alone
    // the layout would go by the button's size hint.
    b->setMinimumSize(b->size());
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  auto* grid = new QGridLayout(group);
  // The text spans all three columns. Column 0 of the button row is empty and takes the spare
  // width, which pushes the buttons right. The layout also makes the three widgets children of the
  // group, so the loop over the page's children below does not meet them.
  grid->addWidget(state_, 0, 0, 1, 3);
  grid->addWidget(refresh, 1, 1, Qt::AlignTop);
  grid->addWidget(reset, 1, 2, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(0, 1);
  // The group never gets smaller than its layout; where the template is too small for it,
  // the group and the page grow, the stretched controls as wide as the group and what lies
  // below it lower by the height it takes more.
  const QRect before = group->geometry();
  const QSize need = group->minimumSizeHint();
  group->setMinimumSize(need);
  // A growth of 0 means the template has room enough. For a group 552 by 150, a need of 600 by 200
  // gives 48 wider and 50 taller.
  const int wider = std::max(0, need.width() - before.width());
  const int taller = std::max(0, need.height() - before.height());
  if (!wider && !taller) return;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // The group itself is resized after the loop, from the geometry saved before it.
    if (!w || w->isWindow() || w == group) continue;
    if (w == HorizontalBar() || w == VerticalBar()) continue;
    // QRect::bottom() is top + height - 1, so a group at y 88 and 150 high ends at 237. The
    // identification group at 244 is moved down, while controls above that edge keep their place.
    if (w->y() >= before.bottom()) w->move(w->pos() + QPoint(0, taller));
    // Only controls with exactly the group's left edge and width are widened, such as the service
    // group and the child list (x 7, width 552). A control meant to follow the group has to match
    // both numbers.
    if (w->x() == before.x() && w->width() == before.width()) w->resize(w->size() + QSize(wider, 0));
  }
  group->resize(before.size() + QSize(wider, taller));
  // The recorded template size grows by the same amount as the page, so the two stay in step.
  SetTemplateSize(TemplateSize() + QSize(wider, taller));
  resize(size() + QSize(wider, taller));
}

// The child page receives a copy of pageProperty and casts this pointer back to the operation, so
// both pages work on one object.
void CDlgKadmCommon::FillPageProperty() { pageProperty.device = &op_; }

void CDlgKadmCommon::CreateChildPages() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  AddPageRequest r;
  r.select = 1;
  r.insertAfter = TVI_LAST;
  r.property = pageProperty;
  r.runtimeClass = CDlgMeasModuleConfigUser::RuntimeClass();
  r.title = kMeasModuleConfigTitle;
  r.templateId = IDD_MEAS_MODULE_CONFIG;
  r.parentPage = this;
  // A refused request leaves configPage_ null, and ChildPages then returns an empty list. The lock
  // covers both assignments because ChildPages may run on another thread.
  if (CDlgParentWithMyProperty* page = dlg->RequestAddPage(r)) {
    std::lock_guard<std::mutex> lock(childLock_);
    childPages.push_back(page);
    configPage_ = page;
  }
}

std::vector<ChildPage> CDlgKadmCommon::ChildPages() {
  std::lock_guard<std::mutex> lock(childLock_);
  if (!configPage_) return {};
  return {ChildPage{ChildPageKind::MeasModuleConfig, configPage_}};
}

std::vector<int> CDlgKadmCommon::StretchedControls() const {
  // The state text is laid out by its group.
  return {IDC_EXCHANGE_GROUP, IDC_KADM_STATE_GROUP, IDC_KADM_SERVICE_GROUP, IDC_VERSION};
}

intptr_t CDlgKadmCommon::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Ends here with 0 and is not passed on to the base class.
  if (msg == UM_KADM_FILTERS_READ) return 0;
  return CDeviceRootPage::OnMessage(msg, wParam, lParam);
}

// Runs the same update function as OnUpdateCommand on a temporary CmdUI, so a click and the
// greying of its button follow one rule. The handlers ask again because the state may have changed
// since the buttons were last updated.
bool CDlgKadmCommon::DeviceCommandEnabled() {
  CmdUI cmd;
  OnUpdateDeviceCommand(*this, cmd, kConnectedKadm);
  return cmd.enabled;
}

bool CDlgKadmCommon::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_KADM_REFRESH_STATE:
    case IDC_KADM_RESET_RESTART:
    case IDC_KADM_READ_IDENT:
    case IDC_KADM_WRITE_IDENT:
    case IDC_KADM_ALARM_ON:
    case IDC_KADM_ALARM_OFF: OnUpdateDeviceCommand(*this, cmd, kConnectedKadm); return true;
    default: return CDeviceRootPage::OnUpdateCommand(cmd);
  }
}

void CDlgKadmCommon::UpdateCommandStates() {
  // The edit is not a command button, so OnUpdateCommand does not cover it and it is switched here
  // by the same test. Without a link it keeps its present state.
  if (OwnerLink(*this)) identifier_->setEnabled(DeviceCommandEnabled());
  CDeviceRootPage::UpdateCommandStates();
}

void CDlgKadmCommon::OnUpdateTexts() {
  CDeviceRootPage::OnUpdateTexts();
  if (!OwnerLink(*this)) return;
  // The text is passed as a lambda, so op_.state_text is read when DeviceTextNow calls it and not
  // when the argument is built.
  SetTextIfChanged(state_, DeviceTextNow(state_, [this] { return DeviceText(op_.state_text); }));
}

void CDlgKadmCommon::OnRefreshState() {
  if (DeviceCommandEnabled()) op_.StartReadState();
}

void CDlgKadmCommon::OnResetRestartState() {
  if (DeviceCommandEnabled()) op_.StartStartupCommand(0);
}

void CDlgKadmCommon::OnReadIdentifier() {
  if (DeviceCommandEnabled()) op_.StartOperationCode(KADM_OP_READ_IDENTIFIER);
}

void CDlgKadmCommon::OnWriteIdentifier() {
  // No text is passed: OnIdentifierChanged has already stored each accepted text in op_.reg.
  if (DeviceCommandEnabled()) op_.StartWriteIdentifier();
}

void CDlgKadmCommon::OnAlarmOn() {
  // Switching on passes 0 and switching off passes 1, so the argument does not read as an on/off
  // flag.
  if (DeviceCommandEnabled()) op_.StartServiceCommand(0);
}

void CDlgKadmCommon::OnAlarmOff() {
  if (DeviceCommandEnabled()) op_.StartServiceCommand(1);
}

// Works by repetition: each pass that finds a fault shortens the text and calls the method again,
// and only a text that passes both tests reaches the register image.
void CDlgKadmCommon::OnIdentifierChanged() {
  const QString text = identifier_->text();
  // A character the field cannot hold is refused; its removal raises the next change.
  const int bad = ui::FirstNot1251(text);
  if (bad >= 0) {
    // With the edit's signals blocked, setText raises no change, so the explicit call below is the
    // one that handles the shortened text.
    const QSignalBlocker block(identifier_);
    const int caret = identifier_->cursorPosition();
    identifier_->setText(ui::Drop1stNot1251(text));
    // setText moves the cursor to the end, so the position saved before it is put back. It moves
    // one left if the dropped character stood before it: with bad = 2, a caret at 3 goes to 2.
    identifier_->setCursorPosition(caret > bad ? caret - 1 : caret);
    OnIdentifierChanged();
    return;
  }
  const std::string utf8 = text.toStdString();
  // The length is counted in characters and not in bytes of the UTF-8 string, where a Cyrillic
  // letter takes two.
  if (static_cast<int>(text1251::Length(utf8)) > kKadmIdentifierChars) {
    QString cut = text;
    int caret = identifier_->cursorPosition();
    // While the user types, the character left of the caret goes, not the last one. With 15
    // characters, one more typed at position 5 puts the caret at 6; index 5 is removed and the
    // caret returns to 5. A longer paste loses one character per pass until it fits.
    if (identifier_->hasFocus() && caret > 0) {
      cut.remove(caret - 1, 1);
      --caret;
    } else {
      // Without focus, or with the caret at the start, there is no freshly typed character to take
      // back, so the end is cut off.
      cut = QString::fromStdString(text1251::Truncate(utf8, kKadmIdentifierChars));
      caret = int(cut.size());
    }
    {
      const QSignalBlocker block(identifier_);
      identifier_->setText(cut);
      identifier_->setCursorPosition(caret);
    }
    OnIdentifierChanged();
    return;
  }
  text1251::WriteField(op_.reg.at(kadm::kIdentifier), kadm::kIdentifierSize, utf8, true);
}

void CDlgKadmCommon::ShowIdentifier(const uint8_t* identifier16) {
  // The 16th byte is taken as the end.
  const std::string text = text1251::ReadField(identifier16, kKadmIdentifierChars);
  // Invoke makes the worker wait until the edit is filled. If the text differs from the one shown,
  // setText runs OnIdentifierChanged, so the register image is rewritten from the edit before
  // Invoke returns.
  platform::UiDispatcher::Instance().Invoke([this, text] { identifier_->setText(QString::fromStdString(text)); });
}

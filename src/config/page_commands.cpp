/*
 * Builds the pages' toolbars, works out when the link commands are enabled and fills the numbered
 * child lists. A page creates its bar once, with pictures drawn in code instead of loaded. After
 * that, each idle message runs through OnKickIdle, which asks the page's OnUpdateCommand about the
 * buttons and sends the message on to the child pages. The update rules read the link's connected
 * kind and running flag through the page's owner. Without a link they hand back the state already
 * on screen. The only state that changes between calls is the icon cache in ToolBarImage.
 */
#include "config/page_commands.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <map>

#include "app/main_dialog.h"
#include "common/messages.h"
#include "ui/page_model.h"
#include "ui/qt/page_toolbar.h"

namespace {

// The framework's standard toolbar id.
constexpr int kStandardToolBarId = 0xE800;

struct CommandText {
  int id;
  const char* text;
};

// Separator ids have no entry, so CommandString gives an empty string for them. In these entries
// both halves read the same, so the status text and the tool tip do not differ.
constexpr CommandText kStringTable[] = {
    {ID_DISCONNECT, "Разорвать связь\nРазорвать связь"},
    {ID_STOP_PROCESS, "Остановить процесс\nОстановить процесс"},
    {ID_RM740_CONNECT, "Установить связь\nУстановить связь"},
    {ID_RM740_DISCONNECT, "Разорвать связь\nРазорвать связь"},
    {ID_RM740_STOP_PROCESS, "Остановить процесс\nОстановить процесс"},
};

// Also the key of the icon cache in ToolBarImage. A new value needs its case in Draw, or its
// pixmap stays fully transparent.
enum class Picture { Connect, Disconnect, Stop };

// Two halves of a plug, joined or apart.
void DrawPlug(QPainter& p, bool joined) {
  // Joined, the halves span x 6 to 13 and 17 to 24 and the pins bridge the 4 pixels between them.
  // Apart, each half shrinks by 2.5 to a width of 4.5: the left ends at 10.5, its pins at 14.5,
  // and the right starts at 19.5, which leaves 5 pixels open. Dividing by 2.0 keeps the half
  // pixels that integer division would drop.
  const int gap = joined ? 0 : 5;
  const QColor body = joined ? QColor(30, 140, 40) : QColor(110, 110, 110);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.drawLine(QPointF(0.5, 8), QPointF(6, 8));
  p.drawLine(QPointF(24, 8), QPointF(29.5, 8));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(6, 4, 7 - gap / 2.0, 8), 1.5, 1.5);
  p.drawRoundedRect(QRectF(17 + gap / 2.0, 4, 7 - gap / 2.0, 8), 1.5, 1.5);
  // The pins of the left half.
  p.drawLine(QPointF(13 - gap / 2.0, 6), QPointF(17 - gap / 2.0, 6));
  p.drawLine(QPointF(13 - gap / 2.0, 10), QPointF(17 - gap / 2.0, 10));
  // Drawn last so that the red stroke lies over the plug.
  if (!joined) {
    p.setPen(QPen(QColor(210, 30, 30), 2));
    p.drawLine(QPointF(12, 1), QPointF(18, 15));
  }
}

void DrawStop(QPainter& p) {
  QPainterPath octagon;
  // 0.4142 is tan 22.5°, which makes the octagon regular: k is about 3.11, so the straight sides
  // are 2k = 6.21 long and the slanted ones (r - k) * 1.414 = 6.21. With r = 7.5 around y = 8 the
  // shape runs from 0.5 to 15.5 and, with its 1 pixel outline, just fills the 16 pixel height.
  const double cx = 15, cy = 8, r = 7.5, k = r * 0.4142;
  octagon.moveTo(cx - k, cy - r);
  octagon.lineTo(cx + k, cy - r);
  octagon.lineTo(cx + r, cy - k);
  octagon.lineTo(cx + r, cy + k);
  octagon.lineTo(cx + k, cy + r);
  octagon.lineTo(cx - k, cy + r);
  octagon.lineTo(cx - r, cy + k);
  octagon.lineTo(cx - r, cy - k);
  octagon.closeSubpath();
  p.setPen(QPen(QColor(120, 0, 0), 1));
  p.setBrush(QColor(215, 35, 30));
  p.drawPath(octagon);
  // Without a pen the white bar keeps its exact 9 x 2.2 size, centred on x = 15.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10.5, 7, 9, 2.2));
}

QPixmap Draw(Picture what, bool enabled) {
  QPixmap pm(30, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (what) {
    case Picture::Connect: DrawPlug(p, true); break;
    case Picture::Disconnect: DrawPlug(p, false); break;
    case Picture::Stop: DrawStop(p); break;
  }
  // Painting must end before the pixmap is copied out or converted to an image.
  p.end();
  if (enabled) return pm;
  // Greyed form for a disabled button.
  QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Squeezes the brightness into 150 to 213: black becomes 150, white 150 + 255 / 4 = 213.
      // Alpha is halved as well, so opaque pixels drop to 127 and the transparent background stays
      // transparent.
      const int g = 150 + qGray(c.rgb()) / 4;
      img.setPixelColor(x, y, QColor(g, g, g, c.alpha() / 2));
    }
  return QPixmap::fromImage(img);
}

}  // namespace

std::string CommandString(int commandId) {
  for (const CommandText& c : kStringTable)
    if (c.id == commandId) return c.text;
  return std::string();
}

std::string OnToolTipText(int commandId) { return ui::ToolTipFromCommandString(CommandString(commandId)); }

// The resource and index are first resolved to a picture and the cache is keyed by that picture,
// so image 0 of the page toolbar and image 1 of the root toolbar share one icon. An unlisted pair
// gives an empty icon.
QIcon ToolBarImage(int resourceId, int index) {
  static const std::map<std::pair<int, int>, Picture> images = {
      {{IDR_PAGE_TOOLBAR, 0}, Picture::Disconnect}, {{IDR_PAGE_TOOLBAR, 1}, Picture::Stop},
      {{IDR_RM740_TOOLBAR, 0}, Picture::Connect},   {{IDR_RM740_TOOLBAR, 1}, Picture::Disconnect},
      {{IDR_RM740_TOOLBAR, 2}, Picture::Stop},
  };
  auto it = images.find({resourceId, index});
  if (it == images.end()) return QIcon();
  // Drawn once: every page's toolbar shares the same pictures (user-interface thread only).
  // Kept to the end of the process, past the application object.
  static auto* drawn = new std::map<Picture, QIcon>;
  auto done = drawn->find(it->second);
  if (done != drawn->end()) return done->second;
  QIcon icon;
  // Supplying both modes makes Qt show the greyed drawing for a disabled button instead of
  // deriving one from the normal picture.
  icon.addPixmap(Draw(it->second, true), QIcon::Normal);
  icon.addPixmap(Draw(it->second, false), QIcon::Disabled);
  drawn->emplace(it->second, icon);
  return icon;
}

CPageToolBar* CreateToolBarWithButtons(CDlgParentWithMyProperty& page, int resourceId,
                                       const std::vector<PageToolBarButton>& buttons) {
  // The bar has to be a direct child of the page, because OnKickIdle looks for toolbars only at
  // that level.
  auto* bar = new CPageToolBar(&page);
  bar->setObjectName(QString::number(kStandardToolBarId));
  bar->setProperty("resourceId", resourceId);
  bar->setIconSize(QSize(30, 16));
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->setAutoFillBackground(false);
  for (const PageToolBarButton& b : buttons) {
    // A separator gets an object name but no command id property, so the idle update passes over
    // it. Its caption is not used.
    if (b.image < 0) {
      QAction* sep = bar->addSeparator();
      sep->setObjectName(QString::number(b.commandId));
      continue;
    }
    QAction* a = bar->AddCommand(b.commandId, ToolBarImage(resourceId, b.image), CommandString(b.commandId));
    // The caption replaces the button text after AddCommand, so the short label stands under the
    // icon and not the two-part command string.
    a->setText(QString::fromUtf8(b.caption));
  }
  bar->adjustSize();
  // Measured after the buttons are in, since icons and captions decide the height. The bar is at
  // least as wide as the template: a hint of 260 on a 400 wide template gives 400.
  const QSize hint = bar->sizeHint();
  const int height = hint.height();
  bar->setGeometry(0, 0, std::max(hint.width(), page.TemplateSize().width()), height);
  // The controls move down by the space the bar takes; the page grows by as much.
  for (QObject* o : page.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Skips children that are not widgets, the bar itself, and separate windows, whose position is
    // not relative to the page.
    if (!w || w == bar || w->isWindow()) continue;
    if (w == page.HorizontalBar() || w == page.VerticalBar()) continue;
    w->move(w->pos() + QPoint(0, height));
  }
  // Both sizes must grow by the distance the controls moved, or the lowest ones would be cut off.
  // With a 44 pixel bar a 500 x 300 template becomes 500 x 344 and a control at y = 10 sits at y =
  // 54.
  page.SetTemplateSize(page.TemplateSize() + QSize(0, height));
  page.resize(page.size() + QSize(0, height));
  bar->show();
  return bar;
}

CPageToolBar* CreatePageToolBar(CDlgParentWithMyProperty& page) {
  return CreateToolBarWithButtons(page, IDR_PAGE_TOOLBAR,
                                  {{ID_DISCONNECT, 0, "Разорвать связь"},
                                   {ID_STOP_PROCESS, 1, "Остановить процесс"},
                                   {ID_TOOLBAR_SEPARATOR_2, -1, ""}});
}

// The image numbers are per resource: 0 is the connect picture here but the disconnect picture in
// the page toolbar. Each number needs its entry in ToolBarImage.
CPageToolBar* CreateRootPageToolBar(CDlgParentWithMyProperty& page) {
  return CreateToolBarWithButtons(page, IDR_RM740_TOOLBAR,
                                  {{ID_RM740_CONNECT, 0, "Установить связь"},
                                   {ID_TOOLBAR_SEPARATOR_1, -1, ""},
                                   {ID_RM740_DISCONNECT, 1, "Разорвать связь"},
                                   {ID_RM740_STOP_PROCESS, 2, "Остановить процесс"},
                                   {ID_TOOLBAR_SEPARATOR_2, -1, ""}});
}

CMainDialog* OwnerDialog(const CDlgParentWithMyProperty& page) { return MainDialogOf(page.pageProperty.owner); }

// The cast gives null both for a missing owner and for an owner that is not a CModbusManager, so
// callers must test the result.
CModbusManager* OwnerLink(const CDlgParentWithMyProperty& page) {
  return dynamic_cast<CModbusManager*>(page.pageProperty.owner);
}

namespace {

// The toolbar's idle update with the flag cleared that would disable buttons without a
// handler: a button follows its update handler and keeps its state when it has none.
void IdleUpdateToolBar(CPageToolBar* bar, CDlgParentWithMyProperty& page) {
  // Buttons of a hidden bar keep their last state until an idle pass finds the bar visible.
  if (!bar->isVisible() || !bar->parentWidget()) return;
  for (QAction* a : bar->actions()) {
    const QVariant id = a->property(kCommandIdProperty);
    if (!id.isValid()) continue;
    CmdUI cmd;
    cmd.id = id.toInt();
    // The button's present state is filled in first, so a handler that sets only one of the two
    // values leaves the other unchanged.
    cmd.enabled = a->isEnabled();
    cmd.checked = a->isChecked();
    if (!page.OnUpdateCommand(cmd)) continue;
    a->setEnabled(cmd.enabled);
    if (a->isCheckable()) a->setChecked(cmd.checked);
  }
}

}  // namespace

int OnKickIdle(CDlgParentWithMyProperty& page) {
  for (CPageToolBar* bar : page.findChildren<CPageToolBar*>(Qt::FindDirectChildrenOnly)) IdleUpdateToolBar(bar, page);
  // Walks a copy, so a handler that changes the page's child list does not disturb the loop.
  const std::vector<CMyProperty*> children = page.childPages;
  for (CMyProperty* c : children) {
    if (!c) continue;
    // The dialog test comes first so that a child dialog without a window is left out and does not
    // fall through to the plain widget branch.
    if (auto* child = dynamic_cast<CDlgParentWithMyProperty*>(c)) {
      if (child->HasWindow()) child->SendMessage(WM_KICKIDLE, 0, 0);
    } else if (dynamic_cast<QWidget*>(c)) {
      c->SendMessage(WM_KICKIDLE, 0, 0);
    }
  }
  return 0;
}

void OnDisconnect(CDlgParentWithMyProperty& page) {
  if (CModbusManager* link = OwnerLink(page)) link->BreakConnection();
}

void OnUpdateDisconnect(const CDlgParentWithMyProperty& page, CmdUI& cmd, int connectedKind) {
  // With connectedKind 5 and a link reporting 1 the command is disabled. Without a link the state
  // on screen is written back, which changes nothing.
  if (CModbusManager* link = OwnerLink(page)) cmd.enabled = link->m_connectedKind.load() == connectedKind;
  else cmd.enabled = CommandEnabledNow(page, cmd.id);
}

// The stop goes through the main dialog, while its update rule below asks the link directly.
void OnStopProcess(CDlgParentWithMyProperty& page) {
  if (CMainDialog* dlg = OwnerDialog(page)) dlg->StopProcess();
}

void OnUpdateStopProcess(const CDlgParentWithMyProperty& page, CmdUI& cmd) {
  if (CModbusManager* link = OwnerLink(page)) cmd.enabled = link->m_running.load() != 0;
  else cmd.enabled = CommandEnabledNow(page, cmd.id);
}

// Both conditions must hold: a matching device with a running worker is disabled, and so is an
// idle link connected to another kind.
void OnUpdateDeviceCommand(const CDlgParentWithMyProperty& page, CmdUI& cmd, int connectedKind) {
  if (CModbusManager* link = OwnerLink(page))
    cmd.enabled = link->m_running.load() == 0 && link->m_connectedKind.load() == connectedKind;
  else cmd.enabled = CommandEnabledNow(page, cmd.id);
}

// Searches toolbars at every depth below the page, then buttons that carry a command id property.
// The first match decides.
bool CommandEnabledNow(const CDlgParentWithMyProperty& page, int commandId) {
  for (CPageToolBar* bar : page.findChildren<CPageToolBar*>())
    if (QAction* a = bar->CommandAction(commandId)) return a->isEnabled();
  for (QAbstractButton* b : page.findChildren<QAbstractButton*>()) {
    const QVariant id = b->property(kCommandIdProperty);
    if (id.isValid() && id.toInt() == commandId) return b->isEnabled();
  }
  return true;
}

// The row is used directly as the index into childPages, so list and children must be in the same
// order. With three children, rows 0 to 2 are accepted and -1 or 3 is refused.
bool SelectCurrentChildPage(CDlgParentWithMyProperty& page, int currentRow) {
  if (currentRow < 0 || currentRow >= static_cast<int>(page.childPages.size())) return false;
  CMainDialog* dlg = OwnerDialog(page);
  if (!dlg) return false;
  dlg->RequestSelectPage(dynamic_cast<CDlgParentWithMyProperty*>(page.childPages[currentRow]));
  return true;
}

void OnShowListPage(QAbstractItemView* list, int currentRow) {
  if (!list || currentRow == -1 || !list->model()) return;
  const QModelIndex index = list->model()->index(currentRow, 0);
  // A remembered row that no longer exists, such as row 4 of a three-row list, selects nothing.
  if (!index.isValid()) return;
  list->setCurrentIndex(index);
  if (QItemSelectionModel* s = list->selectionModel())
    s->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list->setFocus();
}

void SetUpChildList(QTableWidget* list, int firstColumnWidth) {
  if (!list) return;
  list->clearContents();
  list->setRowCount(0);
  // The labels create the header items that the next lines align. The table must already have its
  // two columns, since they are not added here.
  list->setHorizontalHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Наименование")});
  list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
  list->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->setColumnWidth(0, firstColumnWidth);
  list->setColumnWidth(1, 200);
  list->verticalHeader()->hide();
  // Stretching is off so that the name column keeps the width FitChildListColumns computes.
  list->horizontalHeader()->setStretchLastSection(false);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
}

void FitChildListColumns(QTableWidget* list, int firstColumnWidth) {
  if (!list) return;
  list->setColumnWidth(0, firstColumnWidth);
  // A 400 wide list with a 30 wide number column gives 365. The lower bound of 0 covers a list
  // narrower than the number column.
  list->setColumnWidth(1, std::max(0, list->width() - firstColumnWidth - 5));
}

void AppendChildListRow(QTableWidget* list, const QString& title) {
  if (!list) return;
  const int row = list->rowCount();
  list->insertRow(row);
  // The number is stored as plain text, so after a row is removed the later rows keep their old
  // numbers until someone rewrites them.
  auto* number = new QTableWidgetItem(QString::number(row + 1));
  number->setTextAlignment(Qt::AlignCenter);
  auto* name = new QTableWidgetItem(title);
  for (QTableWidgetItem* item : {number, name}) item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  // The row must exist before its items are set; the table then owns them.
  list->setItem(row, 0, number);
  list->setItem(row, 1, name);
}

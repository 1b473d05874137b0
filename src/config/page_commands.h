#pragma once
// The link commands that the controller's pages share: the page toolbar with
// "Разорвать связь" and "Остановить процесс", its tool tips, the idle update that
// enables the buttons and passes itself on to the child pages, the disconnect and stop
// commands with their update rules, the rule of the commands that need a connected,
// idle controller, and the selection of the child page of a list row.
//
// Every handler acts only when the page's PageProperty.owner is set and reaches the
// link through that owner; without an owner an update handler leaves the command's
// state as it is.
#include <string>
#include <vector>

#include "link/modbus_manager.h"
#include "ui/qt/page_base.h"

class QAbstractItemView;
class QTableWidget;
class QString;
class QIcon;
class CMainDialog;
class CModbusManager;
class CPageToolBar;

// Commands of the page toolbar (resource 251).
inline constexpr int ID_DISCONNECT = 32796;
inline constexpr int ID_STOP_PROCESS = 32790;
// Commands of the controller root page's toolbar (resource 219).
inline constexpr int ID_RM740_CONNECT = 32782;
inline constexpr int ID_RM740_DISCONNECT = 32783;
inline constexpr int ID_RM740_STOP_PROCESS = 32784;
// Separators.
inline constexpr int ID_TOOLBAR_SEPARATOR_1 = 32810;
inline constexpr int ID_TOOLBAR_SEPARATOR_2 = 32811;

// Toolbar resources: their images are 30 x 16 pixels.
inline constexpr int IDR_PAGE_TOOLBAR = 251;
inline constexpr int IDR_RM740_TOOLBAR = 219;

// The string table entry of a command ("status text\ntool tip"); empty when there is none.
std::string CommandString(int commandId);
// Tool tip of a command or control: the part after the first line feed of its string,
// at most 80 characters; empty when the string has no line feed.
std::string OnToolTipText(int commandId);

// One button of a page toolbar: a command with an image of its resource and a caption,
// or a separator (image -1).
struct PageToolBarButton {
  int commandId;
  int image;
  const char* caption;
};

// Image `index` of a toolbar resource (30 x 16).
QIcon ToolBarImage(int resourceId, int index);

// Creates a flat toolbar at the top of the page with the given buttons, moves every
// other child of the page down by the height the bar takes and makes the page (its
// template size and its window) taller by the same amount. Call it before the page
// base's OnInitDialog, so that the page's full size includes the bar.
CPageToolBar* CreateToolBarWithButtons(CDlgParentWithMyProperty& page, int resourceId,
                                       const std::vector<PageToolBarButton>& buttons);
// The page toolbar of the container, the list, section and service pages: "Разорвать
// связь" (32796), "Остановить процесс" (32790) and a separator (32811).
CPageToolBar* CreatePageToolBar(CDlgParentWithMyProperty& page);
// The toolbar of a device's root page (the controller's and the module's): "Установить
// связь", a separator, "Разорвать связь", "Остановить процесс" and a separator.
CPageToolBar* CreateRootPageToolBar(CDlgParentWithMyProperty& page);

// The main dialog and the link behind the page's owner; null without an owner.
CMainDialog* OwnerDialog(const CDlgParentWithMyProperty& page);
CModbusManager* OwnerLink(const CDlgParentWithMyProperty& page);

// WM_KICKIDLE: the page's toolbars follow their update handlers, then every child page
// that has a window gets WM_KICKIDLE. Returns 0.
int OnKickIdle(CDlgParentWithMyProperty& page);
inline int ForwardKickIdle(CDlgParentWithMyProperty& page) { return OnKickIdle(page); }

// Breaks the connection (CModbusManager::BreakConnection).
void OnDisconnect(CDlgParentWithMyProperty& page);
// Enabled while the link's connected kind is the page's device's: the controller's (5)
// or, on the module pages, a module's (1).
void OnUpdateDisconnect(const CDlgParentWithMyProperty& page, CmdUI& cmd, int connectedKind = kConnectedRm740);
// The main dialog's stop.
void OnStopProcess(CDlgParentWithMyProperty& page);
// Enabled exactly while the link's worker runs (its running flag).
void OnUpdateStopProcess(const CDlgParentWithMyProperty& page, CmdUI& cmd);
// Enabled when no operation runs and the page's device (the controller, or a module with
// kConnectedKadm) is connected.
void OnUpdateDeviceCommand(const CDlgParentWithMyProperty& page, CmdUI& cmd, int connectedKind = kConnectedRm740);

// The enabled state a command of the page shows now (its toolbar button or its command
// button); true when the page has neither.
bool CommandEnabledNow(const CDlgParentWithMyProperty& page, int commandId);

// When 0 <= currentRow < the page's child count and the page has an owner: asks the main
// dialog to select the child page of that row. True when it asked.
bool SelectCurrentChildPage(CDlgParentWithMyProperty& page, int currentRow);
// The page is being shown: a current row other than -1 is selected and focused in the list.
void OnShowListPage(QAbstractItemView* list, int currentRow);

// The child list of a page with numbered rows: emptied, columns "№" (centred, the given
// width) and "Наименование" (200), grid lines and single full-row selection.
void SetUpChildList(QTableWidget* list, int firstColumnWidth);
// The number column keeps its width; the name column takes the rest of the list's width.
void FitChildListColumns(QTableWidget* list, int firstColumnWidth);
// Appends a row: its number (the row count plus 1, centred) and the title.
void AppendChildListRow(QTableWidget* list, const QString& title);

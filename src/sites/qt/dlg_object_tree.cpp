/*
 * Shows nodes and their devices as a tree under one root and lets the user add, change, delete and
 * finally choose a device. The tree has no links to the records: an item's position among its
 * siblings is the index of its record in list_ or in the node's devices, so both sides must change
 * together and in the same order. OnSelectionChanged keeps current_ and level_ up to date, and the
 * button handlers and accept act on these two. Edits go into the caller's list at once, while OK
 * only records which device was chosen.
 */
#include "sites/qt/dlg_object_tree.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/window.h"
#include "sites/qt/dlg_node_edit.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Level 0 is the root or no item, 1 a node, 2 a device. The tree is never deeper, so an item whose
// parent is not the root must be a device.
int LevelOf(QTreeWidgetItem* item, QTreeWidgetItem* root) {
  if (!item || item == root) return 0;
  return item->parent() == root ? 1 : 2;
}

}  // namespace

CDlgObjectTree::CDlgObjectTree(CNodeList& list, QWidget* parent) : QDialog(parent), list_(list) {
  setObjectName("106");  // its template
  setWindowTitle(U("Список объектов и контроллеров"));
  tree_ = new QTreeWidget;
  tree_->setObjectName("1010");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  add_ = new QPushButton(U("Добавить"));
  add_->setObjectName("1123");
  change_ = new QPushButton(U("Изменить"));
  change_->setObjectName("1003");
  delete_ = new QPushButton(U("Удалить"));
  delete_->setObjectName("1108");
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one of
  // these instead of OK.
  for (QPushButton* b : {add_, change_, delete_}) b->setAutoDefault(false);
  detailsLabel_ = new QLabel;
  detailsLabel_->setObjectName("1029");
  // Names and comments are typed by users; plain text keeps characters such as < from being read
  // as markup.
  detailsLabel_->setTextFormat(Qt::PlainText);
  detailsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detailsLabel_->setWordWrap(true);
  detailsLabel_->setMinimumWidth(220);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  buttons->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
  auto* side = new QVBoxLayout;
  side->addWidget(add_);
  side->addWidget(change_);
  side->addWidget(delete_);
  side->addWidget(detailsLabel_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(tree_, 1);
  row->addLayout(side);
  auto* top = new QVBoxLayout(this);
  top->addLayout(row);
  top->addWidget(buttons);
  resize(560, 420);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, &CDlgObjectTree::OnAdd);
  connect(change_, &QPushButton::clicked, this, &CDlgObjectTree::OnChange);
  connect(delete_, &QPushButton::clicked, this, &CDlgObjectTree::OnDelete);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
  // The click has already made the item current, so level_ describes the item that was
  // double-clicked. Only a device closes the dialog; on other levels accept would just show its
  // message.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (level_ == 2) accept();
  });
  // Comes last because it uses the widgets, and its setCurrentItem call already runs the selection
  // handler connected above.
  OnInitDialog();
}

// ShowIndicator draws the expander even when there are no children, so it has to be taken back
// when the last child is deleted.
void CDlgObjectTree::MarkChildren(QTreeWidgetItem* item, bool has) {
  item->setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The item is appended as the last child of the root, so its position is right only if node is the
// last record or the records are added in list order. Devices are not added here.
QTreeWidgetItem* CDlgObjectTree::AddNodeItem(CNodeRecord* node) {
  auto* item = new QTreeWidgetItem(root_, {Q(FieldText(node->data.name))});
  item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  MarkChildren(item, !node->devices.empty());
  MarkChildren(root_, true);
  return item;
}

// Appends as well, so dev must be the last device of the node or the devices must be added in
// order.
QTreeWidgetItem* CDlgObjectTree::AddDeviceItem(QTreeWidgetItem* nodeItem, const CNodeDevice& dev) {
  auto* item = new QTreeWidgetItem(nodeItem, {Q(FieldText(dev.data.name))});
  item->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
  MarkChildren(nodeItem, true);
  return item;
}

void CDlgObjectTree::OnInitDialog() {
  root_ = new QTreeWidgetItem(tree_, {U("Все объекты")});
  root_->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  MarkChildren(root_, list_.GetSize() > 0);
  QTreeWidgetItem* chosen = nullptr;
  for (int i = 0; i < list_.GetSize(); ++i) {
    CNodeRecord* node = list_.GetAt(i);
    QTreeWidgetItem* nodeItem = AddNodeItem(node);
    for (const CNodeDevice& dev : node->devices) {
      QTreeWidgetItem* devItem = AddDeviceItem(nodeItem, dev);
      // Both marks must be set, as devices of a node that is not selected may still carry theirs.
      // The first such pair wins.
      if (node->data.selected == 1 && dev.data.selected == 1 && !chosen) chosen = devItem;
    }
    if (node->data.selected == 1) nodeItem->setExpanded(true);
  }
  root_->setExpanded(true);
  // Gives the handlers a valid state before any selection signal arrives.
  current_ = root_;
  level_ = 0;
  tree_->setCurrentItem(chosen ? chosen : root_);
  // Called directly too, because setCurrentItem emits no signal if the item was already current,
  // and the buttons and details must be set in any case.
  OnSelectionChanged();
}

// nodeItem must be a direct child of the root; for a device, pass its parent. Any other item gives
// index -1.
CNodeRecord* CDlgObjectTree::NodeOf(QTreeWidgetItem* nodeItem) const {
  return list_.GetAt(root_->indexOfChild(nodeItem));
}

// Rereads everything from the records, so handlers also call it after an edit that leaves the
// selection where it was. With no current item it falls back to the root, which keeps current_
// from being null.
void CDlgObjectTree::OnSelectionChanged() {
  current_ = tree_->currentItem() ? tree_->currentItem() : root_;
  level_ = LevelOf(current_, root_);
  add_->setEnabled(level_ != 2);
  change_->setEnabled(level_ != 0);
  delete_->setEnabled(level_ != 0);
  details_.clear();
  if (level_ == 1) {
    const NodeData& d = NodeOf(current_)->data;
    const std::string type = FieldText(d.connectionType);
    details_ = "Имя: " + FieldText(d.name) + "\r\n" + "Тип соединения: " + type + "\r\n";
    if (type == kConnModem || type == kConnGprs) details_ += "Телефон: " + FieldText(d.phone) + "\r\n";
    details_ += "Комментарий: " + FieldText(d.comment);
  } else if (level_ == 2) {
    const CNodeRecord* node = NodeOf(current_->parent());
    // Two positions lead to the record: the parent's place under the root gives the node, and the
    // item's place under its parent gives the device.
    const NodeDeviceData& d = node->devices[static_cast<size_t>(current_->parent()->indexOfChild(current_))].data;
    const std::string type = FieldText(node->data.connectionType);
    details_ = "Имя: " + FieldText(d.name) + "\r\n" + "Сетевой адрес: " + FieldText(d.netAddress) + "\r\n";
    if (type == kConnUdp) {
      details_ += "IP адрес: " + FieldText(d.ipAddress) + "\r\n" + "UDP порт: " + FieldText(d.port) + "\r\n";
    } else if (type == kConnTcp) {
      details_ += "IP адрес: " + FieldText(d.ipAddress) + "\r\n" + "IP порт: " + FieldText(d.port) + "\r\n";
    } else if (type == kConnGprs) {
      details_ += "IP порт: " + FieldText(d.port) + "\r\n" + "Режим: " + FieldText(d.protocol) + "\r\n";
    }
    details_ += "Комментарий: " + FieldText(d.comment);
  }
  // details_ keeps CR LF line ends; the label gets a copy with plain LF.
  QString shown = Q(details_);
  shown.replace("\r\n", "\n");
  detailsLabel_->setText(shown);
}

// What is added depends on the level: a node under the root, a device under a node. The record is
// created only after OK, so Cancel in the inner dialog leaves list and tree untouched. The
// selection stays on the parent, ready for another addition.
void CDlgObjectTree::OnAdd() {
  if (level_ == 0) {
    NodeData empty{};
    CDlgNodeEdit dlg(true, empty, &list_, this);
    if (dlg.exec() != QDialog::Accepted) return;
    CNodeRecord* node = list_.AddNew();
    // The record must be filled before AddNodeItem, which takes the item's text from it.
    dlg.StoreInto(node->data);
    AddNodeItem(node);
    root_->setExpanded(true);
  } else if (level_ == 1) {
    CNodeRecord* node = NodeOf(current_);
    CNodeDevice dev;
    // The node's connection type decides which device fields are enabled and required.
    CDlgDeviceEdit dlg(dev.data, ConnectionKindOf(FieldText(node->data.connectionType)), this);
    if (dlg.exec() != QDialog::Accepted) return;
    dev.data = dlg.device;
    node->devices.push_back(dev);
    AddDeviceItem(current_, dev);
    current_->setExpanded(true);
  }
  OnSelectionChanged();
}

void CDlgObjectTree::OnChange() {
  if (level_ == 1) {
    CNodeRecord* node = NodeOf(current_);
    CDlgNodeEdit dlg(false, node->data, &list_, this);
    if (dlg.exec() != QDialog::Accepted) return;
    dlg.StoreInto(node->data);
    current_->setText(0, Q(FieldText(node->data.name)));  // as stored, as it shows when reopened
  } else if (level_ == 2) {
    CNodeRecord* node = NodeOf(current_->parent());
    CNodeDevice& dev = node->devices[static_cast<size_t>(current_->parent()->indexOfChild(current_))];
    CDlgDeviceEdit dlg(dev.data, ConnectionKindOf(FieldText(node->data.connectionType)), this);
    if (dlg.exec() != QDialog::Accepted) return;
    // The whole record is replaced, but the dialog started from a copy of it, so fields it does
    // not show keep their values.
    dev.data = dlg.device;
    current_->setText(0, Q(FieldText(dev.data.name)));
  }
  OnSelectionChanged();
}

void CDlgObjectTree::OnDelete() {
  if (level_ == 1) {
    // Index and name are read before the deletion, because the selection handler points current_
    // at another item while the old one is being removed.
    const int index = root_->indexOfChild(current_);
    const std::string name = FieldText(list_.GetAt(index)->data.name);
    if (platform::MessageBox(platform::MainWindow(), "Удалить узел учета \"" + name + "\"?", "Удаление",
                             platform::Icon::Question, platform::Buttons::YesNo) != platform::Answer::Yes)
      return;
    // The item goes first: the tree moves its selection to a neighbour while the list
    // still matches the tree.
    delete current_;
    // Tree and list agree again from here: with three nodes and index 1 deleted, the former third
    // one is at position 1 in both.
    list_.RemoveAt(index);
    MarkChildren(root_, root_->childCount() > 0);
  } else if (level_ == 2) {
    // The parent is saved now, since current_ may be a different item after the delete and the
    // parent is still needed for its expander.
    QTreeWidgetItem* nodeItem = current_->parent();
    CNodeRecord* node = NodeOf(nodeItem);
    const int index = nodeItem->indexOfChild(current_);
    const std::string text = "Удалить устройство \"" + FieldText(node->devices[static_cast<size_t>(index)].data.name) +
                             "\" (узел учета \"" + FieldText(node->data.name) + "\")?";
    if (platform::MessageBox(platform::MainWindow(), text, "Удаление", platform::Icon::Question,
                             platform::Buttons::YesNo) != platform::Answer::Yes)
      return;
    delete current_;
    node->devices.erase(node->devices.begin() + index);
    MarkChildren(nodeItem, !node->devices.empty());
  } else {
    return;
  }
  // The handler that ran during the delete worked with the records as they were before removal;
  // this call refreshes level, buttons and details from the final state.
  OnSelectionChanged();
}

// Needs a device as the current item; otherwise the message is shown and the dialog stays open.
void CDlgObjectTree::accept() {
  if (level_ != 2) {
    platform::MessageBox(platform::MainWindow(), "Ни одно из устройств не было выбрано!", "Информация",
                         platform::Icon::Information);
    return;
  }
  QTreeWidgetItem* nodeItem = current_->parent();
  const int nodeIndex = root_->indexOfChild(nodeItem);
  const int devIndex = nodeItem->indexOfChild(current_);
  // Exactly one node ends up marked. Below, only the chosen node's devices are re-marked, so other
  // nodes keep their device marks, which OnInitDialog ignores while their node is unmarked.
  for (int i = 0; i < list_.GetSize(); ++i) list_.GetAt(i)->data.selected = i == nodeIndex ? 1 : 0;
  CNodeRecord* node = list_.GetAt(nodeIndex);
  for (size_t d = 0; d < node->devices.size(); ++d)
    node->devices[d].data.selected = static_cast<int>(d) == devIndex ? 1 : 0;
  // Assigned after the marks are set, so the records in selection carry selected as 1 as well.
  list_.selection.node = node->data;
  list_.selection.device = node->devices[static_cast<size_t>(devIndex)].data;
  QDialog::accept();
}

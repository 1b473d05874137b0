#pragma once
// "Список объектов и контроллеров": the nodes and their devices as a tree; choosing a
// device and OK makes it the selection of the list.
#include <QDialog>
#include <string>

#include "sites/node_base.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgObjectTree : public QDialog {
  Q_OBJECT
 public:
  CDlgObjectTree(CNodeList& list, QWidget* parent = nullptr);

  int CurrentLevel() const { return level_; }
  // The details text with its CR LF line ends.
  const std::string& DetailsText() const { return details_; }
  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* RootItem() const { return root_; }

  void OnAdd();
  void OnChange();
  void OnDelete();
  void accept() override;

 private:
  void OnInitDialog();
  void OnSelectionChanged();
  QTreeWidgetItem* AddNodeItem(CNodeRecord* node);
  QTreeWidgetItem* AddDeviceItem(QTreeWidgetItem* nodeItem, const CNodeDevice& dev);
  CNodeRecord* NodeOf(QTreeWidgetItem* nodeItem) const;
  static void MarkChildren(QTreeWidgetItem* item, bool has);

  CNodeList& list_;
  QTreeWidget* tree_ = nullptr;
  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* current_ = nullptr;
  int level_ = 0;
  std::string details_;
  QPushButton* add_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLabel* detailsLabel_ = nullptr;
};

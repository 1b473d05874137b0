// The element list pages, the add dialogs and the deletions of single elements in the
// running main dialog: a plain container page opens the seven list pages, every element
// page is the stand-in (no element page class is registered here), the deletions go
// from the element page through the main dialog to the controller tree root.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/main_dialog.h"
#include "config/add_element_dialogs.h"
#include "config/dlg_main_config.h"
#include "config/dlg_rm740_common.h"
#include "config/list_model.h"
#include "config/list_pages.h"
#include "config/rm740_tree_root.h"
#include "connect_driver.h"
#include "main_dialog_rig.h"
#include "device/actuator_records.h"
#include "device/alarm_records.h"
#include "device/config_file.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/element_links.h"
#include "device/pump_records.h"
#include "device/record_bits.h"
#include "device/register_map.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "elements/dlg_im_properties.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "platform/profile.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_dir.h"
#include "common/messages.h"

namespace {

using listmodel::ListKind;
using main_dialog_rig::TransportBuilt;
using Bytes_t = std::vector<uint8_t>;

// The order matters: EveryElementHasItsRowAndPageInStep holds its expected row counts in an array
// that follows this one, {4, 2, 2, 1, 2, 1, 1, 1, 1}. Actuators share one ElementKind, so the
// second number splits them into three lists; code that compares kinds has to compare that number
// too, or the valve, fan and ГТК/ТКЖ lists look alike.
const ListKind kLists[] = {{ElementKind::AnalogParam}, {ElementKind::Regulator}, {ElementKind::PumpGroup},
                           {ElementKind::Alarm},       {ElementKind::SensDp},    {ElementKind::Delta},
                           {ElementKind::Actuator, 0}, {ElementKind::Actuator, 1}, {ElementKind::Actuator, 2}};

// The configuration container of these tests: the list pages of every kind (an actuator
// list for each actuator kind), opened again whenever the image is replaced.
class TestContainer : public CDlgParentWithMyProperty {
 public:
  TestContainer() : CDlgParentWithMyProperty(248, QSize(400, 300)) {}
  // Build hands this descriptor to the tree root, which then creates this page in place of the
  // program's own configuration container.
  static const PageClass* RuntimeClass() { return PageClassOf<TestContainer>("TestContainer"); }
  bool OnInitDialog() override {
    CDlgParentWithMyProperty::OnInitDialog();
    // Set before OpenLists, because each list request starts from a copy of pageProperty and takes
    // the owner from it.
    pageProperty.page = this;
    OpenLists();
    return true;
  }
  // Counts each image replacement before rebuilding, so a test can compare `replaced` before and
  // after an action and tell a rebuilt set of pages from one edited in place. The message ends
  // here with 0 and is not passed to the base class; other messages are.
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l) override {
    if (msg == UM_IMAGE_REPLACED) {
      ++replaced;
      // The old entries have to go before the lists are opened again. List() searches from the
      // front and returns the first match, so entries left here would make it return pages of the
      // previous image.
      childPages.clear();
      OpenLists();
      return 0;
    }
    return CDlgParentWithMyProperty::OnMessage(msg, w, l);
  }
  // Requests one list page for each entry of kLists. The request goes through the main dialog
  // found from the page's owner, and without a main dialog nothing is opened. A request that
  // returns null adds no child, and List() then returns null for that kind, which the tests catch
  // with ASSERT_NE.
  void OpenLists() {
    auto* dlg = MainDialogOf(pageProperty.owner);
    if (!dlg) return;
    for (const ListKind& k : kLists) {
      AddPageRequest r;
      r.select = 1;  // creates the list's window, and so its element pages
      r.property = pageProperty;
      // The actuator index travels in subKind, because the three actuator lists have the same
      // ElementKind and cannot be told apart by the page class or the template, which are both
      // chosen by kind alone.
      r.property.subKind = static_cast<uint8_t>(k.actuatorKind);
      r.runtimeClass = CDlgRM740ConfigList::ListPageClass(k.kind);
      r.title = "list";
      r.templateId = CDlgRM740ConfigList::TemplateOf(k.kind);
      r.parentPage = this;
      if (CDlgParentWithMyProperty* p = dlg->RequestAddPage(r)) childPages.push_back(p);
    }
  }
  // Matches both the kind and the actuator index and skips children that are not list pages.
  // Returns null when there is no match. The pointer belongs to the current set of pages, so it
  // has to be fetched again after an image has been applied.
  CDlgRM740ConfigList* List(ListKind k) const {
    for (CMyProperty* p : childPages)
      if (auto* l = dynamic_cast<CDlgRM740ConfigList*>(p); l && l->Kind() == k.kind && l->ActuatorKindIndex() == k.actuatorKind)
        return l;
    return nullptr;
  }
  int replaced = 0;
};

// Answers boxes from a function, which may serve the event loop first (a box left open).
class BoxHandler : public platform::IMessageBoxHandler {
 public:
  // Installs itself as the global handler and remembers the one it replaces; the destructor puts
  // that one back. Handlers must therefore be destroyed in the reverse order of their creation.
  // While one is installed, boxes are counted in its own `texts` and not in the recorder that was
  // there before.
  explicit BoxHandler(std::function<platform::Answer(const std::string&)> fn) : fn_(std::move(fn)) {
    previous_ = platform::SetMessageBoxHandler(this);
  }
  ~BoxHandler() override { platform::SetMessageBoxHandler(previous_); }
  platform::Answer Show(platform::Window*, const std::string& text, const std::string&, platform::Icon,
                        platform::Buttons) override {
    // Recorded before fn_ runs, since fn_ may serve the event loop for a long time and other boxes
    // could come up meanwhile; the texts stay in the order in which the boxes opened.
    texts.push_back(text);
    return fn_(text);
  }
  std::vector<std::string> texts;

 private:
  std::function<platform::Answer(const std::string&)> fn_;
  platform::IMessageBoxHandler* previous_ = nullptr;
};

// Puts designation d of the kind into the image the way the add operation does.
int Add(uint8_t* img, ListKind k, int d, int calc = 0) { return listmodel::AddElement(img, k, d, calc, nullptr); }

// Fixture for the main dialog with a simulated controller behind it. A test sets bigEndian and
// realContainer first, because StartSim and Build read them, then calls StartSim, Build and, if it
// needs a live link, Connect, which uses the port StartSim stored. Images come in through Apply, a
// connect or a file. Applying an image makes the test container open new pages, so list and page
// pointers taken earlier must be looked up again.
struct ElementListsTest : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  std::unique_ptr<sim::Rm740Device> device;
  bool bigEndian = false;
  bool realContainer = false;

  void SetUp() override {
    PrepareProfile();
    InstallRm740TreeRoot();
    // Every element page is the stand-in here.
    for (int k = 0; k < kElementKindCount; ++k) SetElementPageClass(static_cast<ElementKind>(k), nullptr);
  }

  // Loads the simulator with a freshly initialised image at network address 1 and starts it on
  // TCP. The optional fill runs after InitImage, so it adds only its elements; Apply, in contrast,
  // passes on the image as it stands, and fills that need an empty start there call InitImage
  // themselves.
  void StartSim(const std::function<void(uint8_t*)>& fill = {}) {
    sim::DeviceIdentity id;
    id.big_endian = bigEndian;
    device = std::make_unique<sim::Rm740Device>(sim.device(), id);
    ConfigImage image{};
    InitImage(Bytes(image));
    image.config.requisites.networkAddress = 1;
    if (fill) fill(Bytes(image));
    device->LoadConfigImage(Bytes_t(Bytes(image), Bytes(image) + sizeof image));
    port = sim.StartTcp();
  }

  void Build() {
    // The section's page class is exchanged inside the callback, while the dialog is being built,
    // so that the configuration section is made with the test container. An assertion in the
    // lambda only leaves the lambda; ASSERT_NO_FATAL_FAILURE around the call is what stops Build
    // as well.
    ASSERT_NO_FATAL_FAILURE(BuildRm740([&](CMainDialog& d) {
      auto* tree = dynamic_cast<CRM740TreeRoot*>(d.ControllerTreeRoot());
      ASSERT_NE(tree, nullptr);
      if (!realContainer) tree->SetSectionPageClass(UM_ADD_CONFIG_PAGE, TestContainer::RuntimeClass());
    }));
    if (!realContainer) { ASSERT_NE(Container(), nullptr); }
  }

  // Puts an image into the program as a read or a file would.
  void Apply(const std::function<void(uint8_t*)>& fill) {
    // The fill edits the operation's own image in place, and the same buffer is then applied, so
    // whatever the image held before stays unless the fill resets it. The events are processed
    // afterwards so that the new pages are in place when Apply returns.
    uint8_t* img = root->Operation().Image();
    fill(img);
    root->Operation().ApplyImage(img, true);
    QCoreApplication::processEvents();
  }

  void Connect() {
    // The dialog's script has to be queued before OnConnect. OnConnect opens the node database
    // dialog modally and does not return until it is closed, so a script queued after it would
    // come too late.
    connect_driver::AddTcpNodeAndChoose(QString::fromUtf8("Котельная"), QString::fromUtf8("РМ-1"), port,
                                        sim.Address());
    root->OnConnect();
    // Both conditions are needed. No live worker is also the state before a connect starts and
    // after one fails; the connected kind shows that it ended with this controller. The wait gives
    // up after 30 seconds and the assertion fails.
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && dlg->m_connectedKind.load() == kConnectedRm740; }, 30000));
    QCoreApplication::processEvents();
  }

  // The element page registry is global and SetUp emptied it, so the program's page classes are
  // registered again for the tests that follow. The dialog is closed first, so its pages are gone
  // before the registry changes.
  void TearDown() override {
    CloseDialog();
    RegisterElementPages();
  }

  // Returns null when realContainer is set, as the section is then made with the program's own
  // page. Both List overloads pass that null on, so tests with the real container search its
  // children themselves.
  TestContainer* Container() const {
    for (CMyProperty* p : root->childPages)
      if (auto* c = dynamic_cast<TestContainer*>(p)) return c;
    return nullptr;
  }
  CDlgRM740ConfigList* List(ListKind k) const { return Container() ? Container()->List(k) : nullptr; }
  CDlgRM740ConfigList* List(ElementKind k) const { return List(ListKind{k}); }
  uint8_t* Img() { return root->Operation().Image(); }
  // Returns a copy, not a view: the tests keep it across edits of the live image and compare every
  // byte, which also catches changes outside the element under test.
  Bytes_t Snapshot() { return Bytes_t(Img(), Img() + kConfigImageSize); }
  void Idle() {
    dlg->OnKickIdle();
    QCoreApplication::processEvents();
  }
  // The whole configuration written as it stands. Elements added on the list pages are
  // not complete until their own pages set their modules and channels, so the check would
  // stop the write: the write operation is started directly with the image.
  void WriteWhole() {
    CRm740Operation& op = root->Operation();
    // The write operation sends what the register map holds, so the two areas are copied from the
    // image into it first. Without these copies it would write the register contents from before
    // the edits.
    std::memcpy(op.reg.at(rm740::kConfigArea), Img() + rm740::kImageConfigArea, rm740::kConfigAreaSize);
    std::memcpy(op.reg.at(rm740::kConstFlash), Img() + rm740::kImageConstFlash, rm740::kConstFlashSize);
    // Cleared so that the failure message below quotes a box raised by this write and not one left
    // over from an earlier step.
    boxes.Clear();
    ASSERT_TRUE(op.StartOperationCode(OP_WRITE_CONFIGURATION));
    const QString ok = QString::fromUtf8("Операция успешно завершена!");
    // A finished worker alone does not mean success, so the status label must show the success
    // text as well. On a time-out the label's text and the first box, if any, are printed.
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && connect_driver::LabelText(*dlg, 1007) == ok; }, 60000))
        << connect_driver::LabelText(*dlg, 1007).toStdString() << (boxes.Count() ? boxes.Texts()[0] : "");
    // Compares the image held by the simulator with the program's image in the configuration area
    // and the constant flash area, which are the two areas the write covers. Bytes outside them
    // are not compared.
    const Bytes_t held = device->ConfigImage();
    ASSERT_EQ(std::memcmp(held.data() + kConfigAreaOffset, Img() + kConfigAreaOffset, kConfigAreaSize), 0);
    ASSERT_EQ(std::memcmp(held.data() + kConstFlashOffset, Img() + kConstFlashOffset, kConstFlashSize), 0);
  }
  // Opens the configuration file at path with the real container's "Открыть...".
  void OpenFile(const std::string& path) {
    CDlgRM740MainConfig* config = nullptr;
    for (CMyProperty* p : root->childPages)
      if (auto* c = dynamic_cast<CDlgRM740MainConfig*>(p)) config = c;
    ASSERT_NE(config, nullptr);
    // The page is shown and the idle pass is run before the click, so that the button has taken
    // its state. Qt ignores click() on a disabled button, and the request count below would then
    // be 0.
    dlg->SelectPage(config);
    Idle();
    // The answer is queued before the click because the file dialog is asked for inside it. The
    // scripted dialogs are in force only until the end of this function.
    testing_support::ScriptedFileDialogs files;
    files.Choose(path);
    config->Button(IDC_OPEN_FILE)->click();
    ASSERT_EQ(files.Requests().size(), 1u);
    QCoreApplication::processEvents();
  }
  // Writes the image under a header for this device type, as OpenFile expects. The assertion
  // leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void SaveFile(const std::string& path, const uint8_t* image) {
    ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
    ASSERT_TRUE(WriteConfigFile(path, header, image));
  }

  // Rows and pages of a list in step: row i names page i's element.
  void ExpectInStep(CDlgRM740ConfigList* list) {
    ASSERT_NE(list, nullptr);
    // The rows must match childPages in number, order and identity, and the name in column 1 must
    // be the one the image gives for the page's slot. The check presumes that every row has a
    // page; where a page could not be created, the row stays without a child and this helper does
    // not apply.
    ASSERT_EQ(list->List()->rowCount(), int(list->childPages.size()));
    const ListKind k{list->Kind(), list->ActuatorKindIndex()};
    for (int i = 0; i < list->List()->rowCount(); ++i) {
      auto* page = list->PageOfRow(i);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page, list->childPages[i]);
      EXPECT_EQ(list->List()->item(i, 1)->text().toStdString(),
                listmodel::DisplayName(Img(), k, page->pageProperty.index));
    }
  }
};

// A few elements of every kind with links between them: parameters 0-3, regulators 0-1
// (regulator 1 additional to 0), two pump groups, a delta, a valve, a fan, a ГТК/ТКЖ
// actuator and two sensors.
void FillLinked(uint8_t* img) {
  // The slots follow from the order of the adds: each takes the first free slot of its kind, so
  // the four parameters get slots 0 to 3, the regulators 0 and 1, and the groups 0 and 1. The
  // links set below use these numbers. Each added group brings one pump, so pump 0 belongs to
  // group 0.
  for (int i = 0; i < 4; ++i) Add(img, {ElementKind::AnalogParam}, 0);
  Add(img, {ElementKind::Regulator}, 0);
  Add(img, {ElementKind::Regulator}, 1);
  Add(img, {ElementKind::PumpGroup}, 0);
  Add(img, {ElementKind::PumpGroup}, 1);
  Add(img, {ElementKind::Delta}, 0);
  Add(img, {ElementKind::Actuator, 0}, 0);
  Add(img, {ElementKind::Actuator, 1}, 0);
  Add(img, {ElementKind::Actuator, 2}, 0);
  Add(img, {ElementKind::SensDp}, 4);
  Add(img, {ElementKind::SensDp}, 5);
  Add(img, {ElementKind::Alarm}, 0);
  RegulatorConfigRecord& r0 = *RegulatorConfigAt(img, 0);
  SetField(r0, regul::RegParam, 2);
  SetField(r0, regul::AddParam, 3);
  SetField(r0, regul::PositionParam, 1);
  RegulatorConfigRecord& r1 = *RegulatorConfigAt(img, 1);
  SetField(r1, regul::RegParam2, 3);
  SetField(r1, regul::Additional, 1);
  SetField(r1, regul::MainRegulator, 0);
  SetField(*PumpRecordAt(img, 0), pump::DdP, 3);
  SetField(*PumpGroupAt(img, 1), pgroup::RegParam, 2);
  // Two 7-bit parameter numbers are packed in one word: the first in bits 0-6, the second in bits
  // 7-13. Here 1 | (3 << 7) is 385, to which the used bit is added; that bit must be written too,
  // or the delta would count as free.
  DeltaAt(img, 0).params = static_cast<uint16_t>(kDeltaUsedBit | 1 | (3 << 7));
  ImConfigRecord* valve = nullptr;
  GetImRecords(img, ActuatorKind::Valve, 0, &valve, nullptr);
  SetField(*valve, im::RegParam, 3);
  SensDpRecord& s0 = *SensDpAt(img, 0);
  // Use decides what Link names: 0 a regulator, 1 a pump group. Both sensors hold the number 1, so
  // a deletion that renumbers sensor links without looking at Use would change the wrong one.
  SetField(s0, sensdp::Use, 0);
  SetField(s0, sensdp::Link, 1);  // regulator 1
  SensDpRecord& s1 = *SensDpAt(img, 1);
  SetField(s1, sensdp::Use, 1);
  SetField(s1, sensdp::Link, 1);  // pump group 1
}

// The links of FillLinked, read back.
struct Links {
  // Holds the plain numbers of the links so that one comparison checks that FillLinked set them as
  // the table in the next test assumes.
  uint32_t r0[3], r1Param, r1Main, pumpParam, groupParam, delta1, delta2, valveParam, sensorRegulator, sensorGroup;
  bool operator==(const Links&) const = default;
};

// The two arguments say in which slot the first regulator and the first group would stand. The
// second group is read at firstGroup + 1, so passing -1 after group 0 was deleted reads slot 0,
// where it moved. Pump, delta, valve and sensors are read at fixed slots.
Links ReadLinks(const uint8_t* img, int firstRegulator, int firstGroup) {
  Links l{};
  const RegulatorConfigRecord& r0 = *RegulatorConfigAt(img, firstRegulator);
  l.r0[0] = GetField(r0, regul::RegParam);
  l.r0[1] = GetField(r0, regul::AddParam);
  l.r0[2] = GetField(r0, regul::PositionParam);
  const RegulatorConfigRecord& r1 = *RegulatorConfigAt(img, firstRegulator + 1);
  l.r1Param = GetField(r1, regul::RegParam2);
  l.r1Main = GetField(r1, regul::MainRegulator);
  l.pumpParam = GetField(*PumpRecordAt(img, 0), pump::DdP);
  l.groupParam = GetField(*PumpGroupAt(img, firstGroup + 1), pgroup::RegParam);
  l.delta1 = DeltaAt(img, 0).params & 0x7F;
  l.delta2 = (DeltaAt(img, 0).params >> 7) & 0x7F;
  ImConfigRecord* valve = nullptr;
  // The accessor takes a writable pointer, hence the cast; the record is only read here. The last
  // argument is null because only the configuration record is wanted.
  GetImRecords(const_cast<uint8_t*>(img), ActuatorKind::Valve, 0, &valve, nullptr);
  l.valveParam = GetField(*valve, im::RegParam);
  l.sensorRegulator = GetField(*SensDpAt(img, 0), sensdp::Link);
  l.sensorGroup = GetField(*SensDpAt(img, 1), sensdp::Link);
  return l;
}

TEST(ElementLinks, DeletionAndPackingRenumberEveryLinkOfEveryKind) {
  // The none values are all ones in the width of the field: 127 for the 7-bit parameter links, 63
  // for the 6-bit regulator and group links.
  constexpr uint32_t N = 0x7F, R = 0x3F;
  struct Case {
    const char* what;
    ListKind kind;
    int slot;
    Links after;
  };
  //                                  r0 links   r1p r1m pump grp d1 d2 valve sReg sGrp
  const Links start{{2, 3, 1}, 3, 0, 3, 2, 1, 3, 3, 1, 1};
  // Deleting a slot turns links to it into none and lowers links to higher slots by one; links to
  // lower slots stay. For parameter 1 the links {2, 3, 1} of regulator 0 become {1, 2, 127}, the
  // delta's pair 1 and 3 becomes 127 and 2, and links to regulators and groups keep their numbers.
  const Case table[] = {
      {"parameter 1", {ElementKind::AnalogParam}, 1, {{1, 2, N}, 2, 0, 2, 1, N, 2, 2, 1, 1}},
      {"parameter 3", {ElementKind::AnalogParam}, 3, {{2, N, 1}, N, 0, N, 2, 1, N, N, 1, 1}},
      {"parameter 0", {ElementKind::AnalogParam}, 0, {{1, 2, 0}, 2, 0, 2, 1, 0, 2, 2, 1, 1}},
      {"regulator 0", {ElementKind::Regulator}, 0, {{2, 3, 1}, 3, R, 3, 2, 1, 3, 3, 0, 1}},
      // Group 1's pump takes slot 0: its own links are the fresh pump's.
      {"pump group 0", {ElementKind::PumpGroup}, 0, {{2, 3, 1}, 3, 0, N, 2, 1, 3, 3, 1, 0}},
      {"alarm 0", {ElementKind::Alarm}, 0, start},
      {"valve 0", {ElementKind::Actuator, 0}, 0, {{2, 3, 1}, 3, 0, 3, 2, 1, 3, N, 1, 1}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own fresh image, on the heap because of its size, so no case sees
    // what an earlier deletion left.
    auto image = std::make_unique<ConfigImage>();
    uint8_t* img = Bytes(*image);
    InitImage(img);
    FillLinked(img);
    ASSERT_EQ(ReadLinks(img, 0, 0), start);
    const ListKind k = c.kind;
    ASSERT_TRUE(listmodel::IsUsed(img, k, c.slot));
    listmodel::DeleteElement(img, k, c.slot);
    PackImage(img);  // as applying the image does
    const int firstRegulator = c.kind.kind == ElementKind::Regulator ? -1 : 0;
    // Regulator 0's links went with its record, and reading with -1 would reach in front of the
    // array, so this case is checked here. The moved regulator keeps its parameter 3, its main
    // regulator was the deleted one and becomes none (63), slot 1 is free, and the sensor's link
    // goes from 1 to 0.
    if (firstRegulator < 0) {
      // Regulator 1 moved to slot 0: its own links are read there.
      const RegulatorConfigRecord& moved = *RegulatorConfigAt(img, 0);
      EXPECT_EQ(GetField(moved, regul::RegParam2), 3u);
      EXPECT_EQ(GetField(moved, regul::MainRegulator), R);
      EXPECT_FALSE(IsRegulatorUsed(img, 1));
      EXPECT_EQ(GetField(*SensDpAt(img, 0), sensdp::Link), 0u);
      continue;
    }
    const int firstGroup = c.kind.kind == ElementKind::PumpGroup ? -1 : 0;
    // With group 0 deleted, firstGroup is -1 and the group link is read from slot 0, where the
    // former group 1 now stands with its parameter 2 unchanged.
    const Links got = ReadLinks(img, 0, firstGroup);
    EXPECT_EQ(got.r0[0], c.after.r0[0]);
    EXPECT_EQ(got.r0[1], c.after.r0[1]);
    EXPECT_EQ(got.r0[2], c.after.r0[2]);
    EXPECT_EQ(got.r1Param, c.after.r1Param);
    EXPECT_EQ(got.r1Main, c.after.r1Main);
    EXPECT_EQ(got.pumpParam, c.after.pumpParam);
    EXPECT_EQ(got.groupParam, c.after.groupParam);
    EXPECT_EQ(got.delta1, c.after.delta1);
    EXPECT_EQ(got.delta2, c.after.delta2);
    EXPECT_EQ(got.valveParam, c.after.valveParam);
    EXPECT_EQ(got.sensorRegulator, c.after.sensorRegulator);
    EXPECT_EQ(got.sensorGroup, c.after.sensorGroup);
    if (k.kind == ElementKind::AnalogParam) { EXPECT_EQ(CountUsedAnalogParams(img), 3); }
  }
}

TEST(ElementLinks, CorruptPumpGroupDescriptorDeletesInsideItsArrays) {
  auto image = std::make_unique<ConfigImage>();
  uint8_t* img = Bytes(*image);
  InitImage(img);
  Add(img, {ElementKind::PumpGroup}, 0);
  Add(img, {ElementKind::PumpGroup}, 1);
  Add(img, {ElementKind::SensDp}, 3);
  PumpGroupDescriptor& d = *PumpGroupAt(img, 0);
  // The descriptor now claims pumps 31 to 37, past the twelve pump records that the first allowed
  // range below spans. A deletion that trusted these two fields would write beyond the array into
  // whatever follows it.
  SetField(d, pgroup::FirstPump, 31);
  SetField(d, pgroup::PumpCount, 7);
  const Bytes_t before(img, img + kConfigImageSize);
  listmodel::DeleteElement(img, {ElementKind::PumpGroup}, 0);
  // Only the pump, valve and group arrays (and their use bits) may change.
  struct Range {
    size_t from, to;
  };
  const Range allowed[] = {{kPumpRecordOffset, kPumpRecordOffset + 28 * 12},
                           {12860, 12860 + 36 * 24},
                           {5756, 5756 + 20 * 24},
                           {kPumpGroupDescriptorOffset, kPumpGroupDescriptorOffset + 16 * 12},
                           {kPumpGroupSettingsOffset, kPumpGroupSettingsOffset + 84 * 12},
                           {2260, 2312}};
  // Every byte of the image is compared with its state before the deletion, and the first change
  // outside the allowed ranges stops the test and reports its offset.
  for (size_t i = 0; i < kConfigImageSize; ++i) {
    bool inside = false;
    for (const Range& r : allowed) inside |= i >= r.from && i < r.to;
    if (!inside) { ASSERT_EQ(img[i], before[i]) << "byte " << i; }
  }
  // The deletion still does its work despite the bad descriptor: one of the two groups and one of
  // the two pumps remain, and the second group, with designation 1, has moved to slot 0.
  EXPECT_EQ(CountUsedPumpGroups(img), 1);
  EXPECT_EQ(CountUsedPumps(img), 1);
  EXPECT_EQ(GetPumpGroupName(img, 0, false), std::string(NasosGroupDesignations[1]));
}

// ---- the add dialogs ----

struct OfferCase {
  // One designation and how often it can be added before the add dialog stops offering it.
  const char* what;
  ListKind kind;
  int designation;
  int addsUntilGone;  // adds after which the designation is no longer offered
};

TEST(AddDialogs, DesignationLimitsOfEveryKind) {
  const OfferCase table[] = {
      {"Тпсв", {ElementKind::AnalogParam}, 0, 4},       {"Твк", {ElementKind::AnalogParam}, 6, 1},
      {"Par#1", {ElementKind::AnalogParam}, 43, 1},     {"regulator 0", {ElementKind::Regulator}, 0, 4},
      {"pump group 2", {ElementKind::PumpGroup}, 2, 4}, {"АС", {ElementKind::Alarm}, 0, 1},
      {"ПС", {ElementKind::Alarm}, 1, 1},                {"sensor 4", {ElementKind::SensDp}, 4, 8},
      {"sensor 7", {ElementKind::SensDp}, 7, 8},         {"Пуск", {ElementKind::SensDp}, 0, 1},
      {"sensor 12", {ElementKind::SensDp}, 12, 1},
  };
  for (const OfferCase& c : table) {
    SCOPED_TRACE(c.what);
    auto image = std::make_unique<ConfigImage>();
    uint8_t* img = Bytes(*image);
    InitImage(img);
    // The designation must be offered before each add and gone after the last. For "Тпсв" it is
    // offered with 0, 1, 2 and 3 of them present and withdrawn after the fourth add. A negative
    // result from Add means that nothing was added.
    for (int n = 0; n < c.addsUntilGone; ++n) {
      EXPECT_TRUE(listmodel::OfferedDesignations(img, c.kind)[c.designation]) << n;
      ASSERT_GE(Add(img, c.kind, c.designation), 0) << n;
    }
    const std::vector<bool> offered = listmodel::OfferedDesignations(img, c.kind);
    EXPECT_FALSE(offered[c.designation]);
    int others = 0;
    // Counts the other designations that are no longer offered. It must be 0, since using up one
    // designation may not withdraw another.
    for (size_t d = 0; d < offered.size(); ++d) others += d != size_t(c.designation) && !offered[d];
    EXPECT_EQ(others, 0);
  }
}

TEST(AddDialogs, RowsMapToTheOfferedDesignations) {
  {
    CDlgAddRegul d;
    // The offer flags must be set before OnInitDialog, which fills the combo from them. With
    // designations 0 and 1 withdrawn, row 0 stands for designation 2, so m_result shows that the
    // dialog returns the designation and not the row number.
    d.m_offered[0] = d.m_offered[1] = 0;
    d.OnInitDialog();
    EXPECT_EQ(d.DesignationCombo()->count(), 16);
    d.DesignationCombo()->setCurrentIndex(0);
    d.OkButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.m_result, 2);
  }
  {
    CDlgAddAlarm d;
    d.m_offered[0] = d.m_offered[1] = 0;
    d.OnInitDialog();
    EXPECT_EQ(d.DesignationCombo()->count(), 0);
    d.OkButton()->click();  // nothing to choose: stays open
    EXPECT_NE(d.result(), QDialog::Accepted);
  }
  // One designation with the calculation kinds its combo must show, the row to pick and the kind
  // expected in m_kind. Row and kind are different numbers: for "Par#2" row 2, "как расход", gives
  // kind 3. Where the combo is disabled, the kind comes from AnParamKinds.
  struct AnalogCase {
    int designation;
    QStringList kinds;  // empty: the calculation combo is disabled
    int chooseRow;
    int kind;
  };
  const AnalogCase table[] = {
      {51, {"как температура", "как давление"}, 1, 1},  // дА5
      {44, {"как температура", "как давление", "как расход"}, 2, 3},  // Par#2
      {0, {}, 0, AnParamKinds[0]},                                      // Тпсв
      {6, {}, 0, AnParamKinds[6]},                                      // Твк
  };
  for (const AnalogCase& c : table) {
    SCOPED_TRACE(c.designation);
    CDlgAddAnalogParam d;
    d.OnInitDialog();
    // No designation is withdrawn here, so the row equals the designation number; the text
    // comparison that follows confirms this before the kinds are checked.
    d.DesignationCombo()->setCurrentIndex(c.designation);
    EXPECT_EQ(d.DesignationCombo()->currentText().toStdString(), std::string(AnParamDesignations[c.designation]));
    if (c.kinds.isEmpty()) {
      EXPECT_FALSE(d.KindCombo()->isEnabled());
    } else {
      EXPECT_TRUE(d.KindCombo()->isEnabled());
      QStringList rows;
      for (int i = 0; i < d.KindCombo()->count(); ++i) rows << d.KindCombo()->itemText(i);
      EXPECT_EQ(rows, c.kinds);
      d.KindCombo()->setCurrentIndex(c.chooseRow);
    }
    d.OkButton()->click();
    EXPECT_EQ(d.m_result, c.designation);
    EXPECT_EQ(d.m_kind, c.kind);
  }
}

// ---- the list pages in the main dialog ----

TEST_F(ElementListsTest, EveryElementHasItsRowAndPageInStep) {
  StartSim();
  Build();
  Apply(FillLinked);
  // In the order of kLists, with the numbers FillLinked adds: four parameters, two regulators, two
  // groups, one alarm, two sensors, one delta and one actuator in each of the three actuator
  // lists.
  const int counts[] = {4, 2, 2, 1, 2, 1, 1, 1, 1};
  int i = 0;
  for (const ListKind& k : kLists) {
    SCOPED_TRACE(int(k.kind));
    CDlgRM740ConfigList* list = List(k);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List()->rowCount(), counts[i++]);
    ExpectInStep(list);
    for (CMyProperty* p : list->childPages) EXPECT_NE(dynamic_cast<CDlgElementStandIn*>(p), nullptr);
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

// Every other regulator page cannot be created: the rows keep their places.
int g_creates = 0;
CDlgParentWithMyProperty* EveryOtherPage() {
  if (g_creates++ % 2 == 0) return nullptr;
  auto* page = new CDlgElementStandIn();
  page->SetKind(ElementKind::Regulator);
  return page;
}

TEST_F(ElementListsTest, APageGivenARowAboveTheOthersTakesItsPlaceInRowsChildrenAndTree) {
  StartSim();
  Build();
  Apply([](uint8_t* img) {
    InitImage(img);
    Add(img, {ElementKind::Alarm}, 0);
    Add(img, {ElementKind::Alarm}, 1);
  });
  CDlgRM740ConfigList* list = List(ElementKind::Alarm);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->List()->rowCount(), 2);
  // A second page of "ПС" (slot 1) above both rows, then one of "АС" between them.
  ASSERT_NE(list->AddElementPage(1, 0, 0), nullptr);
  // The first argument is the element's slot, the last the row to insert at. The slots shown start
  // as 0, 1; the insert at row 0 gives 1, 0, 1, and this one at row 2 gives 1, 0, 0, 1. Both
  // positions have rows after them, so appending instead of inserting would be noticed.
  ASSERT_NE(list->AddElementPage(0, 0, 2), nullptr);
  ExpectInStep(list);
  // Makes the list's own tree item the current one, which is how the test gets hold of it; its
  // children are then compared with the rows by position.
  dlg->SelectPage(list);
  QTreeWidgetItem* item = dlg->Tree()->currentItem();
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->childCount(), 4);
  const int slotOfRow[] = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const QString title = QString::fromStdString(listmodel::DisplayName(Img(), {ElementKind::Alarm}, slotOfRow[i]));
    EXPECT_EQ(item->child(i)->text(0), title) << i;
    EXPECT_EQ(list->List()->item(i, 1)->text(), title) << i;
  }
  // Selecting a tree item shows the page of the same row.
  for (int i = 0; i < 4; ++i) {
    dlg->Tree()->setCurrentItem(item->child(i));
    EXPECT_EQ(dlg->CurrentPage(), list->PageOfRow(i)) << i;
  }
}

TEST_F(ElementListsTest, RowsKeepTheirPagesWhenAPageCannotBeCreated) {
  StartSim();
  Build();
  // Static, so that the address given to the registry stays valid for as long as the registry may
  // hold it, beyond the end of this test body.
  static const PageClass halfClass{"HalfRegulatorPage", &EveryOtherPage};
  SetElementPageClass(ElementKind::Regulator, &halfClass);
  g_creates = 0;
  Apply([](uint8_t* img) {
    InitImage(img);
    FillLinked(img);
  });
  CDlgRM740ConfigList* list = List(ElementKind::Regulator);
  ASSERT_NE(list, nullptr);
  // Two rows but a single child: the row number is not an index into childPages here. Row 1
  // belongs to childPages[0], and PageOfRow has to keep that mapping rather than count children.
  ASSERT_EQ(list->List()->rowCount(), 2);
  EXPECT_EQ(list->childPages.size(), 1u);
  EXPECT_EQ(list->PageOfRow(0), nullptr);
  CDlgParentWithMyProperty* second = list->PageOfRow(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pageProperty.index, 1);
  // The row without a page selects nothing; the second row selects its own page.
  dlg->SelectPage(list);
  list->List()->setCurrentCell(0, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg->CurrentPage(), list);
  list->List()->setCurrentCell(1, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg->CurrentPage(), second);
  EXPECT_EQ(list->List()->item(1, 1)->text().toStdString(), listmodel::DisplayName(Img(), {ElementKind::Regulator}, 1));
  // Deleting the element of row 1 takes row 1, not row 0.
  EXPECT_TRUE(list->RemoveElementRow(second));
  EXPECT_EQ(list->List()->rowCount(), 1);
  EXPECT_EQ(list->PageOfRow(0), nullptr);
  EXPECT_TRUE(list->childPages.empty());
  // RemoveElementRow took the row and the child entry but left the page itself in the dialog, so
  // it is removed here as a separate step.
  dlg->RemovePage(second);
}

// Adds on a list page through its dialog, choosing the row of `designation`.
void AddThroughDialog(CDlgRM740ConfigList* list, const std::string& designation, int kindRow = -1) {
  // As a user does: the list is shown, and its buttons take their state, before the click.
  if (CMainDialog* main = MainDialogOf(list->pageProperty.owner)) {
    // Qt ignores a click on a disabled button, so without this step the add could silently not
    // happen when another page was shown before.
    main->SelectPage(list);
    main->OnKickIdle();
  }
  // Queued before the click, because the click opens the dialog modally and returns only when it
  // is closed. The row is found by its text, so the designation must be one the dialog still
  // offers. kindRow applies to the analog parameter dialog alone; -1 leaves its calculation kind
  // as the dialog set it.
  connect_driver::OnNextModal<CDlgAddElement>([=](CDlgAddElement* d) {
    const int row = d->DesignationCombo()->findText(QString::fromStdString(designation));
    d->DesignationCombo()->setCurrentIndex(row);
    if (auto* a = dynamic_cast<CDlgAddAnalogParam*>(d); a && kindRow >= 0) a->KindCombo()->setCurrentIndex(kindRow);
    d->OkButton()->click();
  });
  list->AddButton()->click();
}

TEST_F(ElementListsTest, AddingAnAnalogParameterTakesItsPresets) {
  StartSim();
  Build();
  CDlgRM740ConfigList* list = List(ElementKind::AnalogParam);
  ASSERT_NE(list, nullptr);
  AddThroughDialog(list, "Твк");
  ASSERT_EQ(list->List()->rowCount(), 1);
  ExpectInStep(list);
  const AnalogParamRecord& r = AnalogParamAt(Img(), 0);
  // The record must carry what was chosen, designation 6, and what the tables derive from it: the
  // kind AnParamKinds[6] and the ordinal 0 as the first parameter in the image.
  EXPECT_EQ(GetAnField(r.flags, anflags::Designation), 6u);
  EXPECT_EQ(GetAnField(r.flags, anflags::Kind), uint32_t(AnParamKinds[6]));
  EXPECT_EQ(GetAnField(r.flags, anflags::Ordinal), 0u);
  EXPECT_EQ(GetAnalogParamName(Img(), 0, false), "Твк");
  // The measuring presets below are expected for the kinds other than 2, so the check depends on
  // the kind that the table gives this designation.
  if (AnParamKinds[6] != 2) {
    EXPECT_EQ(GetAnField(r.measure, anmeasure::Method), 2u);
    EXPECT_EQ(GetAnField(r.measure, anmeasure::ModuleKind), 0u);
    EXPECT_EQ(GetAnField(r.measure, anmeasure::Link1), 255u);
    EXPECT_EQ(GetAnField(r.measure, anmeasure::Link2), 255u);
    EXPECT_EQ(GetAnField(r.measure, anmeasure::AddedMarks), 0x1Fu);
    EXPECT_EQ(r.measure & 0x10u, 0u);
  }
  EXPECT_EQ(Img()[2260] & 0x80, 0);
  // The new page is shown; Твк is no longer offered.
  EXPECT_EQ(dlg->CurrentPage(), list->PageOfRow(0));
  EXPECT_FALSE(listmodel::OfferedDesignations(Img(), {ElementKind::AnalogParam})[6]);
  // A second parameter of kind "как перепад давления"'s neighbour: дА1 as pressure.
  AddThroughDialog(list, "дА1", 1);
  ASSERT_EQ(list->List()->rowCount(), 2);
  // Kind row 1 of "дА1" is pressure, kind 1, and the ordinal is 1 because one parameter already
  // exists. This shows that the choice made in the second combo reaches the record.
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), 1).flags, anflags::Kind), 1u);
  EXPECT_EQ(GetAnField(AnalogParamAt(Img(), 1).flags, anflags::Ordinal), 1u);
  ExpectInStep(list);
}

TEST_F(ElementListsTest, KindsThatCannotBeAddedSayWhyAndChangeNothing) {
  StartSim();
  Build();
  struct Case {
    const char* what;
    ListKind kind;
    std::function<void(uint8_t*)> fill;
    const char* text;
  };
  const Case table[] = {
      {"no free pump", {ElementKind::PumpGroup},
       [](uint8_t* img) {
         // Each new group brings one pump, so two groups hold two; ten more, shared alternately
         // between them, make twelve and leave none free for a third group. There are still free
         // group slots, so the refusal comes from the pumps.
         for (int g = 0; g < 2; ++g) Add(img, {ElementKind::PumpGroup}, 0);
         for (int n = 0; n < 10; ++n) AddNasos(img, n % 2, nullptr);
       },
       "Нет свободных насосов!"},
      {"all deltas", {ElementKind::Delta},
       [](uint8_t* img) {
         for (int i = 0; i < 3; ++i) Add(img, {ElementKind::Delta}, i);
       },
       "В системе отсутствуют свободные дельты!"},
      {"all regulators", {ElementKind::Regulator},
       [](uint8_t* img) {
         // Cycles through six designations because one of them cannot fill the table: a regulator
         // designation is offered four times at most, as DesignationLimitsOfEveryKind shows for
         // designation 0.
         for (int i = 0; i < kRegulatorSlots; ++i) Add(img, {ElementKind::Regulator}, i % 6);
       },
       "В системе отсутствуют свободные регуляторы!"},
      {"both alarms", {ElementKind::Alarm},
       [](uint8_t* img) {
         Add(img, {ElementKind::Alarm}, 0);
         Add(img, {ElementKind::Alarm}, 1);
       },
       "В системе отсутствуют свободные сигнализации!"},
      {"the valve", {ElementKind::Actuator, 0}, [](uint8_t* img) { Add(img, {ElementKind::Actuator, 0}, 0); },
       "В системе отсутствуют свободные исп. механизмы!"},
      {"the fan", {ElementKind::Actuator, 1}, [](uint8_t* img) { Add(img, {ElementKind::Actuator, 1}, 0); },
       "В системе отсутствуют свободные исп. механизмы!"},
      {"the ГТК/ТКЖ actuator", {ElementKind::Actuator, 2}, [](uint8_t* img) { Add(img, {ElementKind::Actuator, 2}, 0); },
       "В системе отсутствуют свободные исп. механизмы!"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    Apply([&](uint8_t* img) {
      InitImage(img);
      c.fill(img);
    });
    CDlgRM740ConfigList* list = List(c.kind);
    ASSERT_NE(list, nullptr);
    const int rows = list->List()->rowCount();
    // A refused add must leave the image as it was, so the whole of it is compared and not just
    // the number of rows.
    const Bytes_t before = Snapshot();
    boxes.Clear();
    // Deltas have no designation to choose, so their button leads straight to the refusal. For the
    // other kinds AddNewElement is called directly, which reaches the refusal without the modal
    // dialog that the button would open first.
    if (c.kind.kind == ElementKind::Delta) list->AddButton()->click();
    else list->AddNewElement(0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], c.text);
    EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(list->List()->rowCount(), rows);
  }
  // Both alarms used: the dialog offers nothing and OK does nothing.
  Apply([](uint8_t* img) {
    InitImage(img);
    Add(img, {ElementKind::Alarm}, 0);
    Add(img, {ElementKind::Alarm}, 1);
  });
  const Bytes_t before = Snapshot();
  // Starts at -1 so that a dialog that did not open can be told from one that opened with an empty
  // combo.
  int rows = -1;
  connect_driver::OnNextModal<CDlgAddElement>([&](CDlgAddElement* d) {
    rows = d->DesignationCombo()->count();
    d->OkButton()->click();
    // OK leaves the dialog open when there is nothing to choose. It has to be rejected here, or
    // its modal loop would go on and the click below would not return. Capturing by reference
    // works because the script runs during that click.
    if (d->isVisible()) d->reject();
  });
  List(ElementKind::Alarm)->AddButton()->click();
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(Snapshot(), before);
}

// ---- deletions ----

TEST_F(ElementListsTest, DeletingFromTheElementPageRenumbersAndRemovesRowAndPage) {
  StartSim();
  Build();
  struct Case {
    const char* what;
    ListKind kind;
    int slot;
    const char* question;
  };
  const Case table[] = {
      {"regulator", {ElementKind::Regulator}, 0, "Удалить регулятор?"},
      {"pump group", {ElementKind::PumpGroup}, 0, "Удалить насосную группу?"},
      {"alarm", {ElementKind::Alarm}, 0, "Удалить сигнализацию?"},
      {"sensor", {ElementKind::SensDp}, 0, "Удалить двухпоз. датчик?"},
      {"delta", {ElementKind::Delta}, 0, "Удалить дельту?"},
      {"valve", {ElementKind::Actuator, 0}, 0, "Удалить исп. механизм?"},
      {"fan", {ElementKind::Actuator, 1}, 0, "Удалить исп. механизм?"},
      {"ГТК/ТКЖ", {ElementKind::Actuator, 2}, 0, "Удалить исп. механизм?"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // Every case refills the image, so each deletion meets the same links and the slots equal the
    // rows.
    Apply([](uint8_t* img) {
      InitImage(img);
      FillLinked(img);
    });
    CDlgRM740ConfigList* list = List(c.kind);
    ASSERT_NE(list, nullptr);
    const int rows = list->List()->rowCount();
    auto* page = dynamic_cast<CDlgElementStandIn*>(list->PageOfRow(c.slot));
    ASSERT_NE(page, nullptr);
    // Selecting the page creates its window and with it the delete button, so it must come before
    // the button is used.
    dlg->SelectPage(page);
    ASSERT_NE(page->DeleteButton(), nullptr);
    // Cancel: nothing changes.
    const Bytes_t before = Snapshot();
    boxes.Clear();
    boxes.Script({platform::Answer::Cancel});
    page->DeleteButton()->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], c.question);
    EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение удаления");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(list->List()->rowCount(), rows);
    // OK: the slot is released and the links follow.
    boxes.Script({platform::Answer::Ok});
    const int replaced = Container()->replaced;
    page->DeleteButton()->click();
    QCoreApplication::processEvents();
    Bytes_t expected = before;
    // The expected image is made by applying the model's own deletion to the copy taken before.
    // The test thus checks that the pages and the main dialog do exactly this and touch nothing
    // else.
    listmodel::DeleteElement(expected.data(), c.kind, c.slot);
    // Deleting a pump group closes the gap in the groups and pumps itself, and the image is not
    // applied again afterwards. The other kinds leave a free slot that packing closes when the
    // image is applied, so the expectation has to do the same.
    if (c.kind.kind != ElementKind::PumpGroup) PackImage(expected.data());
    EXPECT_EQ(Snapshot(), expected);
    list = List(c.kind);  // rebuilt, except for pump groups
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List()->rowCount(), c.kind.kind == ElementKind::Actuator ? 0 : rows - 1);
    ExpectInStep(list);
    // Applying the image replaces the container's pages once; a pump group is removed with its
    // pages kept, so the counter stands still. This is why the list pointer is fetched again
    // above.
    EXPECT_EQ(Container()->replaced, replaced + (c.kind.kind == ElementKind::PumpGroup ? 0 : 1));
    // An actuator of one kind goes alone: the other kinds keep theirs.
    if (c.kind.kind == ElementKind::Actuator)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(IsImUsed(Img(), 0, ActuatorKind(a)), a != c.kind.actuatorKind) << a;
    if (c.kind.kind == ElementKind::PumpGroup) {
      // The remaining group moved to slot 0 and its page took index 0.
      EXPECT_EQ(list->PageOfRow(0)->pageProperty.index, 0);
      // Sensor 1 named group 1, which is now in slot 0, so its link went from 1 to 0.
      EXPECT_EQ(GetField(*SensDpAt(Img(), 1), sensdp::Link), 0u);
    }
  }
}

TEST_F(ElementListsTest, AnalogParameterQuestionNamesTheFirstRegulatorUsingIt) {
  StartSim();
  Build();
  Apply([](uint8_t* img) {
    InitImage(img);
    FillLinked(img);
  });
  CDlgRM740ConfigList* list = List(ElementKind::AnalogParam);
  // Parameter 3 is the additional parameter of regulator 0 and the parameter of regulator 1. The
  // question must name regulator 0, the first of the two, and asks with Yes and No instead of OK
  // and Cancel.
  auto* page = dynamic_cast<CDlgElementStandIn*>(list->PageOfRow(3));
  ASSERT_NE(page, nullptr);
  dlg->SelectPage(page);
  const Bytes_t before = Snapshot();
  boxes.Script({platform::Answer::No});
  page->DeleteButton()->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Данный аналоговый параметр используется в регуляторе " +
                                  GetRegulatorName(Img(), 0, true) + ". Продолжить удаление?");
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(boxes.Boxes()[0].parent, static_cast<platform::Window*>(dlg.get()));
  EXPECT_EQ(Snapshot(), before);

  boxes.Clear();
  boxes.Script({platform::Answer::Yes});
  page->DeleteButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.Count(), 1u);
  const Links got = ReadLinks(Img(), 0, 0);
  // The links to parameter 3 become none: in regulator 0, in regulator 1 and in the delta's second
  // place. It was the last parameter, so no other parameter link needed a new number.
  EXPECT_EQ(got.r0[1], 0x7Fu);
  EXPECT_EQ(got.r1Param, 0x7Fu);
  EXPECT_EQ(got.delta2, 0x7Fu);
  EXPECT_EQ(List(ElementKind::AnalogParam)->List()->rowCount(), 3);

  // A parameter no regulator uses: "Удалить параметр?", Cancel keeps everything.
  Apply([](uint8_t* img) {
    InitImage(img);
    FillLinked(img);
    // Parameter 1 is the position parameter of regulator 0 and the first parameter of the delta.
    // With the regulator's link removed, only the delta uses it, and that does not call for the
    // special question, so the plain one with OK and Cancel comes.
    SetField(*RegulatorConfigAt(img, 0), regul::PositionParam, 0x7F);
  });
  page = dynamic_cast<CDlgElementStandIn*>(List(ElementKind::AnalogParam)->PageOfRow(1));
  ASSERT_NE(page, nullptr);
  dlg->SelectPage(page);
  const Bytes_t kept = Snapshot();
  boxes.Clear();
  boxes.Script({platform::Answer::Cancel});
  page->DeleteButton()->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить параметр?");
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::OkCancel);
  EXPECT_EQ(Snapshot(), kept);
}

TEST_F(ElementListsTest, DeleteAllEmptiesEveryList) {
  StartSim();
  Build();
  for (const ListKind& k : kLists) {
    SCOPED_TRACE(int(k.kind));
    Apply([](uint8_t* img) {
      InitImage(img);
      FillLinked(img);
    });
    CDlgRM740ConfigList* list = List(k);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->List()->rowCount(), 0);
    const Bytes_t before = Snapshot();
    boxes.Clear();
    boxes.Script({platform::Answer::Cancel});
    // Cancel first, then OK on the same list: a cancelled question must leave the image equal byte
    // for byte before the real deletion is tried.
    list->DeleteAllButton()->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], listmodel::DeleteAllQuestion(k));
    EXPECT_EQ(Snapshot(), before);
    boxes.Script({platform::Answer::Ok});
    list->DeleteAllButton()->click();
    QCoreApplication::processEvents();
    list = List(k);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List()->rowCount(), 0);
    EXPECT_TRUE(list->childPages.empty());
    // Goes through every slot of the kind and not just the first ones, so an element left behind a
    // gap would be found as well.
    for (int i = 0; i < listmodel::SlotCount(Img(), k); ++i) EXPECT_FALSE(listmodel::IsUsed(Img(), k, i)) << i;
    // Pumps have no list of their own and are released together with their groups.
    if (k.kind == ElementKind::PumpGroup) { EXPECT_EQ(CountUsedPumps(Img()), 0); }
    // The other kinds keep their elements.
    if (k.kind != ElementKind::AnalogParam) { EXPECT_EQ(CountUsedAnalogParams(Img()), 4); }
    if (k.kind == ElementKind::Actuator)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(IsImUsed(Img(), 0, ActuatorKind(a)), a != k.actuatorKind) << a;
  }
}

TEST_F(ElementListsTest, DeleteButtonsWaitWhileAnOperationRunsAndQuestionsLeftOpenDoNothing) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  // The elements are in the simulated controller, not in the program, so the lists fill through
  // the connect below and each later connect brings the same image back.
  StartSim(FillLinked);
  Build();
  Connect();
  CDlgRM740ConfigList* list = List(ElementKind::Regulator);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->List()->rowCount(), 2);
  auto* page = dynamic_cast<CDlgElementStandIn*>(list->PageOfRow(0));
  ASSERT_NE(page, nullptr);
  dlg->SelectPage(list);
  Idle();
  EXPECT_TRUE(list->DeleteAllButton()->isEnabled());

  // During a slow connect the buttons are disabled and the handlers refuse.
  sim.SetAnswerDelay(150);
  // Connect already stored the node with its device, so this time the first device of the first
  // node is chosen and none is added.
  connect_driver::ChooseDevice(0, 0);
  root->OnConnect();
  ASSERT_TRUE(WaitFor([&] { return dlg->WorkerAlive(); }, 5000));
  Idle();
  list = List(ElementKind::Regulator);
  // The worker may have ended in the meantime, and the buttons would then rightly be enabled
  // again, so the checks run only while it is still alive.
  if (list && dlg->WorkerAlive()) {
    EXPECT_FALSE(list->DeleteAllButton()->isEnabled());
    EXPECT_FALSE(list->AddButton()->isEnabled());
    boxes.Clear();
    // The handler is called directly because a disabled button ignores clicks. This tests the
    // handler's own refusal, which must come before it asks anything.
    list->OnDeleteAll();
    EXPECT_EQ(boxes.Count(), 0u);
    // Adding writes the image too: the delta list, which asks nothing, adds no delta.
    CDlgRM740ConfigList* deltas = List(ElementKind::Delta);
    ASSERT_NE(deltas, nullptr);
    const int rows = deltas->List()->rowCount();
    deltas->OnAdd();
    EXPECT_EQ(deltas->List()->rowCount(), rows);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 60000));
  sim.SetAnswerDelay(0);
  QCoreApplication::processEvents();

  // A question left open while a connect replaces the image and every page: on its
  // return nothing is deleted.
  struct Open {
    ElementKind kind;
    int row;
  };
  // Both kinds of question are covered: the plain one for regulator 0, answered with OK, and the
  // Yes and No one for parameter 3, which regulators use.
  for (const Open& o : {Open{ElementKind::Regulator, 0}, Open{ElementKind::AnalogParam, 3}}) {
    SCOPED_TRACE(int(o.kind));
    auto* p = dynamic_cast<CDlgElementStandIn*>(List(o.kind)->PageOfRow(o.row));
    ASSERT_NE(p, nullptr);
    dlg->SelectPage(p);
    bool served = false;
    // The handler runs a whole connect while the question is open, so the page that asked is
    // replaced before the answer comes back. The answer is the consenting one; the deletion may
    // still not happen, because the slot now belongs to a newly read image.
    BoxHandler handler([&](const std::string&) {
      connect_driver::ChooseDevice(0, 0);
      root->OnConnect();
      served = WaitFor([&] { return !dlg->WorkerAlive(); }, 60000);
      return o.kind == ElementKind::AnalogParam ? platform::Answer::Yes : platform::Answer::Ok;
    });
    const int replaced = Container()->replaced;
    p->DeleteButton()->click();
    EXPECT_TRUE(served);
    QCoreApplication::processEvents();
    // Proves that the connect did rebuild the pages while the box was open; otherwise the
    // unchanged counts below would say nothing about this case.
    EXPECT_GT(Container()->replaced, replaced);  // the pages were rebuilt meanwhile
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_EQ(List(ElementKind::Regulator)->List()->rowCount(), 2);
    EXPECT_EQ(List(ElementKind::AnalogParam)->List()->rowCount(), 4);
    EXPECT_EQ(CountUsedRegulators(Img()), 2);
  }
}

// The list pages under the program's own configuration container.
TEST_F(ElementListsTest, TheContainersListPagesFollowDeletions) {
  realContainer = true;
  StartSim();
  Build();
  // Looked up on every use and not kept, as are the lists below, since the container rebuilds its
  // sections when an image is applied and older pointers are then out of date.
  auto config = [&]() -> CDlgRM740MainConfig* {
    for (CMyProperty* p : root->childPages)
      if (auto* c = dynamic_cast<CDlgRM740MainConfig*>(p)) return c;
    return nullptr;
  };
  auto list = [&](ElementKind k) -> CDlgRM740ConfigList* {
    if (!config()) return nullptr;
    for (CMyProperty* p : config()->childPages)
      if (auto* l = dynamic_cast<CDlgRM740ConfigList*>(p); l && l->Kind() == k) return l;
    return nullptr;
  };
  ASSERT_NE(config(), nullptr);
  Apply([](uint8_t* img) {
    InitImage(img);
    FillLinked(img);
  });
  for (ElementKind k : {ElementKind::AnalogParam, ElementKind::Regulator, ElementKind::PumpGroup, ElementKind::Alarm,
                        ElementKind::SensDp}) {
    SCOPED_TRACE(int(k));
    CDlgRM740ConfigList* l = list(k);
    ASSERT_NE(l, nullptr);
    // The expected number of rows is counted from the image slot by slot, and a kind with no used
    // slot fails the test, so an empty list cannot pass by agreeing with an empty image.
    int used = 0;
    for (int i = 0; i < listmodel::SlotCount(Img(), {k}); ++i) used += listmodel::IsUsed(Img(), {k}, i);
    EXPECT_GT(used, 0);
    EXPECT_EQ(l->List()->rowCount(), used);
    ExpectInStep(l);
  }
  // A sensor deleted from its page: the container rebuilds its sections, one row fewer.
  CDlgRM740ConfigList* sensors = list(ElementKind::SensDp);
  const int rows = sensors->List()->rowCount();
  auto* page = dynamic_cast<CDlgElementStandIn*>(sensors->PageOfRow(0));
  ASSERT_NE(page, nullptr);
  dlg->SelectPage(page);
  boxes.Script({platform::Answer::Ok});
  page->DeleteButton()->click();
  QCoreApplication::processEvents();
  ASSERT_NE(list(ElementKind::SensDp), nullptr);
  EXPECT_EQ(list(ElementKind::SensDp)->List()->rowCount(), rows - 1);
  ExpectInStep(list(ElementKind::SensDp));
  // "Удалить все" of the regulators.
  boxes.Script({platform::Answer::Ok});
  list(ElementKind::Regulator)->DeleteAllButton()->click();
  QCoreApplication::processEvents();
  ASSERT_NE(list(ElementKind::Regulator), nullptr);
  EXPECT_EQ(list(ElementKind::Regulator)->List()->rowCount(), 0);
  EXPECT_EQ(CountUsedRegulators(Img()), 0);
}

// ---- the pump group and actuator pages under their lists ----

// Three pump groups of 2, 1 and 2 pumps; sensor 0 linked to group 2.
void FillPumpGroups(uint8_t* img) {
  InitImage(img);
  // Each added group brings one pump, and the two calls below add a second to groups 0 and 2.
  // Group 1 keeps a single pump, which the case that deletes a group through its only pump needs.
  for (int d = 0; d < 3; ++d) Add(img, {ElementKind::PumpGroup}, d);
  AddNasos(img, 0, nullptr);
  AddNasos(img, 2, nullptr);
  Add(img, {ElementKind::SensDp}, 5);
  SensDpRecord& s = *SensDpAt(img, 0);
  // Use 1 makes the link name a pump group. It points at the last group, so deleting either group
  // before it must lower the link from 2 to 1.
  SetField(s, sensdp::Use, 1);
  SetField(s, sensdp::Link, 2);
}

// Waits until the page is destroyed (removed pages go through deferred deletion).
template <class P>
bool Destroyed(const QPointer<P>& page) {
  return connect_driver::WaitFor(
      [&] {
        // Serving events by hand does not by itself deliver deletions that were deferred at this
        // loop level, so they are sent explicitly. The QPointer turns null once the page is really
        // gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
      },
      5000);
}

// Control ids serve as object names in decimal. A null widget gives null, so a missing tab fails
// the caller's assertion instead of crashing.
QPushButton* ButtonOf(QWidget* w, int id) {
  return w ? w->findChild<QPushButton*>(QString::number(id)) : nullptr;
}

struct PumpGroupListTest : ElementListsTest {
  void SetUp() override {
    ElementListsTest::SetUp();
    RegisterElementPages();
  }
  // The pump group list under the test container or under the real one.
  CDlgRM740ConfigList* GroupList() const {
    // With the real container the list is found by its class among the container's children.
    // Either way the result is searched for anew, so it is right after a rebuild too.
    if (!realContainer) return List(ElementKind::PumpGroup);
    for (CMyProperty* c : root->childPages)
      if (auto* config = dynamic_cast<CDlgRM740MainConfig*>(c))
        for (CMyProperty* p : config->childPages)
          if (auto* l = dynamic_cast<CDlgRM740ConfigNasosGroups*>(p)) return l;
    return nullptr;
  }
  CDlgNasosGrProperties_RM740* GroupPage(int row) {
    // Gives null for a row without a page or with a page of another class. GroupList() must not be
    // null here, so tests check it first.
    return dynamic_cast<CDlgNasosGrProperties_RM740*>(GroupList()->PageOfRow(row));
  }
  // Every row's page is bound to the row's group slot: title, index, tabs and pumps.
  void ExpectGroupPagesBound() {
    CDlgRM740ConfigList* list = GroupList();
    ASSERT_NE(list, nullptr);
    ExpectInStep(list);
    // Groups are packed, so the used ones stand in slots 0 to used - 1 and the row number is also
    // the slot. The checks below rest on this.
    int used = 0;
    for (int g = 0; g < kPumpGroupSlots; ++g) used += IsPumpGroupUsed(Img(), g);
    ASSERT_EQ(list->List()->rowCount(), used);
    for (int row = 0; row < used; ++row) {
      SCOPED_TRACE(row);
      CDlgNasosGrProperties_RM740* page = GroupPage(row);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->pageProperty.index, row);
      // The main dialog keeps its own copy of the page's index and title, which must be renumbered
      // along with the page; comparing just the page would miss a stale entry.
      const ui::PageEntry* e = dlg->Pages().FindEntry(page);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->property.index, row);
      EXPECT_EQ(e->title, GetPumpGroupName(Img(), row, true));
      dlg->SelectPage(page);  // creates the window of a page not shown yet
      QCoreApplication::processEvents();
      EXPECT_EQ(page->GroupSlot(), row);
      const PumpGroupDescriptor& d = *PumpGroupAt(Img(), row);
      const int first = int(GetField(d, pgroup::FirstPump)), count = int(GetField(d, pgroup::PumpCount));
      // One settings tab and one tab for each pump. With FirstPump 3 and PumpCount 2, for example,
      // the page must have three tabs, and its pump tabs must name pumps 3 and 4. The pump records
      // must name the group in turn.
      ASSERT_EQ(page->TabCount(), 1 + count);
      for (int k = 0; k < count; ++k) {
        ASSERT_NE(page->PumpTab(k), nullptr);
        EXPECT_EQ(page->PumpTab(k)->pageProperty.index, first + k);
        EXPECT_EQ(page->PumpTab(k)->pageProperty.subKind, row);
        EXPECT_EQ(GetField(*PumpRecordAt(Img(), first + k), pump::OwnerGroup), uint32_t(row));
      }
    }
  }
};

TEST_F(PumpGroupListTest, GroupPagesFollowDeletionsFromTheirOwnPagesAndAdds) {
  StartSim();
  Build();
  struct Case {
    const char* what;
    bool fromPumpTab;  // else "Удалить группу" on the settings tab
    int row;
  };
  const Case table[] = {{"the group's button", false, 1}, {"the only pump's tab", true, 1}, {"the first group", false, 0}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    Apply(FillPumpGroups);
    if (c.fromPumpTab) {
      // Group 1 holds one pump.
      ASSERT_EQ(GetField(*PumpGroupAt(Img(), 1), pgroup::PumpCount), 1u);
    }
    CDlgRM740ConfigList* list = List(ElementKind::PumpGroup);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->List()->rowCount(), 3);
    // The deleted page and group 2's page get their windows, group 2's stays current;
    // the other page gets its window only after the deletion.
    QPointer<CDlgNasosGrProperties_RM740> page(GroupPage(c.row));
    ASSERT_NE(page, nullptr);
    dlg->SelectPage(page);
    dlg->SelectPage(GroupPage(2));
    QCoreApplication::processEvents();
    // For rows 1 and 0, 1 - c.row is the other of the first two pages. It must have no window yet,
    // so that both ways of following a deletion are tested: a window that is rebound and one that
    // is created afterwards.
    ASSERT_FALSE(GroupPage(1 - c.row)->HasWindow());
    Bytes_t expected = Snapshot();
    listmodel::DeleteElement(expected.data(), {ElementKind::PumpGroup}, c.row);
    boxes.Clear();
    boxes.Script({platform::Answer::Ok});
    if (c.fromPumpTab) {
      // Tab 0 is the settings tab, so tab 1 holds the group's first pump, PumpTab(0). The delete
      // button has the same id on both tabs, but here it takes the whole group, because a group
      // cannot stay without a pump.
      page->ShowTab(1);
      ASSERT_NE(ButtonOf(page->PumpTab(0), 1108), nullptr);
      ButtonOf(page->PumpTab(0), 1108)->click();
    } else {
      ASSERT_NE(ButtonOf(page->SettingsTab(), 1108), nullptr);
      ButtonOf(page->SettingsTab(), 1108)->click();
    }
    ASSERT_TRUE(Destroyed(page));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], c.fromPumpTab
                                    ? "Удалить насос? Удаление насоса повлечет за собой удаление насосной группы!"
                                    : "Удалить насосную группу?");
    // No packing step in the expectation: the deletion of a group moves the later groups and pumps
    // down by itself.
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(IsPumpGroupUsed(Img(), 2));
    EXPECT_EQ(GetField(*SensDpAt(Img(), 0), sensdp::Link), 1u);  // followed group 2 to slot 1
    EXPECT_EQ(List(ElementKind::PumpGroup), list);                // not rebuilt
    ExpectGroupPagesBound();
  }
  // Adding on the list page after a deletion: the new group's page with its first pump.
  CDlgRM740ConfigList* list = List(ElementKind::PumpGroup);
  AddThroughDialog(list, std::string(NasosGroupDesignations[3]));
  QCoreApplication::processEvents();
  ASSERT_EQ(list->List()->rowCount(), 3);
  EXPECT_EQ(GetField(*PumpGroupAt(Img(), 2), pgroup::Designation), 3u);
  ExpectGroupPagesBound();
  EXPECT_EQ(GroupPage(2)->TabCount(), 2);
  // "Удалить все": no group, no pump, no page.
  std::vector<QPointer<CDlgNasosGrProperties_RM740>> pages;
  // The pages are held through guarded pointers because "Удалить все" destroys them; each must
  // turn null, which shows that none stays behind without a row.
  for (int row = 0; row < 3; ++row) pages.emplace_back(GroupPage(row));
  boxes.Script({platform::Answer::Ok});
  list->DeleteAllButton()->click();
  for (const auto& p : pages) ASSERT_TRUE(Destroyed(p));
  EXPECT_EQ(list->List()->rowCount(), 0);
  EXPECT_EQ(CountUsedPumps(Img()), 0);
  for (int g = 0; g < kPumpGroupSlots; ++g) EXPECT_FALSE(IsPumpGroupUsed(Img(), g)) << g;
  AddThroughDialog(list, std::string(NasosGroupDesignations[0]));
  QCoreApplication::processEvents();
  ExpectGroupPagesBound();
  ASSERT_NE(GroupPage(0), nullptr);
  EXPECT_EQ(GroupPage(0)->TabCount(), 2);
}

TEST_F(PumpGroupListTest, PumpsAddedAndRemovedOnAGroupPageRebindTheOtherPagesUnderTheContainer) {
  realContainer = true;
  StartSim();
  Build();
  Apply(FillPumpGroups);
  ASSERT_NE(GroupList(), nullptr);
  ASSERT_EQ(GroupList()->List()->rowCount(), 3);
  // Every group page gets its window, the first group's last, so that page is current while the
  // others exist and have to be rebound when the pumps move.
  for (int row = 2; row >= 0; --row) dlg->SelectPage(GroupPage(row));
  QCoreApplication::processEvents();
  CDlgNasosGrProperties_RM740* page = GroupPage(0);
  // "Добавить насос" on the first group moves the pumps of the later groups.
  ASSERT_NE(ButtonOf(page->SettingsTab(), 1124), nullptr);
  ButtonOf(page->SettingsTab(), 1124)->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(GetField(*PumpGroupAt(Img(), 0), pgroup::PumpCount), 3u);
  ExpectGroupPagesBound();
  // "Удалить насос" on the first group's second pump: the later pumps move back.
  page = GroupPage(0);
  // Tab 2 is the second pump, PumpTab(1). Two pumps remain after it, so the group stays and its
  // page is kept, and the test waits for the pump count in the image instead of the page's
  // destruction.
  page->ShowTab(2);
  boxes.Clear();
  boxes.Script({platform::Answer::Ok});
  ButtonOf(page->PumpTab(1), 1108)->click();
  ASSERT_TRUE(WaitFor([&] { return GetField(*PumpGroupAt(Img(), 0), pgroup::PumpCount) == 2u; }, 5000));
  EXPECT_EQ(boxes.Count(), 1u);
  ExpectGroupPagesBound();
}

TEST_F(PumpGroupListTest, ActuatorPagesDeleteTheirActuatorAndTheirListFollows) {
  StartSim();
  Build();
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    const ListKind k{ElementKind::Actuator, a};
    // The last designation is chosen further down. A page or dialog that wrote 0 or the row of
    // another kind would not give this number.
    const int designations = int(ImDesignations(ActuatorKind(a)).size());
    // An actuator of every kind: the page of kind a deletes only its own.
    Apply([&](uint8_t* img) {
      InitImage(img);
      for (int other = 0; other < 3; ++other) Add(img, {ElementKind::Actuator, other}, 0);
    });
    CDlgRM740ConfigList* list = List(k);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->List()->rowCount(), 1);
    QPointer<CDlgImProperties_RM740> page(dynamic_cast<CDlgImProperties_RM740*>(list->PageOfRow(0)));
    ASSERT_NE(page, nullptr);
    dlg->SelectPage(page);
    QCoreApplication::processEvents();
    ASSERT_NE(ButtonOf(page, 1108), nullptr);
    const Bytes_t before = Snapshot();
    boxes.Clear();
    boxes.Script({platform::Answer::Cancel});
    ButtonOf(page, 1108)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Snapshot(), before);
    // The cancelled question must leave the page alive as well as the image unchanged.
    ASSERT_FALSE(page.isNull());
    Bytes_t expected = before;
    listmodel::DeleteElement(expected.data(), k, 0);
    // Unlike a pump group, an actuator is deleted by applying the image again, which packs it, so
    // the expectation is packed too and the list has to be fetched anew.
    PackImage(expected.data());
    boxes.Script({platform::Answer::Ok});
    ButtonOf(page, 1108)->click();
    ASSERT_TRUE(Destroyed(page));
    // Two boxes since the last Clear: the cancelled question and the confirmed one.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[1], "Удалить исп. механизм?");
    EXPECT_EQ(Snapshot(), expected);
    for (int other = 0; other < 3; ++other)
      EXPECT_EQ(IsImUsed(Img(), 0, ActuatorKind(other)), other != a) << other;
    list = List(k);  // the image was applied again
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List()->rowCount(), 0);
    EXPECT_TRUE(list->childPages.empty());
    // Added on the list page: its row and its page, bound to the slot, with the chosen
    // designation.
    AddThroughDialog(list, listmodel::DesignationText(k, designations - 1));
    QCoreApplication::processEvents();
    list = List(k);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->List()->rowCount(), 1);
    ExpectInStep(list);
    QPointer<CDlgImProperties_RM740> added(dynamic_cast<CDlgImProperties_RM740*>(list->PageOfRow(0)));
    ASSERT_NE(added, nullptr);
    dlg->SelectPage(added);
    QCoreApplication::processEvents();
    EXPECT_EQ(added->Slot(), 0);
    EXPECT_TRUE(IsImUsed(Img(), 0, ActuatorKind(a)));
    ImConfigRecord* rec = nullptr;
    GetImRecords(Img(), ActuatorKind(a), 0, &rec, nullptr);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(GetField(*rec, im::Designation), uint32_t(designations - 1));
    // "Удалить все" empties this kind's list alone.
    boxes.Script({platform::Answer::Ok});
    list->DeleteAllButton()->click();
    ASSERT_TRUE(Destroyed(added));
    list = List(k);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List()->rowCount(), 0);
    for (int other = 0; other < 3; ++other)
      EXPECT_EQ(IsImUsed(Img(), 0, ActuatorKind(other)), other != a) << other;
  }
}

// ---- end to end: adding on the list pages, writing, comparing ----

class ElementListsWriteTest : public ElementListsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ElementListsWriteTest, AddedElementsReachTheControllerByteForByte) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  // Must be set before StartSim, which gives the byte order to the simulator. The rest of the test
  // is the same for both orders, so any difference points at the conversion.
  bigEndian = GetParam();
  StartSim([](uint8_t* img) {
    Add(img, {ElementKind::AnalogParam}, 0);
    Add(img, {ElementKind::Regulator}, 3);
  });
  Build();
  Connect();
  ASSERT_EQ(List(ElementKind::AnalogParam)->List()->rowCount(), 1);
  ASSERT_EQ(List(ElementKind::Regulator)->List()->rowCount(), 1);
  boxes.Clear();
  AddThroughDialog(List(ElementKind::AnalogParam), "Твк");
  AddThroughDialog(List(ElementKind::Alarm), "ПС");
  AddThroughDialog(List(ElementKind::Regulator), std::string(RegulDesignations[0]));
  AddThroughDialog(List(ElementKind::PumpGroup), std::string(NasosGroupDesignations[1]));
  AddThroughDialog(List(ElementKind::SensDp), std::string(SensDpDesignations[13]));
  // The delta button adds at once without a dialog; a script waiting for one would stay queued and
  // act on the next modal dialog instead.
  List(ElementKind::Delta)->AddButton()->click();
  for (int a = 0; a < 3; ++a)
    AddThroughDialog(List({ElementKind::Actuator, a}), listmodel::DesignationText({ElementKind::Actuator, a}, 0));
  // No box may have come up, since a refused add would show one; its text is printed to tell which
  // add failed.
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  for (int a = 0; a < 3; ++a) EXPECT_TRUE(IsImUsed(Img(), 0, ActuatorKind(a))) << a;
  // One parameter and one regulator came from the controller and one of each was added. The group,
  // its pump, the sensor, the alarm and the delta come from the adds alone.
  EXPECT_EQ(CountUsedAnalogParams(Img()), 2);
  EXPECT_EQ(CountUsedRegulators(Img()), 2);
  EXPECT_EQ(CountUsedPumpGroups(Img()), 1);
  EXPECT_EQ(CountUsedPumps(Img()), 1);
  EXPECT_EQ(CountFreeSensDp(Img()), kSensDpSlots - 1);
  EXPECT_TRUE(IsAlarmUsed(Img(), 0));
  EXPECT_TRUE(IsDeltaUsed(Img(), 0));
  for (const ListKind& k : kLists) ExpectInStep(List(k));

  // The whole configuration, byte for byte.
  ASSERT_NO_FATAL_FAILURE(WriteWhole());
  const Bytes_t held = device->ConfigImage();
  // What was added is what the controller holds.
  EXPECT_EQ(GetAnalogParamName(held.data(), 1, false), "Твк");
  EXPECT_EQ(GetPumpGroupName(held.data(), 0, false), std::string(NasosGroupDesignations[1]));
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ElementListsWriteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// ---- pump groups arriving behind a free slot ----

// Group slot 0 free, "Мпод" in slot 1 with its pump in pump slot 0, and a sensor naming
// the group, as a controller or a file may hold them.
void FillGapBeforeGroup(uint8_t* img) {
  // The descriptor is filled field by field, because Add would put the group into the first free
  // slot, 0, and there would be no gap. The pump's owner and the sensor's link must name slot 1
  // for the fixture to be consistent.
  PumpGroupDescriptor& d = *PumpGroupAt(img, 1);
  SetField(d, pgroup::Designation, 2);
  SetField(d, pgroup::GroupIndex, 1);
  SetField(d, pgroup::FirstPump, 0);
  SetField(d, pgroup::PumpCount, 1);
  SetField(*PumpRecordAt(img, 0), pump::OwnerGroup, 1);
  Add(img, {ElementKind::SensDp}, 5);
  SensDpRecord& s = *SensDpAt(img, 0);
  SetField(s, sensdp::Use, 1);
  SetField(s, sensdp::Link, 1);
}

// The image comes from a connect (false) or from a file (true).
struct PumpGroupArrivalTest : PumpGroupListTest, ::testing::WithParamInterface<bool> {};

TEST_P(PumpGroupArrivalTest, EveryPageEditsAndDeletesTheGroupItsRowNames) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  const bool fromFile = GetParam();
  realContainer = true;
  // When the group comes from a file, the controller starts without it, so the group found later
  // can only come from the file.
  if (fromFile) StartSim();
  else StartSim(FillGapBeforeGroup);
  Build();
  Connect();
  if (fromFile) {
    auto file = std::make_unique<ConfigImage>();
    InitImage(Bytes(*file));
    file->config.requisites.networkAddress = 1;
    FillGapBeforeGroup(Bytes(*file));
    const std::string path = folder.File("gap.rm740glvbin");
    ASSERT_NO_FATAL_FAILURE(SaveFile(path, Bytes(*file)));
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
  }
  // The gap closed as packing closes it, the sensor's link with it.
  ASSERT_NE(GroupList(), nullptr);
  ASSERT_EQ(GroupList()->List()->rowCount(), 1);
  // Packing moved the group from slot 1 to slot 0, recognisable by its designation 2, and freed
  // slot 1; the sensor's link followed from 1 to 0.
  EXPECT_EQ(GetField(*PumpGroupAt(Img(), 0), pgroup::Designation), 2u);
  EXPECT_FALSE(IsPumpGroupUsed(Img(), 1));
  EXPECT_EQ(GetField(*SensDpAt(Img(), 0), sensdp::Link), 0u);
  ExpectGroupPagesBound();

  // A group added from the list: each page edits its own group's time-out.
  AddThroughDialog(GroupList(), std::string(NasosGroupDesignations[0]));
  QCoreApplication::processEvents();
  ASSERT_EQ(GroupList()->List()->rowCount(), 2);
  ExpectGroupPagesBound();
  // The group that arrived has designation 2 and stands in slot 0; the one just added has
  // designation 0 and takes slot 1. Rows and designations thus differ, and a page bound to the
  // wrong group shows up.
  const uint32_t designations[] = {2, 0};
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    CDlgNasosGrProperties_RM740* page = GroupPage(row);
    dlg->SelectPage(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(GetField(*PumpGroupAt(Img(), page->GroupSlot()), pgroup::Designation), designations[row]);
    Type(Control<QLineEdit>(page->SettingsTab(), 1127), std::to_string(20 + row).c_str());
  }
  ASSERT_NO_FATAL_FAILURE(WriteWhole());
  const Bytes_t held = device->ConfigImage();
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(GetField(*PumpGroupAt(const_cast<uint8_t*>(held.data()), g), pgroup::Designation), designations[g]);
    // The values typed, 20 on the first page and 21 on the second, must arrive in the settings of
    // slots 0 and 1 in the controller. Two different values reveal pages that edit each other's
    // group.
    EXPECT_EQ(PumpGroupSettingsAt(const_cast<uint8_t*>(held.data()), g)->delay_add_pump, 20 + g) << g;
  }

  // Deleting from a page takes the group the page shows: first the added one, then, with
  // it added again, "Мпод".
  struct Case {
    int row;
    uint32_t stays;
  };
  // Row 1 is deleted first and designation 2 stays. The group with designation 0 is then added
  // again, row 0 is deleted, and designation 0 stays and moves to slot 0.
  for (const Case c : {Case{1, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.row);
    if (GroupList()->List()->rowCount() < 2) {
      AddThroughDialog(GroupList(), std::string(NasosGroupDesignations[0]));
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(GroupList()->List()->rowCount(), 2);
    ExpectGroupPagesBound();
    QPointer<CDlgNasosGrProperties_RM740> page(GroupPage(c.row));
    ASSERT_NE(page, nullptr);
    dlg->SelectPage(page);
    QCoreApplication::processEvents();
    // Confirms before the click that the page shows the group that is to go; a page showing the
    // one that stays would make the result below meaningless.
    ASSERT_NE(GetField(*PumpGroupAt(Img(), page->GroupSlot()), pgroup::Designation), c.stays);
    boxes.Clear();
    boxes.Script({platform::Answer::Ok});
    ASSERT_NE(ButtonOf(page->SettingsTab(), 1108), nullptr);
    ButtonOf(page->SettingsTab(), 1108)->click();
    ASSERT_TRUE(Destroyed(page));
    ASSERT_EQ(GroupList()->List()->rowCount(), 1);
    EXPECT_EQ(GetField(*PumpGroupAt(Img(), 0), pgroup::Designation), c.stays);
    EXPECT_FALSE(IsPumpGroupUsed(Img(), 1));
    ExpectGroupPagesBound();
  }
}

INSTANTIATE_TEST_SUITE_P(Source, PumpGroupArrivalTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Connect"; });

// ---- links to released and to free slots ----

// FillLinked with the links on the first element of their kind where they can be: a new
// element of the kind would take slot 0 and inherit a link left there.
void FillLinkedToFirst(uint8_t* img) {
  InitImage(img);
  FillLinked(img);
  // The regulators' own parameter links and the delta's second parameter keep numbers above 0, so
  // deleting all parameters has to clear links to later slots as well as to the first.
  SetField(*PumpRecordAt(img, 0), pump::DdP, 0);
  SetField(*PumpGroupAt(img, 1), pgroup::RegParam, 0);
  DeltaAt(img, 0).params = static_cast<uint16_t>(kDeltaUsedBit | 0 | (3 << 7));
  ImConfigRecord* valve = nullptr;
  GetImRecords(img, ActuatorKind::Valve, 0, &valve, nullptr);
  SetField(*valve, im::RegParam, 0);
  SetField(*SensDpAt(img, 0), sensdp::Link, 0);
  SetField(*SensDpAt(img, 1), sensdp::Link, 0);
}

// One link of FillLinked: the kind of its record, the kind it names, how to read and
// write it, its none value.
struct LinkOf {
  // The tests go through these descriptions to set and read each link in the same way, whichever
  // record holds it and however it is packed.
  const char* what;
  ListKind owner;
  ElementKind target;
  std::function<uint32_t(uint8_t*)> get;
  std::function<void(uint8_t*, uint32_t)> set;
  uint32_t none;
};

template <class Rec>
LinkOf Link(const char* what, ListKind owner, ElementKind target, Rec* (*at)(uint8_t*), BitField f, uint32_t none) {
  // The accessor and the field are captured by value, so the description stays usable after this
  // call. The accessor is a plain function pointer; callers name Rec explicitly because a lambda
  // converts to that pointer but its record type cannot be deduced.
  return {what, owner, target, [=](uint8_t* img) { return GetField(*at(img), f); },
          [=](uint8_t* img, uint32_t v) { SetField(*at(img), f, v); }, none};
}

ImConfigRecord* ValveActuator(uint8_t* img) {
  // Wraps the output parameter of GetImRecords so that the valve's record can be reached through
  // the same kind of function pointer as the other records.
  ImConfigRecord* r = nullptr;
  GetImRecords(img, ActuatorKind::Valve, 0, &r, nullptr);
  return r;
}

const std::vector<LinkOf>& LinksOfFillLinked() {
  using E = ElementKind;
  using Reg = RegulatorConfigRecord;
  constexpr uint32_t N = 0x7F, R = 0x3F;
  auto r0 = [](uint8_t* img) { return RegulatorConfigAt(img, 0); };
  auto r1 = [](uint8_t* img) { return RegulatorConfigAt(img, 1); };
  // Built once and kept, so references into it stay valid and its order does not change.
  // DeleteAllLeavesNoLinkToTheReleasedSlotsOfItsKind pairs these entries with saved values by
  // index.
  static const std::vector<LinkOf> links = {
      Link<Reg>("regulator's parameter", {E::Regulator}, E::AnalogParam, r0, regul::RegParam, N),
      Link<Reg>("regulator's additional parameter", {E::Regulator}, E::AnalogParam, r0, regul::AddParam, N),
      Link<Reg>("regulator's position parameter", {E::Regulator}, E::AnalogParam, r0, regul::PositionParam, N),
      Link<Reg>("additional regulator's parameter", {E::Regulator}, E::AnalogParam, r1, regul::RegParam2, N),
      Link<Reg>("main regulator", {E::Regulator}, E::Regulator, r1, regul::MainRegulator, R),
      Link<PumpRecord>("pump's parameter", {E::PumpGroup}, E::AnalogParam,
                       [](uint8_t* img) { return PumpRecordAt(img, 0); }, pump::DdP, N),
      Link<PumpGroupDescriptor>("group's parameter", {E::PumpGroup}, E::AnalogParam,
                                [](uint8_t* img) { return PumpGroupAt(img, 1); }, pgroup::RegParam, N),
      {"delta's first parameter", {E::Delta}, E::AnalogParam, [](uint8_t* img) { return DeltaAt(img, 0).params & 0x7Fu; },
       [](uint8_t* img, uint32_t v) { DeltaAt(img, 0).params = uint16_t((DeltaAt(img, 0).params & ~0x7Fu) | v); }, N},
      {"delta's second parameter", {E::Delta}, E::AnalogParam,
       [](uint8_t* img) { return (DeltaAt(img, 0).params >> 7) & 0x7Fu; },
       [](uint8_t* img, uint32_t v) {
         // Clears bits 7-13 and puts the new number there, which keeps the first parameter and the
         // used bit. A value of 10 adds 10 << 7 = 1280. The value must fit in 7 bits, or it would
         // spill into the bits above.
         DeltaAt(img, 0).params = uint16_t((DeltaAt(img, 0).params & ~(0x7Fu << 7)) | v << 7);
       },
       N},
      Link<ImConfigRecord>("valve's parameter", {E::Actuator, 0}, E::AnalogParam, ValveActuator, im::RegParam, N),
      Link<SensDpRecord>("sensor's regulator", {E::SensDp}, E::Regulator, [](uint8_t* img) { return SensDpAt(img, 0); },
                         sensdp::Link, R),
      Link<SensDpRecord>("sensor's pump group", {E::SensDp}, E::PumpGroup, [](uint8_t* img) { return SensDpAt(img, 1); },
                         sensdp::Link, R),
  };
  return links;
}

TEST_F(ElementListsTest, DeleteAllLeavesNoLinkToTheReleasedSlotsOfItsKind) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  StartSim();
  Build();
  Connect();
  for (const ListKind& k : kLists) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(int(k.kind)) + "." + std::to_string(k.actuatorKind));
    Apply(FillLinkedToFirst);
    std::vector<uint32_t> before;
    // Read before the deletion, in the order of the link table, so that before[i] belongs to link
    // i in the loop below.
    for (const LinkOf& l : LinksOfFillLinked()) before.push_back(l.get(Img()));
    boxes.Clear();
    boxes.Script({platform::Answer::Ok});
    List(k)->DeleteAllButton()->click();
    QCoreApplication::processEvents();
    ASSERT_NE(List(k), nullptr);
    ASSERT_EQ(List(k)->List()->rowCount(), 0);
    // A new element of the kind takes slot 0.
    if (k.kind == ElementKind::Delta) List(k)->AddButton()->click();
    else AddThroughDialog(List(k), listmodel::DesignationText(k, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(List(k)->List()->rowCount(), 1) << (boxes.Count() ? boxes.Texts().back() : "");
    ASSERT_TRUE(listmodel::IsUsed(Img(), k, 0));
    // Writing and reading back shows that the controller gets the cleared links too, not just the
    // program's image.
    ASSERT_NO_FATAL_FAILURE(WriteWhole());
    Bytes_t held = device->ConfigImage();
    // Links to the kind are none; every other link of an element that stayed is kept.
    for (size_t i = 0; i < LinksOfFillLinked().size(); ++i) {
      const LinkOf& l = LinksOfFillLinked()[i];
      // The record that held this link was deleted with its kind, so there is nothing to compare.
      // The actuator index counts as well: deleting the fans leaves the valve, and its link must
      // be checked.
      if (l.owner.kind == k.kind && l.owner.actuatorKind == k.actuatorKind) continue;
      SCOPED_TRACE(l.what);
      // With all regulators deleted, for instance, the sensor's regulator link must be 63, while
      // the pump's parameter link keeps its old value 0. A link left at 0 to a deleted kind would
      // now name the new element in slot 0.
      const uint32_t expected = l.target == k.kind ? l.none : before[i];
      EXPECT_EQ(l.get(Img()), expected);
      EXPECT_EQ(l.get(held.data()), expected);
    }
  }
}

TEST_F(ElementListsTest, StaleLinksOfAFileBecomeNoneAndNothingElseChanges) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  realContainer = true;
  StartSim();
  Build();
  Connect();
  auto clean = std::make_unique<ConfigImage>();
  uint8_t* img = Bytes(*clean);
  InitImage(img);
  FillLinked(img);
  clean->config.requisites.networkAddress = 1;
  // Every link names a free slot of its kind (slot 10), or holds none.
  auto stale = std::make_unique<ConfigImage>(*clean);
  for (const LinkOf& l : LinksOfFillLinked()) {
    // Slot 10 is free for each kind named: FillLinked uses four parameters, two regulators and two
    // groups. The stale image was copied before this loop, so the two images differ in nothing but
    // these links.
    l.set(Bytes(*stale), 10);
    l.set(img, l.none);
  }
  const std::string stalePath = folder.File("stale.rm740glvbin"), cleanPath = folder.File("clean.rm740glvbin");
  ASSERT_NO_FATAL_FAILURE(SaveFile(stalePath, Bytes(*stale)));
  ASSERT_NO_FATAL_FAILURE(SaveFile(cleanPath, img));
  ASSERT_NO_FATAL_FAILURE(OpenFile(cleanPath));
  // The image made from the file without links is the reference. Opening the other file must give
  // the same bytes, which shows both that the links became none and that nothing else was altered
  // on the way.
  const Bytes_t fromClean = Snapshot();
  ASSERT_NO_FATAL_FAILURE(OpenFile(stalePath));
  EXPECT_EQ(Snapshot(), fromClean);
  for (const LinkOf& l : LinksOfFillLinked()) EXPECT_EQ(l.get(Img()), l.none) << l.what;
  ASSERT_NO_FATAL_FAILURE(WriteWhole());
  Bytes_t held = device->ConfigImage();
  for (const LinkOf& l : LinksOfFillLinked()) EXPECT_EQ(l.get(held.data()), l.none) << l.what;
}

}  // namespace

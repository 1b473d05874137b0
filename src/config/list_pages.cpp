#include "config/list_pages.h"

#include "ui/messages.h"

CDlgRM740ConfigList::CDlgRM740ConfigList(ElementKind kind, int actuatorKind)
    : CDlgParentWithMyProperty(TemplateOf(kind), QSize(556, 288)), kind_(kind), actuatorKind_(actuatorKind) {}

CDlgRM740ConfigList::~CDlgRM740ConfigList() = default;

int CDlgRM740ConfigList::TemplateOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return IDD_RM740_CONFIG_ANALOG_PARAMS;
    case ElementKind::Regulator: return IDD_RM740_CONFIG_REGULATORS;
    case ElementKind::PumpGroup: return IDD_RM740_CONFIG_NASOS_GROUPS;
    case ElementKind::Alarm: return IDD_RM740_CONFIG_ALARM;
    case ElementKind::SensDp: return IDD_RM740_CONFIG_SENSDP;
    case ElementKind::Delta: return IDD_RM740_CONFIG_DELTA;
    case ElementKind::Actuator: return IDD_RM740_CONFIG_IM;
  }
  return kDefaultTemplate;
}

const PageClass* CDlgRM740ConfigList::ListPageClass(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return CDlgRM740ConfigAnalogParams::RuntimeClass();
    case ElementKind::Regulator: return CDlgRM740ConfigRegulators::RuntimeClass();
    case ElementKind::PumpGroup: return CDlgRM740ConfigNasosGroups::RuntimeClass();
    case ElementKind::Alarm: return CDlgRM740ConfigAlarm::RuntimeClass();
    case ElementKind::SensDp: return CDlgRM740ConfigSensDp::RuntimeClass();
    case ElementKind::Delta: return CDlgRM740ConfigDelta::RuntimeClass();
    case ElementKind::Actuator: return CDlgRM740ConfigIm::RuntimeClass();
  }
  return nullptr;
}

bool CDlgRM740ConfigList::OnInitDialog() { return CDlgParentWithMyProperty::OnInitDialog(); }
void CDlgRM740ConfigList::OnSize(int width, int height) { CDlgParentWithMyProperty::OnSize(width, height); }
void CDlgRM740ConfigList::LayoutControls(int record) { CDlgParentWithMyProperty::LayoutControls(record); }
bool CDlgRM740ConfigList::OnUpdateCommand(CmdUI& cmd) { return CDlgParentWithMyProperty::OnUpdateCommand(cmd); }
bool CDlgRM740ConfigList::OnCommand(int commandId) { return CDlgParentWithMyProperty::OnCommand(commandId); }
intptr_t CDlgRM740ConfigList::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

const PageClass* CDlgRM740ConfigAnalogParams::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigAnalogParams>("CDlgRM740ConfigAnalogParams");
}
const PageClass* CDlgRM740ConfigRegulators::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigRegulators>("CDlgRM740ConfigRegulators");
}
const PageClass* CDlgRM740ConfigNasosGroups::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigNasosGroups>("CDlgRM740ConfigNasosGroups");
}
const PageClass* CDlgRM740ConfigAlarm::RuntimeClass() { return PageClassOf<CDlgRM740ConfigAlarm>("CDlgRM740ConfigAlarm"); }
const PageClass* CDlgRM740ConfigSensDp::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigSensDp>("CDlgRM740ConfigSensDp");
}
const PageClass* CDlgRM740ConfigDelta::RuntimeClass() { return PageClassOf<CDlgRM740ConfigDelta>("CDlgRM740ConfigDelta"); }
const PageClass* CDlgRM740ConfigIm::RuntimeClass() { return PageClassOf<CDlgRM740ConfigIm>("CDlgRM740ConfigIm"); }

CDlgElementStandIn::CDlgElementStandIn() : CDlgParentWithMyProperty(IDD_ELEMENT_STAND_IN) {}
const PageClass* CDlgElementStandIn::RuntimeClass() { return PageClassOf<CDlgElementStandIn>("CDlgElementStandIn"); }
bool CDlgElementStandIn::OnInitDialog() { return CDlgParentWithMyProperty::OnInitDialog(); }
void CDlgElementStandIn::Refresh() {}
intptr_t CDlgElementStandIn::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}
bool CDlgElementStandIn::OnUpdateCommand(CmdUI& cmd) { return CDlgParentWithMyProperty::OnUpdateCommand(cmd); }
void CDlgElementStandIn::OnDelete() {}

uint32_t DeleteRequestOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return UM_DELETE_ANALOG_PARAM;
    case ElementKind::Regulator: return UM_DELETE_REGULATOR;
    case ElementKind::PumpGroup: return UM_DELETE_NASOS_GROUP;
    case ElementKind::Alarm: return UM_DELETE_ALARM;
    case ElementKind::SensDp: return UM_DELETE_SENSDP;
    case ElementKind::Delta: return UM_DELETE_DELTA;
    case ElementKind::Actuator: return UM_DELETE_IM;
  }
  return 0;
}

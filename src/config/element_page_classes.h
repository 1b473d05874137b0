#pragma once
// The page class of each element kind: the element list pages create one page of the
// kind's class for every used slot. A kind whose class is not set gets the list page's
// stand-in page.
struct PageClass;

enum class ElementKind { AnalogParam, Regulator, PumpGroup, Alarm, SensDp, Delta, Actuator };
inline constexpr int kElementKindCount = 7;

void SetElementPageClass(ElementKind kind, const PageClass* pageClass);
// Null when no class is set for the kind.
const PageClass* ElementPageClass(ElementKind kind);

// Sets the class of every element page that is built (src/elements/). Called once at
// start-up, and by tests that build the configuration tree.
void RegisterElementPages();

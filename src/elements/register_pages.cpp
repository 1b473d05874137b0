#include "config/element_page_classes.h"
#include "ui/qt/page_base.h"

// One line per element page class that is built.
void RegisterElementPages() {}

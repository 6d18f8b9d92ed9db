// How `orphy class` runs: in this process when it carries the class's
// libraries (class_here.cpp), else in the sibling orphy-view
// (class_elsewhere.cpp). A program links one of the two.
#pragma once

#include "app/class/class_command.h"

namespace orphy::classroom {

int start_class(const ClassRequest& request, char** argv);

}  // namespace orphy::classroom

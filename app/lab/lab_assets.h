// The lab page's own files, built into the program (generated from web/lab
// by CMake); the live chart inside it is the view's page.
#pragma once

#include <span>

#include "app/view/view_assets.h"

namespace orphy::view {

std::span<const Asset> lab_page_assets();

}  // namespace orphy::view

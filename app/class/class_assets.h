// The class page's files, built into the program (generated from web/ by CMake).
#pragma once

#include <span>

#include "app/view/view_assets.h"

namespace orphy::view {

std::span<const Asset> class_page_assets();

}  // namespace orphy::view

namespace orphy::classroom {
using view::class_page_assets;
}  // namespace orphy::classroom

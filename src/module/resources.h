#pragma once

// The property list by which a host recognises the filter.

#include "platform/filter_interface.h"

namespace vx {

const PropertyList& FilterProperties();

}  // namespace vx

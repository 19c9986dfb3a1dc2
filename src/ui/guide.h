#pragma once

// The user's guide: the product's web site when the build names one (VX_WEB_SITE), else the
// guide page shipped with the program (docs/guide.html, built in), written into the private
// state folder and opened from there. The about box's web button and a click on the quick
// reference open it.

#include <string>
#include <string_view>

namespace vx {

// The guide page as shipped.
std::string_view GuidePageText();

// Opens the site or the guide page in the user's browser; false when the page could not be
// written or no browser could be started.
bool OpenGuide();

// "Version 0.1": the program's version, as the about box shows it.
std::string VersionText();

}  // namespace vx

// The property list by which a host recognises the filter, and the scripting terminology.

#include "params/terminology.h"
#include "platform/filter_interface.h"

namespace vx {

namespace {

constexpr FilterCaseInfo kStraight{filterDataHandlingStraightData, filterDataHandlingStraightData,
                                   filterCaseFlagDontCopySource};
constexpr FilterCaseInfo kStraightBlank{filterDataHandlingStraightData,
                                        filterDataHandlingStraightData,
                                        filterCaseFlagDontCopySource |
                                            filterCaseFlagWorksWithBlankData};

constexpr PropertyList kProperties{
    FourCCOf("8BFM"),
    "Vellastrix...",
    "Orrelwick",
    4,
    0,
    "PluginMain",
    0,
    FourCCOf("Qxmt"),
    FourCCOf("Qxmt"),
    16000,
    "Orrelwick Vellastrix",
    supportsGrayScale | supportsRGBColor,
    {"in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode) ",
     "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, "
     "RGB96Mode) ) && (PSHOP_ImageMode !=  MultichannelMode) "},
    {kStraight, kStraight, kStraight, kStraightBlank, kStraightBlank, kStraightBlank,
     kStraightBlank},
};

}  // namespace

const PropertyList& FilterProperties() { return kProperties; }

}  // namespace vx

extern "C" __attribute__((visibility("default"))) const PluginResourceList* PluginResources() {
  static const PluginResourceList resources{&vx::FilterProperties(), &vx::ScriptingTerminology()};
  return &resources;
}

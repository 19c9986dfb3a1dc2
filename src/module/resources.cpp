// The property list by which a host recognises the filter, and the scripting terminology.

#include "module/resources.h"

#include <array>
#include <string>

#include "glue/catalogue.h"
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

// Every glue mode in id order, by its menu name, for hosts that let people name the modes the
// terminology has no scripting name for.
const TerminologyEnumeration& GlueCatalogue() {
  struct Catalogue {
    std::array<std::string, kGlueModeCount> names;
    std::array<TerminologyEnumEntry, kGlueModeCount> entries{};
    TerminologyEnumeration enumeration{};
    Catalogue() {
      for (int32_t id = 1; id <= kGlueModeCount; ++id) {
        const size_t i = static_cast<size_t>(id - 1);
        names[i] = std::string(GlueName(id));
        entries[i] = {names[i].c_str(), GlueCodeFromId(id), names[i].c_str()};
      }
      enumeration = {kGlueType, kGlueModeCount, entries.data()};
    }
  };
  static const Catalogue catalogue;
  return catalogue.enumeration;
}

}  // namespace vx

extern "C" __attribute__((visibility("default"))) const PluginResourceList* PluginResources() {
  static const PluginResourceList resources{&vx::FilterProperties(), &vx::ScriptingTerminology(),
                                            &vx::GlueCatalogue()};
  return &resources;
}

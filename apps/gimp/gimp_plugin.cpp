// The filter inside GIMP 2.10: a plug-in program that registers "plug-in-vellastrix" under
// Filters > Render and, on a layer, runs the filter module through the same FilterHost as the
// vellastrix program: the layer becomes the host image, the selection the mask, the layer's
// alpha editable transparency (protected when the layer's alpha is locked).
//
// Run modes: non-interactive takes the filter's 26 parameters after run mode, image and
// drawable, named and typed from the module's terminology, and plays them as a descriptor;
// "with last values" repeats the module's cached settings; interactive opens the module's
// dialog on the desktop.

#include <libgimp/gimp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gimp_layer.h"
#include "module_loader.h"
#include "scripting.h"

namespace {

constexpr const char* kProcedure = "plug-in-vellastrix";

using vx::app::Descriptor;
using vx::app::DescriptorItem;

// A PDB argument name: lower case, words joined by hyphens ("color-a1-red").
std::string ArgumentName(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    out += *c == ' ' ? '-' : static_cast<char>(g_ascii_tolower(*c));
  }
  return out;
}

bool LoadFilter(vx::app::LoadedModule& module, std::string& why) {
  const char* named = std::getenv("VELLASTRIX_MODULE");
  why = vx::app::FindModule(named != nullptr ? named : "", module);
  return why.empty();
}

void Query() {
  std::vector<GimpParamDef> args = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
       const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
  };
  // The filter's own parameters, in the order of its terminology. Without a module the
  // procedure is still registered, and says at run time why it cannot work.
  std::vector<std::string> names, blurbs;
  vx::app::LoadedModule module;
  std::string why;
  if (LoadFilter(module, why)) {
    vx::app::FilterHost host(module.entry);
    if (const Terminology* terms = host.ScriptingTerms()) {
      names.reserve(static_cast<size_t>(terms->parameterCount));
      blurbs.reserve(static_cast<size_t>(terms->parameterCount));
      for (int32_t i = 0; i < terms->parameterCount; ++i) {
        const TerminologyParameter& p = terms->parameters[i];
        names.push_back(ArgumentName(p.name));
        const bool glue = p.type != typeInteger;
        blurbs.push_back(std::string(p.name) + (glue ? " (glue mode number, 1 to 69)" : ""));
      }
    }
  } else {
    std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
  }
  for (size_t i = 0; i < names.size(); ++i) {
    args.push_back({GIMP_PDB_INT32, const_cast<gchar*>(names[i].c_str()), const_cast<gchar*>(blurbs[i].c_str())});
  }
  gimp_install_procedure(kProcedure, "Makes stars and nebulae",
                         "Renders a seeded star field and two nebula clouds over the selection "
                         "and composites them onto the layer with one of 69 glue modes.",
                         "Vellastrix developers", "Vellastrix developers", "2026", "_Vellastrix...",
                         "RGB*, GRAY*", GIMP_PLUGIN, static_cast<gint>(args.size()), 0, args.data(), nullptr);
  gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Render");
}

// The descriptor of a non-interactive call: one value a parameter after the first three.
bool DescriptorFromArguments(const Terminology& terms, gint count, const GimpParam* params,
                             Descriptor& out, std::string& why) {
  if (count != 3 + terms.parameterCount) {
    why = "the procedure takes " + std::to_string(3 + terms.parameterCount) + " arguments, not " +
          std::to_string(count);
    return false;
  }
  for (int32_t i = 0; i < terms.parameterCount; ++i) {
    const TerminologyParameter& p = terms.parameters[i];
    const int32_t value = params[3 + i].data.d_int32;
    DescriptorItem item{p.key, p.type, p.type != typeInteger, value};
    // The values the host program refuses are refused here too, not wrapped or made mode 0.
    if (item.enumerated && (value < 1 || value > 69)) {
      why = std::string(p.name) + ": " + std::to_string(value) + " is not a glue mode number from 1 to 69";
      return false;
    }
    if (!item.enumerated && vx::app::IsColourChannel(p) && (value < 0 || value > 255)) {
      why = std::string(p.name) + ": " + std::to_string(value) + " is not from 0 to 255";
      return false;
    }
    if (item.enumerated) {
      char code[5];
      std::snprintf(code, sizeof code, "GL%02d", value);
      item.value = static_cast<int32_t>(vx::app::KeyCode(code));
    }
    out.push_back(item);
  }
  return true;
}

void Run(const gchar*, gint count, const GimpParam* params, gint* returnCount, GimpParam** returns) {
  static GimpParam values[2];
  static std::string message;
  *returnCount = 1;
  *returns = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  auto fail = [&](GimpPDBStatusType status, const std::string& text) {
    message = "Vellastrix: " + text;
    values[0].data.d_status = status;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(message.c_str());
    *returnCount = 2;
  };
  if (count < 3) return fail(GIMP_PDB_CALLING_ERROR, "the procedure needs run mode, image and drawable");

  const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
  const gint32 image = params[1].data.d_image;
  const gint32 drawable = params[2].data.d_drawable;
  gegl_init(nullptr, nullptr);

  vx::app::LoadedModule module;
  std::string why;
  if (!LoadFilter(module, why)) return fail(GIMP_PDB_EXECUTION_ERROR, "the filter module cannot be loaded: " + why);
  vx::app::FilterHost host(module.entry);

  vx::gimp::LayerRun run;
  run.image = image;
  run.drawable = drawable;
  run.interactive = mode == GIMP_RUN_INTERACTIVE;
  if (mode == GIMP_RUN_NONINTERACTIVE) {
    const Terminology* terms = host.ScriptingTerms();
    if (terms == nullptr) return fail(GIMP_PDB_EXECUTION_ERROR, "the filter module publishes no parameters");
    Descriptor descriptor;
    if (!DescriptorFromArguments(*terms, count, params, descriptor, why)) return fail(GIMP_PDB_CALLING_ERROR, why);
    run.play = descriptor;
  }
  const vx::gimp::RunOutcome outcome = vx::gimp::RunOnLayer(host, run);
  if (outcome.cancelled) return fail(GIMP_PDB_CANCEL, outcome.message);
  if (!outcome.message.empty()) return fail(GIMP_PDB_EXECUTION_ERROR, outcome.message);
  // Repeat (with last values) comes from the menu as well: the canvas shows the new pixels
  // only once the displays are flushed. Scripts flush when they choose.
  if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()

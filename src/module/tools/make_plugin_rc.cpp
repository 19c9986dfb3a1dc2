// Writes the module's Windows resource script (property list and terminology) to standard
// output: vx_make_plugin_rc > resources/vellastrix_plugin.rc

#include <cstdio>

#include "module/plugin_rc.h"

int main() {
  const std::string script = vx::PluginResourceScript();
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}

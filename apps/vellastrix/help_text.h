#pragma once

// The program's help: one table of commands and options that `vellastrix --help`,
// `vellastrix help COMMAND` and the manual page (`vellastrix help --man`) are all made from.

#include <string>
#include <string_view>

namespace vx::app {

// Whether `help` knows this command.
bool IsHelpTopic(std::string_view command);

// The help for the terminal: every command, or only `command` and the options it takes.
// `filter` is appended: the module's parameters and glue names, or why there are none.
std::string HelpText(std::string_view command, const std::string& filter);

// The manual page in roff, from the same table.
std::string ManualPage(const std::string& filter);

}  // namespace vx::app

/*
 * Maps the command line to an exit code: a parse error prints usage to stderr and gives 2, help
 * gives 0, otherwise Run's result is returned.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tvar::app::ParseResult parsed = tvar::app::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tvar: %s\n%s", parsed.error.c_str(), tvar::app::UsageText());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(tvar::app::HelpText().c_str(), stdout);
    return 0;
  }
  return tvar::app::Run(parsed.options);
}

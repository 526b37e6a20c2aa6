#include <vector>

#include "app/startup.h"
#include "os/args.h"

int main(int argc, char** argv) {
  const std::vector<brjny::OsString> args = brjny::os::process_args(argc, argv);
  return brjny::exit_status(brjny::app_main(args));
}

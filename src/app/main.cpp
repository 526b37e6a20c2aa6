/*
 * Readies the standard streams, collects the arguments in the host's own form and turns app_main's
 * outcome into the process exit status.
 */
#include <vector>

#include "app/startup.h"
#include "os/args.h"
#include "os/streams.h"

int main(int argc, char** argv) {
  brjny::os::prepare_standard_streams();
  const std::vector<brjny::OsString> args = brjny::os::process_args(argc, argv);
  return brjny::exit_status(brjny::app_main(args));
}

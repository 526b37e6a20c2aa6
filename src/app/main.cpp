#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
  const std::vector<brjny::OsString> args(argv, argv + argc);
  return brjny::exit_status(brjny::app_main(args));
}

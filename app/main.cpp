// orphy: the Orphy GTS box from the command line.
#include "app/command_line.h"
#include "app/process_setup.h"

int main(int argc, char** argv) {
  orphy::app::prepare_process();
  orphy::app::ProcessArguments arguments(argc, argv);
  return orphy::app::run_command_line(arguments.count(), arguments.values());
}

// didah: the command line read, then the launcher runs the program in its front end.
#include <iostream>
#include <utility>

#include "command_line.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
    command_line::Parsed parsed = command_line::parse(argc, argv, std::cout, std::cerr);
    if (!parsed.settings) return parsed.exitStatus;
    return launcher::launch(std::move(*parsed.settings));
}

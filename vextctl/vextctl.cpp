// vextctl: the TV-out settings and the live state from a console (vextctl/vextctl_commands.h).
#include <cstdio>

#include "vextctl/vextctl_commands.h"

int main(int argc, char** argv) {
    return vext::tools::runVextctl(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}

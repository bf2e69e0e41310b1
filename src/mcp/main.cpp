// gatterbau-mcp: the tool server for AI assistants, on standard input and output.

#include <unistd.h>

#include <csignal>

#include "server.hpp"

int main() {
    // An assistant that goes away closes our output; that ends the loop, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD survives exec; then the system reaps our children itself and waiting for
    // the desktop program's exit status would fail, a good export reported as failed.
    std::signal(SIGCHLD, SIG_DFL);
    return gatterbau::mcp::serve(STDIN_FILENO, STDOUT_FILENO);
}

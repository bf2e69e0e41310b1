// gatterbau-mcp: the tool server for AI assistants, on standard input and output.

#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

#include <string>
#include <vector>

#include "cli/app.h"
#include "fileio/arguments.h"

int main(int argc, char** argv) {
    // The arguments as UTF-8 everywhere: on Windows they are read as UTF-16, so that a
    // file name in any script gets through whatever the ANSI code page.
    const std::vector<std::string> args = rr::fileio::command_line_arguments(argc, argv);
    std::vector<const char*> words{argc > 0 ? argv[0] : "hrv2csv"};
    for (const std::string& a : args) {
        words.push_back(a.c_str());
    }
    return rr::cli::hrv2csv_main(static_cast<int>(words.size()), words.data());
}

#include "cli/app.h"

int main(int argc, char** argv) {
    return rr::cli::hrv2csv_main(argc, argv);
}

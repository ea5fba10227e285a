#include "export/output_file.h"

#include "export/autosave_path.h"

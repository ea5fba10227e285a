#include "export/interval_text.h"

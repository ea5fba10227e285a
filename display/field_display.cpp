#include "display/field_display.h"

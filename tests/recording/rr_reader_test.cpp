#include "recording/rr_reader.h"

// The table classes live in their header; this unit makes sure it compiles on its own.
#include "data/tables.h"

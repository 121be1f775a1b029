#include "waxgen/wax_builder.h"

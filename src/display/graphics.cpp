#include "display/graphics.h"

#include "display/cp437.h"

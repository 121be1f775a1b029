#include "display/console.h"

#include "display/terminal.h"

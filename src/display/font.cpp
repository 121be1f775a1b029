#include "display/font.h"

#include "wax/wax_image.h"

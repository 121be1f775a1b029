#include "wax/frame_headers.h"

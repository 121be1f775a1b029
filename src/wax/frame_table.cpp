#include "wax/frame_table.h"

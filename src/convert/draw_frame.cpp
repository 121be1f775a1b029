#include "convert/draw_frame.h"

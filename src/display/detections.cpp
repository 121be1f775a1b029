#include "display/detections.h"

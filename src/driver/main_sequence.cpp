#include "driver/main_sequence.h"

#include "driver/exit_summary.h"

#include "syscheck/system_check.h"

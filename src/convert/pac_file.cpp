#include "convert/pac_file.h"

#include "convert/conversion.h"

#include "browser/header_browser.h"

#include "view_support.h"

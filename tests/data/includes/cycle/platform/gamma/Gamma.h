#include "platform/beta/Beta.h"

#include "platform/gamma/Gamma.h"

#pragma once

#include "platform/beta/Beta.h"

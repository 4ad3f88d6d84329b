#pragma once
#include "lower/Low.h"
#include <lower/Other.h>

#pragma once
#include "lower/Other.h"
#include "upper/Up.h"

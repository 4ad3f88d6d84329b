#pragma once
#include "lower/Low.h"

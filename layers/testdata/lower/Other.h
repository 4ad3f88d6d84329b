#pragma once
#include <vector>
#include <upper/Up.h>

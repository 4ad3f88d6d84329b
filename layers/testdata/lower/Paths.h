#pragma once
#include "lower/../upper/Up.h"
#include <attic/Attic.h>

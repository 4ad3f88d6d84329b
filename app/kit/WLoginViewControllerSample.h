#pragma once

#include "app/kit/WViewController.h"

// The kit's sample of a plain base screen.
class WLoginViewControllerSample : public WViewController {};

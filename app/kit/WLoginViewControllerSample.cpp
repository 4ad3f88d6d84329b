/*
 * Registers the sample screen with the class registry, which creates screens by class name.
 */
#include "app/kit/WLoginViewControllerSample.h"

#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(ui::ViewController, WLoginViewControllerSample);

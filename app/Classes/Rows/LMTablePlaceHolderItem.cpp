/*
 * Registers the placeholder cell under the name its item returns.
 */
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"

#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMTablePlaceHolderCell);

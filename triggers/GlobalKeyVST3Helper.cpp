/*
 * Process-wide start values: no key has gone down yet and no pairing exists.
 */
#include "triggers/GlobalKeyVST3Helper.h"

int GlobalKeyVST3Helper::originalKeyCode = 0;
int GlobalKeyVST3Helper::translatedKeyCode = 0;
bool GlobalKeyVST3Helper::hasTranslation = false;

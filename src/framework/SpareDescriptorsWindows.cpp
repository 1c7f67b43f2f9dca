#include "framework/SpareDescriptors.h"

// Windows' windows and fonts take no descriptors: none are held there.
void SpareDescriptors::Release() {}
void SpareDescriptors::Take() {}

// The exported component entry of the UlkPoly bundle.
#include "ulk/plugin/UlkBase.h"

extern "C" __attribute__((visibility("default"))) OSStatus UlkBaseEntry(ComponentParameters* params,
                                                                        ulk::UlkBase* object) {
  return ulk::UlkBaseDispatch(params, object);
}

// The exported component entries of the UlkPoly bundle: the instrument and its view.
#include "ulk/editor/UlkView.h"
#include "ulk/plugin/UlkBase.h"

extern "C" __attribute__((visibility("default"))) OSStatus UlkBaseEntry(ComponentParameters* params,
                                                                        ulk::UlkBase* object) {
  return ulk::UlkBaseDispatch(params, object);
}

extern "C" __attribute__((visibility("default"))) OSStatus UlkViewEntry(ComponentParameters* params,
                                                                        ulk::UlkView* object) {
  return ulk::UlkViewDispatch(params, object);
}

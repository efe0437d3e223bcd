// The only file that sees the build-time values, so changing them recompiles just this one.

#include "app/utils/version/version.hpp"

#ifndef NORVO_VERSION
#define NORVO_VERSION ""
#endif
#ifndef NORVO_COMMIT
#define NORVO_COMMIT ""
#endif
#ifndef NORVO_BUILD_DATE
#define NORVO_BUILD_DATE ""
#endif

namespace version {

const BuildValues& Built() {
  static const BuildValues kBuilt{NORVO_VERSION, NORVO_COMMIT, NORVO_BUILD_DATE};
  return kBuilt;
}

}  // namespace version

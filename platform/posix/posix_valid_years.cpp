// The Linux host's window of valid years: the front end's setting (its --valid-years option,
// or the build's), within the years the kernel's clock interface and the date services hold.
#include "platform/posix/host.h"
#include "platform/valid_years.h"

YearWindow defaultValidYears() {
    return posix::hostSettings().validYears;
}

YearWindow settableValidYears() {
    return posix::kSettableYears;
}

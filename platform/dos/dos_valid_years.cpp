// The DOS program's window of valid years: the build's setting, within the years DOS keeps a
// date for.
#include "platform/build_valid_years.h"

YearWindow defaultValidYears() {
    return kBuildValidYears;
}

YearWindow settableValidYears() {
    return kDosSettableYears;
}

#pragma once
// Local wall-clock time of the process's zone without the C library's zone lock. mktime re-reads
// the zone (a stat of its file when TZ is unset) and both it and localtime_r take one lock that
// every thread shares; here each year's offsets are read from the C library once and kept, so a
// conversion is arithmetic over a short table.

#include <ctime>

namespace tz {

// The fields localtime_r fills, tm_gmtoff, tm_isdst and tm_zone included.
std::tm Local(std::time_t t);

// The moment of local fields, as mktime with tm_isdst = -1 and the fields normalised: a time in a
// skipped hour counts with the offset before the change, and a repeated hour gives its first
// moment. tm_isdst, tm_wday and tm_yday are not read.
std::time_t FromLocal(const std::tm& fields);

// Forgets the offsets read so far and re-reads the zone (tzset), for a process that changed TZ.
void Reload();

}  // namespace tz

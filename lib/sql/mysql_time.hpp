#pragma once
// Conversion between moments and the client library's wall-clock times, in the process's local
// time zone.

#include <mysql.h>

#include "lib/sql/value.hpp"

namespace sql {

MYSQL_TIME ToMysqlTime(Time t);
// A zero date ("0000-00-00") reads as the epoch.
Time FromMysqlTime(const MYSQL_TIME& t);

}  // namespace sql

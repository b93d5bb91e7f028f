// The date built-ins: a point in time is a real number of days since 30 December 1899 00:00,
// the fraction being the time of day.
#pragma once
#include <cstdint>

#include "core/Function_Table.h"

// Registers the 47 date_* built-ins in their fixed order. The misc family's init calls it last.
void Function_Date_Init();

// Seconds since 1970-01-01 00:00:00 UTC to a date value and back.
double Date_FromSeconds(int64_t seconds);
int64_t Date_ToSeconds(double value);

#pragma once

#include "engine/items/Item.h"

namespace vorn::engine {

// Stillpass upkeep of one item during a scan or run; each does nothing unless the item uses
// Stillpass data. The roots' stores are saved now and then (one time in 1024) and for certain
// at the end of the run.

// The item is in step on every root: its recorded change is dropped, and with clearChildren so
// is everything recorded below it.
void clearMonitorData(Item& item, bool clearChildren);

// The item must be looked at again by the next run: it is recorded as modified on every root,
// making its node and the missing nodes above it.
void insertIntoMonitorData(Item& item);

} // namespace vorn::engine

#pragma once

namespace vorn {

// Lets go of the pages of the program's and its libraries' read-only segments (code, symbol
// tables, constant data): those only start-up used - the dynamic linker's symbol lookups, the
// code that opened the store and the buses - then no longer count as the process's own, and the
// others come back from the page cache as they are touched again. A segment with a page of the
// process's own (a text relocation, a breakpoint) is left alone.
void releaseStartupPages();

} // namespace vorn

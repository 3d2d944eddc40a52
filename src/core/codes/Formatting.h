#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// "<n> bytes" below a kilobyte, else "<x.xx> KB (<n> bytes)" and likewise MB and GB; a
// negative count reads "-" before the size of its magnitude.
QString humanizedSize(std::int64_t bytes);

// "<s> s" below a minute, "<m> min <s> s" below an hour, else "<h> hrs <m> min <s> s". The
// interval is taken to the nearest whole second first, so 119.6 s reads "2 min 0 s".
QString stringForTimeInterval(double seconds);

// "zero" to "ten" for 0-10, else the decimal number.
QString stringForNumber(std::uint32_t number);

} // namespace vorn

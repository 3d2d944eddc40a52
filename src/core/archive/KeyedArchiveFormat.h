#pragma once

#include <cstdint>

// Names and keys of the keyed-archive layout: the top-level dictionary and the class names and
// member keys under which the common value classes are archived, as readers of such archives
// expect them.
namespace vorn::archive::keyed {

inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "NSKeyedArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr std::int64_t kVersion = 100000;
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kRootKey = "root";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kNullObject = "$null";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kClassNameKey = "$classname";
inline constexpr const char* kClassesKey = "$classes";

inline constexpr const char* kNSObject = "NSObject";
inline constexpr const char* kNSString = "NSString";
inline constexpr const char* kNSMutableString = "NSMutableString";
inline constexpr const char* kNSNumber = "NSNumber";
inline constexpr const char* kNSDate = "NSDate";
inline constexpr const char* kNSData = "NSData";
inline constexpr const char* kNSMutableData = "NSMutableData";
inline constexpr const char* kNSArray = "NSArray";
inline constexpr const char* kNSMutableArray = "NSMutableArray";
inline constexpr const char* kNSDictionary = "NSDictionary";
inline constexpr const char* kNSMutableDictionary = "NSMutableDictionary";
inline constexpr const char* kNSError = "NSError";

inline constexpr const char* kStringKey = "NS.string";
inline constexpr const char* kDataKey = "NS.data";
inline constexpr const char* kTimeKey = "NS.time";
inline constexpr const char* kKeysKey = "NS.keys";
inline constexpr const char* kObjectsMemberKey = "NS.objects";
inline constexpr const char* kErrorDomainKey = "NSDomain";
inline constexpr const char* kErrorCodeKey = "NSCode";
inline constexpr const char* kErrorUserInfoKey = "NSUserInfo";

// Dates are kept as seconds since 2001-01-01 00:00:00 UTC.
inline constexpr std::int64_t kUnixSecondsAt2001 = 978307200;

} // namespace vorn::archive::keyed

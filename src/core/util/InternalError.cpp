/*
 * Reports a failed assertion: one text goes to the log first, then into the exception, so it's
 * recorded even if a caller catches that.
 */
#include "core/util/InternalError.h"

#include "core/util/Log.h"

namespace vorn {

void failAssertion(const char* expression, const char* file, int line, const std::string& message) {
    const std::string text = std::string("Assertion failed: (") + expression + "), file " + file +
                             ", line " + std::to_string(line) + ": " + message;
    logMessage(QString::fromStdString(text));
    throw InternalErrorException(text);
}

} // namespace vorn

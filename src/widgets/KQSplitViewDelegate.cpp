/*
 * Holds the delegate's one out-of-line virtual method, its destructor.
 */
#include "widgets/KQSplitViewDelegate.h"

namespace vorn::widgets {

KQSplitViewDelegate::~KQSplitViewDelegate() = default;

} // namespace vorn::widgets

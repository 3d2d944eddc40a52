#pragma once

#include "core/util/Result.h"

#include <QByteArrayView>

namespace vorn::archive {

// Whether the elements of an XML property list nest at most maxDepth deep, counted without
// parsing it, so that a parser that builds or frees the tree recursively is never handed a deep
// one. Comments, processing instructions, CDATA sections and the DOCTYPE are passed over the way
// the parser passes over them; any other tag opens or closes an element, so the count is never
// below the depth of the tree the parser builds (every element counts, an empty one and one of
// text too). Deeper nesting is a corrupt-archive error.
Status checkXmlPlistNesting(QByteArrayView xml, int maxDepth);

} // namespace vorn::archive

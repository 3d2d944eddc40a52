/*
 * Checks the nesting count taken from raw XML against the tree that libplist really builds. Every
 * case states a limit and whether the text should pass it. Refused texts end there, while accepted
 * ones are parsed and measured with parsedDepth, so markup that misleads the count into a figure
 * too low shows up as a tree deeper than the limit.
 */
#include "PlistTestHelpers.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/XmlPlistNesting.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorn;
using namespace vorn::archive;

namespace {

// How deep the parser's tree goes below the <plist> element: each array, dictionary and value
// (a key as deep as its value).
int parsedDepth(plist_t node) {
    // A plain value and an empty container both leave this at 0 and return 1; an array holding one
    // value returns 2.
    int deepest = 0;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            deepest = std::max(deepest, parsedDepth(plist_array_get_item(node, i)));
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // libplist signals the end with a null key. Each key is a fresh allocation to free, as is
        // the iterator, but the value still belongs to the tree.
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            free(key);
            // A key is an element of text beside the value.
            deepest = std::max({deepest, 1, parsedDepth(value)});
        }
        free(it);
    }
    return 1 + deepest;
}

QByteArray repeated(const char* text, int times) {
    return QByteArray(text).repeated(times);
}

} // namespace

TEST(XmlPlistNesting, TheCountNeverFallsBelowTheDepthOfWhatTheParserBuilds) {
    // The real depth is 4: plist, array, array, false. Counting the tags in the comment or the
    // CDATA section would give more, so limit 4 must pass and limit 3 must fail.
    const QByteArray hiddenBehindText =
        "<plist><array><!-- <array><array> --><string><![CDATA[<array>]]></string>"
        "<array><false/></array></array></plist>";
    // maxDepth includes the <plist> element, so the flat dictionary needs 3: plist, dict and its
    // key or integer. The cases with hidden closing tags are really 4 deep. If the comment's
    // </array></plist> counted, the depth would drop from 2 to 0, the last array would seem to be
    // at 2, and the text would wrongly pass limit 3.
    const struct {
        const char* what;
        QByteArray xml;
        int maxDepth;
        bool accepted;
    } cases[] = {
        {"a flat dictionary",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>Version</key><integer>7</integer></dict></plist>",
         3, true},
        {"one level too many", "<plist><array><array><true/></array></array></plist>", 3, false},
        {"empty elements", "<plist><array><array/><dict/><true/></array></plist>", 3, true},
        {"a DOCTYPE's internal subset",
         "<!DOCTYPE plist [ <!ENTITY a \"<array><array><array>\"> ]>"
         "<plist><array><true/></array></plist>",
         3, true},
        {"what comments and CDATA sections hold", hiddenBehindText, 4, true},
        {"what comments and CDATA sections hold, a level too deep", hiddenBehindText, 3, false},
        {"closing tags inside a comment",
         "<plist><array><!-- </array></plist> --><array><array/></array></array></plist>", 3, false},
        {"closing tags inside a CDATA section of a string",
         "<plist><array><string><![CDATA[</string></array>]]></string><array><array/></array>"
         "</array></plist>",
         3, false},
        {"closing tags inside a processing instruction",
         "<plist><array><?pi </array></plist> ?><array><array/></array></array></plist>", 3, false},
        {"200,000 arrays deep",
         "<plist>" + repeated("<array>", 200'000) + repeated("</array>", 200'000) + "</plist>", 64,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Status checked = checkXmlPlistNesting(c.xml, c.maxDepth);
        ASSERT_EQ(checked.ok(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error().code(), kCorruptArchiveCode);
            // A refused text never reaches the parser or the recursive parsedDepth, which matters
            // for the one 200,000 deep.
            continue;
        }
        plist_t root = nullptr;
        plist_from_xml(c.xml.constData(), uint32_t(c.xml.size()), &root);
        // Takes ownership before the assertion, which leaves the loop when it fails.
        const test::PlistPtr owned(root);
        ASSERT_NE(root, nullptr) << "the parser reads it";
        // The added 1 is the <plist> element, which has no node in the tree. The flat dictionary
        // gives 1 + 2 = 3, just at its limit.
        EXPECT_LE(1 + parsedDepth(root), c.maxDepth);
    }
}

#include <gtest/gtest.h>

#include <string>

#include "files/FailureLine.h"

namespace {

struct EscapeCase {
    std::string text;
    std::string shown;
};

// As ls -b shows names; the expected texts spelled out byte by byte.
const EscapeCase kEscapes[] = {
    {"plain name.jpg", "plain name.jpg"},
    {"two\nlines.jpg", "two\\nlines.jpg"},
    {"tab\there", "tab\\there"},
    {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
    {std::string("nul\0x", 5), "nul\\000x"},
    {"\x01\x1b[31m\x1f", "\\001\\033[31m\\037"},
    {"del\x7f", "del\\177"},
    {"back\\slash", "back\\\\slash"},
    {"\\n", "\\\\n"},
    {"\xc2\x85next line", "\\302\\205next line"},
    {"caf\xc3\xa9 \xc2\xa0 \xc2\x7f", "caf\xc3\xa9 \xc2\xa0 \xc2\\177"},
    {"not UTF-8 \xe9t\xe9 \xff\xfe", "not UTF-8 \xe9t\xe9 \xff\xfe"},
    {"ends with \xc2", "ends with \xc2"},
};

TEST(FailureLine, ControlCharactersAreEscapedAsLsShowsThem)
{
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapedControlCharacters(c.text), c.shown);
    }
}

TEST(FailureLine, PathAndTextMakeOneLine)
{
    EXPECT_EQ(FailureLine("/photos/a\nb.jpg", "Cannot open file /photos/a\nb.jpg."),
              "/photos/a\\nb.jpg: Cannot open file /photos/a\\nb.jpg.");
}

}  // namespace

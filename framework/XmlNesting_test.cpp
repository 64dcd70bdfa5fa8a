#include "XmlNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace morvox {
namespace {

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(XmlNesting, CountsOpenElementsOnly)
{
    const struct {
        std::string text;
        bool within; // limit 3
    } cases[] = {
        {"<?xml version=\"1.0\"?><a><b><c/></b></a>", true},
        {"<a><b><c><d/></c></b></a>", true},
        {"<a><b><c><d></d></c></b></a>", false},
        {"<a><b></b><b></b><b><c></c></b></a>", true},                  // siblings do not add up
        {"<a x='1' y = \"/>\"><b z='>'><c/><c></c></b></a>", true},      // quoted '>' and "/>"
        {"<a><!-- </a></a></a> --><b><c><d>", false},                   // closes in a comment
        {"<a><![CDATA[</a></a>]]><b><c><d>", false},                    // and in character data
        {"<a><b x=\"</b></a>\"><c><d>", false},                         // and in a value
        {"</a></a></a><a><b><c><d>", false},                            // stray closes give no credit
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a><b><c>", true},
        {"<a><b><c><d", false},                                         // cut inside a tag
        {"<a x=\"", true},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xmlNestingWithin(c.text, 3), c.within);
    }
    EXPECT_TRUE(xmlNestingWithin(repeated("<a>", kMaxXmlNesting)));
    EXPECT_FALSE(xmlNestingWithin(repeated("<a>", kMaxXmlNesting + 1)));
    EXPECT_TRUE(xmlNestingWithin(repeated("<a><b/></a>", 100000)));
}

} // namespace
} // namespace morvox

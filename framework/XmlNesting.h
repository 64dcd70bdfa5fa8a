#pragma once
// How deep the elements of an XML text nest, measured before a recursive parser sees it: a file
// of a few kilobytes nested thousands of levels deep would overflow the stack of the thread that
// parses it (a host's worker thread may have 1 MB). Our own files nest five levels.
#include <string>
#include <string_view>

namespace morvox {

inline constexpr int kMaxXmlNesting = 64;

// False when elements in text nest deeper than limit. Where the text is no well-formed XML the
// count errs on the deep side, never on the shallow one.
bool xmlNestingWithin(std::string_view text, int limit = kMaxXmlNesting);

// The problem listed for a file refused for its nesting, after its name and ": ".
std::string xmlTooDeepProblem();

} // namespace morvox

#include "XmlNesting.h"

#include <algorithm>

namespace morvox {

bool xmlNestingWithin(std::string_view text, int limit)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    int depth = 0;
    // Moves i past the first end at or after from; to the end of the text when there is none.
    auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t at = text.find(end, from);
        i = at == std::string_view::npos ? n : at + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
            // Declarations and processing instructions end at their first '>' at the latest: what
            // a parser might read as elements after it is counted.
            skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            depth = std::max(depth - 1, 0);
            skipPast(i + 2, ">");
        } else {
            // A start tag, to its '>'; quotes open only where an attribute's value starts.
            char quote = 0;
            bool afterEquals = false;
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '>') {
                    break;
                } else if (afterEquals && (c == '"' || c == '\'')) {
                    quote = c;
                    afterEquals = false;
                } else if (c == '=') {
                    afterEquals = true;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    afterEquals = false;
                }
            }
            const bool selfClosing = j < n && text[j - 1] == '/';
            i = j;
            if (!selfClosing && ++depth > limit)
                return false;
        }
    }
    return true;
}

std::string xmlTooDeepProblem()
{
    return "nested deeper than " + std::to_string(kMaxXmlNesting) + " levels; not read";
}

} // namespace morvox

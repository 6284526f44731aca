// The passes over an SVG document that come before drawing it.
#include "svg_document.h"
#include "import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kv::svg_detail {
namespace {

// A char array rather than a pointer, so sizeof minus one gives the length without the terminator.
// Its static storage matters too: adopt_namespace puts its address into tree nodes, which keep
// pointers, not copies.
const char SVG_NS[] = "http://www.w3.org/2000/svg";

// Finds an attribute without a namespace only, so xlink:href does not answer to "href". Lengths
// are compared first, which turns the strncmp into a test for equality instead of a common prefix.
rapidxml_ns::xml_attribute<char>* attribute(rapidxml_ns::xml_node<char>* n, const char* name) {
    for (auto* a = n->first_attribute(); a; a = a->next_attribute())
        if (a->namespace_uri_size() == 0 && a->local_name_size() == std::strlen(name) &&
            std::strncmp(a->local_name(), name, a->local_name_size()) == 0)
            return a;
    return nullptr;
}

bool is_svg(const rapidxml_ns::xml_node<char>* n) {
    return n->namespace_uri_size() == sizeof(SVG_NS) - 1 && std::strncmp(n->namespace_uri(), SVG_NS, sizeof(SVG_NS) - 1) == 0;
}

bool named(const rapidxml_ns::xml_node<char>* n, const char* name) {
    return n->local_name_size() == std::strlen(name) && std::strncmp(n->local_name(), name, n->local_name_size()) == 0;
}

}  // namespace

// Counts element nesting, elements and attributes without the recursive parser, skipping
// comments, CDATA, processing instructions, the doctype and quoted attribute values.
void check_structure(const std::string& s) {
    int depth = 0;
    std::size_t elements = 0, attributes = 0;
    const std::size_t n = s.size();
    // Returns the index just past the terminator, or n when it is missing, which ends the outer
    // loop.
    auto skip_to = [&](std::size_t i, const char* end) {
        const std::size_t k = s.find(end, i);
        return k == std::string::npos ? n : k + std::strlen(end);
    };
    for (std::size_t i = 0; i < n;) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA must be tested before the plain "<!" branch, which shares their first
        // characters and would stop at a '>' inside them.
        if (s.compare(i, 4, "<!--") == 0) {
            i = skip_to(i + 4, "-->");
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            i = skip_to(i + 9, "]]>");
        } else if (s.compare(i, 2, "<?") == 0) {
            i = skip_to(i + 2, "?>");
        } else if (s.compare(i, 2, "<!") == 0) {
            // A '>' inside the doctype's square brackets does not end it: in <!DOCTYPE svg
            // [<!ENTITY a "b">]> the first is met at brackets 1, the last at 0.
            int brackets = 0;
            for (i += 2; i < n; ++i) {
                if (s[i] == '[') ++brackets;
                else if (s[i] == ']') --brackets;
                else if (s[i] == '>' && brackets <= 0) break;
            }
            ++i;
        } else if (s.compare(i, 2, "</") == 0) {
            --depth;
            i = skip_to(i + 2, ">");
        } else {
            // Inside quotes neither '>' nor '=' counts, so <a b="x>y=1"> is one tag with one
            // attribute. The other quote character is plain text there as well.
            char quote = 0;
            std::size_t k = i + 1;
            for (; k < n; ++k) {
                if (quote) {
                    if (s[k] == quote) quote = 0;
                } else if (s[k] == '"' || s[k] == '\'') {
                    quote = s[k];
                } else if (s[k] == '=') {
                    ++attributes;
                } else if (s[k] == '>') {
                    break;
                }
            }
            if (++elements > MAX_ELEMENTS)
                throw ImportError("SVG fajlot ima premnogu elementi (poveke od " + std::to_string(MAX_ELEMENTS) + ").");
            if (attributes > MAX_ATTRIBUTES)
                throw ImportError("SVG fajlot ima premnogu atributi (poveke od " + std::to_string(MAX_ATTRIBUTES) + ").");
            // A self-closing tag adds no depth, since no closing tag will take it off again; a tag
            // cut off by the end of the text counts as open. <svg><g/></svg> goes 1, 1, 0.
            if (k >= n || s[k - 1] != '/')
                if (++depth > MAX_DEPTH)
                    throw ImportError("SVG fajlot e premnogu dlaboko vgnezden (poveke od " + std::to_string(MAX_DEPTH) +
                                      " nivoa).");
            i = k + 1;
        }
    }
}

void collect_ids(XmlNode node, std::unordered_map<std::string, XmlNode>& ids) {
    // The loop takes siblings and the recursion takes children, so stack use grows with nesting,
    // not with the number of elements.
    for (XmlNode n = node; n; n = n->next_sibling()) {
        if (n->type() != rapidxml_ns::node_element) continue;
        // The prefix is not looked at, so xml:id counts too. emplace leaves an existing entry
        // alone, and an element is entered before its children, so the first in document order
        // wins.
        for (auto* a = n->first_attribute(); a; a = a->next_attribute())
            if (a->local_name_size() == 2 && std::strncmp(a->local_name(), "id", 2) == 0)
                ids.emplace(std::string(a->value(), a->value_size()), n);
        collect_ids(n->first_node(), ids);
    }
}

void adopt_namespace(rapidxml_ns::xml_node<char>* node) {
    for (auto* n = node; n; n = n->next_sibling()) {
        if (n->type() != rapidxml_ns::node_element) continue;
        // Elements already in a namespace, such as an editor's own, keep it.
        if (n->namespace_uri_size() == 0) n->namespace_uri(SVG_NS, sizeof(SVG_NS) - 1);
        adopt_namespace(n->first_node());
    }
}

// A switch draws only its first direct child that may be drawn and whose conditions hold;
// the others are taken out of the tree (a use may still refer to them). No extension is
// supported, so a child that requires one fails; required features and languages are not
// checked and hold.
void resolve_switches(rapidxml_ns::xml_node<char>* node) {
    // What can win a switch, not what the reader draws: a leading text is chosen and its siblings
    // go, though text yields no contours.
    static const char* const drawable[] = {"a",    "foreignObject", "g",        "image",   "svg",
                                           "switch", "text",        "use",      "path",    "rect",
                                           "circle", "ellipse",     "line",     "polyline", "polygon"};
    for (auto* n = node; n; n = n->next_sibling()) {
        if (n->type() != rapidxml_ns::node_element) continue;
        if (is_svg(n) && named(n, "switch")) {
            rapidxml_ns::xml_node<char>* chosen = nullptr;
            for (auto* c = n->first_node(); c && !chosen; c = c->next_sibling()) {
                if (c->type() != rapidxml_ns::node_element || !is_svg(c)) continue;
                if (std::none_of(std::begin(drawable), std::end(drawable), [&](const char* d) { return named(c, d); }))
                    continue;
                // Presence alone rules the child out, even with an empty value. If no child
                // qualifies, chosen stays null and the switch loses all its element children.
                if (!attribute(c, "requiredExtensions")) chosen = c;
            }
            for (auto* c = n->first_node(); c;) {
                // Fetched before the removal, because a detached node no longer has siblings to
                // step to.
                auto* next = c->next_sibling();
                // Only unlinks the node; its memory belongs to the document, so pointers gathered
                // by collect_ids beforehand still reach it.
                if (c->type() == rapidxml_ns::node_element && c != chosen) n->remove_node(c);
                c = next;
            }
        }
        // Runs after the pruning, so a chosen child that is itself a switch is resolved in turn.
        resolve_switches(n->first_node());
    }
}

// A root without width or height, or with a percentage (of a window the drawing does not
// have), takes the view box's size, not 100 % of some viewport.
void default_size(rapidxml_ns::xml_document<char>& doc, rapidxml_ns::xml_node<char>* root) {
    auto* vb = attribute(root, "viewBox");
    if (!vb) return;
    std::string text(vb->value(), vb->value_size());
    for (char& c : text)
        if (c == ',') c = ' ';
    double x, y, w, h;
    // Written as !(w > 0) so that a NaN, which sscanf can read, is refused along with zero and
    // negative sizes.
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4 || !(w > 0) || !(h > 0)) return;
    // The two sides are settled separately: with viewBox "0 0 40 20", width "100%" and height
    // "10mm", width becomes 40 and height stays.
    for (const char* name : {"width", "height"}) {
        auto* given = attribute(root, name);
        if (given) {
            std::string v(given->value(), given->value_size());
            while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
            if (v.empty() || v.back() != '%') continue;
            // The percentage has to go first, or the root would carry the attribute twice.
            root->remove_attribute(given);
        }
        char buf[64];
        // 17 significant digits bring the same double back when the text is parsed.
        std::snprintf(buf, sizeof buf, "%.17g", std::strcmp(name, "width") == 0 ? w : h);
        // buf dies with this iteration and the attribute keeps only a pointer, so the value is
        // copied into the document's pool; the name is a literal and needs no copy.
        root->append_attribute(doc.allocate_attribute(name, doc.allocate_string(buf)));
    }
}

}  // namespace kv::svg_detail

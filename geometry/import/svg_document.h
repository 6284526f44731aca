// The SVG document before it is drawn: the structure check that runs before the XML parser
// builds its tree, and the passes over the parsed tree (ids, a forgotten namespace, switches,
// the root's default size). rapidxml_ns only: no SVG++ here.
#pragma once

#include <rapidxml_ns/rapidxml_ns.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace kv::svg_detail {

using XmlNode = const rapidxml_ns::xml_node<char>*;

// Nesting deeper than this is refused before the (recursive) parser sees it.
inline constexpr int MAX_DEPTH = 200;
// Element visits per document, `use` expansions included: bounds "use" fan-out bombs. The
// document itself may hold no more elements, nor more attributes than below: both are
// counted before the parser builds its tree, so a refused file never costs more than itself
// and a little.
inline constexpr std::size_t MAX_ELEMENTS = 1'000'000;
inline constexpr std::size_t MAX_ATTRIBUTES = 4'000'000;
// `use` references followed inside one another.
inline constexpr int MAX_USE_DEPTH = 32;

// Throws ImportError when the text nests deeper than MAX_DEPTH or holds more elements or
// attributes than allowed.
void check_structure(const std::string& s);
// Every element's id attribute, first one wins.
void collect_ids(XmlNode node, std::unordered_map<std::string, XmlNode>& ids);
// A document that forgot xmlns still means SVG: put its unprefixed elements in the SVG space.
void adopt_namespace(rapidxml_ns::xml_node<char>* node);
// Takes each switch's children out of the tree but the one it draws.
void resolve_switches(rapidxml_ns::xml_node<char>* node);
// A root without width or height, or with a percentage, takes the view box's size.
void default_size(rapidxml_ns::xml_document<char>& doc, rapidxml_ns::xml_node<char>* root);

}  // namespace kv::svg_detail

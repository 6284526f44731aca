// The one boundary to SVG++: draws an SVG document at 96 px/in with every transform applied
// and turns its shapes into polylines in mm, Y up (the passes over the parsed tree before
// that are in svg_document). SVG++ compiles slowly, so nothing else includes it.
// SVG++'s named template parameters: room for one more than Boost's default of 8 (the
// traversal below names 8 and passes one more on). Must come before any Boost include.
#define BOOST_PARAMETER_MAX_ARITY 10

#include "import.h"
#include "import_detail.h"
#include "parallel.h"
#include "svg_curves.h"
#include "svg_document.h"

#include <rapidxml_ns/rapidxml_ns.hpp>
#include <svgpp/policy/xml/rapidxml_ns.hpp>
#include <svgpp/svgpp.hpp>

#include <boost/mpl/fold.hpp>
#include <boost/mpl/if.hpp>
#include <boost/mpl/insert.hpp>
#include <boost/mpl/or.hpp>
#include <boost/mpl/set.hpp>
#include <boost/mpl/vector.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iterator>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv {
namespace {

using namespace svgpp;
using namespace svg_detail;

// One element's state; the context keeps a stack of them (SVG++ uses one context object).
struct Frame {
    Matrix m = IDENTITY;                   // user space to px of the document
    std::optional<bool> hidden;            // visibility set here or inherited: hidden?
    bool display_none = false;
    bool failed = false;                   // an attribute of this element could not be used
    bool shape = false;
    bool use = false;
    double use_x = 0, use_y = 0;
    std::optional<double> use_w, use_h;    // a use's own size: the referenced symbol's viewport
    std::string href;                      // a use element's local reference ("#id" without '#')
    bool href_external = false;
    double vp_w = 100, vp_h = 100;         // viewport for percentages (user units)
    Polylines polys;                       // this shape's polylines, emitted at its end
};

class Context;
void load_use(Context& ctx, XmlNode node);

class Context {
public:
    // shared: the budget of all runs when this traversal is one run of a read.
    Context(import_detail::Sink& sink, const std::unordered_map<std::string, XmlNode>& ids,
            import_detail::SharedBudget* shared = nullptr)
        : sink_(sink), ids_(ids), shared_(shared) {
        frames_.emplace_back();
    }

    // --- element structure
    template <class Tag>
    void on_enter_element(Tag) {
        enter();
    }
    void on_enter_element(tag::element::use_) {
        enter();
        top().use = true;
    }
    void on_enter_element(tag::element::path) { enter_shape(); }
    void on_enter_element(tag::element::rect) { enter_shape(); }
    void on_enter_element(tag::element::circle) { enter_shape(); }
    void on_enter_element(tag::element::ellipse) { enter_shape(); }
    void on_enter_element(tag::element::line) { enter_shape(); }
    void on_enter_element(tag::element::polyline) { enter_shape(); }
    void on_enter_element(tag::element::polygon) { enter_shape(); }

    void on_exit_element() {
        Frame& f = top();
        if (f.shape) {
            finish_subpath();
            if (!f.failed && !f.display_none && !f.hidden.value_or(false))
                for (Polyline& p : f.polys) sink_.emit(std::move(p));
        } else if (f.use && !f.display_none && !f.href.empty() && !f.href_external) {
            auto it = ids_.find(f.href);
            if (it != ids_.end() && use_depth_ < MAX_USE_DEPTH && !active_uses_.count(it->second)) {
                f.m = mul(f.m, {1, 0, 0, 1, f.use_x, f.use_y});
                active_uses_.insert(it->second);
                ++use_depth_;
                load_use(*this, it->second);
                --use_depth_;
                active_uses_.erase(it->second);
            }
        }
        frames_.pop_back();
    }

    bool content_wanted() const { return !top().display_none; }

    // --- transforms (the viewport's too, as transforms)
    void transform_matrix(const boost::array<double, 6>& m) { top().m = mul(top().m, {m[0], m[1], m[2], m[3], m[4], m[5]}); }
    void transform_translate(double tx, double ty) { transform_matrix({1, 0, 0, 1, tx, ty}); }
    void transform_translate(double tx) { transform_translate(tx, 0); }
    void transform_scale(double sx, double sy) { transform_matrix({sx, 0, 0, sy, 0, 0}); }
    void transform_scale(double s) { transform_scale(s, s); }
    void transform_rotate(double deg) {
        const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
        transform_matrix({c, s, -s, c, 0, 0});
    }
    void transform_rotate(double deg, double cx, double cy) {
        transform_translate(cx, cy);
        transform_rotate(deg);
        transform_translate(-cx, -cy);
    }
    void transform_skew_x(double deg) { transform_matrix({1, 0, std::tan(deg * M_PI / 180), 1, 0, 0}); }
    void transform_skew_y(double deg) { transform_matrix({1, std::tan(deg * M_PI / 180), 0, 1, 0, 0}); }

    void set_viewport(double, double, double w, double h) {
        top().vp_w = w;
        top().vp_h = h;
        length_.set_viewport_size(w, h);
    }
    void set_viewbox_size(double w, double h) {
        top().vp_w = w;
        top().vp_h = h;
        length_.set_viewport_size(w, h);
    }
    // Called for a symbol or svg that a use draws: only what the use itself sets overrides
    // the referenced element's size (100 % of the viewport otherwise).
    void get_reference_viewport_size(double& w, double& h) {
        if (frames_.size() < 2) return;
        const Frame& p = frames_[frames_.size() - 2];
        if (!p.use) return;
        if (p.use_w) w = *p.use_w;
        if (p.use_h) h = *p.use_h;
    }
    void disable_rendering() { top().display_none = true; }

    using length_factory_type = factory::length::unitless<>;
    const length_factory_type& length_factory() const { return length_; }

    // --- properties
    void set(tag::attribute::display, tag::value::none) { top().display_none = true; }
    template <class V>
    void set(tag::attribute::display, V) {
        top().display_none = false;
    }
    void set(tag::attribute::visibility, tag::value::hidden) { top().hidden = true; }
    template <class V>
    void set(tag::attribute::visibility, V) {
        top().hidden = false;
    }
    void set(tag::attribute::x, double v) { top().use_x = v; }
    void set(tag::attribute::y, double v) { top().use_y = v; }
    void set(tag::attribute::width, double v) { top().use_w = v; }
    void set(tag::attribute::height, double v) { top().use_h = v; }
    template <class R>
    void set(tag::attribute::xlink::href, tag::iri_fragment, const R& r) {
        set_href(std::string(boost::begin(r), boost::end(r)), false);
    }
    template <class R>
    void set(tag::attribute::xlink::href, const R&) {
        set_href({}, true);  // another file or the network: never followed
    }
    // SVG 2's plain href, which SVG++ does not know; xlink:href wins when both are given.
    void plain_href(const std::string& v) {
        if (!top().use || !top().href.empty()) return;
        if (!v.empty() && v[0] == '#')
            top().href = v.substr(1);
        else
            top().href_external = true;
    }
    void mark_failed() { top().failed = true; }

    // --- path events (absolute coordinates, no shorthands)
    void path_move_to(double x, double y, tag::coordinate::absolute) {
        finish_subpath();
        cur_ = {x, y};
        start_ = cur_;
        has_cur_ = true;
        sink_.reserve_points(++shape_points_);
        poly_ = {out(cur_)};
        open_ = true;
    }
    void path_line_to(double x, double y, tag::coordinate::absolute) {
        if (!begin_segment()) return;
        cur_ = {x, y};
        add_point(out(cur_));
    }
    void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y, tag::coordinate::absolute) {
        if (!begin_segment()) return;
        Bezier b;
        b.p = {out(cur_), out({x1, y1}), out({x2, y2}), out({x, y})};
        cur_ = {x, y};
        add_curve(b);
    }
    void path_quadratic_bezier_to(double x1, double y1, double x, double y, tag::coordinate::absolute) {
        if (!begin_segment()) return;
        Bezier b;
        b.p = {out(cur_), out({x1, y1}), out({x, y})};
        cur_ = {x, y};
        add_curve(b);
    }
    void path_elliptical_arc_to(double rx, double ry, double rot, bool large, bool sweep, double x, double y,
                                tag::coordinate::absolute) {
        if (!begin_segment()) return;
        Arc a;
        const Point from = cur_;
        cur_ = {x, y};
        if (!arc_to_centre(from.x, from.y, rx, ry, rot, large, sweep, x, y, a)) {
            poly_.push_back(out(cur_));
            return;
        }
        const Matrix& m = top().m;
        const double k = SVG_PX_MM;
        a.out = {m[0] * k, -m[1] * k, m[2] * k, -m[3] * k, m[4] * k, -m[5] * k};
        add_curve(a);
    }
    void path_close_subpath() {
        if (open_ && poly_.size() > 1) {
            if (dist(poly_.back(), poly_.front()) > 1e-9) poly_.push_back(poly_.front());
            top().polys.push_back(std::move(poly_));
        }
        poly_.clear();
        open_ = false;
        cur_ = start_;
    }
    void path_exit() { finish_subpath(); }

    std::size_t elements = 0;

private:
    Frame& top() { return frames_.back(); }
    const Frame& top() const { return frames_.back(); }

    void enter() {
        if (++elements > MAX_ELEMENTS)
            throw ImportError("SVG fajlot ima premnogu elementi (poveke od " + std::to_string(MAX_ELEMENTS) + ").");
        // The runs' shared count is brought up to date in steps, so the threads seldom meet
        // on it; it trails by less than a step per run.
        if (shared_ && elements % SHARED_STEP == 0 &&
            shared_->elements.fetch_add(SHARED_STEP, std::memory_order_relaxed) + SHARED_STEP > shared_->element_limit)
            throw ImportError("SVG fajlot ima premnogu elementi (poveke od " + std::to_string(MAX_ELEMENTS) + ").");
        Frame f;
        f.m = top().m;
        f.hidden = top().hidden;
        f.vp_w = top().vp_w;
        f.vp_h = top().vp_h;
        frames_.push_back(std::move(f));
    }
    void enter_shape() {
        enter();
        top().shape = true;
        shape_points_ = 0;
        has_cur_ = false;
        open_ = false;
        poly_.clear();
    }
    void set_href(std::string id, bool external) {
        top().href = std::move(id);
        top().href_external = external;
    }

    Point out(const Point& p) const {
        const Matrix& m = top().m;
        // + 0.0 turns the flip's -0 into 0
        return {(m[0] * p.x + m[2] * p.y + m[4]) * SVG_PX_MM + 0.0, -(m[1] * p.x + m[3] * p.y + m[5]) * SVG_PX_MM + 0.0};
    }
    // A drawing segment needs a current polyline; after a close it restarts at the
    // subpath's start. False when there is no start point at all.
    bool begin_segment() {
        if (!has_cur_) return false;
        if (!open_) {
            poly_ = {out(cur_)};
            open_ = true;
        }
        return true;
    }
    void add_curve(const Curve& c) {
        double len = c.rough_length();
        // The chord count below depends on the length only where len / SEG_LEN lies within a
        // hair of a whole number; there (and where the squares could overflow or vanish, and
        // near the limit) the exact length decides, so the points are hypot's everywhere.
        const double q = len / SEG_LEN - 1e-9;
        if (!(len > 1e-100 && len < MAX_COORD) || std::abs(q - std::round(q)) < 1e-7 * std::max(1.0, q)) len = c.length();
        if (len > 10 * MAX_COORD || !import_detail::sane(c.at(1.0))) {
            // broken coordinates: a NaN marks the polyline, which the sink then drops whole
            poly_.push_back({std::nan(""), std::nan("")});
            return;
        }
        if (!std::isfinite(len)) len = 10.0;
        // the small allowance keeps an exact multiple of SEG_LEN from gaining a chord by rounding
        const double want = std::ceil(len / SEG_LEN - 1e-9);
        const std::size_t n = static_cast<std::size_t>(std::max(4.0, std::min(want, 1e12)));
        sink_.reserve_points(n + shape_points_);
        shape_points_ += n;
        for (std::size_t i = 1; i <= n; ++i) poly_.push_back(c.at(static_cast<double>(i) / static_cast<double>(n)));
    }
    // A shape's points are counted as they come, so one huge path fails before it has
    // filled memory (the sink counts only what was emitted).
    void add_point(const Point& p) {
        sink_.reserve_points(++shape_points_);
        poly_.push_back(p);
    }
    void finish_subpath() {
        if (open_ && poly_.size() > 1 && !frames_.empty() && top().shape) top().polys.push_back(std::move(poly_));
        poly_.clear();
        open_ = false;
    }

    static constexpr std::size_t SHARED_STEP = 256;

    import_detail::Sink& sink_;
    const std::unordered_map<std::string, XmlNode>& ids_;
    import_detail::SharedBudget* shared_;
    std::vector<Frame> frames_;
    length_factory_type length_;
    Polyline poly_;
    std::size_t shape_points_ = 0;
    bool open_ = false;
    Point cur_, start_;
    bool has_cur_ = false;
    int use_depth_ = 0;
    std::unordered_set<XmlNode> active_uses_;
};

// Unknown elements and attributes are everywhere in real files: skip them. A value that
// cannot be used makes its element fail, which skips a shape and is ignored elsewhere.
struct ErrorPolicy {
    using context_type = Context;

    template <class XMLElement, class Name>
    static bool unknown_element(const Context&, const XMLElement&, const Name&) {
        return true;
    }
    template <class XMLAttribute, class Name>
    static bool unknown_attribute(const Context& c, const XMLAttribute& attr, const Name& name,
                                  BOOST_SCOPED_ENUM(detail::namespace_id) ns, tag::source::attribute) {
        if (ns == detail::namespace_id::svg && boost::size(name) == 4 && std::strncmp(&*boost::begin(name), "href", 4) == 0)
            const_cast<Context&>(c).plain_href(std::string(attr->value(), attr->value_size()));
        return true;
    }
    template <class XMLAttribute, class Name>
    static bool unknown_attribute(const Context&, const XMLAttribute&, const Name&, tag::source::css) {
        return true;
    }
    static bool unexpected_attribute(const Context&, detail::attribute_id, tag::source::attribute) { return true; }
    template <class AttributeTag>
    static bool required_attribute_not_found(const Context& c, AttributeTag) {
        const_cast<Context&>(c).mark_failed();
        return true;
    }
    template <class AttributeTag, class Value>
    static bool parse_failed(const Context& c, AttributeTag, const Value&) {
        const_cast<Context&>(c).mark_failed();
        return true;
    }
    template <class XMLElement>
    static bool unexpected_element(const Context&, const XMLElement&) {
        return true;
    }
    template <class AttributeTag>
    static bool negative_value(const Context& c, AttributeTag) {
        const_cast<Context&>(c).mark_failed();
        return true;
    }
};

struct TraversalControl {
    static bool proceed_to_element_content(Context& c) { return c.content_wanted(); }
    static bool proceed_to_next_child(Context&) { return true; }
    template <class XMLElement>
    static bool process_child(Context&, const XMLElement&) {
        return true;
    }
};

using ProcessedElements =
    boost::mpl::set<tag::element::svg, tag::element::g, tag::element::a, tag::element::switch_, tag::element::use_,
                    tag::element::path, tag::element::rect, tag::element::circle, tag::element::ellipse,
                    tag::element::line, tag::element::polyline, tag::element::polygon>::type;

// What a `use` may reference: the same, with a symbol as a group.
using ReferencedElements =
    boost::mpl::set<tag::element::svg, tag::element::g, tag::element::switch_, tag::element::use_,
                    tag::element::symbol, tag::element::path, tag::element::rect, tag::element::circle,
                    tag::element::ellipse, tag::element::line, tag::element::polyline, tag::element::polygon>::type;

template <class Set, class Seq>
using add_all = typename boost::mpl::fold<Seq, Set, boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

using Attributes1 = add_all<
    traits::shapes_attributes_by_element,
    boost::mpl::vector<tag::attribute::transform, tag::attribute::display, tag::attribute::visibility,
                       boost::mpl::pair<tag::element::svg, tag::attribute::x>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::y>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::width>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::height>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::viewBox>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::preserveAspectRatio>>>;
using ProcessedAttributes =
    add_all<Attributes1, boost::mpl::vector<boost::mpl::pair<tag::element::use_, tag::attribute::x>,
                                            boost::mpl::pair<tag::element::use_, tag::attribute::y>,
                                            boost::mpl::pair<tag::element::use_, tag::attribute::width>,
                                            boost::mpl::pair<tag::element::use_, tag::attribute::height>,
                                            boost::mpl::pair<tag::element::use_, tag::attribute::xlink::href>,
                                            boost::mpl::pair<tag::element::symbol, tag::attribute::viewBox>,
                                            boost::mpl::pair<tag::element::symbol, tag::attribute::preserveAspectRatio>>>;

// A path's data and a polygon's points are turned into events as soon as they are read, so
// they wait until the element's transform (in whatever order the attributes come) is known.
struct AttributeTraversal : policy::attribute_traversal::default_policy {
    template <class E>
    using is = boost::is_same<boost::mpl::_1, E>;
    using get_deferred_attributes_by_element = boost::mpl::if_<
        is<tag::element::path>, boost::mpl::vector<tag::attribute::d>,
        boost::mpl::if_<boost::mpl::or_<is<tag::element::polyline>, is<tag::element::polygon>>,
                        boost::mpl::vector<tag::attribute::points>, boost::mpl::empty_sequence>>;
};

// Style property names, matched without regard to case as SVG++'s default does, but folded to
// lower case (the dictionary's case) by plain ASCII arithmetic first: the default compares
// through the C++ locale, a facet lookup per character, which was a tenth of a big drawing's
// load. Names outside ASCII match nothing either way.
struct CssNames {
    template <class Range>
    static detail::attribute_id find(const Range& name) {
        char lower[64];
        const auto n = static_cast<std::size_t>(boost::size(name));
        if (n > sizeof lower) return detail::unknown_attribute_id;  // longer than any property
        std::size_t i = 0;
        for (auto c = boost::begin(name); c != boost::end(name); ++c, ++i)
            lower[i] = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        return detail::css_property_name_to_id_dictionary::find(boost::make_iterator_range(lower, lower + n));
    }
};

using Traversal = document_traversal<
    processed_elements<ProcessedElements>, processed_attributes<ProcessedAttributes>,
    attribute_traversal_policy<AttributeTraversal>, css_name_to_id_policy<CssNames>,
    viewport_policy<policy::viewport::as_transform>, length_policy<policy::length::forward_to_method<Context>>,
    error_policy<ErrorPolicy>, document_traversal_control_policy<TraversalControl>>;
// SVG++'s defaults do the rest: absolute paths without shorthands (arcs stay arcs), every
// basic shape as a path, one matrix per transform attribute, events forwarded to Context.

void load_use(Context& ctx, XmlNode node) {
    Traversal::load_referenced_element<referencing_element<tag::element::use_>,
                                       expected_elements<ReferencedElements>,
                                       processed_elements<ReferencedElements>>::load(node, ctx);
}

}  // namespace

struct Traversed {
    Polylines polys;
    std::size_t elements = 0, points = 0;
};

// The drawing under root, traversed on this thread; shared: the budget of all runs when
// this is one run of a read.
Traversed traverse(XmlNode root, const std::unordered_map<std::string, XmlNode>& ids,
                   import_detail::SharedBudget* shared = nullptr) {
    import_detail::Sink sink(shared);
    Context ctx(sink, ids, shared);
    try {
        Traversal::load_document(root, ctx);
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ImportError(std::string("Neispraven SVG fajl (") + e.what() + ").");
    }
    return {sink.take(), ctx.elements, sink.points()};
}

// Below this many top-level nodes one thread is quicker than sharing them out.
constexpr std::size_t PARTS_FROM = 4096;

// A big drawing's top-level elements depend on nothing but the root: its children are shared
// out in runs, each run under a copy of the root (its name and plain attributes, so the same
// viewport, transform and visibility) and traversed on a thread of its own, the runs' contours
// put together in document order. A use element finds its target wherever it now lies, and a
// target drawn through use takes nothing from its own ancestors. Any failure, the budgets
// exceeded together or a root that a use could name: false, with the tree as it was, and the
// caller traverses the whole as one, which says what it always said. (The root's namespaced
// attributes, namespace declarations and editors' own, are none that the traversal reads.)
bool traverse_in_parts(rapidxml_ns::xml_document<char>& doc, rapidxml_ns::xml_node<char>* root,
                       const std::unordered_map<std::string, XmlNode>& ids, Polylines& out) {
    std::vector<rapidxml_ns::xml_node<char>*> children;
    for (auto* c = root->first_node(); c; c = c->next_sibling()) children.push_back(c);
    const std::size_t parts = std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u), 8);
    if (children.size() < PARTS_FROM || parts < 2) return false;
    for (const auto& [id, node] : ids)
        if (node == root) return false;
    std::vector<rapidxml_ns::xml_node<char>*> roots(parts);
    root->remove_all_nodes();
    for (std::size_t k = 0; k < parts; ++k) {
        auto* r = doc.allocate_node(rapidxml_ns::node_element);
        r->qname(root->name(), root->name_size(), root->local_name());
        r->namespace_uri(root->namespace_uri(), root->namespace_uri_size());
        for (auto* a = root->first_attribute(); a; a = a->next_attribute())
            if (a->namespace_uri_size() == 0)  // plain: its local name is its name
                r->append_attribute(doc.allocate_attribute(a->name(), a->value(), a->name_size(), a->value_size()));
        for (std::size_t i = k * children.size() / parts; i < (k + 1) * children.size() / parts; ++i)
            r->append_node(children[i]);
        roots[k] = r;
    }
    std::vector<Traversed> done(parts);
    bool ok = true;
    // Together the runs stop near one read's budgets (every run counts the root once), so a
    // file that exceeds them costs about twice a single read before it is refused, not a
    // budget per run.
    import_detail::SharedBudget budget;
    budget.element_limit = MAX_ELEMENTS + parts - 1;
    try {
        parallel_for(parts, static_cast<int>(parts), [&](std::size_t k) { done[k] = traverse(roots[k], ids, &budget); });
    } catch (const std::exception&) {
        ok = false;
    }
    std::size_t elements = 0, points = 0;
    for (const Traversed& t : done) elements += t.elements, points += t.points;
    // Every run counted the root once; the whole counts it once.
    if (!ok || elements - (parts - 1) > MAX_ELEMENTS || points > MAX_POINTS) {
        for (auto* r : roots) r->remove_all_nodes();
        for (auto* c : children) root->append_node(c);
        return false;
    }
    for (Traversed& t : done)
        out.insert(out.end(), std::make_move_iterator(t.polys.begin()), std::make_move_iterator(t.polys.end()));
    return true;
}

Polylines parse_svg(std::string text) {
    check_structure(text);
    rapidxml_ns::xml_document<char> doc;
    try {
        text.push_back('\0');  // read_file leaves room for it: no copy
        doc.parse<rapidxml_ns::parse_validate_closing_tags | rapidxml_ns::parse_no_data_nodes>(text.data());
    } catch (const rapidxml_ns::parse_error& e) {
        // The XML reader's own words, kept in brackets for whoever mends the file.
        throw ImportError(std::string("Neispraven SVG fajl (XML: ") + e.what() + ").");
    }
    rapidxml_ns::xml_node<char>* root = doc.first_node();
    while (root && root->type() != rapidxml_ns::node_element) root = root->next_sibling();
    if (!root || root->local_name_size() != 3 || std::strncmp(root->local_name(), "svg", 3) != 0)
        throw ImportError("Fajlot ne e SVG crtez (nema <svg> element).");
    if (root->namespace_uri_size() == 0) adopt_namespace(root);
    default_size(doc, root);

    std::unordered_map<std::string, XmlNode> ids;
    collect_ids(root, ids);
    resolve_switches(root);
    Polylines out;
    if (!traverse_in_parts(doc, root, ids, out)) out = traverse(root, ids).polys;
    return out;
}

Polylines load_svg(const std::string& path) { return parse_svg(import_detail::read_file(path)); }

}  // namespace kv

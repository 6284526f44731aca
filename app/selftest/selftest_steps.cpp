#include "selftest_steps.h"

#include "object_record.h"

#include <cmath>
#include <stdexcept>

namespace kv {

void selftest_project_round_trip(const Polylines& text_polys, const TextParams& text_params) {
    CutObject t("t", text_polys);
    t.text = text_params;
    CutObject c("c", t.base);
    c.parts = {t};
    c.parts_origin = {0.0, 0.0};
    c.sy = -1.0;  // mirrored: the record must keep the sign
    // Through the text of a record, as a project file holds it.
    const std::string text = json_text(obj_to_dict(c));
    const CutObject back = obj_from_dict(nlohmann::json::parse(text));
    const Box a = bbox(c.world()), b = bbox(back.world());
    const bool same_box = std::abs(a.minx - b.minx) <= 0.001 && std::abs(a.miny - b.miny) <= 0.001 &&
                          std::abs(a.maxx - b.maxx) <= 0.001 && std::abs(a.maxy - b.maxy) <= 0.001;
    const bool same_part = back.parts.size() == 1 && back.parts[0].text && back.parts[0].text->contains("text") &&
                           (*back.parts[0].text)["text"] == text_params["text"];
    if (!same_box || !same_part) throw std::runtime_error("proektot ne se vcituva isto kako sto e zacuvan");
}

}  // namespace kv

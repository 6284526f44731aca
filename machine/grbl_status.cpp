// The GRBL link's reading of a status report ("<Run|MPos:1.000,2.000,0.000|FS:300,0|Ov:100,100,100>"):
// the state, the work position from WPos or from MPos and the last work offset, the feed override.
#include "grbl.h"

#include "grbl_clock.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace kv {
namespace {

using link_clock::now_s;

enum class Num { ok, text, not_finite };

// One comma-separated value of a report field. Locale-free; "nan", "inf" and numbers beyond a
// double's range are numbers that cannot be a position.
Num read_number(const QString& piece, double& v) {
    const QByteArray b = piece.trimmed().toLatin1();
    const char* p = b.constData();
    const char* e = p + b.size();
    if (p != e && *p == '+') ++p;
    if (p == e) return Num::text;
    auto r = std::from_chars(p, e, v);
    if (r.ec == std::errc::result_out_of_range && r.ptr == e) return Num::not_finite;
    if (r.ec != std::errc() || r.ptr != e) return Num::text;
    return std::isfinite(v) ? Num::ok : Num::not_finite;
}

// The numeric fields of a status report after its state word. Fields that are no list of
// numbers are skipped; a position field with a number out of range throws.
struct StatusFields {
    std::vector<double> mpos, wpos, wco, ov;
    bool has_mpos = false, has_wpos = false;
};

StatusFields read_fields(const QStringList& fields) {
    StatusFields r;
    for (int i = 1; i < fields.size(); ++i) {
        const QString& f = fields[i];
        int colon = f.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString key = f.left(colon);
        const bool position = key == QLatin1String("MPos") || key == QLatin1String("WPos") || key == QLatin1String("WCO");
        std::vector<double> vals;
        bool all_numbers = true;
        for (const QString& piece : f.mid(colon + 1).split(QLatin1Char(','))) {
            double v = 0.0;
            Num kind = read_number(piece, v);
            if (kind == Num::not_finite && position)
                throw std::runtime_error("nevaliden broj vo " + f.toStdString());
            if (kind != Num::ok) {
                all_numbers = false;
                break;
            }
            vals.push_back(v);
        }
        if (!all_numbers) continue;
        if (key == QLatin1String("MPos")) {
            r.mpos = vals;
            r.has_mpos = true;
        } else if (key == QLatin1String("WPos")) {
            r.wpos = vals;
            r.has_wpos = true;
        } else if (key == QLatin1String("WCO") && vals.size() >= 2) {
            r.wco = vals;
        } else if (key == QLatin1String("Ov") && !vals.empty()) {
            r.ov = vals;
        }
    }
    return r;
}

}  // namespace

void Grbl::_parse_status(const QString& line) {
    QString s = line;
    while (s.startsWith(QLatin1Char('<')) || s.startsWith(QLatin1Char('>'))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char('<')) || s.endsWith(QLatin1Char('>'))) s.chop(1);
    const QStringList fields = s.split(QLatin1Char('|'));
    const QString full = fields.value(0);
    const QString word = full.section(QLatin1Char(':'), 0, 0);
    const StatusFields sf = read_fields(fields);
    const std::vector<double>& mpos = sf.mpos;
    const std::vector<double>& wpos = sf.wpos;
    const std::vector<double>& wco = sf.wco;
    const bool has_mpos = sf.has_mpos, has_wpos = sf.has_wpos;
    // A report that fails below changes nothing, its offset included.
    double wco_x, wco_y;
    bool wco_known;
    {
        std::lock_guard<std::mutex> lk(_stmx);
        wco_x = wco.empty() ? _wco_x : wco[0];
        wco_y = wco.empty() ? _wco_y : wco[1];
        wco_known = _wco_known || !wco.empty();
    }
    // Machine coordinates are never shown as work coordinates.
    bool has_pos = has_wpos || (has_mpos && wco_known);
    double x = 0.0, y = 0.0;
    if (has_wpos) {
        if (wpos.size() < 2) throw std::runtime_error("WPos so pomalku od dva broja");
        x = wpos[0];
        y = wpos[1];
    } else if (has_mpos) {
        if (mpos.size() < 2) throw std::runtime_error("MPos so pomalku od dva broja");
    }
    if (has_pos && !has_wpos) {
        x = mpos[0] - wco_x;
        y = mpos[1] - wco_y;
        // Two huge finite numbers can still differ by more than a double holds.
        if (!std::isfinite(x) || !std::isfinite(y)) throw std::runtime_error("MPos minus WCO ne e konecen broj");
    }
    {
        std::lock_guard<std::mutex> lk(_stmx);
        if (!wco.empty()) {
            _wco_x = wco_x;
            _wco_y = wco_y;
            _wco_known = true;
        }
        _pos_known = has_pos;
        _state = word;
        _state_full = full;
        ++_status_seq;
        if (!sf.ov.empty() && sf.ov[0] >= 1.0 && sf.ov[0] <= 1000.0) _feed_ov = static_cast<int>(std::lround(sf.ov[0]));
        // A report queried after the abort's hold that does not say "Hold": nothing was held.
        if (_held && word != QLatin1String("Hold") && now_s() - _held_at > STATUS_PERIOD) _held = false;
    }
    _stcv.notify_all();
    _status_after_last = true;
    _ask_settings_once();
    if (has_pos) emit status(word, x, y);
    else emit status_unknown(word);
}

// The first report shows the machine answering: the link asks for its settings, once.
void Grbl::_ask_settings_once() {
    bool ask = false;
    {
        std::lock_guard<std::mutex> lk(_stmx);
        if (_settings == SettingsRead::none) {
            _settings = SettingsRead::asked;
            ask = true;
        }
    }
    if (ask) {
        std::lock_guard<std::mutex> lk(_mmx);
        _ask_settings = true;
    }
}

}  // namespace kv

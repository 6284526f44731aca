// GRBL 1.1's error and alarm codes, written for the person at the machine: what happened and,
// where it helps, what to do next.
#include "grbl_codes.h"

#include <utility>

#include <array>

namespace kv {
namespace {

// Turns numbered answers from the controller into sentences for the operator, and state words into
// display names. A line goes through a strict parser that yields a number or -1; that number is
// range-checked and then picks a text from one of two fixed tables. State words take a separate
// path, a search by exact match. Unknown input gives an empty string or a null pointer instead of
// an error, so callers must handle both. Nothing here changes at run time, so no call depends on
// an earlier one.
constexpr const char* UNUSED = "Ovoj kod GRBL 1.1 ne go koristi; proveri ja verzijata na firmverot na masinata.";

// Index n - 1 holds code n.
constexpr std::array<const char*, GRBL_ERROR_MAX> ERRORS{
    // 1
    "Nedostasuva komandna bukva: sekoj zbor vo G-kodot e bukva so broj (na primer G1 ili X10).",
    "Los broj: na zborot mu nedostasuva vrednost ili brojot ne moze da se procita.",
    "Nepoznata sistemska komanda so '$'. Postavkite gi pokazuva '$$'.",
    "Negativna vrednost kade sto se ocekuva pozitivna.",
    "Homing ne e vklucen vo postavkite ($22), pa '$H' ne moze da se izvrsi.",
    "Impulsot za cekor mora da trae najmalku 3 mikrosekundi (postavka $0).",
    "Citanjeto od EEPROM ne uspea; GRBL gi vrati tie postavki na fabricki vrednosti. Proveri gi so '$$'.",
    "Komandata bara masinata da miruva (Idle). Pocekaj da zavrsi dvizenjeto ili pritisni STOP.",
    "G-kodot e zaklucen dodeka masinata e vo ALARM ili vo jog dvizenje. Pritisni 'Odkluci' ili napravi Home.",
    "Softverskite granici ($20) ne mozat da se vklucat bez homing ($22).",
    // 11
    "Linijata e predolga za GRBL (najmnogu 80 znaci); ne e izvrsena.",
    "So taa postavka cekorite bi bile pobrzi od 30 kHz, sto GRBL ne go moze. Namali ja brzinata ili cekorite po mm.",
    "Vratata za bezbednost e otvorena, pa masinata zastana. Zatvori ja pred da prodolzis.",
    "Tekstot e predolg za EEPROM (start-linija ili opis na masinata) i ne e zacuvan.",
    "Jog dvizenjeto bi izlezlo nadvor od patot na masinata; komandata e ignorirana.",
    "Nevalidna jog komanda: nema '=' ili sodrzi G-kod sto jog ne go dozvoluva.",
    "Laserskiot rezim bara PWM izlez, a ovaa plocka go nema.",
    UNUSED,
    UNUSED,
    "GRBL ne ja poznava ili ne ja poddrzuva G-kod komandata vo linijata.",
    // 21
    "Dve komandi od ista grupa vo ista linija (na primer G0 i G1 zaedno).",
    "Brzinata F ne e zadadena: G1 dvizenje bara F vrednost vo linijata ili pred nea.",
    "Komandata bara cel broj (na primer L20, a ne L20.5).",
    "Vo linijata ima dve komandi sto gi koristat zborovite za oskite (X, Y).",
    "Ist zbor se povtoruva vo linijata (na primer dva pati X).",
    "Komandata bara zborovi za oskite (X, Y), a linijata nema nitu eden.",
    "Brojot na linijata (zborot N) e nevaliden.",
    "Na komandata i nedostasuva potrebna vrednost (na primer L ili P kaj G10).",
    "Koordinatnite sistemi G59.1, G59.2 i G59.3 ne se poddrzani.",
    "G53 e dozvolen samo so G0 i G1.",
    // 31
    "Vo linijata ima zborovi za oskite, a nitu edna komanda ne gi koristi.",
    "Lakot G2/G3 bara barem edna oska vo izbranata ramnina.",
    "Celta na dvizenjeto e nevalidna (na primer lak sto ne moze da se napravi).",
    "Radiusot na lakot e nevaliden.",
    "Lakot G2/G3 bara barem eden zbor za centarot (I, J ili K) vo izbranata ramnina.",
    "Vo linijata ima vrednosti sto nitu edna komanda ne gi koristi.",
    "G43.1 ne e na oskata sto e postavena za dolzina na alatot.",
    "Brojot na alatot e pogolem od najgolemiot sto GRBL go poddrzuva.",
};

// The position in the list is the code, so a new text must go exactly at its number. Alarms 1 to 3
// are each two adjacent literals joined into one entry; a comma between the halves would shift all
// later alarms. Too many entries fail to compile, but too few compile and leave null pointers at
// the end.
constexpr std::array<const char*, GRBL_ALARM_MAX> ALARMS{
    "Se vkluci krajniot prekinuvac. Masinata zastana naglo i pozicijata verojatno e izgubena: "
    "pritisni 'Odkluci', pa napravi Home ili postavi ja nulata odnovo.",
    "Celta na dvizenjeto e nadvor od patot na masinata (softverska granica). Pozicijata e zacuvana: "
    "pritisni 'Odkluci' i proveri go G-kodot.",
    "Masinata bese resetirana vo dvizenje, pa pozicijata ne e sigurna (mozno e da se izgubeni cekori): "
    "pritisni 'Odkluci', pa napravi Home ili postavi ja nulata odnovo.",
    "Sondata ne e vo ocekuvanata sostojba pred sondiranjeto.",
    "Sondata ne go dopre predmetot vo zadadeniot pat.",
    "Homing ne uspea: masinata bese resetirana za vreme na homing.",
    "Homing ne uspea: vratata za bezbednost se otvori za vreme na homing.",
    "Homing ne uspea: oskata ne se odvoi od krajniot prekinuvac. Proveri gi prekinuvacite i postavkata $27.",
    "Homing ne uspea: krajniot prekinuvac ne e najden vo patot za baranje. Proveri gi prekinuvacite i postavkite za homing.",
    "Homing ne uspea: na oska so dva motori vtoriot krajni prekinuvac ne e najden.",
};

// The number after prefix when the rest of the line is only digits (no sign, at most 4).
int code_after(const QString& line, QLatin1String prefix) {
    // The match is case-sensitive and starts at the first character, so "Error:20" or a leading
    // space gives -1.
    if (!line.startsWith(prefix)) return -1;
    const int len = static_cast<int>(line.size() - prefix.size());
    // Four digits cap the result at 9999, so the sum below cannot overflow an int. A bare "error:"
    // has length 0 and is refused too.
    if (len < 1 || len > 4) return -1;
    int n = 0;
    for (int i = static_cast<int>(prefix.size()); i < line.size(); ++i) {
        const QChar c = line[i];
        // The explicit range admits ASCII digits only; QChar::isDigit would also accept other
        // scripts' digits, which the subtraction below would turn into wrong values.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        // For "error:20" the loop starts at index 6: n becomes 0 * 10 + 2 = 2, then 2 * 10 + 0 =
        // 20.
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

}  // namespace

QString grbl_error_text(int n) {
    // The check must come before the cast below: for n = 0, n - 1 is -1, which would become a huge
    // unsigned index.
    if (n < 1 || n > GRBL_ERROR_MAX) return {};
    // Code 20 reads index 19. The table texts are plain ASCII; a letter outside it, saved as
    // UTF-8, would be garbled by fromLatin1.
    return QString::fromLatin1(ERRORS[static_cast<std::size_t>(n - 1)]);
}

QString grbl_alarm_text(int n) {
    if (n < 1 || n > GRBL_ALARM_MAX) return {};
    return QString::fromLatin1(ALARMS[static_cast<std::size_t>(n - 1)]);
}

QString grbl_code_text(const QString& line) {
    int n = code_after(line, QLatin1String("error:"));
    // Zero counts as parsed, so "error:0" ends here with the empty text from the range check; only
    // -1 moves on to the alarm prefix.
    if (n >= 0) return grbl_error_text(n);
    n = code_after(line, QLatin1String("ALARM:"));
    if (n >= 0) return grbl_alarm_text(n);
    return {};
}

// Expects the bare word: "Hold:1" matches nothing, so the sub-state must be cut off first, as
// _parse_status does for the word it emits. The result points to a string literal, valid for the
// whole run and not to be freed.
const char* grbl_state_name(const QString& word) {
    static const std::pair<const char*, const char*> NAMES[] = {
        {"Idle", "Podgotvena"}, {"Run", "Raboti"},  {"Hold", "Pauza"},     {"Jog", "Dvizenje"}, {"Alarm", "ALARM"},
        {"Door", "Vrata"},      {"Home", "Homing"}, {"Check", "Proverka"}, {"Sleep", "Spie"}};
    for (const auto& [w, name] : NAMES)
        if (word == QLatin1String(w)) return name;
    // Also reached for "?", the link's state before the first report, so a caller needs its own
    // fallback text.
    return nullptr;
}

}  // namespace kv

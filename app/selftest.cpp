#include "selftest.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace kv {

int selftest(const QString& report_path) {
    // The checks arrive with their own modules; until then the self-test reports that it has
    // nothing to vouch for rather than claiming success.
    const QByteArray text = "Kolvena samoproverka\nNEUSPESNO: proverkite se uste ne se vgradeni\n";
    if (report_path.isEmpty()) {
        fprintf(stderr, "--selftest bara pateka za izvestajot\n");
        return 1;
    }
    QSaveFile f(report_path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit();
    }
    return 1;
}

}  // namespace kv

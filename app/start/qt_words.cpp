// A translator for Qt's own contexts, built from a table rather than a .qm file: the standard
// buttons (QPlatformTheme), the message and button boxes, and the widget file dialog with its
// file list. Texts with a mnemonic keep one ('&').
#include "qt_words.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QVariant>

#include <cstring>

namespace kv {

namespace {

// One row of the table. The first two fields together are the key and are compared byte for byte,
// so they must repeat Qt's own wording exactly, line breaks and punctuation included.
struct Word {
    // The same source may stand under several contexts and is found only under the one asked for:
    // "Cancel" has rows for QPlatformTheme and QFileDialog, but asking for it under QMessageBox
    // finds nothing.
    const char* context;
    // A mnemonic makes a different key: "Cancel" gives "Otkazi", while "&Cancel" gives "Ot&kazi".
    const char* source;
    // Read as UTF-8. A %1 in the source has to stay in this text as well, because Qt puts the file
    // name in after the lookup.
    const char* mk;
};

// Searched from top to bottom with the first match winning, so the order of rows would matter only
// for a repeated key. Mnemonics of buttons shown together should differ: the four yes and no
// buttons use D, s, N and e.
constexpr Word WORDS[] = {
    // Standard buttons: every QMessageBox and QDialogButtonBox takes its texts from here.
    {"QPlatformTheme", "OK", "U red"},
    {"QPlatformTheme", "Save", "Zacuvaj"},
    {"QPlatformTheme", "Save All", "Zacuvaj gi site"},
    {"QPlatformTheme", "Open", "Otvori"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "Yes to &All", "Da za &site"},
    {"QPlatformTheme", "&No", "&Ne"},
    {"QPlatformTheme", "N&o to All", "N&e za site"},
    {"QPlatformTheme", "Abort", "Prekini"},
    {"QPlatformTheme", "Retry", "Probaj pak"},
    {"QPlatformTheme", "Ignore", "Ignoriraj"},
    {"QPlatformTheme", "Close", "Zatvori"},
    {"QPlatformTheme", "Cancel", "Otkazi"},
    {"QPlatformTheme", "Discard", "Ne zacuvuvaj"},
    {"QPlatformTheme", "Don't Save", "Ne zacuvuvaj"},
    {"QPlatformTheme", "Help", "Pomos"},
    {"QPlatformTheme", "Apply", "Primeni"},
    {"QPlatformTheme", "Reset", "Ponisti"},
    {"QPlatformTheme", "Restore Defaults", "Vrati gi pocetnite"},
    {"QMessageBox", "Show Details...", "Prikazi detali..."},
    {"QMessageBox", "Hide Details...", "Skrij detali..."},
    // The widget file dialog.
    {"QFileDialog", "Look in:", "Baraj vo:"},
    {"QFileDialog", "File &name:", "&Ime na fajlot:"},
    {"QFileDialog", "Files of type:", "Vid na fajlovi:"},
    {"QFileDialog", "&Open", "&Otvori"},
    {"QFileDialog", "&Save", "&Zacuvaj"},
    {"QFileDialog", "&Choose", "&Izberi"},
    {"QFileDialog", "Cancel", "Otkazi"},
    {"QFileDialog", "&Cancel", "Ot&kazi"},
    {"QFileDialog", "Back", "Nazad"},
    {"QFileDialog", "Forward", "Napred"},
    {"QFileDialog", "Parent Directory", "Gorna papka"},
    {"QFileDialog", "Go back", "Odi nazad"},
    {"QFileDialog", "Go forward", "Odi napred"},
    {"QFileDialog", "Go to the parent directory", "Odi vo gornata papka"},
    {"QFileDialog", "Create New Folder", "Nova papka"},
    {"QFileDialog", "Create a New Folder", "Napravi nova papka"},
    {"QFileDialog", "List View", "Lista"},
    {"QFileDialog", "Change to list view mode", "Prikazi kako lista"},
    {"QFileDialog", "Detail View", "Detali"},
    {"QFileDialog", "Change to detail view mode", "Prikazi so detali"},
    {"QFileDialog", "Sidebar", "Strana lenta"},
    {"QFileDialog", "List of places and bookmarks", "Mesta i obelezuvaci"},
    {"QFileDialog", "Files", "Fajlovi"},
    {"QFileDialog", "Open", "Otvori"},
    {"QFileDialog", "Save As", "Zacuvaj kako"},
    {"QFileDialog", "Find Directory", "Najdi papka"},
    {"QFileDialog", "Directory:", "Papka:"},
    {"QFileDialog", "&Rename", "&Preimenuvaj"},
    {"QFileDialog", "&Delete", "&Izbrisi"},
    {"QFileDialog", "Show &hidden files", "Prikazi &skrieni fajlovi"},
    {"QFileDialog", "&New Folder", "&Nova papka"},
    {"QFileDialog", "New Folder", "Nova papka"},
    {"QFileDialog", "All Files (*)", "Site fajlovi (*)"},
    {"QFileDialog", "Directories", "Papki"},
    {"QFileDialog", "My Computer", "Kompjuter"},
    {"QFileDialog", "Computer", "Kompjuter"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 vekje postoi.\nDa go zamenam?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nFajlot ne e najden.\nProveri go imeto na fajlot."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nPapkata ne e najdena.\nProveri go imeto na papkata."},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Navistina da go izbrisam '%1'?"},
    {"QFileDialog", "Could not delete directory.", "Papkata ne moze da se izbrise."},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' e zastiten od pisuvanje.\nSepak da go izbrisam?"},
    {"QFileSystemModel", "Name", "Ime"},
    {"QFileSystemModel", "Size", "Golemina"},
    {"QFileSystemModel", "Type", "Vid"},
    {"QFileSystemModel", "Kind", "Vid"},
    {"QFileSystemModel", "Date Modified", "Izmeneto"},
    {"QFileSystemModel", "My Computer", "Kompjuter"},
    {"QFileSystemModel", "Computer", "Kompjuter"},
    {"QFileSystemModel", "Folder", "Papka"},
    {"QFileSystemModel", "File Folder", "Papka"},
    {"QFileSystemModel", "%1 File", "%1 fajl"},
    {"QFileSystemModel", "File", "Fajl"},
    {"QFileSystemModel", "Drive", "Disk"},
    {"QFileSystemModel", "Unknown", "Nepoznato"},
    {"QAbstractFileIconProvider", "Folder", "Papka"},
    {"QAbstractFileIconProvider", "Drive", "Disk"},
    {"QAbstractFileIconProvider", "File", "Fajl"},
    {"QFileIconProvider", "Folder", "Papka"},
    {"QFileIconProvider", "Drive", "Disk"},
    {"QFileIconProvider", "File", "Fajl"},
};

// Loads no translation data; Qt asks it for each text through translate(), and the answer comes
// straight from WORDS.
class QtWords : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The base class would report true here, as no .qm file is loaded, and Qt would then not
    // announce the language change when the translator is installed.
    bool isEmpty() const override { return false; }
    // The disambiguation and the count are ignored, so a text has one translation whatever the
    // number.
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        return qt_word(context, source);
    }
};

}  // namespace

// The result for an unknown text has to be a null QString, not merely an empty one: Qt takes null
// as "not translated" and goes on to the next translator, and in the end to the source text. That
// is how texts missing from the table still appear, in English.
QString qt_word(const char* context, const char* source) {
    if (!context || !source) return {};
    // The contents are compared because Qt passes pointers to its own literals, which need not be
    // the ones in the table.
    for (const Word& w : WORDS)
        if (std::strcmp(w.context, context) == 0 && std::strcmp(w.source, source) == 0) return QString::fromUtf8(w.mk);
    return {};
}

void use_macedonian_qt_words() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application nothing is marked, so a later call can still do the work. The mark
    // sits on the application object rather than in a static variable, so a second application
    // object made later would get its own translator.
    if (!app || app->property("kv_qt_words").toBool()) return;
    app->setProperty("kv_qt_words", true);
    // The system's dialogs would show the system's language; Qt's own dialog shows ours.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // installTranslator() does not take ownership; the application as parent deletes the
    // translator. Qt asks the most recently installed translator first, so this one goes before
    // those installed earlier.
    QCoreApplication::installTranslator(new QtWords(app));
}

}  // namespace kv

#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QString>
#include <memory>

namespace talvex {

// The data folder: $TALVEX_HOME when set, else the user's application data
// folder. It holds the four databases, the skins, the logo and the backups.
class DataFolder {
public:
    explicit DataFolder(QString root);
    static QString defaultRoot();

    QString root() const { return m_root; }
    QString path(const QString& relative) const;

    // A first start (a folder that holds none of the four databases) lays the
    // four databases out all or nothing: they are made in a hidden staging
    // folder, which is marked complete, and only then moved into place. A
    // start that finds a complete layout of ours not yet moved (and no
    // subject in the folder) finishes it; an incomplete one is dropped and
    // made again. Afterwards only harmless extras that are missing (skins,
    // the skin number, the host settings, the backup folder) are laid again;
    // a missing database of a folder in use is reported, never made anew, and
    // nothing is overwritten. Every start first removes the temporary files
    // an interrupted write of ours left behind.
    Result prepare();

    bool isFirstStart() const;

    // The hidden folder a first start lays the databases out in.
    static const QString LayoutFolder;

private:
    void removeStaleTemporaries();
    Result finishLayout();
    Result layOutDatabases();
    Result seedExtras();
    QString m_root;
};

// The four databases of the data folder, opened once.
struct Databases {
    std::unique_ptr<Database> main;
    std::unique_ptr<Database> settings;
    std::unique_ptr<Database> norms;
    std::unique_ptr<Database> buffer;

    // Opens the four files; the error names the first file that failed.
    Result openAll(const DataFolder& folder);
    void closeAll();
    // Closes the four connections and leaves them closed, so that the files
    // can be copied with nothing open on them; the stores on them stay valid
    // objects whose queries fail from then on.
    void closeConnections();
};

// Every temporary file this program writes into the data folder (or any
// other folder) is named "." + the name of the file it is to become + "." +
// six random letters or digits + ".talvex-tmp": hidden, beside its target,
// and told apart from any file of the user's by that whole form. A start
// removes whatever such a file a killed write left in the data folder, its
// skin folder and its backup folder, with the journal SQLite kept beside it.
inline const QString TemporarySuffix = QStringLiteral(".talvex-tmp");
// The name as a QTemporaryFile template: "XXXXXX" stands for the random part.
QString temporaryFileTemplate(const QString& target);
// The name with a random part filled in, for a file another library makes
// (SQLite); one that exists is never reused.
QString temporaryFilePath(const QString& target);
// Whether a file name (no folder) has the form of one of ours, journals of
// SQLite beside it included.
bool isTemporaryFileName(const QString& name);

// Item text placeholder laid into a new main database.
QString placeholderItemText(int item);

} // namespace talvex
